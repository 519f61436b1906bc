// nimbrel-cli's command line: what each command line asks for, what is refused and with which
// words, and the help and version. Nothing here opens a socket: every line either fails before
// the session binds or only prints.

#include "cli/cli_main.h"
#include "cli/command_line.h"
#include "test_console.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace nimbrel;
using namespace nimbrel::cli;

namespace {

// Renders an optional switch as on, off or - so describe can tell "left alone" from "turned off".
// --wifi-dhcp off prints off; no --wifi-dhcp prints -.
QString onOff(const std::optional<bool>& value)
{
    return value ? (*value ? "on" : "off") : "-";
}

// Quotes a given text so that an empty value still shows. A value given as "" prints '', while an
// option that was not given prints -.
QString text(const std::optional<std::string>& value)
{
    return value ? "'" + QString::fromStdString(*value) + "'" : "-";
}

// The parts of a command line a row checks, in one line.
QString describe(const CommandLine& c)
{
    // Both lists are indexed by the enum value cast to int, so their order must follow that of
    // Command and of the format enum. Rows such as "get --csv" reading "get format=csv" depend on
    // it.
    const QStringList commands = {"search", "get", "set", "restore", "rollout"};
    const QStringList formats = {"table", "json", "csv"};
    QStringList addresses;
    for (const std::string& address : c.addresses)
        addresses << QString::fromStdString(address);
    // This part is common to every command. wait is kept in milliseconds, so --wait 0.25 reads
    // wait=250 and the default reads wait=3000.
    QString line = commands[static_cast<int>(c.command)] +
                   QString(" format=%1 wait=%2 expect=%3 secrets=%4 output=%5 all=%6 addresses=%7")
                       .arg(formats[static_cast<int>(c.format)])
                       .arg(c.waitMs)
                       .arg(c.expect ? QString::number(*c.expect) : "-")
                       .arg(c.withSecrets ? "yes" : "no")
                       .arg(c.output.isEmpty() ? "-" : c.output)
                       .arg(c.all ? "yes" : "no")
                       .arg(addresses.isEmpty() ? "-" : addresses.join(','));
    // The setting changes print only for set, so rows for the other commands need not spell out
    // eleven dashes.
    if (c.command == Command::Set) {
        const SettingChanges& s = c.changes;
        // QString::arg with several arguments fills only %1 to %9. The second .arg then replaces
        // the lowest placeholders still left, %10 and %11, with the Ethernet mask and gateway.
        line +=
            QString(" ap=%1 ssid=%2 enc=%3 wifi-dhcp=%4 wifi=%5/%6/%7 eth-dhcp=%8 eth=%9/%10/%11")
                .arg(onOff(s.access_point), text(s.ssid),
                     s.encryption ? QString::number(*s.encryption) : "-", onOff(s.wifi_dhcp),
                     text(s.wifi_ip), text(s.wifi_mask), text(s.wifi_gateway),
                     onOff(s.ethernet_dhcp), text(s.ethernet_ip))
                .arg(text(s.ethernet_mask), text(s.ethernet_gateway));
    }
    // The backup file and the replacement flag belong to restore alone; "restore site.json" reads
    // file=site.json with no flag.
    if (c.command == Command::Restore)
        line += " file=" + c.file + (c.replacement ? " replacement" : "");
    // enc prints the parsed encryption as a number: the rows show open as 0 and wpa as 2, and
    // set's --encryption WEP as 1.
    if (c.command == Command::Rollout)
        line += QString(" ssid='%1' enc=%2 filter='%3' access-points=%4 yes=%5")
                    .arg(QString::fromStdString(c.ssid))
                    .arg(c.encryption)
                    .arg(c.filter)
                    .arg(c.includeAccessPoints ? "yes" : "no")
                    .arg(c.yes ? "yes" : "no");
    // parallel prints only when it differs from 1, so rows without --parallel stay short and
    // --parallel 8 appends parallel=8.
    if (c.devicesAtATime != 1)
        line += QString(" parallel=%1").arg(c.devicesAtATime);
    // Each network entry prints as its own text, in the order it was taken, joined with commas.
    QStringList networks;
    for (const SearchEntry& entry : c.networks)
        networks << QString::fromStdString(entry.text);
    if (!networks.isEmpty())
        line += " networks=" + networks.join(',');
    // The password files print only when given. "-" (standard input) prints as admin-file=-.
    if (!c.adminPasswordFile.isEmpty())
        line += " admin-file=" + c.adminPasswordFile;
    if (!c.wifiPasswordFile.isEmpty())
        line += " wifi-file=" + c.wifiPasswordFile;
    return line;
}

// Builds the argument list as the program receives it: the program's name, then the words split at
// spaces with empty parts dropped. So "" yields the name alone, as the "no command" row needs, and
// no row here can pass an empty argument.
QStringList line(const QString& arguments)
{
    return QStringList{"nimbrel-cli"} + arguments.split(' ', Qt::SkipEmptyParts);
}

} // namespace

