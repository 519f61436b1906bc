// Every command of nimbrel-cli run in-process through run_cli, as the program runs it, against
// devices on loopback (fake_site.h): what it prints, with which exit status, and what reached the
// devices, byte for byte. The expected outputs and files are written out here by hand.

#include "cli/cli_main.h"
#include "csv_reader.h"
#include "expected_writes.h"
#include "fake_site.h"
#include "test_console.h"
#include "test_files.h"
#include "udp_socket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace nimbrel;
using namespace nimbrel::testing;

namespace {

// A QUORIX client with static addresses on both sides, announced as tests/config's writes have
// it, at 127.0.0.3: the address those hand-written files target.
const std::string kOfficeSettings = "no;Office;wpa;office-key;no;10.1.0.5;255.255.0.0;10.1.0.1;no;"
                                    "172.16.0.5;255.255.255.0;172.16.0.1;";

// Builds an announcement as a fake device sends it: a fixed prefix, then model, identifier,
// firmware, build and user, then the twelve settings fields. The defaults give office() firmware
// 2.4.1, build 1187 and user admin.
std::string announcement(const std::string& model, const std::string& identifier,
                         const std::string& settings, const std::string& firmware = "2.4.1",
                         const std::string& build = "1187", const std::string& user = "admin")
{
    return "im_QUORIX;" + model + ";" + identifier + ";" + firmware + ";" + build + ";" + user +
           ";" + settings;
}

// The settings reply carries the same twelve fields behind its own prefix. get and set read from
// this reply, not from the announcement, as office5G() shows.
std::string reply(const std::string& settings)
{
    return "network_response;" + settings;
}

FakeDevice office(const std::string& address = "127.0.0.3",
                  const std::string& identifier = "TVX-0003")
{
    return {address, {announcement("QUORIX", identifier, kOfficeSettings)}, reply(kOfficeSettings)};
}

// A Wi-Fi-only model on DHCP.
FakeDevice skylet(const std::string& address = "127.0.0.4")
{
    // With DHCP on Wi-Fi, the Wi-Fi address fields are empty; the Ethernet fields are empty too.
    // The CSV and JSON outputs print these as empty texts.
    const std::string settings = "no;Depot;wep;abcde;yes;;;;no;;;;";
    return {address,
            {announcement("SKYLET-W1", "TVX-0004", settings, "3.0.2", "2210", "site")},
            reply(settings)};
}

// Older firmware: its announcement has too few parts, so it is listed by its address alone.
FakeDevice older(const std::string& address = "127.0.0.5")
{
    // The announcement ends after the firmware. The device still has a settings reply, but
    // getAll_siteDocument shows it is never asked for it.
    return {address, {"im_QUORIX;QUORIX;TVX-0005;1.0;"}, reply(kOfficeSettings)};
}

// status stays -1 until run_cli returns. out and err hold the console's buffers as they are after
// the run.
struct Run {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

struct Rig {
    // Each Rig takes a loopback port that is free at that moment, so tests don't share one. The
    // default pause of 1 ms keeps the tests that send messages fast.
    explicit Rig(int sendPauseMs = 1) : port(freeLoopbackPort()), pauseMs(sendPauseMs) {}

    SessionOptions options() const
    {
        SessionOptions o;
        o.endpoint = {"127.0.0.1", port, "127.0.0.2"};
        o.sendPauseMs = pauseMs;
        // Cuts roll-out's waits for a reply and for a verdict to one second each, so a device that
        // stays silent ends its row quickly.
        o.rolloutReplyTimeoutMs = 1000;
        o.rolloutVerdictTimeoutMs = 1000;
        return o;
    }

    // site() must come before run(), and tests read rig.fake after it. The fake listens on the
    // rig's port, and calling site() again replaces the previous site.
    void site(std::vector<FakeDevice> devices, std::string key = "1234")
    {
        fake = std::make_unique<FakeSite>(port, std::move(devices), std::move(key));
    }

    // The console belongs to the caller, so a test can set the environment, standard input or a
    // terminal first and read prompts afterwards. The buffers are copied once run_cli has
    // returned.
    Run run(const QStringList& arguments, TestConsole& console) const
    {
        Run result;
        result.status =
            cli::run_cli(QStringList{"nimbrel-cli"} + arguments, options(), console.console());
        result.out = console.out();
        result.err = console.err();
        return result;
    }

    // A fresh console whose environment carries the admin password 1234. Devices that keep their
    // default password accept it, as set_json_resultWithSettings shows.
    Run run(const QStringList& arguments) const
    {
        TestConsole console;
        console.environment["NIMBREL_ADMIN_PASSWORD"] = "1234";
        return run(arguments, console);
    }

    std::uint16_t port;
    int pauseMs;
    std::unique_ptr<FakeSite> fake;
};

QString err(const Run& run)
{
    return QString::fromUtf8(run.err);
}

// On a parse error this warns and returns the empty object of the failed document, so the test's
// later comparisons fail with readable values.
QJsonObject readJson(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        qWarning("not JSON: %s", qPrintable(error.errorString()));
    return document.object();
}

// Turns the messages a device took into a QStringList, so they compare directly with lists such as
// kQuorixClientStaticEthernet.
QStringList files(const std::vector<std::string>& texts)
{
    QStringList list;
    for (const std::string& text : texts)
        list << QString::fromStdString(text);
    return list;
}

// The settings block get and set print, label by label as tests/config's files carry the values.
QByteArray settingsLines(const QByteArray& ssid, const QByteArray& password = {})
{
    // Labels are padded to one column of 18 characters. The Wi-Fi password line appears only when
    // a password is given, which leaves eleven lines without it.
    QByteArray lines = "  access point      no\n"
                       "  SSID              " +
                       ssid +
                       "\n"
                       "  encryption        wpa\n";
    if (!password.isEmpty())
        lines += "  Wi-Fi password    " + password + "\n";
    return lines + "  Wi-Fi DHCP        no\n"
                   "  Wi-Fi address     10.1.0.5\n"
                   "  Wi-Fi mask        255.255.0.0\n"
                   "  Wi-Fi gateway     10.1.0.1\n"
                   "  Ethernet DHCP     no\n"
                   "  Ethernet address  172.16.0.5\n"
                   "  Ethernet mask     255.255.255.0\n"
                   "  Ethernet gateway  172.16.0.1\n";
}

// The office device whose settings reply differs from its announcement: get prints the reply.
FakeDevice office5G()
{
    // The device announces the SSID Office but replies Office-5G. An output showing Office-5G
    // therefore proves the reply was read.
    FakeDevice device = office();
    device.settingsReply = reply("no;Office-5G;wpa;office-key;no;10.1.0.5;255.255.0.0;10.1.0.1;no;"
                                 "172.16.0.5;255.255.255.0;172.16.0.1;");
    return device;
}

// get --all --with-secrets --json of office5G(), skylet() and older(), written out by hand.
const QByteArray kSiteJson = R"({
  "format": "nimbrel-site",
  "version": 1,
  "time": "2025-06-02T09:30:00Z",
  "devices": [
    {
      "address": "127.0.0.3",
      "model": "QUORIX",
      "identifier": "TVX-0003",
      "firmware": "2.4.1",
      "build": "1187",
      "user": "admin",
      "interface": "",
      "other_identifier": "",
      "settings": {
        "w_ap": "no",
        "w_ssid": "Office-5G",
        "w_enc": "wpa",
        "w_pass": "office-key",
        "w_dhcp": "no",
        "w_ip": "10.1.0.5",
        "w_mask": "255.255.0.0",
        "w_gw": "10.1.0.1",
        "eth_dhcp": "no",
        "eth_ip": "172.16.0.5",
        "eth_mask": "255.255.255.0",
        "eth_gw": "172.16.0.1"
      }
    },
    {
      "address": "127.0.0.4",
      "model": "SKYLET-W1",
      "identifier": "TVX-0004",
      "firmware": "3.0.2",
      "build": "2210",
      "user": "site",
      "interface": "",
      "other_identifier": "",
      "settings": {
        "w_ap": "no",
        "w_ssid": "Depot",
        "w_enc": "wep",
        "w_pass": "abcde",
        "w_dhcp": "yes",
        "w_ip": "",
        "w_mask": "",
        "w_gw": "",
        "eth_dhcp": "no",
        "eth_ip": "",
        "eth_mask": "",
        "eth_gw": ""
      }
    },
    {
      "address": "127.0.0.5",
      "model": "",
      "identifier": "",
      "firmware": "",
      "build": "",
      "user": "",
      "interface": "",
      "other_identifier": "",
      "settings": null,
      "note": "Older firmware: cannot be read"
    }
  ]
}
)";

