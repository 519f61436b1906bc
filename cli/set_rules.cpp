/*
 * Turns set's options into a device record and checks it as the settings panel and "Send" would.
 * apply_changes lays the options over the record the device replied with, and record_as_shown lays
 * panel_state's forced values over that. send_fault checks the target, then checks the shown form.
 * overridden_changes compares the options with the settings to be written and reports each one the
 * panel replaced.
 */
#include "cli/set_rules.h"

#include "cli/device_output.h"
#include "devices/panel_state.h"
#include "devices/rollout_rules.h"
#include "devices/settings_validation.h"

namespace nimbrel::cli {

namespace {

template <typename T> void store(std::string& field, const std::optional<T>& change)
{
    // An option not given leaves the field as the device replied.
    if (change)
        field = *change;
}

void storeSwitch(std::string& field, const std::optional<bool>& change)
{
    // Switches are stored through yes_no, as the panel stores them.
    if (change)
        field = yes_no(*change);
}

} // namespace

WebServer apply_changes(const WebServer& replied, const SettingChanges& c,
                        const std::optional<std::string>& wifiPassword)
{
    WebServer r = replied;
    storeSwitch(r.w_ap, c.access_point);
    store(r.w_ssid, c.ssid);
    if (c.encryption)
        r.w_enc = encryption_word(*c.encryption);
    // No --wifi-password-file leaves the device's own Wi-Fi password in place.
    store(r.w_pass, wifiPassword);
    storeSwitch(r.w_dhcp, c.wifi_dhcp);
    store(r.w_ip, c.wifi_ip);
    store(r.w_mask, c.wifi_mask);
    store(r.w_gw, c.wifi_gateway);
    storeSwitch(r.eth_dhcp, c.ethernet_dhcp);
    store(r.eth_ip, c.ethernet_ip);
    store(r.eth_mask, c.ethernet_mask);
    store(r.eth_gw, c.ethernet_gateway);
    return r;
}

WebServer record_as_shown(const WebServer& record)
{
    const PanelState s = panel_state(record);
    WebServer r = record;
    // The encryption word is replaced only when the forced choice differs from the one shown.
    if (s.forced_encryption && *s.forced_encryption != s.encryption)
        r.w_enc = encryption_word(*s.forced_encryption);
    if (s.forced_wifi) {
        r.w_ip = s.forced_wifi->ip;
        r.w_mask = s.forced_wifi->mask;
        r.w_gw = s.forced_wifi->gateway;
    }
    if (s.wifi_only) {
        r.eth_ip.clear();
        r.eth_mask.clear();
        r.eth_gw.clear();
    }
    return r;
}

std::optional<std::string> send_fault(const WebServer& record, const std::string& adminPassword)
{
    // The record is passed as both arguments; a fault there is returned before the admin password
    // or the settings are checked.
    if (auto fault = send_target_fault(&record, &record))
        return fault;
    return rollout_record_fault(record_as_shown(record), adminPassword);
}

std::vector<std::string> overridden_changes(const SettingChanges& c, const WebServer& changed,
                                            const WriteSettings& shown)
{
    const std::string accessPoint = "an access point uses WPA and its own subnet";
    const std::string noEthernet = changed.model + " has no Ethernet";
    std::vector<std::string> notes;
    const auto note = [&notes](const char* option, const std::string& why,
                               const std::string& written) {
        notes.push_back(std::string("--") + option + " is not written as given: " + why +
                        " (the window shows '" + written + "')");
    };
    const auto check = [&](const char* option, const std::optional<std::string>& given,
                           const std::string& why, const std::string& written) {
        // A note only for an option that was given and differs from the shown text: --wifi-ip on
        // an access point whose shown address is another one gives one line naming both.
        if (given && *given != written)
            note(option, why, written);
    };
    // Encryption is compared by index, so any word naming the same choice gives no note.
    if (c.encryption && *c.encryption != shown.encryption_index)
        note("encryption", accessPoint, encryption_word(shown.encryption_index));
    check("wifi-ip", c.wifi_ip, accessPoint, shown.wifi_ip);
    check("wifi-mask", c.wifi_mask, accessPoint, shown.wifi_mask);
    check("wifi-gateway", c.wifi_gateway, accessPoint, shown.wifi_gateway);
    if (c.ethernet_dhcp && *c.ethernet_dhcp != shown.ethernet_dhcp)
        note("ethernet-dhcp", noEthernet, yes_no(shown.ethernet_dhcp));
    check("ethernet-ip", c.ethernet_ip, noEthernet, shown.ethernet_ip);
    check("ethernet-mask", c.ethernet_mask, noEthernet, shown.ethernet_mask);
    check("ethernet-gateway", c.ethernet_gateway, noEthernet, shown.ethernet_gateway);
    return notes;
}

} // namespace nimbrel::cli
