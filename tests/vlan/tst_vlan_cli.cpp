// The real nimbrel-cli, bound as the window binds (0.0.0.0, port 12340, searches to
// 255.255.255.255), run by this test inside the virtual LAN's tool namespace against
// nimbrel-devsim in LAN 1: every command, its outputs parsed back, every exit status, and what
// the simulated devices stored (their --files-dir folders) against texts worked out by hand from
// the file formats. Nothing here runs in the machine's own namespace.

#include "csv_reader.h"
#include "lan_simulator.h"
#include "test_files.h"
#include "udp_socket.h"
#include "virtual_lan.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace nimbrel;
using namespace nimbrel::testing;

namespace {

// The last line the CLI prints once a set has gone through; the set test expects it right after a
// blank line, at the very end of standard output.
const QByteArray kSaved = "Parameters saved successfully. Wait until device restarts.\n";

// Every call of nimbrel-cli in this file goes through here. The default password reaches the
// program as NIMBREL_ADMIN_PASSWORD. A null QString leaves that variable unset, so the CLI has to
// take the password from its options instead.
Run cli(const QStringList& arguments, const QByteArray& input = {},
        const QString& adminPassword = "1234")
{
    return runProgram("NIMBREL_CLI", arguments, input, adminPassword);
}

// The tool namespace's interface in LAN 1. The search output's interface column must carry exactly
// this name for every device.
QString toolInterface()
{
    return QString::fromStdString(vlanVariable("NIMBREL_LAN1_IFACE_TOOL"));
}

// The files a device stored, by path below its folder.
QMap<QString, QByteArray> storedFiles(const QTemporaryDir& store, const QString& address)
{
    // Keys are paths relative to the device's folder, such as "Talvonex/CONFIG_NET.TXT". If no
    // folder exists for the address, the iterator yields nothing and the map is empty. The tests
    // read an empty map as nothing written.
    QMap<QString, QByteArray> files;
    const QDir folder(store.filePath(address));
    // Hidden files and subfolders are included, so any file the simulator writes anywhere below
    // the folder shows up in the comparison.
    QDirIterator it(folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(folder.relativeFilePath(path), readFile(path));
    }
    return files;
}

// The six files of a fresh simulated device at 10.101.0.<n> (Wi-Fi client by DHCP, static
// Ethernet on its own address), with the Wi-Fi network given.
QMap<QString, QByteArray> clientFiles(int n, const QByteArray& ssid, const QByteArray& wifi)
{
    return {
        {"Talvonex/CONFIG_NET.TXT",
         "[AP] No\n[SSID] " + ssid + "\n[PASS] talvonex\n[ENC] WPA\n" + wifi},
        {"Talvonex/CONFIG_ETH.TXT", "[DHCP] No\n[IP] 10.101.0." + QByteArray::number(n) +
                                        "\n[MASK] 255.255.0.0\n[GW] 10.101.255.254\n"},
        {"etc/wpa_supplicant.conf", "ctrl_interface=/var/run/wpa_supplicant\nap_scan=1\n\n"
                                    "network={\nssid=\"" +
                                        ssid +
                                        "\"\nscan_ssid=1\nproto=WPA RSN\nkey_mgmt=WPA-PSK\n"
                                        "pairwise=CCMP TKIP\ngroup=CCMP TKIP\npsk=\"talvonex\"\n"
                                        "}\n"},
        {"etc/hostapd.conf", "interface=ra0\ndriver=nl80211\nssid=" + ssid +
                                 "\nchannel=1\nhw_mode=g\nwpa=1\nwpa_passphrase=talvonex\n"
                                 "wpa_key_mgmt=WPA-PSK\nwpa_pairwise=TKIP\nrsn_pairwise=CCMP\n"},
        {"Talvonex/actualizado", ""},
    };
}

// Three devices of every kind, as the window's test lists them.
const QByteArray kThreeKinds = R"({"restart_ms": 300, "devices":[
    {"address":"10.101.0.30","model":"QUORIX","identifier":"TVX-30","firmware":"2.4.1",
     "build":"1187","user":"site"},
    {"address":"10.101.0.4","model":"ROUTER-AX","identifier":"RTR-4"},
    {"address":"10.101.0.17","older_firmware":true,"identifier":"OLD-17"}]})";

} // namespace