// Each datagram adds 1 when it went to that address and is a settings request; the bool converts
// to 0 or 1.
int settingsRequestsTo(const FakeSite& site, const std::string& address)
{
    int count = 0;
    for (const HeardDatagram& datagram : site.heard())
        count += datagram.to == address && datagram.bytes == "get_network";
    return count;
}

// Counts the search datagrams whatever address they went to, so repeated searches can be counted.
int searches(const FakeSite& site)
{
    int count = 0;
    for (const HeardDatagram& datagram : site.heard())
        count += datagram.bytes == "find_QUORIX";
    return count;
}

// A device at 127.0.0.3 that replies with these settings.
FakeDevice replying(const std::string& model, const std::string& settings)
{
    // The device announces and replies with the same settings, so set tests can start from any
    // model and any settings.
    return {"127.0.0.3", {announcement(model, "TVX-0003", settings)}, reply(settings)};
}

// A backup as get --all --with-secrets --json writes it, by hand: 127.0.0.3 was an access point
// (the settings tests/config's quorixAccessPoint("No", "192.168.0") writes), 127.0.0.4 an office
// client.
const QByteArray kBackup = R"({
  "format": "nimbrel-site",
  "version": 1,
  "time": "2025-05-30T17:00:00Z",
  "devices": [
    {
      "address": "127.0.0.3",
      "model": "QUORIX",
      "identifier": "TVX-0003",
      "firmware": "2.4.1",
      "build": "1187",
      "user": "admin",
      "interface": "eth0",
      "other_identifier": "",
      "settings": {
        "w_ap": "yes", "w_ssid": "Site-AP", "w_enc": "wpa", "w_pass": "ap-secret",
        "w_dhcp": "no", "w_ip": "192.168.0.1", "w_mask": "255.255.255.0", "w_gw": "192.168.0.1",
        "eth_dhcp": "no", "eth_ip": "10.20.0.2", "eth_mask": "255.255.255.0",
        "eth_gw": "10.20.0.1"
      }
    },
    {
      "address": "127.0.0.4",
      "model": "QUORIX",
      "identifier": "TVX-0004",
      "firmware": "2.4.1",
      "build": "1187",
      "user": "admin",
      "interface": "eth0",
      "other_identifier": "",
      "settings": {
        "w_ap": "no", "w_ssid": "Office", "w_enc": "wpa", "w_pass": "office-key",
        "w_dhcp": "no", "w_ip": "10.1.0.5", "w_mask": "255.255.0.0", "w_gw": "10.1.0.1",
        "eth_dhcp": "no", "eth_ip": "172.16.0.5", "eth_mask": "255.255.255.0",
        "eth_gw": "172.16.0.1"
      }
    }
  ]
}
)";

// The office client's CONFIG_NET.TXT message to 127.0.0.4.
const std::string kOfficeConfigNetFor4 = "127.0.0.4\ncreate_file\n/Talvonex/CONFIG_NET.TXT\n"
                                         "[AP] No\n[SSID] Office\n[PASS] office-key\n[ENC] WPA\n"
                                         "[DHCP] No\n[IP] 10.1.0.5\n[MASK] 255.255.0.0\n"
                                         "[GW] 10.1.0.1\n";

// A QUORIX access point serving 192.168.4.x, with static Ethernet of its own.
FakeDevice accessPoint(const std::string& address = "127.0.0.4")
{
    // The first field, yes, makes it an access point. Its Wi-Fi address, mask and gateway describe
    // the 192.168.4.x subnet it serves.
    const std::string settings = "yes;Setup-4;wpa;setup2026;no;192.168.4.1;255.255.255.0;"
                                 "192.168.4.1;no;10.30.0.4;255.255.255.0;10.30.0.1;";
    return {address, {announcement("QUORIX", "TVX-0004", settings)}, reply(settings)};
}

// tests/config's office client, written by a roll-out to Customer-Net / WPA / cust0mer-key.
QStringList officeRolledOut()
{
    // Copies the client's messages and swaps the SSID and the Wi-Fi password in every one of them.
    // Everything else, its static addresses included, stays as written, and
    // rollout_theDialogsChoiceResultsAndSummary compares against exactly this.
    QStringList written = kQuorixClientStaticEthernet;
    written.replaceInStrings("Office", "Customer-Net");
    written.replaceInStrings("office-key", "cust0mer-key");
    return written;
}

// Tests replace the "@" element with the path of a key file they write. The pattern ^@$ matches
// only a whole element that is "@".
const QStringList kRollout = {
    "rollout", "--ssid", "Customer-Net", "--encryption", "wpa", "--wifi-password-file", "@"};

// Each column is as wide as its widest value plus two spaces: address 9+2, "Outdated firmware"
// 17+2 and identifier 10+2. The older device's row stops after that note, and interface is empty
// throughout.
const QByteArray kSearchTable =
    "address    model              identifier  firmware  build  user   interface\n"
    "127.0.0.3  QUORIX             TVX-0003    2.4.1     1187   admin\n"
    "127.0.0.4  SKYLET-W1          TVX-0004    3.0.2     2210   site\n"
    "127.0.0.5  Outdated firmware\n";

} // namespace

// The slots are grouped by command: search, then get and its output options, then set, restore and
// rollout.
class CliCommandsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void search_oneLinePerDeviceInListOrder();
    void search_json_parsedBack();
    void search_csv_theExportsColumns();
    void search_sharedAddress_noted();
    void search_nothingAnswered_exit3();
    void search_fewerThanExpected_exit5();
    void portInUse_exit6();

    void get_theDevicesReply();
    void get_json_oneDevice();
    void get_notFound_exit3();
    void get_noSettingsReply_exit5();
    void getAll_siteDocument();
    void getAll_aDeviceNotAnswering_exit5();
    void output_secretsFileOwnersOnly();
    void output_unwritable_exit2NoFile();
    void passwords_onlyWithSecrets_data();
    void passwords_onlyWithSecrets();

    void set_writesWhatTheWindowWould_data();
    void set_writesWhatTheWindowWould();
    void set_sixMessagesPaced();
    void set_json_resultWithSettings();
    void set_failedCheck_writesNothing_data();
    void set_failedCheck_writesNothing();
    void set_verdicts_data();
    void set_verdicts();
    void set_adminPasswordSources_data();
    void set_adminPasswordSources();
    void set_twoDevicesOneAddress_refused();
    void badInput_saysWhatAndSendsNothing_data();
    void badInput_saysWhatAndSendsNothing();

    void restore_eachDeviceAsSaved();
    void restore_replacement_written();
    void restore_refusedBeforeAnythingIsSent_data();
    void restore_refusedBeforeAnythingIsSent();
    void restore_someNotSaved_exit1();

    void rollout_theDialogsChoiceResultsAndSummary();
    void rollout_accessPointsAndFilter();
    void rollout_question_data();
    void rollout_question();
    void rollout_refusedInput_nothingSent();
    void rollout_ctrlC_finishesTheDeviceBeingWritten();
};