// Each slot named x_data fills a table of rows. QTest then calls the slot x once per row, and
// QFETCH reads that row's columns.
class CliCommandLineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void asks_data();
    void asks();
    void refuses_data();
    void refuses();
    void refusal_exitsWithUsageAndItsMessage();
    void help_isTheHelpFile();
    void commandHelp_isThatCommandsPart_data();
    void commandHelp_isThatCommandsPart();
    void version_isTheProjects();
    void helpNamesEveryOptionOfEachCommand_data();
    void helpNamesEveryOptionOfEachCommand();
};

void CliCommandLineTest::asks_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("asked");

    // These are the values every row leaves at their defaults: a 3-second wait, no expected count,
    // no secrets, standard output and no --all.
    const QString defaults = "wait=3000 expect=- secrets=no output=- all=no";
    QTest::addRow("search, defaults") << "search"
                                      << "search format=table " + defaults + " addresses=-";
    QTest::addRow("search, every option")
        << "search --wait 0.25 --expect 4096 --json --with-secrets --output site.json"
        << "search format=json wait=250 expect=4096 secrets=yes output=site.json all=no "
           "addresses=-";
    // Options may sit between a command's words. --csv before the address and --wait after it both
    // apply, and --wait 10 becomes 10000 ms.
    QTest::addRow("options between the words of a command")
        << "get --csv 10.101.0.7 --wait 10"
        << "get format=csv wait=10000 expect=- secrets=no output=- all=no addresses=10.101.0.7";
    QTest::addRow("get --all")
        << "get --all --with-secrets --json --expect 20"
        << "get format=json wait=3000 expect=20 secrets=yes output=- all=yes addresses=-";
    QTest::addRow("set, nothing to change") << "set 10.101.0.1"
                                            << "set format=table " + defaults +
                                                   " addresses=10.101.0.1 ap=- ssid=- enc=- "
                                                   "wifi-dhcp=- wifi=-/-/- eth-dhcp=- eth=-/-/-";
    // Switch values are read without regard to case (OFF reads off), and so is the encryption name
    // (WEP reads enc=1). "-" as a password file stays "-".
    QTest::addRow("set, every setting")
        << "set 10.101.0.1 --access-point OFF --ssid Office --encryption WEP --wifi-dhcp off "
           "--wifi-ip 10.1.0.5 --wifi-mask 255.255.0.0 --wifi-gateway 10.1.0.1 --ethernet-dhcp on "
           "--ethernet-ip 172.16.0.5 --ethernet-mask 255.255.255.0 --ethernet-gateway 172.16.0.1 "
           "--admin-password-file - --wifi-password-file wifi.key"
        << "set format=table " + defaults +
               " addresses=10.101.0.1 ap=off ssid='Office' enc=1 wifi-dhcp=off "
               "wifi='10.1.0.5'/'255.255.0.0'/'10.1.0.1' eth-dhcp=on "
               "eth='172.16.0.5'/'255.255.255.0'/'172.16.0.1' admin-file=- wifi-file=wifi.key";
    QTest::addRow("restore, all devices")
        << "restore site.json"
        << "restore format=table " + defaults + " addresses=- file=site.json";
    QTest::addRow("restore, two devices, a replacement")
        << "restore site.json 10.101.0.4 10.101.0.9 --replacement --json"
        << "restore format=json " + defaults +
               " addresses=10.101.0.4,10.101.0.9 file=site.json "
               "replacement";
    QTest::addRow("rollout")
        << "rollout --ssid Customer-Net --encryption wpa --wifi-password-file wifi.key --filter "
           "QUORIX --include-access-points --yes --admin-password-file admin.key"
        << "rollout format=table " + defaults +
               " addresses=- ssid='Customer-Net' enc=2 filter='QUORIX' access-points=yes yes=yes "
               "admin-file=admin.key wifi-file=wifi.key";
    // Two --network options collect into one list. The second option holds a comma-separated list,
    // which adds two more entries after the /24.
    QTest::addRow("networks past a router, in several options and lists")
        << "search --network 10.20.0.0/24 --network 10.30.0.5,10.30.0.10-12"
        << "search format=table " + defaults +
               " addresses=- networks=10.20.0.0/24,10.30.0.5,10.30.0.10-12";
    QTest::addRow("rollout, eight at a time, past a router")
        << "rollout --ssid Cafe --encryption open --parallel 8 --network 10.20.0.0/28"
        << "rollout format=table " + defaults +
               " addresses=- ssid='Cafe' enc=0 filter='' access-points=no yes=no parallel=8 "
               "networks=10.20.0.0/28";
    // With encryption open, no --wifi-password-file is needed; the WPA row in refuses_data shows
    // the opposite case.
    QTest::addRow("rollout to an open network needs no password file")
        << "rollout --ssid Cafe --encryption open"
        << "rollout format=table " + defaults +
               " addresses=- ssid='Cafe' enc=0 filter='' access-points=no yes=no";
}