// Each slot starts its own simulator in LAN 1 when it needs one. The simulator stops when the
// slot's Simulator object is destroyed, so slots share no devices.
class VlanCliTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void helpAndVersion_bothPrograms();
    void search_table_json_csv();
    void get_oneDevice_andTheSite();
    void set_sixFilesAsWorkedOutByHand();
    void backup_change_restore_filesAsTheyWere();
    void rollout_resultsSummaryAndFiles();
    void exitStatuses_data();
    void exitStatuses();
    void badInput_nothingWritten_data();
    void badInput_nothingWritten();
};

void VlanCliTest::initTestCase()
{
    // Fails the whole run at once outside the tool namespace, before any slot tries to reach LAN
    // 1.
    QVERIFY2(insideToolNamespace(), "runs only in the virtual LAN's tool namespace");
}

void VlanCliTest::helpAndVersion_bothPrograms()
{
    const Run help = cli({"--help"});
    QCOMPARE(help.status, 0);
    // Help is compared byte for byte with the file named by NIMBREL_CLI_HELP. The version lines
    // are the NIMBREL_VERSION macro concatenated into the literal.
    QCOMPARE(help.out, readFile(QString::fromStdString(vlanVariable("NIMBREL_CLI_HELP"))));
    const Run version = cli({"--version"});
    QCOMPARE(version.out, QByteArray("nimbrel-cli " NIMBREL_VERSION "\n"));
    const Run windowVersion = runProgram("NIMBREL_BINARY", {"--version"});
    QCOMPARE(windowVersion.status, 0);
    QCOMPARE(windowVersion.out, QByteArray("nimbrel " NIMBREL_VERSION "\n"));
    const Run windowHelp = runProgram("NIMBREL_BINARY", {"--help"});
    QCOMPARE(windowHelp.status, 0);
    // Only the start of the window program's help is checked, not its full text.
    QVERIFY(windowHelp.out.startsWith("NAME\n    nimbrel - find and configure Talvonex"));
}

void VlanCliTest::search_table_json_csv()
{
    QTemporaryDir dir;
    Simulator simulator(1, {"--config", writeDeviceFile(dir, kThreeKinds)});
    QVERIFY2(simulator.waitForLine("started"), qPrintable(simulator.output()));
    const QString iface = toolInterface();

    // With --expect 3 the search stops at three answers, and --wait 10 bounds it if fewer come.
    // Rows are sorted by address as numbers: .4, .17, .30. A text sort would put .17 before .30
    // before .4. The row for .17 shows "Outdated firmware" and blank fields. Firmware, build and
    // user for .4 are absent from the device file, so they are what the simulator reports by
    // itself.
    const Run table = cli({"search", "--expect", "3", "--wait", "10"});
    QCOMPARE(QString::fromUtf8(table.err), QString());
    QCOMPARE(table.status, 0);
    QCOMPARE(QString::fromUtf8(table.out),
             "address      model              identifier  firmware  build  user   interface\n"
             "10.101.0.4   ROUTER-AX          RTR-4       2.4.1     1187   admin  " +
                 iface +
                 "\n"
                 "10.101.0.17  Outdated firmware                                      " +
                 iface +
                 "\n"
                 "10.101.0.30  QUORIX             TVX-30      2.4.1     1187   site   " +
                 iface + "\n");

    const Run json = cli({"search", "--expect", "3", "--wait", "10", "--json"});
    QCOMPARE(json.status, 0);
    // The JSON list follows the same order as the table. Index 1 (.17) has null settings, while
    // index 0 carries its Ethernet address among its settings.
    const QJsonArray devices = QJsonDocument::fromJson(json.out).object()["devices"].toArray();
    QCOMPARE(devices.size(), 3);
    QCOMPARE(devices[0].toObject()["model"].toString(), "ROUTER-AX");
    QCOMPARE(devices[0].toObject()["interface"].toString(), iface);
    QCOMPARE(devices[0].toObject()["settings"].toObject()["eth_ip"].toString(), "10.101.0.4");
    QVERIFY(devices[1].toObject()["settings"].isNull());
    QCOMPARE(devices[2].toObject()["user"].toString(), "site");

    const Run csv = cli({"search", "--expect", "3", "--wait", "10", "--csv"});
    QCOMPARE(csv.status, 0);
    const QList<QStringList> records = readCsv(csv.out);
    // One header record plus one per device gives four records. Record 3 is .30, and its seventh
    // and eighth fields read "no" and "Office".
    QCOMPARE(records.size(), 4);
    QCOMPARE(records[0].mid(0, 6),
             (QStringList{"address", "model", "identifier", "firmware", "build", "user"}));
    QCOMPARE(records[3].mid(0, 8), (QStringList{"10.101.0.30", "QUORIX", "TVX-30", "2.4.1", "1187",
                                                "site", "no", "Office"}));
    // Without --with-secrets the Wi-Fi password must not appear anywhere in the CSV.
    QVERIFY(!csv.out.contains("talvonex"));
}

