#pragma once
// What the commands print about devices and results: the readable table, JSON and CSV. CSV is
// the window's export, and the results' CSV the roll-out dialog's; JSON is the site document
// (site_file.h) and the results document.

#include "cli/json_writer.h"
#include "cli/site_file.h"
#include "devices/rollout_rules.h"

#include <QDateTime>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nimbrel::cli {

// The names of the interfaces a search leaves through, by index; a device found on another (the
// loopback of a test) has none.
using InterfaceNames = std::map<int, std::string>;
InterfaceNames interface_names();
std::string interface_name(const InterfaceNames& names, int index);

// search: a header, then address, model ("Outdated firmware" for a device with older firmware, as
// the window's list shows it), identifier, firmware, build, user and interface per device, and a
// note for an address two devices answer from.
std::string search_table(const std::vector<const WebServer*>& devices, const InterfaceNames& names);

// get: per device its caption and identifier, then its twelve settings one per line (the Wi-Fi
// password only with secrets), or why it has none; devices apart by a blank line.
std::string settings_blocks(const SiteDocument& document, bool withSecrets);

// The device as the window's list shows it: its address and model ("Outdated firmware" for a
// device with older firmware).
std::string device_caption(const WebServer& record);
// A switch in the record's words.
std::string yes_no(bool on);

// The twelve settings in the record's words, fields 6 to 17.
using SettingTexts = std::array<std::string, 12>;
// What a write carries, in the record's words (yes/no, the encryption word).
SettingTexts setting_texts(const WriteSettings& settings);
std::string settings_lines(const SettingTexts& settings, bool withSecrets);
JsonValue settings_json(const SettingTexts& settings, bool withSecrets);

// How one device of a set, restore or roll-out ended, in the summary's categories.
enum class Tally { Saved, Refused, NoAnswer, Skipped, Cancelled };
Tally tally_of(RolloutOutcome outcome);

struct DeviceResult {
    std::string ip;
    std::string model;
    std::string identifier;
    std::string text; // as the window shows it
    Tally tally = Tally::Skipped;
};

// A device's result as the roll-out dialog shows it.
DeviceResult result_of(const WebServer& device, const RolloutResult& result);

RolloutSummary summary_of(const std::vector<DeviceResult>& results);

// Address, model, identifier and result per device, then "Done: " and the summary.
std::string results_table(const std::vector<DeviceResult>& results, const RolloutSummary& summary);
// The results document; set adds the settings it wrote to its one result.
std::string results_json(const std::vector<DeviceResult>& results, const RolloutSummary& summary,
                         const QDateTime& time, const std::optional<JsonValue>& settings = {});
// The roll-out dialog's "Export results...": address, model, identifier, result.
std::string results_csv(const std::vector<DeviceResult>& results);

} // namespace nimbrel::cli