void CliCommandsTest::search_oneLinePerDeviceInListOrder()
{
    Rig rig;
    // The site holds the devices in the order .5, .4, .3, yet the table lists .3, .4, .5.
    rig.site({older(), skylet(), office()});
    const Run run = rig.run({"search", "--expect", "3", "--wait", "10"});
    // Standard error is compared first, so a failing run shows its message before the status
    // comparison fails.
    QCOMPARE(err(run), QString());
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, kSearchTable);
    // The search went out once, and nothing else.
    QCOMPARE(rig.fake->heard().size(), std::size_t(1));
    QCOMPARE(rig.fake->heard()[0].bytes, std::string("find_QUORIX"));
}

void CliCommandsTest::search_json_parsedBack()
{
    Rig rig;
    rig.site({office(), older()});
    const Run run = rig.run({"search", "--expect", "2", "--wait", "10", "--json"});
    QCOMPARE(run.status, 0);
    const QJsonObject document = readJson(run.out);
    QCOMPARE(document["format"].toString(), "nimbrel-site");
    QCOMPARE(document["version"].toInt(), 1);
    QCOMPARE(document["time"].toString(), "2025-06-02T09:30:00Z");
    const QJsonArray devices = document["devices"].toArray();
    QCOMPARE(devices.size(), 2);
    const QJsonObject first = devices[0].toObject();
    // QJsonObject::keys() returns the keys sorted. A readable device has nine keys, with no note.
    QCOMPARE(first.keys(), (QStringList{"address", "build", "firmware", "identifier", "interface",
                                        "model", "other_identifier", "settings", "user"}));
    QCOMPARE(first["address"].toString(), "127.0.0.3");
    QCOMPARE(first["identifier"].toString(), "TVX-0003");
    const QJsonObject settings = first["settings"].toObject();
    // Eleven settings: the Wi-Fi password only with --with-secrets.
    QCOMPARE(settings.keys(), (QStringList{"eth_dhcp", "eth_gw", "eth_ip", "eth_mask", "w_ap",
                                           "w_dhcp", "w_enc", "w_gw", "w_ip", "w_mask", "w_ssid"}));
    QCOMPARE(settings["eth_ip"].toString(), "172.16.0.5");
    const QJsonObject outdated = devices[1].toObject();
    // A device that cannot be read keeps its entry, with null settings, empty fields and a note in
    // their place.
    QVERIFY(outdated["settings"].isNull());
    QCOMPARE(outdated["model"].toString(), "");
    QCOMPARE(outdated["note"].toString(), "Older firmware: cannot be read");
    // Even the JSON, which carries the announced settings, leaves out the Wi-Fi password without
    // --with-secrets.
    QVERIFY(!run.out.contains("office-key"));
}

void CliCommandsTest::search_csv_theExportsColumns()
{
    Rig rig;
    rig.site({office(), skylet()});
    const Run run = rig.run({"search", "--expect", "2", "--wait", "10", "--csv"});
    QCOMPARE(run.status, 0);
    // The CSV output starts with the UTF-8 byte order mark.
    QVERIFY(run.out.startsWith("\xEF\xBB\xBF"));
    const QList<QStringList> records = readCsv(run.out);
    // One header record and one record per device.
    QCOMPARE(records.size(), 3);
    QCOMPARE(records[0],
             (QStringList{"address", "model", "identifier", "firmware", "build", "user",
                          "access point", "SSID", "encryption", "Wi-Fi DHCP", "Wi-Fi address",
                          "Wi-Fi mask", "Wi-Fi gateway", "Ethernet DHCP", "Ethernet address",
                          "Ethernet mask", "Ethernet gateway", "Found by"}));
    // There is no password column. Found by reads lo for devices that answered on loopback.
    QCOMPARE(records[1],
             (QStringList{"127.0.0.3", "QUORIX", "TVX-0003", "2.4.1", "1187", "admin", "no",
                          "Office", "wpa", "no", "10.1.0.5", "255.255.0.0", "10.1.0.1", "no",
                          "172.16.0.5", "255.255.255.0", "172.16.0.1", "lo"}));
    QCOMPARE(records[2],
             (QStringList{"127.0.0.4", "SKYLET-W1", "TVX-0004", "3.0.2", "2210", "site", "no",
                          "Depot", "wep", "yes", "", "", "", "no", "", "", "", "lo"}));
    QVERIFY(!run.out.contains("office-key"));
    QVERIFY(!run.out.contains("abcde"));
}

