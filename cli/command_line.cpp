/*
 * Turns nimbrel-cli's arguments into a ParsedCommandLine. The first argument picks help, version
 * or a command. A QCommandLineParser is then built with only that command's options and fed the
 * remaining arguments. readCommon and readCommand check the values and fill CommandLine, throwing
 * UsageError, which becomes Action::Error with its text. Because every check runs before
 * Action::Run is set, a command only ever starts with validated input.
 */
#include "cli/command_line.h"

#include "devices/device_registry.h"
#include "devices/panel_state.h"
#include "session/rollout_run.h"
#include "util/address_checks.h"

#include <QCommandLineParser>

#include <cmath>

namespace nimbrel::cli {

namespace {

// Ceiling for --wait, in seconds.
constexpr double kMaxWaitSeconds = 600;
// No more devices answer than the list holds.
constexpr int kMaxExpected = DeviceRegistry::kDefaultCapacity;

// Their order must match Command's enumerators: the index found here is cast to Command.
const QStringList kCommands = {QStringLiteral("search"), QStringLiteral("get"),
                               QStringLiteral("set"), QStringLiteral("restore"),
                               QStringLiteral("rollout")};

QCommandLineOption flag(const char* name)
{
    return QCommandLineOption(QString::fromLatin1(name));
}

QCommandLineOption valued(const char* name, const char* valueName)
{
    return QCommandLineOption(QString::fromLatin1(name), QString(), QString::fromLatin1(valueName));
}

// The options each command takes; every command takes --help, --wait and the formats.
QList<QCommandLineOption> commandOptions(Command command)
{
    // Also what command_option_names reports. For search: help, wait, json, csv, network, expect,
    // with-secrets and output.
    QList<QCommandLineOption> options = {flag("help"), valued("wait", "SECONDS"), flag("json"),
                                         flag("csv"), valued("network", "ENTRY")};
    switch (command) {
    case Command::Search:
        options << valued("expect", "N") << flag("with-secrets") << valued("output", "FILE");
        break;
    case Command::Get:
        options << flag("all") << valued("expect", "N") << flag("with-secrets")
                << valued("output", "FILE");
        break;
    case Command::Set:
        options << valued("admin-password-file", "FILE") << flag("with-secrets")
                << valued("ssid", "SSID") << valued("encryption", "open|wep|wpa")
                << valued("wifi-password-file", "FILE") << valued("access-point", "on|off")
                << valued("wifi-dhcp", "on|off") << valued("wifi-ip", "ADDRESS")
                << valued("wifi-mask", "MASK") << valued("wifi-gateway", "ADDRESS")
                << valued("ethernet-dhcp", "on|off") << valued("ethernet-ip", "ADDRESS")
                << valued("ethernet-mask", "MASK") << valued("ethernet-gateway", "ADDRESS");
        break;
    case Command::Restore:
        options << flag("replacement") << valued("admin-password-file", "FILE");
        break;
    case Command::Rollout:
        options << valued("ssid", "SSID") << valued("encryption", "open|wep|wpa")
                << valued("wifi-password-file", "FILE") << valued("filter", "TEXT")
                << flag("include-access-points") << flag("yes")
                << valued("admin-password-file", "FILE") << valued("expect", "N")
                << valued("parallel", "N");
        break;
    }
    return options;
}

// Thrown inside the parser's steps; becomes Action::Error.
struct UsageError {
    QString text;
};

// Thrown from deep in the reading steps and caught only in parse_command_line.
[[noreturn]] void refuse(const QString& text)
{
    throw UsageError{text};
}

// Found on the command line. (Asking the parser about an option a command does not define would
// make it warn.)
bool found(const QCommandLineParser& parser, const char* name)
{
    return parser.optionNames().contains(QString::fromLatin1(name));
}

QString valueOf(const QCommandLineParser& parser, const char* name)
{
    // Empty for an option not given, so the parser is never asked about an option it does not
    // know.
    return found(parser, name) ? parser.value(QString::fromLatin1(name)) : QString();
}

QString quoted(const QString& text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

int waitMs(const QString& text)
{
    bool number = false;
    const double seconds = text.toDouble(&number);
    // !(seconds > 0) also refuses NaN. "2.5" gives 2500 ms and "600" gives 600000; "0" and "601"
    // are refused.
    if (!number || !(seconds > 0) || seconds > kMaxWaitSeconds)
        refuse(QStringLiteral("--wait takes a number of seconds above 0, at most 600, not %1")
                   .arg(quoted(text)));
    return static_cast<int>(std::lround(seconds * 1000));
}

int expected(const QString& text)
{
    bool number = false;
    const int count = text.toInt(&number);
    // Accepts 1 up to the registry's default capacity.
    if (!number || count < 1 || count > kMaxExpected)
        refuse(QStringLiteral("--expect takes a number of devices from 1 to 65536, not %1")
                   .arg(quoted(text)));
    return count;
}

bool onOff(const QString& name, const QString& value)
{
    // Case does not matter: "ON" and "Off" are accepted.
    if (value.compare(QStringLiteral("on"), Qt::CaseInsensitive) == 0)
        return true;
    if (value.compare(QStringLiteral("off"), Qt::CaseInsensitive) == 0)
        return false;
    // refuse never returns, so no value follows.
    refuse(QStringLiteral("--%1 takes on or off, not %2").arg(name, quoted(value)));
}

int encryption(const QString& value)
{
    // The words come from encryption_word, so the accepted spellings match what the device code
    // names each index.
    for (int index : {kEncryptionOpen, kEncryptionWep, kEncryptionWpa})
        if (value.compare(QString::fromStdString(encryption_word(index)), Qt::CaseInsensitive) == 0)
            return index;
    refuse(QStringLiteral("--encryption takes open, wep or wpa, not %1").arg(quoted(value)));
}

std::string deviceAddress(const QString& text)
{
    const std::string address = text.toStdString();
    if (!is_valid_host_address(address))
        refuse(QStringLiteral("%1 is not a device's IPv4 address (four numbers 0 to 255, as "
                              "10.101.0.1)")
                   .arg(quoted(text)));
    return address;
}

std::optional<std::string> text(const QCommandLineParser& parser, const char* name)
{
    if (!found(parser, name))
        return std::nullopt;
    // A given option yields its text even when that text is empty.
    return valueOf(parser, name).toStdString();
}

std::optional<bool> switchValue(const QCommandLineParser& parser, const char* name)
{
    if (!found(parser, name))
        return std::nullopt;
    return onOff(QString::fromLatin1(name), valueOf(parser, name));
}

SettingChanges settingChanges(const QCommandLineParser& parser)
{
    // An option not given leaves its field empty; access point and DHCP take on/off.
    SettingChanges changes;
    changes.access_point = switchValue(parser, "access-point");
    changes.ssid = text(parser, "ssid");
    if (found(parser, "encryption"))
        changes.encryption = encryption(valueOf(parser, "encryption"));
    changes.wifi_dhcp = switchValue(parser, "wifi-dhcp");
    changes.wifi_ip = text(parser, "wifi-ip");
    changes.wifi_mask = text(parser, "wifi-mask");
    changes.wifi_gateway = text(parser, "wifi-gateway");
    changes.ethernet_dhcp = switchValue(parser, "ethernet-dhcp");
    changes.ethernet_ip = text(parser, "ethernet-ip");
    changes.ethernet_mask = text(parser, "ethernet-mask");
    changes.ethernet_gateway = text(parser, "ethernet-gateway");
    return changes;
}

// Every --network's entries (each may hold several, separated by commas), as the window's "Search
// another network..." takes them.
std::vector<SearchEntry> networks(const QStringList& values)
{
    // All values are joined with commas and parsed once, so "--network a --network b,c" is read as
    // "a,b,c".
    const ParsedSearchEntries parsed =
        parse_search_entries(values.join(QLatin1Char(',')).toStdString());
    if (!parsed.fault.empty())
        refuse(QStringLiteral("--network: %1").arg(QString::fromStdString(parsed.fault)));
    return parsed.entries;
}

int devicesAtATime(const QString& value)
{
    bool number = false;
    const int n = value.toInt(&number);
    // The upper bound comes from the roll-out run's own limit.
    if (!number || n < 1 || n > RolloutRun::kMaxDevicesAtATime)
        refuse(QStringLiteral("--parallel takes a number of devices from 1 to 16, not %1")
                   .arg(quoted(value)));
    return n;
}

void requireArguments(const QStringList& positional, int least, int most, const QString& name,
                      const QString& what)
{
    if (positional.size() < least)
        refuse(QStringLiteral("%1 needs %2").arg(name, what));
    // A most of -1 means no upper bound. set with two addresses gets "set takes one ADDRESS, not
    // also '<second>'".
    if (most >= 0 && positional.size() > most)
        refuse(QStringLiteral("%1 takes %2, not also %3")
                   .arg(name, what, quoted(positional.mid(most).join(QLatin1Char(' ')))));
}

void readCommon(const QCommandLineParser& parser, CommandLine& c)
{
    // Several options checked here are not defined for every command; found() answers false for
    // those.
    const auto has = [&parser](const char* name) { return found(parser, name); };
    if (has("json") && has("csv"))
        refuse(QStringLiteral("--json and --csv cannot go together"));
    c.format = has("json") ? Format::Json : has("csv") ? Format::Csv : Format::Table;
    if (has("wait"))
        c.waitMs = waitMs(valueOf(parser, "wait"));
    if (has("expect"))
        c.expect = expected(valueOf(parser, "expect"));
    if (has("network"))
        c.networks = networks(parser.values(QStringLiteral("network")));
    c.withSecrets = has("with-secrets");
    // Checked after the format is fixed, so the order --csv --with-secrets does not matter.
    if (c.withSecrets && c.format == Format::Csv)
        refuse(QStringLiteral("--with-secrets cannot go with --csv: the CSV export never holds a "
                              "Wi-Fi password"));
    if (has("output")) {
        c.output = valueOf(parser, "output");
        if (c.output.isEmpty())
            refuse(QStringLiteral("--output needs a file name"));
    }
    if (has("admin-password-file"))
        c.adminPasswordFile = valueOf(parser, "admin-password-file");
    if (has("wifi-password-file"))
        c.wifiPasswordFile = valueOf(parser, "wifi-password-file");
    // Only one input can be read from standard input, so both files cannot be "-".
    if (c.adminPasswordFile == QStringLiteral("-") && c.wifiPasswordFile == QStringLiteral("-"))
        refuse(QStringLiteral("only one password can come from standard input (-)"));
}

void readCommand(const QCommandLineParser& parser, CommandLine& c)
{
    const QStringList positional = parser.positionalArguments();
    const auto has = [&parser](const char* name) { return found(parser, name); };
    // Runs after readCommon, which this step depends on. The get check uses c.expect and the
    // rollout check uses c.wifiPasswordFile, both already filled.
    switch (c.command) {
    case Command::Search:
        requireArguments(positional, 0, 0, QStringLiteral("search"),
                         QStringLiteral("no arguments"));
        break;
    case Command::Get:
        c.all = has("all");
        if (c.all)
            requireArguments(positional, 0, 0, QStringLiteral("get --all"),
                             QStringLiteral("no ADDRESS"));
        else
            requireArguments(positional, 1, 1, QStringLiteral("get"),
                             QStringLiteral("one ADDRESS (or --all)"));
        if (!c.all && c.expect)
            refuse(QStringLiteral("--expect goes with get --all, not with one ADDRESS"));
        break;
    case Command::Set:
        requireArguments(positional, 1, 1, QStringLiteral("set"), QStringLiteral("one ADDRESS"));
        c.changes = settingChanges(parser);
        break;
    case Command::Restore:
        // No upper bound: the first argument is the backup file and any others are addresses.
        requireArguments(positional, 1, -1, QStringLiteral("restore"),
                         QStringLiteral("a backup FILE"));
        c.file = positional.first();
        c.replacement = has("replacement");
        break;
    case Command::Rollout:
        requireArguments(positional, 0, 0, QStringLiteral("rollout"),
                         QStringLiteral("no arguments"));
        if (!has("ssid"))
            refuse(QStringLiteral("rollout needs --ssid SSID"));
        if (!has("encryption"))
            refuse(QStringLiteral("rollout needs --encryption open, wep or wpa"));
        c.ssid = valueOf(parser, "ssid").toStdString();
        c.encryption = encryption(valueOf(parser, "encryption"));
        // An open network needs no password file; wep and wpa do.
        if (c.encryption != kEncryptionOpen && c.wifiPasswordFile.isEmpty())
            refuse(QStringLiteral("rollout needs --wifi-password-file FILE for wep and wpa"));
        c.filter = valueOf(parser, "filter");
        c.includeAccessPoints = has("include-access-points");
        c.yes = has("yes");
        if (has("parallel"))
            c.devicesAtATime = devicesAtATime(valueOf(parser, "parallel"));
        break;
    }
    // Restore's addresses start after its file. Search and rollout take none, and the other
    // commands check theirs here as IPv4 host addresses.
    const int firstAddress = c.command == Command::Restore ? 1 : 0;
    if (c.command != Command::Search && c.command != Command::Rollout)
        for (const QString& address : positional.mid(firstAddress))
            c.addresses.push_back(deviceAddress(address));
}

ParsedCommandLine error(const QString& text)
{
    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::Error;
    parsed.error = text;
    return parsed;
}

ParsedCommandLine help(const QString& topic)
{
    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::Help;
    parsed.helpTopic = topic;
    return parsed;
}

} // namespace

QStringList command_option_names(Command command)
{
    QStringList names;
    for (const QCommandLineOption& option : commandOptions(command))
        names << option.names();
    return names;
}

ParsedCommandLine parse_command_line(const QStringList& arguments)
{
    // value(1) gives an empty string when absent, so reading it before the size check is harmless.
    const QString first = arguments.value(1);
    if (arguments.size() < 2)
        return error(QStringLiteral("no command given (nimbrel-cli --help lists them)"));
    if (first == QStringLiteral("--help") || first == QStringLiteral("-h"))
        return help({});
    // "help" followed by an unknown name falls back to the general help instead of failing.
    if (first == QStringLiteral("help"))
        return help(kCommands.contains(arguments.value(2)) ? arguments.value(2) : QString());
    if (first == QStringLiteral("--version") || first == QStringLiteral("-v")) {
        ParsedCommandLine parsed;
        parsed.action = ParsedCommandLine::Action::Version;
        return parsed;
    }
    const qsizetype known = kCommands.indexOf(first);
    // A leading dash gets its own message, since the usual slip is an option put before the
    // command.
    if (known < 0)
        return error(first.startsWith(QLatin1Char('-'))
                         ? QStringLiteral("%1 before a command: the command comes first "
                                          "(nimbrel-cli --help lists them)")
                               .arg(quoted(first))
                         : QStringLiteral("unknown command %1 (nimbrel-cli --help lists them)")
                               .arg(quoted(first)));

    ParsedCommandLine parsed;
    parsed.command.command = static_cast<Command>(known);
    QCommandLineParser parser;
    parser.addOptions(commandOptions(parsed.command.command));
    parser.addPositionalArgument(QStringLiteral("arguments"), {});
    // The command word is removed and the program name kept, because the parser treats its first
    // element as the program name.
    if (!parser.parse(QStringList{arguments.first()} + arguments.mid(2)))
        return error(QStringLiteral("%1 (nimbrel-cli %2 --help lists its options)")
                         .arg(parser.errorText(), first));
    // Checked before any value is read, so "--help" next to bad values still gives the command's
    // help.
    if (found(parser, "help"))
        return help(first);
    try {
        readCommon(parser, parsed.command);
        readCommand(parser, parsed.command);
    } catch (const UsageError& usage) {
        return error(usage.text);
    }
    parsed.action = ParsedCommandLine::Action::Run;
    return parsed;
}

} // namespace nimbrel::cli