void VlanCliTest::get_oneDevice_andTheSite()
{
    QTemporaryDir dir;
    Simulator simulator(1, {"--config", writeDeviceFile(dir, kThreeKinds)});
    QVERIFY2(simulator.waitForLine("started"), qPrintable(simulator.output()));

    const Run one = cli({"get", "10.101.0.30"});
    QCOMPARE(one.status, 0);
    QCOMPARE(one.out, QByteArray("10.101.0.30 (QUORIX), identifier TVX-30\n"
                                 "  access point      no\n"
                                 "  SSID              Office\n"
                                 "  encryption        wpa\n"
                                 "  Wi-Fi DHCP        yes\n"
                                 "  Wi-Fi address     192.168.0.10\n"
                                 "  Wi-Fi mask        255.255.255.0\n"
                                 "  Wi-Fi gateway     192.168.0.1\n"
                                 "  Ethernet DHCP     no\n"
                                 "  Ethernet address  10.101.0.30\n"
                                 "  Ethernet mask     255.255.0.0\n"
                                 "  Ethernet gateway  10.101.255.254\n"));
    // Confirms from the simulator's log that the request behind the printed block really reached
    // it.
    QVERIFY(simulator.waitForLine("answered get_network from"));

    const QString backup = dir.filePath("site.json");
    const Run site = cli({"get", "--all", "--with-secrets", "--json", "--output", backup,
                          "--expect", "3", "--wait", "10"});
    QCOMPARE(site.status, 0);
    QCOMPARE(site.out, QByteArray());
    // The user bits are masked away. What remains must be exactly owner read and write: no group,
    // other or execute bits on a file that holds secrets.
    QCOMPARE(QFileInfo(backup).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QJsonArray devices =
        QJsonDocument::fromJson(readFile(backup)).object()["devices"].toArray();
    QCOMPARE(devices.size(), 3);
    // With --with-secrets the password is included. Index 2 is .30 because of the address order.
    QCOMPARE(devices[2].toObject()["settings"].toObject()["w_pass"].toString(), "talvonex");
    QCOMPARE(devices[1].toObject()["note"].toString(), "Older firmware: cannot be read");
}

void VlanCliTest::set_sixFilesAsWorkedOutByHand()
{
    QTemporaryDir dir;
    QTemporaryDir store;
    Simulator simulator(
        1, {"--config", writeDeviceFile(dir, kThreeKinds), "--files-dir", store.path()});
    QVERIFY2(simulator.waitForLine("started"), qPrintable(simulator.output()));
    const QString admin = writeFile(dir, "admin.key", "1234\n");

    // The password variable is left unset (QString()), so the CLI can only learn the password from
    // admin.key. Only the SSID is changed.
    const Run run =
        cli({"set", "10.101.0.30", "--ssid", "Office-2", "--admin-password-file", admin}, {},
            QString());
    QCOMPARE(QString::fromUtf8(run.err), QString());
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.endsWith("\n\n" + kSaved), run.out.constData());
    QMap<QString, QByteArray> expected =
        clientFiles(30, "Office-2",
                    "[DHCP] Yes\n[IP] 192.168.0.10\n[MASK] 255.255.255.0\n"
                    "[GW] 192.168.0.1\n");
    expected.insert("etc/udhcpd.conf", "start 192.168.0.10\nend 192.168.0.100\ninterface ra0\n"
                                       "option subnet 255.255.255.0\noption router 192.168.0.10\n");
    QCOMPARE(storedFiles(store, "10.101.0.30"), expected);
    // The other devices must be untouched; .4 has no folder at all.
    QVERIFY(storedFiles(store, "10.101.0.4").isEmpty());
}