void CliCommandsTest::search_sharedAddress_noted()
{
    Rig rig;
    // The same device announces twice from one address, the second time under another identifier.
    // The table then gains a note column for that row.
    FakeDevice twice = office();
    twice.announcements.push_back(announcement("QUORIX", "TVX-OTHER", kOfficeSettings));
    rig.site({twice});
    // Both announcements have come once the second has marked the record: wait them out.
    const Run run = rig.run({"search", "--wait", "0.5"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out,
             QByteArray("address    model   identifier  firmware  build  user   interface  note\n"
                        "127.0.0.3  QUORIX  TVX-0003    2.4.1     1187   admin             Another "
                        "device (identifier TVX-OTHER) also answers from this address\n"));
}

void CliCommandsTest::search_nothingAnswered_exit3()
{
    Rig rig;
    // An empty site: nothing answers the search.
    rig.site({});
    const Run run = rig.run({"search", "--wait", "0.2"});
    // Exit status 3 means nothing answered. Nothing goes to standard output, and the message
    // explains the segment, firewall and search address on standard error.
    QCOMPARE(run.status, 3);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(err(run), "nimbrel-cli: No device has answered yet.\n\n"
                       "Devices answer only on this network segment: a router between this "
                       "computer and the devices stops the search. Devices behind a router: "
                       "search their network with --network.\n\n"
                       "A firewall on this computer must let UDP port 12340 in.\n\n"
                       "The search went to 127.0.0.2.\n");
}

void CliCommandsTest::search_fewerThanExpected_exit5()
{
    Rig rig;
    rig.site({office(), skylet()});
    // Two of the three expected devices answer within half a second. That gives exit status 5, yet
    // a header and two rows are printed.
    const Run run = rig.run({"search", "--expect", "3", "--wait", "0.5"});
    QCOMPARE(run.status, 5);
    QCOMPARE(err(run), "nimbrel-cli: 2 of the 3 devices expected answered\n");
    // What answered is printed all the same.
    QCOMPARE(run.out.count('\n'), 3);
}

void CliCommandsTest::portInUse_exit6()
{
    Rig rig;
    rig.site({office()});
    // Another program holds the port on the tool's address.
    const UdpSocketHandle holder = loopbackUdpSocket("127.0.0.1", rig.port);
    const Run run = rig.run({"search"});
    closeUdpSocket(holder);
    // Exit status 6 means the tool's port is taken. The run fails before sending anything, so the
    // site heard nothing.
    QCOMPARE(run.status, 6);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(err(run),
             QString("nimbrel-cli: Port %1 is in use (is Nimbrel open?)\n").arg(rig.port));
    QCOMPARE(rig.fake->heard().size(), std::size_t(0));
}

void CliCommandsTest::get_theDevicesReply()
{
    Rig rig;
    // skylet() at .4 is on the site so the test can show it is not asked.
    rig.site({office5G(), skylet()});
    const Run run = rig.run({"get", "127.0.0.3"});
    QCOMPARE(err(run), QString());
    QCOMPARE(run.status, 0);
    // The printed SSID is the reply's Office-5G, not the announced Office.
    QCOMPARE(run.out, "127.0.0.3 (QUORIX), identifier TVX-0003\n" + settingsLines("Office-5G"));
    QCOMPARE(settingsRequestsTo(*rig.fake, "127.0.0.3"), 1);
    QCOMPARE(settingsRequestsTo(*rig.fake, "127.0.0.4"), 0);
}

void CliCommandsTest::get_json_oneDevice()
{
    Rig rig;
    rig.site({office5G()});
    // --with-secrets adds w_pass, which makes twelve settings instead of eleven.
    const Run run = rig.run({"get", "127.0.0.3", "--json", "--with-secrets"});
    QCOMPARE(run.status, 0);
    const QJsonArray devices = readJson(run.out)["devices"].toArray();
    QCOMPARE(devices.size(), 1);
    const QJsonObject settings = devices[0].toObject()["settings"].toObject();
    QCOMPARE(settings.size(), 12);
    QCOMPARE(settings["w_ssid"].toString(), "Office-5G");
    QCOMPARE(settings["w_pass"].toString(), "office-key");
}

void CliCommandsTest::get_notFound_exit3()
{
    Rig rig;
    rig.site({office()});
    // No device sits at 127.0.0.9. Over the 1.5-second wait the search goes out twice before the
    // run gives up with exit status 3.
    const Run run = rig.run({"get", "127.0.0.9", "--wait", "1.5"});
    QCOMPARE(run.status, 3);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(err(run), "nimbrel-cli: No device answered from 127.0.0.9\n");
    // Asked again while the device named had not answered.
    QCOMPARE(searches(*rig.fake), 2);
}

void CliCommandsTest::get_noSettingsReply_exit5()
{
    Rig rig;
    FakeDevice silent = office();
    // With an empty reply the device stays silent to the settings request, giving exit status 5
    // with nothing printed.
    silent.settingsReply.clear();
    rig.site({silent});
    const Run run = rig.run({"get", "127.0.0.3"});
    QCOMPARE(run.status, 5);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(err(run), "nimbrel-cli: 127.0.0.3 did not answer the settings request\n");
}

void CliCommandsTest::getAll_siteDocument()
{
    Rig rig;
    rig.site({older(), skylet(), office5G()});
    const Run run =
        rig.run({"get", "--all", "--with-secrets", "--json", "--expect", "3", "--wait", "10"});
    QCOMPARE(err(run), QString());
    QCOMPARE(run.status, 0);
    // The output is compared byte for byte: its field order, its two-space indentation, the fixed
    // time from the test console, the address order and the final newline.
    QCOMPARE(run.out, kSiteJson);
    // The device with older firmware is never asked.
    QCOMPARE(settingsRequestsTo(*rig.fake, "127.0.0.5"), 0);
    QCOMPARE(settingsRequestsTo(*rig.fake, "127.0.0.4"), 1);
}

void CliCommandsTest::getAll_aDeviceNotAnswering_exit5()
{
    Rig rig;
    FakeDevice silent = skylet();
    silent.settingsReply.clear();
    rig.site({office(), silent});
    // skylet() stays silent to the settings request. The run still prints the whole document but
    // exits with 5.
    const Run run = rig.run({"get", "--all", "--json", "--expect", "2", "--wait", "10"});
    QCOMPARE(run.status, 5);
    QCOMPARE(err(run), "nimbrel-cli: 1 of the 2 devices did not answer the settings request\n");
    const QJsonArray devices = readJson(run.out)["devices"].toArray();
    QCOMPARE(devices.size(), 2);
    QVERIFY(devices[0].toObject()["settings"].isObject());
    // The device with no reply keeps its place, with null settings and a note that names the
    // reason.
    QVERIFY(devices[1].toObject()["settings"].isNull());
    QCOMPARE(devices[1].toObject()["note"].toString(), "No answer to the settings request");
}

void CliCommandsTest::output_secretsFileOwnersOnly()
{
    QTemporaryDir dir;
    const QString backup = writeFile(dir, "site.json", "an older backup\n");
    // The old file is readable by group and others, so the test can show that the replacement
    // loses those bits.
    QVERIFY(QFile::setPermissions(backup, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther));
    Rig rig;
    rig.site({older(), skylet(), office5G()});
    const Run run = rig.run({"get", "--all", "--with-secrets", "--json", "--expect", "3", "--wait",
                             "10", "--output", backup});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QByteArray());
    QFile file(backup);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), kSiteJson);
    // Replaced as a whole by a file its owner alone can read; nothing else left beside it.
    QCOMPARE(QFileInfo(backup).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"site.json"});

    // Without passwords the file is readable as any export is.
    const QString list = dir.filePath("list.csv");
    // A second run on the same site writes a CSV without secrets to a new file.
    QCOMPARE(rig.run({"search", "--csv", "--output", list, "--wait", "0.5"}).status, 0);
    QCOMPARE(QFileInfo(list).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                 QFileDevice::ReadOther);
}

void CliCommandsTest::output_unwritable_exit2NoFile()
{
    QTemporaryDir dir;
    // The file's directory does not exist.
    const QString target = dir.filePath("missing/site.json");
    Rig rig;
    rig.site({office()});
    const Run run = rig.run({"get", "--all", "--json", "--output", target, "--wait", "0.5"});
    // Exit status 2. The message names the target, and no file is left behind.
    QCOMPARE(run.status, 2);
    QVERIFY2(err(run).startsWith("nimbrel-cli: Could not write " + target + ": "),
             qPrintable(err(run)));
    QVERIFY(!QFileInfo::exists(target));
}

void CliCommandsTest::passwords_onlyWithSecrets_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("shown");

    // Three formats times three commands without --with-secrets: the password never shows.
    for (const char* format : {"", "--json", "--csv"}) {
        const QStringList extra = QString(format).isEmpty() ? QStringList() : QStringList{format};
        QTest::addRow("search %s", format)
            << QStringList{"search", "--wait", "0.5"} + extra << false;
        QTest::addRow("get %s", format) << QStringList{"get", "127.0.0.3"} + extra << false;
        QTest::addRow("get --all %s", format)
            << QStringList{"get", "--all", "--wait", "0.5"} + extra << false;
    }
    // CSV is left out here, because --with-secrets with --csv is refused before any run.
    for (const char* format : {"", "--json"}) {
        const QStringList extra = QString(format).isEmpty() ? QStringList() : QStringList{format};
        // The search's table has no settings at all; its JSON has the announcement's.
        QTest::addRow("search --with-secrets %s", format)
            << QStringList{"search", "--wait", "0.5", "--with-secrets"} + extra << !extra.isEmpty();
        QTest::addRow("get --with-secrets %s", format)
            << QStringList{"get", "127.0.0.3", "--with-secrets"} + extra << true;
        QTest::addRow("get --all --with-secrets %s", format)
            << QStringList{"get", "--all", "--wait", "0.5", "--with-secrets"} + extra << true;
    }
}

void CliCommandsTest::passwords_onlyWithSecrets()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, shown);
    Rig rig;
    rig.site({office()});
    // run() sets the admin password from the environment. It goes unused here, since these
    // commands only read.
    const Run run = rig.run(arguments);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out.contains("office-key"), shown);
    QVERIFY(!run.err.contains("office-key"));
}