// A row passes only with an empty error text, the Run action and the same describe line. The error
// is compared first, so a refused line shows its message rather than a mismatched action.
void CliCommandLineTest::asks()
{
    QFETCH(QString, arguments);
    QFETCH(QString, asked);
    const ParsedCommandLine parsed = parse_command_line(line(arguments));
    QCOMPARE(parsed.error, QString());
    QCOMPARE(parsed.action, ParsedCommandLine::Action::Run);
    QCOMPARE(describe(parsed.command), asked);
}

void CliCommandLineTest::refuses_data()
{
    // message is the exact text parse_command_line returns. The program's prefix and the newline
    // are added only when run_cli prints it, as refusal_exitsWithUsageAndItsMessage shows.
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("message");

    QTest::addRow("no command") << ""
                                << "no command given (nimbrel-cli --help lists them)";
    QTest::addRow("unknown command") << "serach"
                                     << "unknown command 'serach' (nimbrel-cli --help lists them)";
    QTest::addRow("an option before the command")
        << "--json search"
        << "'--json' before a command: the command comes first (nimbrel-cli --help lists them)";
    QTest::addRow("unknown option")
        << "search --bogus"
        << "Unknown option 'bogus'. (nimbrel-cli search --help lists its options)";
    QTest::addRow("an option of another command")
        << "search --replacement"
        << "Unknown option 'replacement'. (nimbrel-cli search --help lists its options)";
    QTest::addRow("option without its value")
        << "search --wait"
        << "Missing value after '--wait'. (nimbrel-cli search --help lists its options)";
    // The wait must be above 0 and at most 600 seconds. The next two rows show that 601 and 0 are
    // refused with the same message.
    QTest::addRow("wait not a number")
        << "search --wait soon"
        << "--wait takes a number of seconds above 0, at most 600, not 'soon'";
    QTest::addRow("wait too long")
        << "search --wait 601"
        << "--wait takes a number of seconds above 0, at most 600, not '601'";
    QTest::addRow("wait of nothing")
        << "search --wait 0"
        << "--wait takes a number of seconds above 0, at most 600, not '0'";
    QTest::addRow("expect none") << "search --expect 0"
                                 << "--expect takes a number of devices from 1 to 65536, not '0'";
    // A /16 names 65536 addresses, over the cap of 4096 an entry, which a /20 (2^12 addresses)
    // just reaches.
    QTest::addRow("network too large")
        << "get --all --network 10.20.0.0/16"
        << "--network: \"10.20.0.0/16\" names 65536 addresses: at most 4096 an entry (a /20)";
    QTest::addRow("network of loopback addresses")
        << "search --network 127.0.0.0/30"
        << "--network: \"127.0.0.0/30\" holds loopback addresses, which no device answers from";
    QTest::addRow("network that is no network")
        << "set 10.101.0.1 --network printers"
        << "--network: \"printers\" is not an address (10.20.0.15), a range (10.20.0.10-60) or a "
           "network (10.20.0.0/24)";
    // --parallel takes 1 to 16, so 17 is the first value refused.
    QTest::addRow("seventeen at a time")
        << "rollout --ssid Cafe --encryption open --parallel 17"
        << "--parallel takes a number of devices from 1 to 16, not '17'";
    QTest::addRow("two formats") << "search --json --csv"
                                 << "--json and --csv cannot go together";
    // --with-secrets is refused with --csv, so a CSV export can never carry a password.
    QTest::addRow("passwords in CSV")
        << "get --all --csv --with-secrets"
        << "--with-secrets cannot go with --csv: the CSV export never holds a Wi-Fi password";
    QTest::addRow("search with an argument") << "search 10.101.0.1"
                                             << "search takes no arguments, not also '10.101.0.1'";
    QTest::addRow("get without an address") << "get"
                                            << "get needs one ADDRESS (or --all)";
    QTest::addRow("get with two addresses")
        << "get 10.101.0.1 10.101.0.2"
        << "get takes one ADDRESS (or --all), not also '10.101.0.2'";
    QTest::addRow("get --all with an address")
        << "get --all 10.101.0.1"
        << "get --all takes no ADDRESS, not also '10.101.0.1'";
    QTest::addRow("three numbers")
        << "get 10.101.1"
        << "'10.101.1' is not a device's IPv4 address (four numbers 0 to 255, as 10.101.0.1)";
    QTest::addRow("a number over 255")
        << "set 10.101.0.256"
        << "'10.101.0.256' is not a device's IPv4 address (four numbers 0 to 255, as 10.101.0.1)";
    QTest::addRow("a host name")
        << "get quorix.local"
        << "'quorix.local' is not a device's IPv4 address (four numbers 0 to 255, as 10.101.0.1)";
    QTest::addRow("the broadcast address")
        << "get 255.255.255.255"
        << "'255.255.255.255' is not a device's IPv4 address (four numbers 0 to 255, as "
           "10.101.0.1)";
    QTest::addRow("a bad address among those to restore")
        << "restore site.json 10.101.0.1 10.101.0"
        << "'10.101.0' is not a device's IPv4 address (four numbers 0 to 255, as 10.101.0.1)";
    QTest::addRow("switch neither on nor off") << "set 10.101.0.1 --wifi-dhcp yes"
                                               << "--wifi-dhcp takes on or off, not 'yes'";
    QTest::addRow("unknown encryption") << "set 10.101.0.1 --encryption wpa2"
                                        << "--encryption takes open, wep or wpa, not 'wpa2'";
    QTest::addRow("restore without a file") << "restore"
                                            << "restore needs a backup FILE";
    QTest::addRow("rollout without a network") << "rollout --encryption wpa --wifi-password-file k"
                                               << "rollout needs --ssid SSID";
    QTest::addRow("rollout without encryption") << "rollout --ssid Net"
                                                << "rollout needs --encryption open, wep or wpa";
    QTest::addRow("rollout to WPA without a password")
        << "rollout --ssid Net --encryption wpa"
        << "rollout needs --wifi-password-file FILE for wep and wpa";
    // Only one of the two passwords can be read from standard input, since both would compete for
    // the same stream.
    QTest::addRow("both passwords from standard input")
        << "set 10.101.0.1 --admin-password-file - --wifi-password-file -"
        << "only one password can come from standard input (-)";
    // No option takes a password as an argument; --admin-password is treated as unknown like any
    // other word.
    QTest::addRow("a password as an argument is no option")
        << "set 10.101.0.1 --admin-password 1234"
        << "Unknown option 'admin-password'. (nimbrel-cli set --help lists its options)";
}