void VlanCliTest::backup_change_restore_filesAsTheyWere()
{
    QTemporaryDir dir;
    QTemporaryDir store;
    Simulator simulator(
        1, {"--config", writeDeviceFile(dir, kThreeKinds), "--files-dir", store.path()});
    QVERIFY2(simulator.waitForLine("started"), qPrintable(simulator.output()));

    // The device as the site has it: a static Wi-Fi address.
    const Run first =
        cli({"set", "10.101.0.30", "--ssid", "Depot", "--wifi-dhcp", "off", "--wifi-ip",
             "192.168.5.30", "--wifi-mask", "255.255.255.0", "--wifi-gateway", "192.168.5.1"});
    QCOMPARE(first.status, 0);
    const QMap<QString, QByteArray> original = storedFiles(store, "10.101.0.30");
    QMap<QString, QByteArray> expected =
        clientFiles(30, "Depot",
                    "[DHCP] No\n[IP] 192.168.5.30\n[MASK] 255.255.255.0\n"
                    "[GW] 192.168.5.1\n");
    expected.insert("etc/udhcpd.conf", "start 192.168.5.10\nend 192.168.5.100\ninterface ra0\n"
                                       "option subnet 255.255.255.0\noption router 192.168.5.30\n");
    QCOMPARE(original, expected);

    // The backup, once the device is back from its restart.
    QVERIFY(simulator.waitForLine("device 10.101.0.30 is back after restart"));
    const QString backup = dir.filePath("backup.json");
    const Run saved = cli({"get", "--all", "--with-secrets", "--json", "--output", backup,
                           "--expect", "3", "--wait", "10"});
    QCOMPARE(saved.status, 0);

    // Changed by hand since.
    const Run changed = cli({"set", "10.101.0.30", "--ssid", "Changed", "--encryption", "wep",
                             "--wifi-password-file", "-"},
                            "abcde\n");
    QCOMPARE(changed.status, 0);
    QVERIFY(storedFiles(store, "10.101.0.30") != original);
    QCOMPARE(storedFiles(store, "10.101.0.30").value("Talvonex/CONFIG_NET.TXT"),
             QByteArray("[AP] No\n[SSID] Changed\n[PASS] abcde\n[ENC] WEP\n[DHCP] No\n"
                        "[IP] 192.168.5.30\n[MASK] 255.255.255.0\n[GW] 192.168.5.1\n"));

    // Put back as the backup saved it.
    const Run restored = cli({"restore", backup, "10.101.0.30", "--wait", "10"});
    QCOMPARE(QString::fromUtf8(restored.err), QString());
    QCOMPARE(restored.status, 0);
    QCOMPARE(restored.out, QByteArray("address      model   identifier  result\n"
                                      "10.101.0.30  QUORIX  TVX-30      Saved, restarting\n"
                                      "Done: 1 saved, 0 refused, 0 no answer\n"));
    // The restore must bring back every one of the files exactly as they were stored after the
    // first set.
    QCOMPARE(storedFiles(store, "10.101.0.30"), original);
}

