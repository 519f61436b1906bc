/*
 * Converts a site document between its in-memory form and JSON text, in both directions. Writing
 * goes from site_json through deviceJson to settingsJson, turning each 8-bit record text into
 * UTF-8 and reaching the settings through kWebServerFields member pointers offset by
 * kFirstSettingsField. Reading goes from read_site_document to readDocument, which calls
 * parseDocument, checkHeader and readTime and then runs one DeviceReader per list entry. Every
 * check throws a Fault through fail, so the first fault ends the read and read_site_document
 * returns no partial document. A map from address to device number catches an address used twice.
 */
#include "cli/site_file.h"

#include "cli/json_writer.h"
#include "util/address_checks.h"
#include "util/csv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <map>

namespace nimbrel::cli {

namespace {

// Settings key k maps to member kWebServerFields[6 + k], so "w_pass" (k 3) is field 9.
constexpr std::size_t kFirstSettingsField = 6;

// Record texts are 8-bit, one byte per character, while the JSON output is UTF-8, so each text is
// converted before it is quoted.
JsonValue text(const std::string& latin1)
{
    return json_text(latin1_to_utf8(latin1));
}

JsonValue settingsJson(const SiteDevice& device, bool withSecrets)
{
    // A device without settings writes null, which readSettings reads back as "no settings".
    if (!device.has_settings)
        return json_null();
    JsonMembers members;
    for (std::size_t k = 0; k < kSettingKeys.size(); ++k) {
        // The password is written only when secrets are asked for and the device has one; such a
        // file still reads back, because readSettings lets "w_pass" alone be absent.
        if (k == kPasswordSetting && (!withSecrets || !device.has_password))
            continue;
        members.emplace_back(kSettingKeys[k],
                             text(device.record.*kWebServerFields[kFirstSettingsField + k]));
    }
    return json_object(members);
}

JsonValue deviceJson(const SiteDevice& device, bool withSecrets)
{
    const WebServer& r = device.record;
    JsonMembers members = {
        {"address", text(r.ip)},
        {"model", text(r.model)},
        {"identifier", text(r.identifier)},
        {"firmware", text(r.firmware)},
        {"build", text(r.build)},
        {"user", text(r.user)},
        {"interface", text(device.interface_name)},
        {"other_identifier", text(r.other_identifier)},
        {"settings", settingsJson(device, withSecrets)},
    };
    // Only a device without settings carries a note, the reason it has none.
    if (!device.has_settings)
        members.emplace_back("note", text(device.note));
    return json_object(members);
}

// --- reading ------------------------------------------------------------------------------------

struct Fault {
    std::string text;
};

// Each reading check calls this, so the first fault unwinds straight to read_site_document.
[[noreturn]] void fail(const std::string& text)
{
    throw Fault{text};
}

std::string lineAndColumn(const QByteArray& bytes, qsizetype offset)
{
    const qsizetype end = std::min(offset, bytes.size());
    int line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < end; ++i)
        if (bytes[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    return "line " + std::to_string(line) + ", column " + std::to_string(end - lineStart + 1);
}

// A text from the file as a message may show it: no control character reaches the terminal.
std::string printable(const std::string& utf8)
{
    // Only bytes below 0x20 and DEL are replaced, so the bytes of multi-byte UTF-8 sequences (0x80
    // and above) stay whole.
    std::string shown = utf8;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return shown;
}

// Any UTF-16 unit above 0xFF fails, surrogate halves included, so the later toLatin1 drops no
// character.
bool isLatin1(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

// One device's part of the file, and where a fault in it is.
class DeviceReader {
public:
    // Holds references to the file name and the object, so a reader must not outlive them;
    // readDocument uses each reader only as a temporary.
    DeviceReader(const std::string& file, std::size_t number, const QJsonObject& object)
        : file_(file), number_(number), object_(object)
    {}

    // The address is read and checked first, and address_ is set only once it passes, so later
    // messages name the device by it and an invalid address never appears in where().
    SiteDevice read()
    {
        SiteDevice device;
        WebServer& r = device.record;
        r.ip = requiredText("address");
        if (!is_valid_host_address(r.ip))
            fail(where() + ": \"address\" is not a device's IPv4 address: '" +
                 printable(latin1_to_utf8(r.ip)) + "'");
        address_ = r.ip;
        r.address = ip_to_int(r.ip);
        r.model = requiredText("model");
        r.identifier = requiredText("identifier");
        r.firmware = requiredText("firmware");
        r.build = requiredText("build");
        r.user = requiredText("user");
        // An absent optional text is left empty.
        device.interface_name = optionalText("interface");
        r.other_identifier = optionalText("other_identifier");
        device.note = optionalText("note");
        readSettings(device);
        return device;
    }

private:
    std::string where() const
    {
        std::string text = file_ + ": device " + std::to_string(number_);
        if (!address_.empty())
            text += " (" + address_ + ")";
        return text;
    }

    // A number, boolean or null in place of a text fails here; it is not converted.
    std::string latin1(const QJsonValue& value, const std::string& field) const
    {
        if (!value.isString())
            fail(where() + ": \"" + field + "\" is not a text");
        const QString text = value.toString();
        if (!isLatin1(text))
            fail(where() + ": \"" + field +
                 "\" has a character beyond Latin-1, which no device "
                 "sends");
        return text.toLatin1().toStdString();
    }

    std::string requiredText(const char* key) const
    {
        const QJsonValue value = object_.value(QLatin1String(key));
        // A key given as null is not undefined: it passes this test and then fails in latin1 as
        // not a text.
        if (value.isUndefined())
            fail(where() + ": \"" + key + "\" is missing");
        return latin1(value, key);
    }

    std::string optionalText(const char* key) const
    {
        const QJsonValue value = object_.value(QLatin1String(key));
        // Only an absent key counts as empty; one present as null or as a number still fails.
        return value.isUndefined() ? std::string() : latin1(value, key);
    }

    // An absent "settings" fails and null means no settings. Unknown keys are rejected before any
    // value is read, so a misspelt key is reported by its own name.
    void readSettings(SiteDevice& device) const
    {
        const QJsonValue value = object_.value(QLatin1String("settings"));
        if (value.isUndefined())
            fail(where() + ": \"settings\" is missing");
        if (value.isNull())
            return;
        if (!value.isObject())
            fail(where() + ": \"settings\" is neither the twelve settings nor null");
        const QJsonObject settings = value.toObject();
        for (auto it = settings.begin(); it != settings.end(); ++it) {
            const std::string key = it.key().toStdString();
            if (std::find(kSettingKeys.begin(), kSettingKeys.end(), key) == kSettingKeys.end())
                fail(where() + ": \"settings\" has \"" + printable(key) +
                     "\", which is not a setting");
        }
        for (std::size_t k = 0; k < kSettingKeys.size(); ++k) {
            const std::string field = std::string("settings.") + kSettingKeys[k];
            const QJsonValue setting = settings.value(QLatin1String(kSettingKeys[k]));
            if (setting.isUndefined()) {
                // Only the password may be missing, which is how a file saved without secrets
                // reads back.
                if (k == kPasswordSetting)
                    continue;
                fail(where() + ": \"" + field + "\" is missing");
            }
            device.record.*kWebServerFields[kFirstSettingsField + k] = latin1(setting, field);
        }
        device.has_settings = true;
        // Records whether "w_pass" was present, so the device writes back with or without it as
        // the file had it.
        device.has_password = settings.contains(QLatin1String(kSettingKeys[kPasswordSetting]));
        // Mirrors site_device the other way round, so both the settings fields and read_settings
        // hold what the file gave.
        for (std::size_t k = 0; k < device.record.read_settings.size(); ++k)
            device.record.read_settings[k] =
                device.record.*kWebServerFields[kFirstSettingsField + k];
    }

    const std::string& file_;
    std::size_t number_;
    const QJsonObject& object_;
    std::string address_;
};

QJsonObject parseDocument(const QByteArray& bytes, const std::string& file)
{
    // The size is checked before parsing, so a larger input is never handed to the parser.
    if (bytes.size() > kMaxSiteFileBytes)
        fail(file + ": larger than 64 MiB, far more than any site's file");
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        fail(file + ": not a whole JSON document: " + error.errorString().toStdString() + " at " +
             lineAndColumn(bytes, error.offset));
    if (!document.isObject())
        fail(file + ": not a Nimbrel site file: the document is not a JSON object");
    return document.object();
}

void checkHeader(const QJsonObject& root, const std::string& file)
{
    // A missing or non-text "format" fails this same comparison.
    if (root.value(QLatin1String("format")).toString() != QLatin1String(kSiteFormat))
        fail(file + ": not a Nimbrel site file (\"format\" is not \"" + kSiteFormat + "\")");
    const QJsonValue version = root.value(QLatin1String("version"));
    const double number = version.toDouble();
    // isDouble rejects anything that is not a number, and the floor test rejects a fraction such
    // as 1.5.
    if (!version.isDouble() || std::floor(number) != number)
        fail(file + ": \"version\" is missing or not a whole number");
    // 'g' with 15 digits shows 2 as "2" and a huge value in exponent form.
    const std::string shown = QString::number(number, 'g', 15).toStdString();
    if (number > kSiteVersion)
        fail(file + ": version " + shown + " is newer than this program reads (" +
             std::to_string(kSiteVersion) + ")");
    // Zero and negative versions fail here.
    if (number < 1)
        fail(file + ": version " + shown + " is no version of this format");
}

QDateTime readTime(const QJsonObject& root, const std::string& file)
{
    const QJsonValue time = root.value(QLatin1String("time"));
    // A time given with an offset is moved to UTC: "2025-06-02T11:30:00+02:00" is held as 09:30
    // UTC.
    const QDateTime parsed = QDateTime::fromString(time.toString(), Qt::ISODate).toUTC();
    // Written back in UTC as four-digit years: a time that would not read back is no time.
    const int year = parsed.date().year();
    // The year bounds keep the time within what site_json writes back as a four-digit-year UTC
    // time.
    if (!time.isString() || !parsed.isValid() || year < 1970 || year > 9999)
        fail(file + ": \"time\" is missing or not a date and time as 2025-06-02T09:30:00Z");
    return parsed;
}

SiteDocument readDocument(const QByteArray& bytes, const std::string& file)
{
    const QJsonObject root = parseDocument(bytes, file);
    checkHeader(root, file);
    SiteDocument document;
    document.time = readTime(root, file);
    const QJsonValue devices = root.value(QLatin1String("devices"));
    if (!devices.isArray())
        fail(file + ": \"devices\" is missing or not a list");
    const QJsonArray list = devices.toArray();
    if (static_cast<std::size_t>(list.size()) > kMaxSiteDevices)
        fail(file + ": more than 65,536 devices, more than the list holds");
    // Maps each address to the first device that used it, so the message names both; devices 2 and
    // 5 sharing an address give "devices 2 and 5".
    std::map<std::string, std::size_t> seen;
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Devices are numbered from 1 in messages.
        const std::size_t number = static_cast<std::size_t>(i) + 1;
        if (!list[i].isObject())
            fail(file + ": device " + std::to_string(number) + " is not a JSON object");
        const QJsonObject object = list[i].toObject();
        SiteDevice device = DeviceReader(file, number, object).read();
        const auto [at, added] = seen.emplace(device.record.ip, number);
        if (!added)
            fail(file + ": devices " + std::to_string(at->second) + " and " +
                 std::to_string(number) + " both have the address " + device.record.ip);
        document.devices.push_back(std::move(device));
    }
    return document;
}

} // namespace

// Copies read_settings into the settings fields, so the document shows the settings as the device
// last gave them rather than the live fields.
SiteDevice site_device(const WebServer& record, const std::string& interfaceName, bool hasSettings,
                       const std::string& note)
{
    SiteDevice device;
    device.record = record;
    for (std::size_t k = 0; k < record.read_settings.size(); ++k)
        device.record.*kWebServerFields[kFirstSettingsField + k] = record.read_settings[k];
    device.interface_name = interfaceName;
    device.has_settings = hasSettings;
    // A device given with settings counts as having its password, so it is written with secrets.
    device.has_password = hasSettings;
    device.note = note;
    return device;
}

std::string site_json(const SiteDocument& document, bool withSecrets)
{
    std::vector<JsonValue> devices;
    devices.reserve(document.devices.size());
    for (const SiteDevice& device : document.devices)
        devices.push_back(deviceJson(device, withSecrets));
    // The time is written in UTC whatever zone the document holds.
    const JsonValue root = json_object({
        {"format", json_text(kSiteFormat)},
        {"version", json_number(kSiteVersion)},
        {"time", json_text(document.time.toUTC().toString(Qt::ISODate).toStdString())},
        {"devices", json_array(devices)},
    });
    return root.json + "\n";
}

SiteRead read_site_document(const QByteArray& bytes, const std::string& fileName)
{
    // Only Fault is caught; the result is a document and an empty error, or no document and the
    // first fault's message.
    try {
        return {readDocument(bytes, fileName), {}};
    } catch (const Fault& fault) {
        return {std::nullopt, fault.text};
    }
}

} // namespace nimbrel::cli