// Every refusal must come with the Error action and the exact message from the table.
void CliCommandLineTest::refuses()
{
    QFETCH(QString, arguments);
    QFETCH(QString, message);
    const ParsedCommandLine parsed = parse_command_line(line(arguments));
    QCOMPARE(parsed.action, ParsedCommandLine::Action::Error);
    QCOMPARE(parsed.error, message);
}

// Refused before any session exists: nothing is bound, so nothing can have been sent.
void CliCommandLineTest::refusal_exitsWithUsageAndItsMessage()
{
    // The console has no standard input, no environment and no terminal. That is enough here,
    // because the refusal comes before any of them is read.
    testing::TestConsole console;
    const int status = run_cli(line("get 10.101.1"), SessionOptions{}, console.console());
    // 2 is the exit status for a refused command line. Standard output stays empty, and the
    // message goes to standard error behind the program's prefix and ending in one newline.
    QCOMPARE(status, 2);
    QCOMPARE(console.out(), QByteArray());
    QCOMPARE(console.err(), QByteArray("nimbrel-cli: '10.101.1' is not a device's IPv4 address "
                                       "(four numbers 0 to 255, as 10.101.0.1)\n"));
}

void CliCommandLineTest::help_isTheHelpFile()
{
    // The macro names the help file that the program prints; the test reads the same file to
    // compare against.
    QFile source(NIMBREL_CLI_HELP);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray file = source.readAll();
    // All three spellings must print the file byte for byte, exit with 0 and write nothing to
    // standard error.
    for (const char* arguments : {"--help", "-h", "help"}) {
        testing::TestConsole console;
        QCOMPARE(run_cli(line(arguments), SessionOptions{}, console.console()), 0);
        QCOMPARE(console.out(), file);
        QCOMPARE(console.err(), QByteArray());
    }
}

