/*
 * Produces what leaves the program about devices: a tab-separated detail line, a CSV of records,
 * and the case-insensitive filter test. Each CSV row comes from csv_fields_of in the header's
 * column order. The registry overload collects its records in list order and passes them to the
 * vector overload.
 */
#include "devices/device_export.h"

#include "util/csv.h"

#include <algorithm>
#include <array>

namespace nimbrel {

namespace {

// Index 3 of read_settings, the same place kPasswordSetting gives "w_pass" in the site file.
constexpr std::size_t kPasswordOfReadSettings = 3; // w_pass among fields 6 to 17

// Only ASCII A to Z fold, so 8-bit letters such as 0xC9 must match exactly.
char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool contains_folded(std::string_view text, std::string_view needle)
{
    // device_matches tests an empty needle before it gets here.
    const auto found = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                                   [](char a, char b) { return fold(a) == fold(b); });
    return found != text.end();
}

// The device's facts, last read settings and what found it, in UTF-8; the Wi-Fi password left
// out.
std::vector<std::string> csv_fields_of(const WebServer& record)
{
    std::vector<std::string> fields;
    for (const std::string* text : {&record.ip, &record.model, &record.identifier, &record.firmware,
                                    &record.build, &record.user})
        fields.push_back(latin1_to_utf8(*text));
    // Each row must line up with the header's 18 names: six identity fields, the settings without
    // the password, then found_by.
    for (std::size_t k = 0; k < record.read_settings.size(); ++k)
        if (k != kPasswordOfReadSettings)
            fields.push_back(latin1_to_utf8(record.read_settings[k]));
    fields.push_back(latin1_to_utf8(record.found_by));
    return fields;
}

} // namespace

std::string device_details_line(const WebServer& record)
{
    return tsv_line(
        {record.ip, record.model, record.identifier, record.firmware, record.build, record.user});
}

std::string devices_csv(const DeviceRegistry& servers)
{
    std::vector<const WebServer*> records;
    // Records are taken in list position order.
    for (int i = 0; i < servers.count(); ++i)
        records.push_back(&servers.at(i));
    return devices_csv(records);
}

std::string devices_csv(const std::vector<const WebServer*>& records)
{
    std::vector<std::vector<std::string>> rows;
    for (const WebServer* record : records)
        rows.push_back(csv_fields_of(*record));
    return csv_document({"address", "model", "identifier", "firmware", "build", "user",
                         "access point", "SSID", "encryption", "Wi-Fi DHCP", "Wi-Fi address",
                         "Wi-Fi mask", "Wi-Fi gateway", "Ethernet DHCP", "Ethernet address",
                         "Ethernet mask", "Ethernet gateway", "Found by"},
                        rows);
}

bool device_matches(const WebServer& record, std::string_view needle)
{
    // The build and user fields are not searched.
    return needle.empty() || contains_folded(record.ip, needle) ||
           contains_folded(record.model, needle) || contains_folded(record.identifier, needle) ||
           contains_folded(record.firmware, needle);
}

} // namespace nimbrel
