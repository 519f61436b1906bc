/*
 * Checks a device's settings before they are written. validate_settings applies the password rule,
 * then address rules chosen by model (QUORIX models have Wi-Fi and Ethernet, others Wi-Fi alone),
 * and only if those pass the Wi-Fi limits. send_target_fault and send_input_fault check the target
 * and the typed texts separately. Every check returns the first failing rule's message or nothing,
 * so the order of the tests decides which message the user sees.
 */
#include "devices/settings_validation.h"

#include "util/address.h"
#include "util/address_checks.h"
#include "util/text.h"

#include <algorithm>
#include <array>

namespace nimbrel {

namespace {

using Message = std::optional<std::string>;

// Holds references, and is built only as a temporary inside one call, so the record's strings
// outlive it.
struct AddressSet {
    const std::string& ip;
    const std::string& mask;
    const std::string& gateway;
};

struct AddressMessages {
    const char* ip;
    const char* mask;
    const char* gateway;
};

// The address is tested before the mask and the mask before the gateway, so only the first fault
// of the three is reported.
Message check_addresses(const AddressSet& set, const AddressMessages& messages)
{
    if (!is_valid_host_address(set.ip))
        return messages.ip;
    if (!is_valid_netmask(set.mask))
        return messages.mask;
    if (!is_valid_gateway(set.gateway))
        return messages.gateway;
    return std::nullopt;
}

bool is_wep_key_length(std::size_t length)
{
    // Lengths are in bytes: 5 and 13 are text keys, 10 and 26 hexadecimal ones, as
    // is_hex_wep_key_length tells apart.
    constexpr std::array<std::size_t, 4> wep_lengths = {5, 10, 13, 26};
    return std::find(wep_lengths.begin(), wep_lengths.end(), length) != wep_lengths.end();
}

Message check_quorix(const WebServer& r, const std::string& wifi_mask,
                     const std::string& ethernet_mask)
{
    // Tested before the early return below, so it holds even when no Ethernet address is filled
    // in.
    if (r.eth_dhcp == "yes" && r.w_ap == "yes")
        return "If the Wifi is configured as an Access Point, Ethernet can't be configured with "
               "DHCP";
    // With all three Ethernet texts empty nothing further is checked, not even static Wi-Fi
    // addresses or the subnet rule.
    if (r.eth_ip.empty() && r.eth_mask.empty() && r.eth_gw.empty())
        return std::nullopt;

    // With both sides on DHCP the real addresses are unknown; the device's own defaults stand in.
    const bool both_dhcp = r.w_ap != "yes" && r.w_dhcp == "yes" && r.eth_dhcp == "yes";
    // Outside the both-DHCP case the record's stored addresses are compared, even for a side on
    // DHCP or serving an access point.
    const std::string wifi_ip = both_dhcp ? "192.168.0.6" : r.w_ip;
    const std::string ethernet_ip = both_dhcp ? "192.168.1.6" : r.eth_ip;

    // The exact text "no" is required, so any other Ethernet DHCP value skips the Ethernet address
    // checks.
    if (r.eth_dhcp == "no") {
        if (Message m =
                check_addresses({r.eth_ip, r.eth_mask, r.eth_gw},
                                {"Invalid IP address (Ethernet)", "Invalid Netmask (Ethernet)",
                                 "Invalid Gateway address (Ethernet)"}))
            return m;
    }
    // An access point's addresses are never checked here; only a static Wi-Fi client's are.
    if (r.w_dhcp == "no" && r.w_ap == "no") {
        if (Message m = check_addresses({r.w_ip, r.w_mask, r.w_gw},
                                        {"Invalid IP address (Wifi)", "Invalid Netmask (Wifi)",
                                         "Invalid Gateway address (Wifi)"}))
            return m;
    }
    // The rule fails if the two addresses share a subnet under either mask, both coming from the
    // panel rather than the record.
    if (same_subnet(wifi_ip, ethernet_ip, wifi_mask) ||
        same_subnet(wifi_ip, ethernet_ip, ethernet_mask))
        return "Wifi and Ethernet can't be in the same subnet";
    return std::nullopt;
}

Message check_wifi_only(const WebServer& r)
{
    // Same text as in rollout_input_fault, so both paths report an empty name alike.
    if (r.w_ssid.empty())
        return "SSID must contain at least 1 characer";
    // Unlike check_quorix, any value other than "yes" counts as static here, so an empty DHCP flag
    // triggers the address checks.
    if (r.w_dhcp != "yes")
        return check_addresses({r.w_ip, r.w_mask, r.w_gw}, {"Invalid IP address", "Invalid Netmask",
                                                            "Invalid Gateway address"});
    return std::nullopt;
}

// 802.11 carries a network name of at most 32 bytes.
constexpr std::size_t kMaxSsidBytes = 32;
// A WPA passphrase has 8 to 63 characters; wpa_supplicant refuses a longer one.
constexpr std::size_t kMaxWpaPassword = 63;

// Keys of 10 and 26 characters go bare into hostapd.conf as 40- or 104-bit hexadecimal keys;
// keys of 5 and 13 are text, quoted, and may hold any character.
bool is_hex_wep_key_length(std::size_t length)
{
    return length == 10 || length == 26;
}

bool is_hexadecimal(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// The rules in their fixed order; some accept early, so the Wi-Fi limits come after this.
Message check_settings_rules(const WebServer& record, const std::string& wifi_mask,
                             const std::string& ethernet_mask)
{
    // The password rule runs before the model's rules, so a bad WEP length is reported even when
    // the addresses are also wrong.
    if (Message m = wifi_password_fault(record.w_enc, record.w_pass))
        return m;
    return is_quorix(record) ? check_quorix(record, wifi_mask, ethernet_mask)
                             : check_wifi_only(record);
}

// Characters, not bytes: every UTF-8 sequence has one lead byte.
std::size_t utf8_length(std::string_view text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // Continuation bytes have the form 10xxxxxx and are skipped, so "é" (bytes C3 A9) counts
        // as 1.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

} // namespace

std::optional<std::string> wifi_password_fault(const std::string& encryption,
                                               const std::string& password)
{
    // contains matches a substring, so a word naming both "wep" and "wpa" must pass both rules.
    if (contains(encryption, "wep") && !is_wep_key_length(password.size()))
        return "WEP password must contain 5, 10, 13, 26 characters";
    // Tested after a WEP key that passed too: a text naming both ("wep/wpa") must meet both.
    if (contains(encryption, "wpa") && password.size() < 8)
        return "WPA admin password must contain at least 8 characters";
    return std::nullopt;
}

std::optional<std::string> wifi_limits_fault(const std::string& encryption, const std::string& ssid,
                                             const std::string& password)
{
    // Bytes, not characters: a name of 20 two-byte letters is 40 bytes and fails.
    if (ssid.size() > kMaxSsidBytes)
        return "SSID must contain at most 32 characters";
    if (contains(encryption, "wpa") && password.size() > kMaxWpaPassword)
        return "WPA password must contain at most 63 characters";
    // The hexadecimal rule applies only to 10- and 26-character keys; 5 and 13 may hold any
    // character.
    if (contains(encryption, "wep") && is_hex_wep_key_length(password.size()) &&
        !is_hexadecimal(password))
        return "A WEP key of 10 or 26 characters must be hexadecimal (0-9, A-F)";
    return std::nullopt;
}

bool is_printable_ascii(std::string_view text)
{
    // Whether char is signed or not, bytes above 0x7E fail, negative as signed or too large as
    // unsigned, and control characters fail below 0x20.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

std::optional<std::string> send_target_fault(const WebServer* selected, const WebServer* shown)
{
    if (selected == nullptr)
        return "No device selected";
    // Compares pointers, so a record with equal contents at another address still fails.
    if (shown != selected)
        return "The settings shown are not those of the selected device. Nothing was sent: "
               "click the device in the list and check its settings again.";
    // other_identifier is non-empty once a second identifier has answered from the address.
    if (!selected->other_identifier.empty())
        return "Another device (identifier " + selected->other_identifier +
               ") also answers from this address: both would take these settings. Nothing was "
               "sent. Connect the devices one at a time.";
    return std::nullopt;
}

std::optional<std::string> send_input_fault(std::string_view admin_password,
                                            const std::vector<std::string>& setting_texts)
{
    // Length is counted in UTF-8 characters before the ASCII test, so "éééé" passes the length
    // check and then fails as non-ASCII.
    if (utf8_length(admin_password) > 4)
        return "The password must contain at most 4 characters";
    if (!is_printable_ascii(admin_password))
        return "The password must contain only printable ASCII characters";
    // Stops at the first non-ASCII text, and the message doesn't say which one.
    for (const std::string& text : setting_texts)
        if (!is_printable_ascii(text))
            return "Network settings must contain only printable ASCII characters";
    return std::nullopt;
}

std::optional<std::string> validate_settings(const WebServer& record, const std::string& wifi_mask,
                                             const std::string& ethernet_mask)
{
    if (Message m = check_settings_rules(record, wifi_mask, ethernet_mask))
        return m;
    return wifi_limits_fault(record.w_enc, record.w_ssid, record.w_pass);
}

} // namespace nimbrel