void VlanCliTest::rollout_resultsSummaryAndFiles()
{
    QTemporaryDir dir;
    QTemporaryDir store;
    // With restart_ms at 60000, no saved device comes back while the roll-out runs. .2 expects
    // another admin password than the CLI's default, so it refuses. .3 is an access point.
    const QString config = writeDeviceFile(dir, R"({"restart_ms": 60000, "devices":[
        {"address":"10.101.0.1"}, {"address":"10.101.0.2", "admin_password":"9876"},
        {"address":"10.101.0.3", "settings": {"w_ap":"yes", "w_ssid":"Setup-3", "w_enc":"wpa",
         "w_pass":"setup2026", "w_dhcp":"no", "w_ip":"192.168.4.1", "w_mask":"255.255.255.0",
         "w_gw":"192.168.4.1"}},
        {"address":"10.101.0.4"}]})");
    Simulator simulator(1, {"--config", config, "--files-dir", store.path()});
    QVERIFY2(simulator.waitForLine("started"), qPrintable(simulator.output()));
    const QString key = writeFile(dir, "wifi.key", "cust0mer-key\n");

    const Run run = cli({"rollout", "--ssid", "Customer-Net", "--encryption", "wpa",
                         "--wifi-password-file", key, "--yes", "--expect", "4", "--wait", "10"});
    // The access point is reported on standard error and never written. With one device refused
    // and one left out, the exit status is 1.
    QCOMPARE(QString::fromUtf8(run.err),
             "nimbrel-cli: left out: 10.101.0.3 (QUORIX): Access point: left out "
             "(--include-access-points writes it and turns its access point off)\n");
    QCOMPARE(run.status, 1);
    QCOMPARE(run.out, QByteArray("address     model   identifier  result\n"
                                 "10.101.0.1  QUORIX  TVX-1       Saved, restarting\n"
                                 "10.101.0.2  QUORIX  TVX-2       Incorrect password\n"
                                 "10.101.0.4  QUORIX  TVX-4       Saved, restarting\n"
                                 "Done: 2 saved, 1 refused, 0 no answer\n"));
    for (int n : {1, 4}) {
        QMap<QString, QByteArray> expected =
            clientFiles(n, "Customer-Net",
                        "[DHCP] Yes\n[IP] 192.168.0.10\n[MASK] 255.255.255.0\n[GW] 192.168.0.1\n");
        // The replace is case-sensitive, so only the password values change, never the folder name
        // in the keys.
        expected["Talvonex/CONFIG_NET.TXT"].replace("talvonex", "cust0mer-key");
        expected["etc/wpa_supplicant.conf"].replace("talvonex", "cust0mer-key");
        expected["etc/hostapd.conf"].replace("talvonex", "cust0mer-key");
        expected.insert("etc/udhcpd.conf",
                        "start 192.168.0.10\nend 192.168.0.100\ninterface ra0\n"
                        "option subnet 255.255.255.0\noption router 192.168.0.10\n");
        QCOMPARE(storedFiles(store, QString("10.101.0.%1").arg(n)), expected);
    }
    // Neither the refused device nor the one left out may have any stored file.
    QVERIFY(storedFiles(store, "10.101.0.2").isEmpty());
    QVERIFY(storedFiles(store, "10.101.0.3").isEmpty());
}

void VlanCliTest::exitStatuses_data()
{
    // Each row name starts with the status it expects.
    QTest::addColumn<QByteArray>("devices"); // empty: no simulator
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("holdPort");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");

    const QByteArray one = R"({"devices":[{"address":"10.101.0.9"}]})";
    QTest::addRow("0 done") << one << QStringList{"search", "--expect", "1", "--wait", "10"}
                            << false << 0 << QByteArray() << QByteArray();
    // With no simulator running, a one-second search gets no answer. Only the start of the error
    // is checked, so the message here has no newline.
    QTest::addRow("3 nothing answered")
        << QByteArray() << QStringList{"search", "--wait", "1"} << false << 3 << QByteArray()
        << QByteArray("nimbrel-cli: No device has answered yet.");
    // The set carries no options and uses the default password, which the device's 9876 refuses.
    QTest::addRow("4 incorrect password")
        << QByteArray(R"({"devices":[{"address":"10.101.0.9","admin_password":"9876"}]})")
        << QStringList{"set", "10.101.0.9"} << false << 4 << QByteArray("\nIncorrect password\n")
        << QByteArray();
    QTest::addRow("5 no answer in time")
        << QByteArray(R"({"devices":[{"address":"10.101.0.9","answers_get_network":false}]})")
        << QStringList{"get", "10.101.0.9"} << false << 5 << QByteArray()
        << QByteArray("nimbrel-cli: 10.101.0.9 did not answer the settings request\n");
    // The port is held by the test itself, so the CLI cannot bind 12340.
    QTest::addRow("6 port in use")
        << one << QStringList{"search"} << true << 6 << QByteArray()
        << QByteArray("nimbrel-cli: Port 12340 is in use (is Nimbrel open?)\n");
}