void CliCommandsTest::set_writesWhatTheWindowWould_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("replied");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("wifiPassword"); // the --wifi-password-file's content
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QString>("notes");

    const QStringList siteAp = {"--access-point",
                                "on",
                                "--ssid",
                                "Site-AP",
                                "--wifi-password-file",
                                "@",
                                "--ethernet-ip",
                                "10.20.0.2",
                                "--ethernet-mask",
                                "255.255.255.0",
                                "--ethernet-gateway",
                                "10.20.0.1"};
    // With no changes, set writes the device's own settings unchanged.
    QTest::addRow("nothing changed: the device's own settings")
        << "QUORIX" << QString::fromStdString(kOfficeSettings) << QStringList{} << QByteArray()
        << kQuorixClientStaticEthernet << "";
    // The password file ends in a newline. The next row's file has none, and the two give the same
    // password.
    QTest::addRow("access point on its first subnet")
        << "QUORIX" << QString::fromStdString(kOfficeSettings) << siteAp
        << QByteArray("ap-secret\n") << quorixAccessPoint("No", "192.168.0") << "";
    QTest::addRow("access point on its second subnet (Change subnet on)")
        << "QUORIX" << QString::fromStdString(kOfficeSettings)
        << siteAp + QStringList{"--wifi-dhcp", "on"} << QByteArray("ap-secret")
        << quorixAccessPoint("Yes", "192.168.1") << "";
    // The access point keeps WPA and its own subnet. Each option it overrides is reported on
    // standard error, together with the value the window shows instead.
    QTest::addRow("access point: what the panel overrides is said")
        << "QUORIX" << QString::fromStdString(kOfficeSettings)
        << siteAp + QStringList{"--encryption", "wep", "--wifi-ip", "10.9.9.9"}
        << QByteArray("ap-secret") << quorixAccessPoint("No", "192.168.0")
        << "nimbrel-cli: note: --encryption is not written as given: an access point uses WPA "
           "and its own subnet (the window shows 'wpa')\n"
           "nimbrel-cli: note: --wifi-ip is not written as given: an access point uses WPA and "
           "its own subnet (the window shows '192.168.0.1')\n";
    // Empty arguments clear the Wi-Fi addresses, and a password file holding only a newline gives
    // an empty password for the open network.
    QTest::addRow("Wi-Fi-only model: an open network by DHCP, no Ethernet")
        << "SKYLET-W1"
        << "no;Depot;wpa;secret123;no;10.5.0.3;255.255.255.0;10.5.0.1;no;10.6.0.3;255.255.255.0;"
           "10.6.0.1;"
        << QStringList{"--ssid",
                       "Cafe",
                       "--encryption",
                       "open",
                       "--wifi-password-file",
                       "@",
                       "--wifi-dhcp",
                       "on",
                       "--wifi-ip",
                       "",
                       "--wifi-mask",
                       "",
                       "--wifi-gateway",
                       ""}
        << QByteArray("\n") << kWifiOnlyDhcpOpen << "";
}

void CliCommandsTest::set_writesWhatTheWindowWould()
{
    QFETCH(QString, model);
    QFETCH(QString, replied);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, wifiPassword);
    QFETCH(QStringList, written);
    QFETCH(QString, notes);

    QTemporaryDir dir;
    // The admin password comes from a file that ends in a newline.
    const QString admin = writeFile(dir, "admin.key", "1234\n");
    // The wifi.key file is written for every row. Only rows with an "@" argument point at it.
    arguments.replaceInStrings(QRegularExpression("^@$"), writeFile(dir, "wifi.key", wifiPassword));
    Rig rig;
    rig.site({replying(model.toStdString(), replied.toStdString())});
    const Run run =
        rig.run(QStringList{"set", "127.0.0.3", "--admin-password-file", admin} + arguments);
    // Standard error must equal the row's notes exactly, which is empty for most rows.
    QCOMPARE(err(run), notes);
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.endsWith("\n\nParameters saved successfully. Wait until device restarts.\n"));
    const auto byDevice = rig.fake->filesByDevice();
    QCOMPARE(byDevice.size(), std::size_t(1));
    QCOMPARE(files(byDevice.at("127.0.0.3")), written);
}

void CliCommandsTest::set_sixMessagesPaced()
{
    // A pause of 200 ms between messages, so the gaps between them can be measured.
    Rig rig(/*sendPauseMs=*/200);
    rig.site({office()});
    const Run run = rig.run({"set", "127.0.0.3", "--ssid", "Office"});
    QCOMPARE(run.status, 0);
    // What the window shows first, then its verdict.
    QCOMPARE(run.out, settingsLines("Office") +
                          "\nParameters saved successfully. Wait until device restarts.\n");
    const std::vector<HeardDatagram> writes = rig.fake->writes();
    // A set sends six messages to the device.
    QCOMPARE(writes.size(), std::size_t(6));
    for (std::size_t i = 1; i < writes.size(); ++i) {
        const auto gap =
            std::chrono::duration_cast<std::chrono::milliseconds>(writes[i].at - writes[i - 1].at);
        // The lower bound is one millisecond under the pause, to allow for duration_cast rounding
        // down to whole milliseconds.
        QVERIFY2(gap.count() >= 199, qPrintable(QString::number(gap.count())));
    }
    // Scrambled with the admin password: the marker as it went on the wire, each byte of
    // "127.0.0.3\ncreate_file\n/Talvonex/actualizado\n" exclusive-or that of "1234" at its place.
    QCOMPARE(QByteArray::fromStdString(writes[5].bytes),
             QByteArray::fromHex("0000041a011c031a02385046545347516e545a5854381c60505e455b5f574b"
                                 "1b50514741505e5a4e50565c3e"));
}

void CliCommandsTest::set_json_resultWithSettings()
{
    Rig rig;
    rig.site({office()});
    // Without --with-secrets, the JSON result must carry neither the Wi-Fi password nor the admin
    // password.
    const Run run = rig.run({"set", "127.0.0.3", "--ssid", "Office-2", "--json"});
    QCOMPARE(run.status, 0);
    const QJsonObject document = readJson(run.out);
    QCOMPARE(document["format"].toString(), "nimbrel-results");
    QCOMPARE(document["summary"].toString(), "1 saved, 0 refused, 0 no answer");
    const QJsonObject result = document["results"].toArray()[0].toObject();
    QCOMPARE(result["outcome"].toString(), "saved");
    QCOMPARE(result["result"].toString(),
             "Parameters saved successfully. Wait until device restarts.");
    QCOMPARE(result["settings"].toObject()["w_ssid"].toString(), "Office-2");
    QVERIFY(!result["settings"].toObject().contains("w_pass"));
    QVERIFY(!run.out.contains("office-key"));
    QVERIFY(!run.out.contains("1234"));
}

void CliCommandsTest::set_failedCheck_writesNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("wifiPassword");
    QTest::addColumn<QString>("adminPassword");
    QTest::addColumn<QString>("message");

    // Each row breaks one rule. The admin password goes into the environment, so a bad one reaches
    // the check.
    QTest::addRow("admin password of 5 characters")
        << QStringList{} << QByteArray() << "12345"
        << "The password must contain at most 4 characters";
    QTest::addRow("admin password not ASCII")
        << QStringList{} << QByteArray() << "\xc3\xa9"
        << "The password must contain only printable ASCII characters";
    QTest::addRow("a setting not ASCII")
        << QStringList{"--ssid", "Caf\xc3\xa9"} << QByteArray() << "1234"
        << "Network settings must contain only printable ASCII characters";
    // 4 is not among the WEP lengths 5, 10, 13 and 26.
    QTest::addRow("WEP key of 4 characters")
        << QStringList{"--encryption", "wep", "--wifi-password-file", "@"} << QByteArray("abcd")
        << "1234"
        << "WEP password must contain 5, 10, 13, 26 characters";
    // No --encryption is given, so the device's wpa applies, and 7 characters fall short of 8.
    QTest::addRow("WPA password of 7 characters")
        << QStringList{"--wifi-password-file", "@"} << QByteArray("1234567") << "1234"
        << "WPA admin password must contain at least 8 characters";
    QTest::addRow("access point with Ethernet DHCP")
        << QStringList{"--access-point", "on", "--ethernet-dhcp", "on"} << QByteArray() << "1234"
        << "If the Wifi is configured as an Access Point, Ethernet can't be configured with DHCP";
    QTest::addRow("Wi-Fi and Ethernet in one subnet")
        << QStringList{"--ethernet-ip", "10.1.0.9", "--ethernet-mask", "255.255.0.0"}
        << QByteArray() << "1234"
        << "Wifi and Ethernet can't be in the same subnet";
    // 300 is above 255.
    QTest::addRow("malformed Ethernet address")
        << QStringList{"--ethernet-ip", "172.16.0.300"} << QByteArray() << "1234"
        << "Invalid IP address (Ethernet)";
    QTest::addRow("SSID of 33 bytes")
        << QStringList{"--ssid", QString(33, 'x')} << QByteArray() << "1234"
        << "SSID must contain at most 32 characters";
}

