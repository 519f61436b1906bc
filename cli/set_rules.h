#pragma once
// What set does to a device's record, as the window does it: the changes typed into the settings
// panel over the settings the device replied with, the panel's own rules over those (an access
// point, a model without Ethernet), and the checks of "Send" on the result.

#include "cli/command_line.h"
#include "config/write_set.h"
#include "devices/web_server.h"

#include <optional>
#include <string>
#include <vector>

namespace nimbrel::cli {

// The record with each change stored as the panel's control for it stores it ("yes"/"no", the
// encryption word, the texts as typed). wifiPassword: from --wifi-password-file, if given.
WebServer apply_changes(const WebServer& replied, const SettingChanges& changes,
                        const std::optional<std::string>& wifiPassword);

// The record as the settings panel leaves it once it has shown it: an access point's WPA and
// default addresses and a Wi-Fi-only model's empty Ethernet texts stored into it, as the panel's
// edits store what they are given. The encryption word is stored only when the choice shown
// changes, so a word such as "wpa2" stays as the device gave it.
WebServer record_as_shown(const WebServer& record);

// The checks "Send" makes, in its order, for the record shown: no other device on its address,
// then the admin password and the texts (printable ASCII), then the settings rules and the Wi-Fi
// limits with the panel's masks. The first fault's message, or nothing.
std::optional<std::string> send_fault(const WebServer& record, const std::string& adminPassword);

// A line for each change given that the panel shows otherwise, so is not written as given.
std::vector<std::string> overridden_changes(const SettingChanges& changes, const WebServer& changed,
                                            const WriteSettings& shown);

} // namespace nimbrel::cli
