#pragma once
// The site document: the devices a search found, each with its identity, the interface it
// answered on and its twelve settings, as search, get and get --all print it in JSON and as
// restore reads it back. A file to restore from is input from anywhere (edited by hand, cut
// short, written by another version), so it is read and checked whole before anything is sent.

#include "devices/device_registry.h"
#include "devices/web_server.h"

#include <QByteArray>
#include <QDateTime>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace nimbrel::cli {

inline constexpr const char* kSiteFormat = "nimbrel-site";
inline constexpr int kSiteVersion = 1;
// Far above any site, and what the list holds at most.
inline constexpr auto kMaxSiteDevices = static_cast<std::size_t>(DeviceRegistry::kDefaultCapacity);
inline constexpr qsizetype kMaxSiteFileBytes = 64 * 1024 * 1024;

// The JSON keys of the twelve settings: the record's own field names, in the protocol's order.
inline constexpr std::array<const char*, 12> kSettingKeys = {
    "w_ap",   "w_ssid", "w_enc",    "w_pass", "w_dhcp",   "w_ip",
    "w_mask", "w_gw",   "eth_dhcp", "eth_ip", "eth_mask", "eth_gw"};
inline constexpr std::size_t kPasswordSetting = 3;

struct SiteDevice {
    // The identity (ip to user), other_identifier, and with settings fields 6 to 17 as the device
    // gave them; all 8-bit texts as the protocol carries them.
    WebServer record;
    std::string interface_name;
    bool has_settings = false;
    bool has_password = false; // the file carried "w_pass"
    std::string note;          // why a device has no settings
};

struct SiteDocument {
    QDateTime time; // UTC
    std::vector<SiteDevice> devices;
};

// The device as the document holds it: settings as it last gave them (read_settings).
SiteDevice site_device(const WebServer& record, const std::string& interfaceName, bool hasSettings,
                       const std::string& note);

// UTF-8 JSON, ending in a line feed; the Wi-Fi passwords only with secrets.
std::string site_json(const SiteDocument& document, bool withSecrets);

struct SiteRead {
    std::optional<SiteDocument> document;
    std::string error; // the first fault, naming the file, the device and the field
};

// Every part checked: the format and version, the time, each device's address (a device's IPv4
// address, once in the file), identity texts, and settings (the twelve texts, "w_pass" only when
// saved with secrets, and no other key; or null). Texts must be Latin-1, the protocol's 8-bit
// texts. Other keys are a later version's additions and are ignored.
SiteRead read_site_document(const QByteArray& bytes, const std::string& fileName);

} // namespace nimbrel::cli
