/*
 * Implements the rules of a Wi-Fi roll-out over records. The typed values are checked once. Each
 * device's new record is built from its settings reply and then checked again through the settings
 * the panel would show. Static Wi-Fi addresses that would clash are found, and a listing check
 * decides whether a chosen device may still be written. Per-device outcomes then become table
 * texts, a five-way summary, and tab-separated or CSV rows for export.
 */
#include "devices/rollout_rules.h"

#include "devices/panel_state.h"
#include "devices/settings_validation.h"
#include "util/csv.h"
#include "util/text.h"

#include <algorithm>
#include <map>

namespace nimbrel {

// Only the model field is tested; a device listed from an announcement that didn't parse has its
// address alone, so it counts as unreadable.
bool is_rollout_readable(const WebServer& record)
{
    return !record.model.empty();
}

bool is_access_point(const WebServer& record)
{
    // contains matches a substring, so any w_ap text holding "yes" counts as an access point.
    return contains(record.w_ap, "yes");
}

std::optional<std::string> rollout_input_fault(const WifiValues& values,
                                               const std::string& admin_password)
{
    // The admin password and the two typed texts are tested first, so a non-ASCII network name is
    // reported before any length rule; encryption_word turns the panel's index into the stored
    // word that the settings rules read.
    if (auto fault = send_input_fault(admin_password, {values.ssid, values.password}))
        return fault;
    // The rules every device shares, in the settings check's order: the password of the
    // encryption, then the network name (which that check asks of Wi-Fi-only models alone).
    if (auto fault = wifi_password_fault(encryption_word(values.encryption), values.password))
        return fault;
    // The empty-name rule runs here for every model, while validate_settings asks it of Wi-Fi-only
    // models alone.
    if (values.ssid.empty())
        return "SSID must contain at least 1 characer";
    return wifi_limits_fault(encryption_word(values.encryption), values.ssid, values.password);
}

WebServer rollout_record(const WebServer& replied, const WifiValues& values)
{
    // Starting from a copy of the reply keeps every field the roll-out doesn't set, including the
    // Wi-Fi addresses of a device that stays static.
    WebServer record = replied;
    // Tested on the reply, not on record: after w_ap is set to "no" two lines below,
    // is_access_point(record) would be false and an access point would keep its own subnet's
    // addresses.
    if (is_access_point(replied))
        record.w_dhcp = "yes";
    record.w_ap = "no";
    record.w_ssid = values.ssid;
    record.w_enc = encryption_word(values.encryption);
    record.w_pass = values.password;
    // The model is unchanged from the reply, so this follows the replied device; non-QUORIX models
    // lose all three Ethernet texts, as the panel empties them.
    if (!is_quorix(record)) {
        record.eth_ip.clear();
        record.eth_mask.clear();
        record.eth_gw.clear();
    }
    return record;
}

WriteSettings shown_write_settings(const WebServer& record)
{
    // forced_wifi and forced_encryption, when set, take the place of the panel's own Wi-Fi
    // addresses and encryption; a Wi-Fi-only state yields empty Ethernet texts and Ethernet DHCP
    // off.
    const PanelState shown = panel_state(record);
    const AddressTexts wifi = shown.forced_wifi.value_or(shown.wifi);
    const AddressTexts ethernet = shown.wifi_only ? AddressTexts{} : shown.ethernet;
    return {
        .target = record.ip,
        .access_point = shown.access_point,
        .ssid = shown.ssid,
        .password = shown.password,
        .encryption_index = shown.forced_encryption.value_or(shown.encryption),
        .wifi_dhcp = shown.wifi_dhcp,
        .wifi_ip = wifi.ip,
        .wifi_mask = wifi.mask,
        .wifi_gateway = wifi.gateway,
        .ethernet_dhcp = shown.ethernet_dhcp && !shown.wifi_only,
        .ethernet_ip = ethernet.ip,
        .ethernet_mask = ethernet.mask,
        .ethernet_gateway = ethernet.gateway,
    };
}

std::optional<std::string> rollout_record_fault(const WebServer& record,
                                                const std::string& admin_password)
{
    const WriteSettings shown = shown_write_settings(record);
    // Every text "Send" would write goes through the printable-ASCII check, the empty Ethernet
    // texts of a Wi-Fi-only model included.
    if (auto fault = send_input_fault(admin_password,
                                      {shown.ssid, shown.password, shown.wifi_ip, shown.wifi_mask,
                                       shown.wifi_gateway, shown.ethernet_ip, shown.ethernet_mask,
                                       shown.ethernet_gateway}))
        return fault;
    // The rules read the record's own fields but take both masks from the shown settings, as the
    // panel's mask edits supply them.
    return validate_settings(record, shown.wifi_mask, shown.ethernet_mask);
}

std::vector<std::string> shared_static_wifi_addresses(const std::vector<const WebServer*>& records)
{
    std::map<std::string, int> uses;
    std::vector<std::string> in_order;
    for (const WebServer* record : records) {
        // Access points and DHCP clients take no fixed address, and an empty address can't clash,
        // so only the rest are counted.
        const bool keeps_static =
            !is_access_point(*record) && !contains(record->w_dhcp, "yes") && !record->w_ip.empty();
        // An address is pushed when its count reaches 2, so it appears once however many records
        // share it; for example .5, .7, .5, .5 yields just ".5".
        if (keeps_static && ++uses[record->w_ip] == 2)
            in_order.push_back(record->w_ip);
    }
    return in_order;
}

std::optional<RolloutOutcome> listing_fault(const WebServer& chosen, const WebServer* listed_now)
{
    // A missing, replaced or re-homed record is judged before a second answerer, so a vanished
    // device reports NoLongerListed even if its address is shared.
    if (listed_now == nullptr || listed_now->identifier != chosen.identifier ||
        listed_now->interface_index != chosen.interface_index)
        return RolloutOutcome::NoLongerListed;
    if (!listed_now->other_identifier.empty())
        return RolloutOutcome::SharedAddress;
    return std::nullopt;
}

std::string rollout_result_text(const RolloutResult& result)
{
    switch (result.outcome) {
    case RolloutOutcome::SharedAddress:
        return "Two devices answer from this address: not written";
    case RolloutOutcome::NoLongerListed:
        return "No longer listed as it was: not written";
    case RolloutOutcome::Saved:
        return "Saved, restarting";
    case RolloutOutcome::WrongPassword:
        return "Incorrect password";
    case RolloutOutcome::NoVerdict:
        return "No verdict";
    case RolloutOutcome::NoSettingsReply:
        return "No answer to the settings request";
    case RolloutOutcome::CheckFailed:
        // A failed check shows the check's own message unchanged, with no prefix.
        return result.message;
    case RolloutOutcome::SendFailed:
        return "Not sent: " + result.message;
    case RolloutOutcome::Cancelled:
        return "Not written (cancelled)";
    }
    // Reached only by a value outside the enum's nine listed outcomes, each of which returns
    // above.
    return {};
}

RolloutSummary summarize(const std::vector<RolloutResult>& results)
{
    RolloutSummary summary;
    for (const RolloutResult& result : results) {
        // Each of the nine outcomes falls into exactly one of the five counters, so for valid
        // outcomes the counters add up to results.size().
        switch (result.outcome) {
        case RolloutOutcome::Saved:
            ++summary.saved;
            break;
        case RolloutOutcome::WrongPassword:
        case RolloutOutcome::CheckFailed:
            ++summary.refused;
            break;
        case RolloutOutcome::NoVerdict:
        case RolloutOutcome::NoSettingsReply:
        case RolloutOutcome::SendFailed:
            ++summary.no_answer;
            break;
        case RolloutOutcome::SharedAddress:
        case RolloutOutcome::NoLongerListed:
            ++summary.skipped;
            break;
        case RolloutOutcome::Cancelled:
            ++summary.cancelled;
            break;
        }
    }
    return summary;
}

std::string summary_text(const RolloutSummary& summary)
{
    // The first three counts appear even at zero; skipped and cancelled are added only when
    // positive.
    std::string text = std::to_string(summary.saved) + " saved, " +
                       std::to_string(summary.refused) + " refused, " +
                       std::to_string(summary.no_answer) + " no answer";
    if (summary.skipped > 0)
        text += ", " + std::to_string(summary.skipped) + " skipped";
    if (summary.cancelled > 0)
        text += ", " + std::to_string(summary.cancelled) + " not written (cancelled)";
    return text;
}

std::string rollout_results_text(const std::vector<RolloutRow>& rows)
{
    std::string text;
    // Every row, the last included, ends in a line feed.
    for (const RolloutRow& row : rows)
        text +=
            tsv_line({row.ip, row.model, row.identifier, rollout_result_text(row.result)}) + '\n';
    return text;
}

std::string rollout_results_csv(const std::vector<RolloutRow>& rows)
{
    std::vector<std::vector<std::string>> csv_rows;
    for (const RolloutRow& row : rows)
        csv_rows.push_back({latin1_to_utf8(row.ip), latin1_to_utf8(row.model),
                            latin1_to_utf8(row.identifier),
                            latin1_to_utf8(rollout_result_text(row.result))});
    return csv_document({"address", "model", "identifier", "result"}, csv_rows);
}

} // namespace nimbrel
