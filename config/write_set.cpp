/*
 * Turns the settings panel's values into the six file-writing messages and can scramble each one.
 * Booleans become "Yes" or "No" and the encryption index becomes a word, with the same values
 * feeding several builders.
 */
#include "config/write_set.h"

#include "config/config_files.h"
#include "config/scramble.h"

namespace nimbrel {

namespace {

std::string yes_no(bool on)
{
    return on ? "Yes" : "No";
}

std::string encryption_word(int index)
{
    // Any index other than 0 or 1, negative ones included, gives "WPA".
    return index == 0 ? "OPEN" : index == 1 ? "WEP" : "WPA";
}

} // namespace

// The encryption goes to config_net as a word and to the hostapd builder as the raw index; the
// wpa_supplicant builder gets "2" in access-point mode and "1" otherwise.
WriteMessages build_write_messages(const WriteSettings& s)
{
    // The full set goes out whatever the mode: the device decides which files it uses.
    return {
        build_config_net(s.target, yes_no(s.access_point), s.ssid, s.password,
                         encryption_word(s.encryption_index), yes_no(s.wifi_dhcp), s.wifi_ip,
                         s.wifi_mask, s.wifi_gateway),
        build_config_eth(s.target, yes_no(s.ethernet_dhcp), s.ethernet_ip, s.ethernet_mask,
                         s.ethernet_gateway),
        build_wpa_supplicant_conf(s.target, s.access_point ? "2" : "1", s.ssid, s.password),
        build_hostapd_conf(s.target, s.encryption_index, s.ssid, s.password),
        build_udhcpd_conf(s.target, s.wifi_mask, s.wifi_ip),
        build_update_marker(s.target),
    };
}

WriteMessages scrambled_write_messages(const WriteSettings& settings, const std::string& key)
{
    WriteMessages messages = build_write_messages(settings);
    // Each message is scrambled on its own with the same key, and the order stays the one the
    // device expects.
    for (std::string& message : messages)
        message = scramble_text(message, key);
    return messages;
}

} // namespace nimbrel