void CliCommandsTest::set_failedCheck_writesNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, wifiPassword);
    QFETCH(QString, adminPassword);
    QFETCH(QString, message);

    QTemporaryDir dir;
    arguments.replaceInStrings(QRegularExpression("^@$"), writeFile(dir, "wifi.key", wifiPassword));
    Rig rig;
    rig.site({office()});
    TestConsole console;
    console.environment["NIMBREL_ADMIN_PASSWORD"] = adminPassword.toStdString();
    const Run run = rig.run(QStringList{"set", "127.0.0.3"} + arguments, console);
    // Exit status 2. Only the end of standard error is checked, and nothing is written.
    QCOMPARE(run.status, 2);
    QVERIFY(err(run).endsWith("nimbrel-cli: " + message + "\n"));
    QVERIFY(!run.out.contains("Parameters saved"));
    QCOMPARE(rig.fake->writes().size(), std::size_t(0));
}

void CliCommandsTest::set_verdicts_data()
{
    QTest::addColumn<bool>("answers");
    QTest::addColumn<QString>("devicePassword");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("result");

    // The device's password decides the verdict. 9876 is not the 1234 that run() passes, which
    // gives "Incorrect password" and exit status 4.
    QTest::addRow("saved") << true << "1234" << 0
                           << QByteArray(
                                  "Parameters saved successfully. Wait until device restarts.");
    QTest::addRow("another password") << true << "9876" << 4 << QByteArray("Incorrect password");
    // The device does not answer the writes, which gives exit status 5.
    QTest::addRow("no verdict") << false << "1234" << 5 << QByteArray("No verdict");
}

void CliCommandsTest::set_verdicts()
{
    QFETCH(bool, answers);
    QFETCH(QString, devicePassword);
    QFETCH(int, status);
    QFETCH(QByteArray, result);

    FakeDevice device = office();
    device.answersWrites = answers;
    device.adminPassword = devicePassword.toStdString();
    Rig rig;
    rig.site({device});
    const Run run = rig.run({"set", "127.0.0.3"});
    QCOMPARE(run.status, status);
    QVERIFY2(run.out.endsWith("\n\n" + result + "\n"), run.out.constData());
    // All six messages go out in every row: the verdict comes only after the last one.
    QCOMPARE(rig.fake->writes().size(), std::size_t(6));
}

void CliCommandsTest::set_adminPasswordSources_data()
{
    QTest::addColumn<QString>("source");
    QTest::addRow("a file") << "file";
    QTest::addRow("standard input") << "stdin";
    QTest::addRow("the environment") << "environment";
    QTest::addRow("typed at the terminal, not shown") << "terminal";
}

void CliCommandsTest::set_adminPasswordSources()
{
    QFETCH(QString, source);
    QTemporaryDir dir;
    QStringList arguments = {"set", "127.0.0.3", "--ssid", "Office"};
    // Standard input holds more than the password. Only its first line is taken.
    TestConsole console(source == "stdin" ? QByteArray("9876\nthe rest of the input\n")
                                          : QByteArray());
    if (source == "file")
        arguments << "--admin-password-file" << writeFile(dir, "admin.key", "9876\r\n");
    else if (source == "stdin")
        arguments << "--admin-password-file"
                  << "-";
    else if (source == "environment")
        console.environment["NIMBREL_ADMIN_PASSWORD"] = "9876";
    else
        console.typeAtTerminal({"9876"});
    FakeDevice device = office();
    device.adminPassword = "9876";
    Rig rig;
    // The site is given the same key the device's password uses.
    rig.site({device}, "9876");
    const Run run = rig.run(arguments, console);
    QCOMPARE(err(run), QString());
    QCOMPARE(run.status, 0);
    // The device took the messages: they were scrambled with its password, line end left out.
    QCOMPARE(rig.fake->filesByDevice().at("127.0.0.3").size(), std::size_t(6));
    // Only the terminal source prompts: once, with the text shown, and hidden as a secret.
    if (source == "terminal") {
        QCOMPARE(console.prompts.size(), std::size_t(1));
        QCOMPARE(console.prompts[0].text, std::string("Admin password: "));
        QVERIFY(console.prompts[0].secret);
    } else {
        QCOMPARE(console.prompts.size(), std::size_t(0));
    }
    // The password never appears in the output.
    QVERIFY(!run.out.contains("9876"));
}

void CliCommandsTest::set_twoDevicesOneAddress_refused()
{
    FakeDevice twice = office();
    twice.announcements.push_back(announcement("QUORIX", "TVX-OTHER", kOfficeSettings));
    Rig rig;
    rig.site({twice});
    // Long enough for both announcements to be heard before the device is read.
    const Run run = rig.run({"set", "127.0.0.3", "--wait", "0.5"});
    QCOMPARE(run.status, 2);
    QCOMPARE(err(run), "nimbrel-cli: Another device (identifier TVX-OTHER) also answers from this "
                       "address: both would take these settings. Nothing was sent. Connect the "
                       "devices one at a time.\n");
    QCOMPARE(rig.fake->writes().size(), std::size_t(0));
}

void CliCommandsTest::badInput_saysWhatAndSendsNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("adminPasswordSet");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("heard"); // datagrams the devices heard: 0, or the search and request

    // The first five rows fail before the session binds, so the devices hear nothing.
    QTest::addRow("unknown option")
        << QStringList{"set", "127.0.0.3", "--colour", "blue"} << true
        << "Unknown option 'colour'. (nimbrel-cli set --help lists its options)" << 0;
    QTest::addRow("bad address")
        << QStringList{"set", "127.0.0.3.1", "--ssid", "x"} << true
        << "'127.0.0.3.1' is not a device's IPv4 address (four numbers 0 to 255, as 10.101.0.1)"
        << 0;
    QTest::addRow("admin password file missing")
        << QStringList{"set", "127.0.0.3", "--admin-password-file", "/nonexistent/admin.key"}
        << true
        << "Could not read the admin password file /nonexistent/admin.key: No such file or "
           "directory"
        << 0;
    QTest::addRow("Wi-Fi password file missing")
        << QStringList{"set", "127.0.0.3", "--wifi-password-file", "/nonexistent/wifi.key"} << true
        << "Could not read the Wi-Fi password file /nonexistent/wifi.key: No such file or "
           "directory"
        << 0;
    QTest::addRow("no admin password anywhere")
        << QStringList{"set", "127.0.0.3"} << false
        << "No admin password: name a file with --admin-password-file FILE (- for standard "
           "input), set NIMBREL_ADMIN_PASSWORD, or run at a terminal to type it"
        << 0;
    // This check runs after the device is read, so the search and the settings request have gone
    // out: 2 datagrams, and still no write.
    QTest::addRow("a failed check: read, not written")
        << QStringList{"set", "127.0.0.3", "--ethernet-dhcp", "on", "--access-point", "on"} << true
        << "If the Wifi is configured as an Access Point, Ethernet can't be configured with DHCP"
        << 2;
}

