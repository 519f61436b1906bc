// Every command of nimbrel-cli run in-process through run_cli, as the program runs it, against
// devices on loopback (fake_site.h): what it prints, with which exit status, and what reached the
// devices, byte for byte. The expected outputs and files are written out here by hand.

#include "cli/cli_main.h"
#include "expected_writes.h"
#include "fake_site.h"
#include "test_console.h"
#include "udp_socket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

std::string announcement(const std::string& model, const std::string& identifier,
                         const std::string& settings, const std::string& firmware = "2.4.1",
                         const std::string& build = "1187", const std::string& user = "admin")
{
    return "im_QUORIX;" + model + ";" + identifier + ";" + firmware + ";" + build + ";" + user +
           ";" + settings;
}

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
    const std::string settings = "no;Depot;wep;abcde;yes;;;;no;;;;";
    return {address,
            {announcement("SKYLET-W1", "TVX-0004", settings, "3.0.2", "2210", "site")},
            reply(settings)};
}

// Older firmware: its announcement has too few parts, so it is listed by its address alone.
FakeDevice older(const std::string& address = "127.0.0.5")
{
    return {address, {"im_QUORIX;QUORIX;TVX-0005;1.0;"}, reply(kOfficeSettings)};
}

struct Run {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

struct Rig {
    Rig() : port(freeLoopbackPort()) {}

    SessionOptions options() const
    {
        SessionOptions o;
        o.endpoint = {"127.0.0.1", port, "127.0.0.2"};
        o.sendPauseMs = 1;
        o.rolloutReplyTimeoutMs = 1000;
        o.rolloutVerdictTimeoutMs = 1000;
        return o;
    }

    void site(std::vector<FakeDevice> devices, std::string key = "1234")
    {
        fake = std::make_unique<FakeSite>(port, std::move(devices), std::move(key));
    }

    Run run(const QStringList& arguments, TestConsole& console) const
    {
        Run result;
        result.status =
            cli::run_cli(QStringList{"nimbrel-cli"} + arguments, options(), console.console());
        result.out = console.out();
        result.err = console.err();
        return result;
    }

    Run run(const QStringList& arguments) const
    {
        TestConsole console;
        console.environment["NIMBREL_ADMIN_PASSWORD"] = "1234";
        return run(arguments, console);
    }

    std::uint16_t port;
    std::unique_ptr<FakeSite> fake;
};

QString err(const Run& run)
{
    return QString::fromUtf8(run.err);
}

// A small RFC 4180 reader: quoted fields, doubled quotes, CR LF between records.
QList<QStringList> readCsv(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            record << field;
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            record << field;
            records << record;
            record.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return records;
}

QJsonObject readJson(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        qWarning("not JSON: %s", qPrintable(error.errorString()));
    return document.object();
}

[[maybe_unused]] QString writeFile(const QTemporaryDir& dir, const QString& name,
                                   const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

[[maybe_unused]] QStringList files(const std::vector<std::string>& texts)
{
    QStringList list;
    for (const std::string& text : texts)
        list << QString::fromStdString(text);
    return list;
}

const QByteArray kSearchTable =
    "address    model              identifier  firmware  build  user   interface\n"
    "127.0.0.3  QUORIX             TVX-0003    2.4.1     1187   admin\n"
    "127.0.0.4  SKYLET-W1          TVX-0004    3.0.2     2210   site\n"
    "127.0.0.5  Outdated firmware\n";

} // namespace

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
};

void CliCommandsTest::search_oneLinePerDeviceInListOrder()
{
    Rig rig;
    rig.site({older(), skylet(), office()});
    const Run run = rig.run({"search", "--expect", "3", "--wait", "10"});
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
    QVERIFY(outdated["settings"].isNull());
    QCOMPARE(outdated["model"].toString(), "");
    QCOMPARE(outdated["note"].toString(), "Older firmware: cannot be read");
    QVERIFY(!run.out.contains("office-key"));
}

void CliCommandsTest::search_csv_theExportsColumns()
{
    Rig rig;
    rig.site({office(), skylet()});
    const Run run = rig.run({"search", "--expect", "2", "--wait", "10", "--csv"});
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.startsWith("\xEF\xBB\xBF"));
    const QList<QStringList> records = readCsv(run.out);
    QCOMPARE(records.size(), 3);
    QCOMPARE(records[0],
             (QStringList{"address", "model", "identifier", "firmware", "build", "user",
                          "access point", "SSID", "encryption", "Wi-Fi DHCP", "Wi-Fi address",
                          "Wi-Fi mask", "Wi-Fi gateway", "Ethernet DHCP", "Ethernet address",
                          "Ethernet mask", "Ethernet gateway"}));
    QCOMPARE(records[1],
             (QStringList{"127.0.0.3", "QUORIX", "TVX-0003", "2.4.1", "1187", "admin", "no",
                          "Office", "wpa", "no", "10.1.0.5", "255.255.0.0", "10.1.0.1", "no",
                          "172.16.0.5", "255.255.255.0", "172.16.0.1"}));
    QCOMPARE(records[2], (QStringList{"127.0.0.4", "SKYLET-W1", "TVX-0004", "3.0.2", "2210", "site",
                                      "no", "Depot", "wep", "yes", "", "", "", "no", "", "", ""}));
    QVERIFY(!run.out.contains("office-key"));
    QVERIFY(!run.out.contains("abcde"));
}

void CliCommandsTest::search_sharedAddress_noted()
{
    Rig rig;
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
    rig.site({});
    const Run run = rig.run({"search", "--wait", "0.2"});
    QCOMPARE(run.status, 3);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(err(run), "nimbrel-cli: No device has answered yet.\n\n"
                       "Devices answer only on this network segment: a router between this "
                       "computer and the devices stops the search.\n\n"
                       "A firewall on this computer must let UDP port 12340 in.\n\n"
                       "The search went to 127.0.0.2.\n");
}

void CliCommandsTest::search_fewerThanExpected_exit5()
{
    Rig rig;
    rig.site({office(), skylet()});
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
    QCOMPARE(run.status, 6);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(err(run),
             QString("nimbrel-cli: Port %1 is in use (is Nimbrel open?)\n").arg(rig.port));
    QCOMPARE(rig.fake->heard().size(), std::size_t(0));
}

QTEST_GUILESS_MAIN(CliCommandsTest)
#include "tst_cli_commands.moc"