void CliCommandLineTest::commandHelp_isThatCommandsPart_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("within");
    QTest::addColumn<QString>("notWithin");

    // A command's help must open with its usage, contain the within text and lack the notWithin
    // text. This shows that it holds its own part and no other command's: get's help must not
    // contain set's usage line.
    QTest::addRow("search")
        << "search --help"
        << "Usage:\n    nimbrel-cli search [--wait SECONDS] [--expect N] [--with-secrets] [--json "
           "| --csv]\n                [--output FILE] [--network ENTRY]...\n\n    search [--wait "
           "SECONDS]"
        << "in the list's order"
        << "SETTINGS";
    QTest::addRow("get, both forms") << "help get"
                                     << "Usage:\n    nimbrel-cli get ADDRESS"
                                     << "    get --all [--with-secrets]"
                                     << "nimbrel-cli set";
    // The help is given even after an address, so the rest of the line is not checked against
    // set's rules.
    QTest::addRow("set, with its settings")
        << "set 10.101.0.1 --help"
        << "Usage:\n    nimbrel-cli set ADDRESS [SETTINGS]"
        << "SETTINGS\n    --ssid SSID\n        The Wi-Fi network name."
        << "restore FILE";
    QTest::addRow("rollout") << "rollout --help"
                             << "Usage:\n    nimbrel-cli rollout --ssid SSID"
                             << "Ctrl-C finishes the device being written"
                             << "get ADDRESS";
}