void VlanCliTest::exitStatuses()
{
    QFETCH(QByteArray, devices);
    QFETCH(QStringList, arguments);
    QFETCH(bool, holdPort);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);

    QTemporaryDir dir;
    // The simulator is optional. When there is one, it lives until the end of the slot and stops
    // with it.
    std::unique_ptr<Simulator> simulator;
    if (!devices.isEmpty()) {
        simulator =
            std::make_unique<Simulator>(1, QStringList{"--config", writeDeviceFile(dir, devices)});
        QVERIFY2(simulator->waitForLine("started"), qPrintable(simulator->output()));
    }
    // Another program on the port, as the window would hold it.
    const UdpSocketHandle holder = holdPort ? boundUdpSocket("0.0.0.0", 12340) : UdpSocketHandle{};
    const Run run = cli(arguments);
    if (holdPort)
        closeUdpSocket(holder);
    QCOMPARE(run.status, status);
    // Only the end of the output and the start of the error are fixed. Any text may come before or
    // after them.
    QVERIFY2(run.out.endsWith(out), run.out.constData());
    QVERIFY2(run.err.startsWith(err), run.err.constData());
    // startsWith of an empty array always holds, so an empty expected error needs an exact
    // comparison.
    if (err.isEmpty())
        QCOMPARE(run.err, QByteArray());
}

// Every row must end with status 2, with no file and no write message on the device.
void VlanCliTest::badInput_nothingWritten_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("err");

    QTest::addRow("unknown option")
        << QStringList{"set", "10.101.0.9", "--sid", "Office"}
        << QByteArray("nimbrel-cli: Unknown option 'sid'. (nimbrel-cli set --help lists its "
                      "options)\n");
    QTest::addRow("bad address")
        << QStringList{"set", "10.101.0", "--ssid", "Office"}
        << QByteArray("nimbrel-cli: '10.101.0' is not a device's IPv4 address (four numbers 0 to "
                      "255, as 10.101.0.1)\n");
    // The password comes from standard input, which badInput_nothingWritten fills with "abcd"; the
    // length check refuses it before anything is sent.
    QTest::addRow("a failed check")
        << QStringList{"set", "10.101.0.9", "--encryption", "wep", "--wifi-password-file", "-"}
        << QByteArray("nimbrel-cli: WEP password must contain 5, 10, 13, 26 characters\n");
    QTest::addRow("a password file missing")
        << QStringList{"set", "10.101.0.9", "--admin-password-file", "/nonexistent/admin.key"}
        << QByteArray("nimbrel-cli: Could not read the admin password file "
                      "/nonexistent/admin.key: No such file or directory\n");
}

void VlanCliTest::badInput_nothingWritten()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, err);

    QTemporaryDir dir;
    QTemporaryDir store;
    Simulator simulator(1, {"--config",
                            writeDeviceFile(dir, R"({"devices":[{"address":"10.101.0.9"}]})"),
                            "--files-dir", store.path()});
    QVERIFY2(simulator.waitForLine("started"), qPrintable(simulator.output()));
    // The same standard input goes to every row, whether or not its arguments read it.
    const Run run = cli(arguments, "abcd\n");
    QCOMPARE(run.status, 2);
    QCOMPARE(run.err, err);
    QVERIFY(storedFiles(store, "10.101.0.9").isEmpty());
    // The simulator's log up to now: no write message among it.
    simulator.waitForLine("message for", 500);
    QVERIFY(!simulator.output().contains("message for"));
}

// Runs with a core application only; this test needs no widgets.
QTEST_GUILESS_MAIN(VlanCliTest)
#include "tst_vlan_cli.moc"