void CliCommandsTest::badInput_saysWhatAndSendsNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, adminPasswordSet);
    QFETCH(QString, message);
    QFETCH(int, heard);

    Rig rig;
    rig.site({office()});
    TestConsole console;
    // Only rows that expect an admin password get one, so "no admin password anywhere" finds no
    // source.
    if (adminPasswordSet)
        console.environment["NIMBREL_ADMIN_PASSWORD"] = "1234";
    const Run run = rig.run(arguments, console);
    QCOMPARE(run.status, 2);
    QCOMPARE(err(run), "nimbrel-cli: " + message + "\n");
    QCOMPARE(rig.fake->heard().size(), std::size_t(heard));
    QCOMPARE(rig.fake->writes().size(), std::size_t(0));
}

void CliCommandsTest::restore_eachDeviceAsSaved()
{
    QTemporaryDir dir;
    const QString backup = writeFile(dir, "site.json", kBackup);
    Rig rig;
    // 127.0.0.3 is now an office client; at 127.0.0.4 another device has taken the old one's
    // place.
    rig.site({office("127.0.0.3", "TVX-0003"), office("127.0.0.4", "TVX-NEW")});
    const Run run = rig.run({"restore", backup});
    QCOMPARE(err(run), QString());
    // Exit status 1: one device was saved and the other skipped.
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out,
             QByteArray("address    model   identifier  result\n"
                        "127.0.0.3  QUORIX  TVX-0003    Saved, restarting\n"
                        "127.0.0.4  QUORIX  TVX-NEW     Another device (identifier TVX-NEW) "
                        "answers from this address: not written (--replacement writes it)\n"
                        "Done: 1 saved, 0 refused, 0 no answer, 1 skipped\n"));
    const auto byDevice = rig.fake->filesByDevice();
    QCOMPARE(byDevice.size(), std::size_t(1));
    // These are the same messages set writes for the siteAp arguments in
    // set_writesWhatTheWindowWould.
    QCOMPARE(files(byDevice.at("127.0.0.3")), quorixAccessPoint("No", "192.168.0"));
}

void CliCommandsTest::restore_replacement_written()
{
    QTemporaryDir dir;
    const QString backup = writeFile(dir, "site.json", kBackup);
    Rig rig;
    rig.site({office("127.0.0.3", "TVX-0003"), skylet("127.0.0.4")});
    const Run run = rig.run({"restore", backup, "127.0.0.4", "--replacement", "--csv"});
    QCOMPARE(run.status, 0);
    QCOMPARE(readCsv(run.out),
             (QList<QStringList>{{"address", "model", "identifier", "result"},
                                 {"127.0.0.4", "SKYLET-W1", "TVX-0004", "Saved, restarting"}}));
    const auto byDevice = rig.fake->filesByDevice();
    QCOMPARE(byDevice.size(), std::size_t(1));
    // The replacement is a Wi-Fi-only model: the saved Wi-Fi settings, no Ethernet.
    const std::vector<std::string>& written = byDevice.at("127.0.0.4");
    // Six messages in all. The first two are checked in full.
    QCOMPARE(written.size(), std::size_t(6));
    QCOMPARE(written[0], kOfficeConfigNetFor4);
    // The Ethernet file carries DHCP No and empty fields.
    QCOMPARE(written[1], std::string("127.0.0.4\ncreate_file\n/Talvonex/CONFIG_ETH.TXT\n"
                                     "[DHCP] No\n[IP] \n[MASK] \n[GW] \n"));
}

void CliCommandsTest::restore_refusedBeforeAnythingIsSent_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("message"); // after "<file>: "

    // Replaces every occurrence of from in a copy of kBackup.
    const auto edited = [](const QByteArray& from, const QByteArray& to) {
        QByteArray text = kBackup;
        return text.replace(from, to);
    };
    // The file stops just before the first Office, inside device 2's settings.
    QTest::addRow("cut short") << kBackup.left(kBackup.indexOf("Office")) << QStringList{}
                               << "not a whole JSON document: unterminated string at line 32, "
                                  "column 34";
    QTest::addRow("a later version") << edited("\"version\": 1", "\"version\": 3") << QStringList{}
                                     << "version 3 is newer than this program reads (1)";
    QTest::addRow("a setting misspelt")
        << edited("\"eth_gw\": \"172.16.0.1\"", "\"eth_gateway\": \"172.16.0.1\"") << QStringList{}
        << "device 2 (127.0.0.4): \"settings\" has \"eth_gateway\", which is "
           "not a setting";
    // office-key is device 2's password alone, so only device 2 loses its w_pass.
    QTest::addRow("saved without secrets")
        << edited(", \"w_pass\": \"office-key\",", ",") << QStringList{}
        << "device 2 (127.0.0.4): \"settings.w_pass\" is missing: restore needs a file saved "
           "with --with-secrets";
    // ap-secret is device 1's alone. "short" has 5 characters, under WPA's 8.
    QTest::addRow("settings that fail a check of Send")
        << edited("\"w_pass\": \"ap-secret\"", "\"w_pass\": \"short\"") << QStringList{}
        << "device 1 (127.0.0.3): WPA admin password must contain at least 8 characters";
    QTest::addRow("a device named that the file does not hold")
        << kBackup << QStringList{"127.0.0.4", "127.0.0.9"} << "no device at 127.0.0.9";
    // Only device 2's settings start with w_ap no. The edit gives it a note and null settings, and
    // moves its settings under an unknown key x.
    QTest::addRow("a device named whose settings were not saved")
        << edited("\"settings\": {\n        \"w_ap\": \"no\"", "\"note\": \"No answer to the "
                                                               "settings request\", \"settings\": "
                                                               "null, \"x\": {\n        \"w_ap\": "
                                                               "\"no\"")
        << QStringList{"127.0.0.4"}
        << "device 2 (127.0.0.4): no settings were saved for it (No answer to the settings "
           "request)";
}

void CliCommandsTest::restore_refusedBeforeAnythingIsSent()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, addresses);
    QFETCH(QString, message);

    QTemporaryDir dir;
    const QString backup = writeFile(dir, "site.json", file);
    Rig rig;
    // The site holds both devices, so a refusal cannot come from a device that is missing.
    rig.site({office("127.0.0.3", "TVX-0003"), office("127.0.0.4", "TVX-0004")});
    const Run run = rig.run(QStringList{"restore", backup} + addresses);
    QCOMPARE(run.status, 2);
    QCOMPARE(run.out, QByteArray());
    // Every message is prefixed with the file's path.
    QCOMPARE(err(run), "nimbrel-cli: " + backup + ": " + message + "\n");
    // Not even a search went out.
    QCOMPARE(rig.fake->heard().size(), std::size_t(0));
}

void CliCommandsTest::restore_someNotSaved_exit1()
{
    QTemporaryDir dir;
    const QString backup = writeFile(dir, "site.json", kBackup);
    FakeDevice otherPassword = office("127.0.0.4", "TVX-0004");
    otherPassword.adminPassword = "9876";
    Rig rig;
    rig.site({otherPassword});
    const Run run = rig.run({"restore", backup, "--json", "--wait", "1"});
    QCOMPARE(run.status, 1);
    const QJsonObject document = readJson(run.out);
    QCOMPARE(document["summary"].toString(), "0 saved, 1 refused, 1 no answer");
    const QJsonArray results = document["results"].toArray();
    // The results follow the file's order: .3 first, then .4.
    QCOMPARE(results[0].toObject()["result"].toString(), "No answer to the search: not written");
    QCOMPARE(results[0].toObject()["outcome"].toString(), "no_answer");
    QCOMPARE(results[1].toObject()["result"].toString(), "Incorrect password");
    QCOMPARE(results[1].toObject()["outcome"].toString(), "refused");
}