void CliCommandLineTest::commandHelp_isThatCommandsPart()
{
    QFETCH(QString, arguments);
    QFETCH(QString, start);
    QFETCH(QString, within);
    QFETCH(QString, notWithin);
    testing::TestConsole console;
    QCOMPARE(run_cli(line(arguments), SessionOptions{}, console.console()), 0);
    const QString help = QString::fromUtf8(console.out());
    QVERIFY2(help.startsWith(start), qPrintable(help));
    QVERIFY2(help.contains(within), qPrintable(help));
    QVERIFY2(!help.contains(notWithin), qPrintable(help));
    // Whatever the command, its help ends with the pointer to the full help.
    QVERIFY(help.endsWith("The options, the output formats and the exit statuses: nimbrel-cli "
                          "--help.\n"));
}

void CliCommandLineTest::version_isTheProjects()
{
    for (const char* arguments : {"--version", "-v"}) {
        testing::TestConsole console;
        QCOMPARE(run_cli(line(arguments), SessionOptions{}, console.console()), 0);
        // NIMBREL_VERSION must expand to a string literal, since it is pasted between two literals
        // to form one.
        QCOMPARE(console.out(), QByteArray("nimbrel-cli " NIMBREL_VERSION "\n"));
    }
}

void CliCommandLineTest::helpNamesEveryOptionOfEachCommand_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("name");
    const QStringList names = {"search", "get", "set", "restore", "rollout"};
    // One row per command. Its index is later cast back to Command, so the names must keep the
    // enum's order.
    for (int c = 0; c < names.size(); ++c)
        QTest::addRow("%s", qPrintable(names[c])) << c << names[c];
}

// The man page and the completion are made from the help text: whatever the parser takes, the
// command's synopsis names (with the SETTINGS section for set), and nothing more.
void CliCommandLineTest::helpNamesEveryOptionOfEachCommand()
{
    QFETCH(int, command);
    QFETCH(QString, name);
    QFile source(NIMBREL_CLI_HELP);
    QVERIFY(source.open(QIODevice::ReadOnly));
    // The help file is split into lines. A line that is not empty and starts in column one is a
    // section heading, and every other line belongs to the last heading seen.
    const QStringList lines = QString::fromUtf8(source.readAll()).split('\n');
    QString synopsis;
    QString section;
    bool inEntry = false;
    for (const QString& text : lines) {
        if (!text.isEmpty() && !text.startsWith(' ')) {
            section = text;
            continue;
        }
        if (section == "SYNOPSIS") {
            // In SYNOPSIS, each line opening with four spaces and the program's name starts an
            // entry. inEntry turns true only for this command's entry and stays so over its
            // further-indented continuation lines, until the next entry starts.
            if (text.startsWith("    nimbrel-cli "))
                inEntry = text.startsWith("    nimbrel-cli " + name + " ");
            if (inEntry)
                synopsis += text;
        } else if (section == "SETTINGS" && name == "set" && text.startsWith("    --")) {
            // For set, the option lines of the SETTINGS section count too, since set's synopsis
            // stands for them with the word SETTINGS alone.
            synopsis += text;
        }
    }
    QSet<QString> named;
    // Takes every "--word" in the text collected: "[--wait SECONDS]" gives wait, and "[--json |
    // --csv]" gives json and csv.
    const QRegularExpression option("--([a-z-]+)");
    for (auto it = option.globalMatch(synopsis); it.hasNext();)
        named.insert(it.next().captured(1));
    named.insert("help"); // "nimbrel-cli COMMAND --help"
    const QStringList taken = command_option_names(static_cast<Command>(command));
    // The comparison is between sets, so order and repeats don't count. An option the parser takes
    // but the help leaves out fails the row, and so does one the help names but the parser
    // refuses.
    QCOMPARE(named, QSet<QString>(taken.begin(), taken.end()));
}

QTEST_GUILESS_MAIN(CliCommandLineTest)
#include "tst_cli_command_line.moc"
