/*
 * Turns found devices and write outcomes into the table, JSON and CSV texts the commands print.
 * Device texts go through plain_text for the readable forms and through latin1_to_utf8 for JSON
 * and CSV. Settings are handled as an array of twelve texts in protocol order, filled from a write
 * (setting_texts) or from a record's fields (settings_blocks), and printed by settings_lines or
 * settings_json. Each device result carries a Tally, and summary_of counts the tallies into the
 * summary that the table and the JSON end with.
 */
#include "cli/device_output.h"

#include "cli/text_table.h"
#include "devices/panel_state.h"
#include "net/network_interfaces.h"
#include "util/csv.h"

namespace nimbrel::cli {

namespace {

// Labels in the same order as SettingTexts, so kSettingLabels[k] labels settings[k]; the Wi-Fi
// password is the fourth.
constexpr std::array<const char*, 12> kSettingLabels = {
    "access point",     "SSID",          "encryption",
    "Wi-Fi password",   "Wi-Fi DHCP",    "Wi-Fi address",
    "Wi-Fi mask",       "Wi-Fi gateway", "Ethernet DHCP",
    "Ethernet address", "Ethernet mask", "Ethernet gateway"};

// Offset of the first setting in kWebServerFields: settings[k] is read from field 6 + k, so the
// encryption (k = 2) comes from field 8.
constexpr std::size_t kFirstSettingsField = 6;

std::string sharedNote(const WebServer& record)
{
    // No other identifier means the address is not shared; the empty note leaves the note cell
    // blank.
    if (record.other_identifier.empty())
        return {};
    return "Another device (identifier " + plain_text(record.other_identifier) +
           ") also answers from this address";
}

std::string outcomeKey(Tally tally)
{
    switch (tally) {
    case Tally::Saved:
        return "saved";
    case Tally::Refused:
        return "refused";
    case Tally::NoAnswer:
        return "no_answer";
    case Tally::Skipped:
        return "skipped";
    case Tally::Cancelled:
        return "cancelled";
    }
    // Reached only for a value outside the enum, which gets an empty outcome key.
    return {};
}

} // namespace

std::string device_caption(const WebServer& record)
{
    // A record with no model is shown as older firmware; the whole caption, address included, goes
    // through plain_text.
    return plain_text(record.ip + " (" +
                      (record.model.empty() ? "Outdated firmware" : record.model) + ")");
}

std::string yes_no(bool on)
{
    return on ? "yes" : "no";
}

InterfaceNames interface_names()
{
    InterfaceNames names;
    // emplace does not overwrite, so if an index appears twice the first name is kept.
    for (const os::BroadcastInterface& entry : os::broadcastInterfaces())
        names.emplace(entry.index, entry.name);
    return names;
}

std::string interface_name(const InterfaceNames& names, int index)
{
    const auto it = names.find(index);
    // An unknown index gives an empty name, so a device found on an unlisted interface gets a
    // blank interface cell.
    return it == names.end() ? std::string() : it->second;
}

std::string search_table(const std::vector<const WebServer*>& devices, const InterfaceNames& names)
{
    // The note column appears only when at least one device shares its address; rows then get an
    // empty note wherever nothing is shared.
    bool notes = false;
    for (const WebServer* device : devices)
        notes = notes || !device->other_identifier.empty();
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> header = {"address", "model", "identifier", "firmware",
                                       "build",   "user",  "interface"};
    if (notes)
        header.push_back("note");
    rows.push_back(header);
    for (const WebServer* d : devices) {
        std::vector<std::string> row = {plain_text(d->ip),
                                        d->model.empty() ? "Outdated firmware"
                                                         : plain_text(d->model),
                                        plain_text(d->identifier),
                                        plain_text(d->firmware),
                                        plain_text(d->build),
                                        plain_text(d->user),
                                        plain_text(interface_name(names, d->interface_index))};
        if (notes)
            row.push_back(sharedNote(*d));
        rows.push_back(row);
    }
    return aligned_table(rows);
}

SettingTexts setting_texts(const WriteSettings& s)
{
    return {yes_no(s.access_point),
            s.ssid,
            encryption_word(s.encryption_index),
            s.password,
            yes_no(s.wifi_dhcp),
            s.wifi_ip,
            s.wifi_mask,
            s.wifi_gateway,
            yes_no(s.ethernet_dhcp),
            s.ethernet_ip,
            s.ethernet_mask,
            s.ethernet_gateway};
}

std::string settings_lines(const SettingTexts& settings, bool withSecrets)
{
    std::vector<std::vector<std::string>> rows;
    for (std::size_t k = 0; k < settings.size(); ++k) {
        // The password row is dropped unless secrets were asked for, leaving eleven lines.
        if (k == kPasswordSetting && !withSecrets)
            continue;
        // Labels are indented two spaces so they sit under the device's caption in
        // settings_blocks.
        rows.push_back({"  " + std::string(kSettingLabels[k]), plain_text(settings[k])});
    }
    return aligned_table(rows);
}

JsonValue settings_json(const SettingTexts& settings, bool withSecrets)
{
    JsonMembers members;
    for (std::size_t k = 0; k < settings.size(); ++k)
        if (k != kPasswordSetting || withSecrets)
            members.emplace_back(kSettingKeys[k], json_text(latin1_to_utf8(settings[k])));
    return json_object(members);
}

std::string settings_blocks(const SiteDocument& document, bool withSecrets)
{
    std::string out;
    for (const SiteDevice& device : document.devices) {
        const WebServer& r = device.record;
        // A blank line goes before every device but the first, so devices are separated without a
        // leading or trailing blank line.
        if (!out.empty())
            out += '\n';
        out += device_caption(r);
        if (!r.identifier.empty())
            out += ", identifier " + plain_text(r.identifier);
        out += '\n';
        if (const std::string note = sharedNote(r); !note.empty())
            out += "  " + note + '\n';
        // A device without settings gets its note in place of the twelve lines, and the loop moves
        // on.
        if (!device.has_settings) {
            out += "  " + plain_text(device.note) + '\n';
            continue;
        }
        SettingTexts settings;
        for (std::size_t k = 0; k < settings.size(); ++k)
            settings[k] = r.*kWebServerFields[kFirstSettingsField + k];
        // The password is shown only when secrets were asked for and the device's record holds
        // one.
        out += settings_lines(settings, withSecrets && device.has_password);
    }
    return out;
}

Tally tally_of(RolloutOutcome outcome)
{
    // A wrong password and a failed check count as refused; a missing verdict, settings reply or
    // send counts as no answer; a shared or vanished address counts as skipped.
    switch (outcome) {
    case RolloutOutcome::Saved:
        return Tally::Saved;
    case RolloutOutcome::WrongPassword:
    case RolloutOutcome::CheckFailed:
        return Tally::Refused;
    case RolloutOutcome::NoVerdict:
    case RolloutOutcome::NoSettingsReply:
    case RolloutOutcome::SendFailed:
        return Tally::NoAnswer;
    case RolloutOutcome::SharedAddress:
    case RolloutOutcome::NoLongerListed:
        return Tally::Skipped;
    case RolloutOutcome::Cancelled:
        return Tally::Cancelled;
    }
    // Fallback for a value outside the enum.
    return Tally::Skipped;
}

DeviceResult result_of(const WebServer& device, const RolloutResult& result)
{
    // The text comes from rollout_result_text, and the tally from the outcome alone.
    return {device.ip, device.model, device.identifier, rollout_result_text(result),
            tally_of(result.outcome)};
}

RolloutSummary summary_of(const std::vector<DeviceResult>& results)
{
    RolloutSummary summary;
    // Each result adds one to exactly one counter; for Saved, Saved and Refused the summary has
    // saved 2 and refused 1.
    for (const DeviceResult& result : results) {
        switch (result.tally) {
        case Tally::Saved:
            ++summary.saved;
            break;
        case Tally::Refused:
            ++summary.refused;
            break;
        case Tally::NoAnswer:
            ++summary.no_answer;
            break;
        case Tally::Skipped:
            ++summary.skipped;
            break;
        case Tally::Cancelled:
            ++summary.cancelled;
            break;
        }
    }
    return summary;
}

std::string results_table(const std::vector<DeviceResult>& results, const RolloutSummary& summary)
{
    std::vector<std::vector<std::string>> rows = {{"address", "model", "identifier", "result"}};
    for (const DeviceResult& r : results)
        rows.push_back(
            {plain_text(r.ip), plain_text(r.model), plain_text(r.identifier), plain_text(r.text)});
    // The summary line comes after the table, prefixed with "Done: " and ended with a line break.
    return aligned_table(rows) + "Done: " + summary_text(summary) + "\n";
}

std::string results_json(const std::vector<DeviceResult>& results, const RolloutSummary& summary,
                         const QDateTime& time, const std::optional<JsonValue>& settings)
{
    std::vector<JsonValue> items;
    for (const DeviceResult& r : results) {
        JsonMembers members = {
            {"address", json_text(latin1_to_utf8(r.ip))},
            {"model", json_text(latin1_to_utf8(r.model))},
            {"identifier", json_text(latin1_to_utf8(r.identifier))},
            {"outcome", json_text(outcomeKey(r.tally))},
            {"result", json_text(latin1_to_utf8(r.text))},
        };
        // When settings are given, the same settings object is attached to every result in the
        // list.
        if (settings)
            members.emplace_back("settings", *settings);
        items.push_back(json_object(members));
    }
    // The time is written in UTC in ISO 8601 form, whatever the clock's time zone.
    return json_object({
                           {"format", json_text("nimbrel-results")},
                           {"version", json_number(1)},
                           {"time", json_text(time.toUTC().toString(Qt::ISODate).toStdString())},
                           {"results", json_array(items)},
                           {"summary", json_text(summary_text(summary))},
                       })
               .json +
           "\n";
}

// Unlike the table, the CSV has no summary line; each text is converted to UTF-8 and passed to
// csv_document with the header row.
std::string results_csv(const std::vector<DeviceResult>& results)
{
    std::vector<std::vector<std::string>> rows;
    for (const DeviceResult& r : results)
        rows.push_back({latin1_to_utf8(r.ip), latin1_to_utf8(r.model), latin1_to_utf8(r.identifier),
                        latin1_to_utf8(r.text)});
    return csv_document({"address", "model", "identifier", "result"}, rows);
}

} // namespace nimbrel::cli