void CliCommandsTest::rollout_theDialogsChoiceResultsAndSummary()
{
    QTemporaryDir dir;
    QStringList arguments = kRollout;
    arguments.replaceInStrings(QRegularExpression("^@$"),
                               writeFile(dir, "wifi.key", "cust0mer-key\n"));
    Rig rig;
    rig.site({office(), accessPoint(), older()});
    const Run run = rig.run(arguments + QStringList{"--yes", "--expect", "3", "--wait", "10"});
    // The access point and the older device are left out, each reported on standard error, and the
    // run still exits with 0.
    QCOMPARE(err(run), "nimbrel-cli: left out: 127.0.0.4 (QUORIX): Access point: left out "
                       "(--include-access-points writes it and turns its access point off)\n"
                       "nimbrel-cli: left out: 127.0.0.5 (Outdated firmware): Older firmware: "
                       "cannot be read\n");
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QByteArray("address    model   identifier  result\n"
                                 "127.0.0.3  QUORIX  TVX-0003    Saved, restarting\n"
                                 "Done: 1 saved, 0 refused, 0 no answer\n"));
    const auto byDevice = rig.fake->filesByDevice();
    QCOMPARE(byDevice.size(), std::size_t(1));
    QCOMPARE(files(byDevice.at("127.0.0.3")), officeRolledOut());
    QCOMPARE(settingsRequestsTo(*rig.fake, "127.0.0.4"), 0);
    QCOMPARE(settingsRequestsTo(*rig.fake, "127.0.0.5"), 0);
}

void CliCommandsTest::rollout_accessPointsAndFilter()
{
    QTemporaryDir dir;
    QStringList arguments = kRollout;
    arguments.replaceInStrings(QRegularExpression("^@$"),
                               writeFile(dir, "wifi.key", "cust0mer-key"));
    Rig rig;
    rig.site({office(), accessPoint()});
    const Run run =
        rig.run(arguments + QStringList{"--yes", "--include-access-points", "--filter", "0.0.4",
                                        "--expect", "2", "--wait", "10", "--json"});
    QCOMPARE(err(run), QString());
    QCOMPARE(run.status, 0);
    const QJsonObject document = readJson(run.out);
    QCOMPARE(document["summary"].toString(), "1 saved, 0 refused, 0 no answer");
    QCOMPARE(document["results"].toArray().size(), 1);
    const auto byDevice = rig.fake->filesByDevice();
    QCOMPARE(byDevice.size(), std::size_t(1));
    // The access point joins the network by DHCP; the addresses it served stay as texts.
    QCOMPARE(byDevice.at("127.0.0.4").at(0),
             std::string("127.0.0.4\ncreate_file\n/Talvonex/CONFIG_NET.TXT\n[AP] No\n"
                         "[SSID] Customer-Net\n[PASS] cust0mer-key\n[ENC] WPA\n[DHCP] Yes\n"
                         "[IP] 192.168.4.1\n[MASK] 255.255.255.0\n[GW] 192.168.4.1\n"));
}

void CliCommandsTest::rollout_question_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    // Only "y" goes ahead. An empty line counts as no.
    QTest::addRow("yes") << true << "y" << 0 << "";
    QTest::addRow("no") << true << "n" << 2 << "nimbrel-cli: Nothing was written\n";
    QTest::addRow("nothing typed") << true << "" << 2 << "nimbrel-cli: Nothing was written\n";
    // Without a terminal, and without --yes, the run refuses and gives the count it would write.
    QTest::addRow("no terminal to ask at")
        << false << "" << 2
        << "nimbrel-cli: rollout writes 2 device(s): confirm with --yes (there is no terminal to "
           "ask at)\n";
}

void CliCommandsTest::rollout_question()
{
    QFETCH(bool, terminal);
    QFETCH(QString, answer);
    QFETCH(int, status);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QStringList arguments = kRollout;
    arguments.replaceInStrings(QRegularExpression("^@$"),
                               writeFile(dir, "wifi.key", "cust0mer-key"));
    // Two devices that keep one static Wi-Fi address: the dialog's warning joins the question.
    const std::string fixed = "no;Office;wpa;office-key;no;10.1.0.5;255.255.0.0;10.1.0.1;no;;;;";
    // The second device gets the same settings and moves to 127.0.0.4.
    FakeDevice first = replying("QUORIX", fixed);
    FakeDevice second = replying("QUORIX", fixed);
    second.address = "127.0.0.4";
    Rig rig;
    rig.site({first, second});
    TestConsole console;
    console.environment["NIMBREL_ADMIN_PASSWORD"] = "1234";
    // Without a terminal, nothing is typed and the prompt list stays empty.
    if (terminal)
        console.typeAtTerminal({answer.toStdString()});
    const Run run = rig.run(arguments + QStringList{"--expect", "2", "--wait", "10"}, console);
    QCOMPARE(run.status, status);
    QCOMPARE(err(run), message);
    if (terminal) {
        QCOMPARE(console.prompts.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(console.prompts[0].text),
                 "Put 2 device(s) on the Wi-Fi network \"Customer-Net\"? Each device restarts "
                 "once its settings are saved.\n\nChecked devices share a static Wi-Fi address "
                 "(10.1.0.5): they keep their addresses and would clash on one network. [y/N] ");
    }
    // Confirming writes 2 devices times 6 messages, 12 in all. Refusing writes nothing.
    QCOMPARE(rig.fake->writes().size(), std::size_t(status == 0 ? 12 : 0));
}

void CliCommandsTest::rollout_refusedInput_nothingSent()
{
    QTemporaryDir dir;
    QStringList arguments = kRollout;
    // A 5-character key is refused before any search, so the devices hear nothing.
    arguments.replaceInStrings(QRegularExpression("^@$"), writeFile(dir, "wifi.key", "short"));
    Rig rig;
    rig.site({office()});
    const Run run = rig.run(arguments + QStringList{"--yes"});
    QCOMPARE(run.status, 2);
    QCOMPARE(err(run), "nimbrel-cli: WPA admin password must contain at least 8 characters\n");
    QCOMPARE(rig.fake->heard().size(), std::size_t(0));
}

void CliCommandsTest::rollout_ctrlC_finishesTheDeviceBeingWritten()
{
    QTemporaryDir dir;
    QStringList arguments = kRollout;
    arguments.replaceInStrings(QRegularExpression("^@$"),
                               writeFile(dir, "wifi.key", "cust0mer-key"));
    FakeDevice first = office();
    // The first device triggers the interruption as its writes begin.
    first.interruptOnFirstWrite = true;
    // A pause of 50 ms keeps the first device's six messages spread out while the interruption is
    // handled.
    Rig rig(/*sendPauseMs=*/50);
    rig.site({first, office("127.0.0.4", "TVX-0004")});
    const Run run = rig.run(arguments + QStringList{"--yes", "--expect", "2", "--wait", "10"});
    // Exit status 1: one device saved and one left unwritten.
    QCOMPARE(run.status, 1);
    // Both keep the office's static Wi-Fi address: with --yes the dialog's warning is said.
    QCOMPARE(err(run), "nimbrel-cli: Checked devices share a static Wi-Fi address (10.1.0.5): "
                       "they keep their addresses and would clash on one network.\n"
                       "nimbrel-cli: stopping after the device being written (Ctrl-C again ends "
                       "at once)\n");
    QCOMPARE(run.out, QByteArray("address    model   identifier  result\n"
                                 "127.0.0.3  QUORIX  TVX-0003    Saved, restarting\n"
                                 "127.0.0.4  QUORIX  TVX-0004    Not written (cancelled)\n"
                                 "Done: 1 saved, 0 refused, 0 no answer, 1 not written "
                                 "(cancelled)\n"));
    // The first device got its whole set, the second was not even asked.
    QCOMPARE(rig.fake->writes().size(), std::size_t(6));
    // The second device was never asked for its settings.
    QCOMPARE(settingsRequestsTo(*rig.fake, "127.0.0.4"), 0);
}

QTEST_GUILESS_MAIN(CliCommandsTest)
#include "tst_cli_commands.moc"
