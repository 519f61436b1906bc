// Devices behind a router, in the virtual LAN (scripts/vlan --routed-lan): the real window with the
// program's own endpoint in the tool namespace, simulated devices in LAN 1 beside it and in the
// routed LAN past the router namespace. The broadcast search reaches LAN 1 only; "Search another
// network..." reaches the routed LAN, and a routed device is read and written at its own address.
// Nothing here runs in the machine's own namespace.

#include "app/info_popover.h"
#include "app/network_search_dialog.h"
#include "dialog_recorder.h"
#include "lan_simulator.h"
#include "program_window.h"
#include "rollout_dialog_driver.h"
#include "temporary_settings.h"
#include "test_files.h"
#include "virtual_lan.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace nimbrel;
using namespace nimbrel::testing;

namespace {

const QString kSuccess =
    QStringLiteral("Parameters saved successfully. Wait until device restarts.");

// One device beside the tool (10.101.0.7) and count devices behind the router from firstRouted
// on, all storing what they are written under one folder.
class RoutedSite {
public:
    RoutedSite(const QString& firstRouted, int count)
        : local(1, QStringList{"--first-address", "10.101.0.7"} + common()),
          routed("NIMBREL_ROUTED_NS",
                 QStringList{"--first-address", firstRouted, "--count", QString::number(count)} +
                     common())
    {}
    bool started() { return local.waitForLine("started") && routed.waitForLine("started"); }

    QTemporaryDir files;
    Simulator local;
    Simulator routed;

private:
    QStringList common() const
    {
        return {"--model",      "QUORIX", "--files-dir", files.path(),
                "--restart-ms", "60000",  "--settings",  "no;Old;wpa;old-key;yes;;;;yes;;;;"};
    }
};

// The dialog from the list's menu, the entries typed and searched with Return. When a picture is
// asked for, the dialog is left open for it.
void searchNetworks(ProgramWindow& w, const QString& entries, bool keepOpen = false)
{
    WindowDriver(w.form).chooseFromListMenu("MenuItem6");
    auto* dialog = w.form.findChild<NetworkSearchDialog*>(QStringLiteral("NetworkSearchDialog"));
    QVERIFY(dialog != nullptr && QTest::qWaitForWindowExposed(dialog));
    auto* field = child<QLineEdit>(*dialog, "e_networks");
    field->clear();
    QTest::keyClicks(field, entries);
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(child<QLabel>(*dialog, "l_networks_fault")->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(
        child<QLabel>(*dialog, "l_networks_status")->text().startsWith("Searched "), 5000);
    if (!keepOpen)
        dialog->close();
}

} // namespace

class VlanRoutedTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { QSettings().clear(); }
    void broadcastFindsNoneBehindTheRouter_networkSearchFindsEveryOneInOrder();
    void routedDevice_readAndWrittenAtItsOwnAddress_localOneStillByBroadcast();
    void rollout_routedDevicesAtTheirOwnAddresses_localOneByBroadcast();
    void commandLine_searchesSetsAndRollsOutPastTheRouter();

private:
    // The remembered networks live in a folder of the test's own, so clearing them between tests
    // never touches the user's own configuration.
    TemporarySettings settings_;
};

void VlanRoutedTest::broadcastFindsNoneBehindTheRouter_networkSearchFindsEveryOneInOrder()
{
    Simulator local(1, {"--first-address", "10.101.0.7", "--model", "QUORIX"});
    Simulator routed("NIMBREL_ROUTED_NS", {"--count", "5", "--first-address", "10.120.0.2"});
    QVERIFY(local.waitForLine("started"));
    QVERIFY(routed.waitForLine("started"));
    ProgramWindow w;
    w.search();
    QTRY_COMPARE_WITH_TIMEOUT(w.servers.count(), 1, 5000);
    QTest::qWait(500); // the routed devices would have answered by now
    QCOMPARE(w.addresses(), QStringList{"10.101.0.7"});

    // A /29: six addresses, .1 to .6; the devices at .2 to .6 answer, in the list's order.
    const QByteArray shot = qgetenv("NIMBREL_NETWORK_SEARCH_SCREENSHOT");
    searchNetworks(w, QStringLiteral("10.120.0.0/29"), !shot.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(w.servers.count(), 6, 5000);
    // The README's picture of the dialog over the window, taken here when asked for.
    if (!shot.isEmpty()) {
        auto* dialog =
            w.form.findChild<NetworkSearchDialog*>(QStringLiteral("NetworkSearchDialog"));
        QTest::qWait(100);
        QImage picture = w.form.grab().toImage();
        QPainter painter(&picture);
        const QRect place(picture.width() - dialog->width() - 24, 80, dialog->width(),
                          dialog->height());
        painter.drawPixmap(place.topLeft(), dialog->grab());
        painter.setPen(QColor(0x80, 0x80, 0x80));
        painter.drawRect(place.adjusted(-1, -1, 0, 0));
        painter.end();
        QVERIFY(picture.save(QString::fromLocal8Bit(shot)));
        dialog->close();
    }
    QCOMPARE(w.addresses(), (QStringList{"10.101.0.7", "10.120.0.2", "10.120.0.3", "10.120.0.4",
                                         "10.120.0.5", "10.120.0.6"}));
    QVERIFY(!w.servers.at(0).routed);
    QCOMPARE(w.servers.at(0).found_by, vlanVariable("NIMBREL_LAN1_IFACE_TOOL"));
    QVERIFY(w.servers.at(3).routed);
    QCOMPARE(w.servers.at(3).found_by, std::string("10.120.0.0/29"));
    // The device at .1 does not exist: the search sent to it found nobody, and the simulator
    // heard it as a search for that address alone.
    QVERIFY(routed.waitForLine("ignored search sent to 10.120.0.1: no device has that address"));

    w.openPopover(3);
    QTRY_COMPARE(child<QLabel>(w.form, "l_info_found_by")->text(),
                 QStringLiteral("Found by searching 10.120.0.0/29"));
    child<InfoPopover>(w.form, "MultiView1")->close();
}

void VlanRoutedTest::routedDevice_readAndWrittenAtItsOwnAddress_localOneStillByBroadcast()
{
    QTemporaryDir files;
    const QStringList common = {"--model",     "QUORIX",     "--admin-password", "7Qx",
                                "--files-dir", files.path(), "--restart-ms",     "60000"};
    Simulator local(1, QStringList{"--first-address", "10.101.0.7", "--settings",
                                   "no;Office;wpa;secret123;yes;;;;yes;;;;"} +
                           common);
    Simulator routed("NIMBREL_ROUTED_NS",
                     QStringList{"--first-address", "10.120.0.9", "--settings",
                                 "no;Plant;wpa;plant-key;no;10.120.0.9;255.255.0.0;10.120.255.254;"
                                 "yes;;;;"} +
                         common);
    QVERIFY(local.waitForLine("started"));
    QVERIFY(routed.waitForLine("started"));
    ProgramWindow w;
    w.search();
    searchNetworks(w, QStringLiteral("10.120.0.9"));
    QTRY_COMPARE_WITH_TIMEOUT(w.servers.count(), 2, 5000);
    QCOMPARE(w.addresses(), (QStringList{"10.101.0.7", "10.120.0.9"}));

    // Read: the settings request goes to its address through the router.
    w.clickRow(1);
    w.servers.at(1).w_ssid = "stale";
    QTest::mouseClick(child<QToolButton>(w.form, "bt_net_refresh"), Qt::LeftButton);
    QTRY_COMPARE(child<QLineEdit>(w.form, "e_w_ssid")->text(), QStringLiteral("Plant"));

    // Written: its six messages go to its own address; no broadcast would reach it.
    QTest::keyClicks(child<QLineEdit>(w.form, "e_w_ssid"), QStringLiteral("-2"));
    QTest::keyClicks(child<QLineEdit>(w.form, "edit_admin_pass"), QStringLiteral("7Qx"));
    DialogRecorder dialogs;
    QTest::mouseClick(child<QPushButton>(w.form, "b_save"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.shown.size(), 1, 5000);
    QCOMPARE(dialogs.shown[0], (ShownDialog{kSuccess, DialogKind::Confirmation}));
    const QDir stored(files.filePath(QStringLiteral("10.120.0.9")));
    QCOMPARE(readFile(stored.filePath(QStringLiteral("Talvonex/CONFIG_NET.TXT"))),
             QByteArray("[AP] No\n[SSID] Plant-2\n[PASS] plant-key\n[ENC] WPA\n[DHCP] No\n"
                        "[IP] 10.120.0.9\n[MASK] 255.255.0.0\n[GW] 10.120.255.254\n"));
    QCOMPARE(readFile(stored.filePath(QStringLiteral("Talvonex/CONFIG_ETH.TXT"))),
             QByteArray("[DHCP] Yes\n[IP] \n[MASK] \n[GW] \n"));
    QCOMPARE(readFile(stored.filePath(QStringLiteral("Talvonex/actualizado"))), QByteArray());
    // The simulator's log comes through a pipe and may trail the files it stored: wait for it.
    QVERIFY(routed.waitForLine(QStringLiteral(
        "message for 10.120.0.9: /Talvonex/actualizado (0 bytes, sent to 10.120.0.9)")));
    QCOMPARE(w.addresses(), QStringList{"10.101.0.7"});
    // The device beside the tool heard none of it.
    QVERIFY(!QDir(files.filePath(QStringLiteral("10.101.0.7"))).exists());

    // The device on the tool's own segment is still written by broadcast.
    w.clickRow(0);
    // The admin password typed for the first device is still there.
    QCOMPARE(child<QLineEdit>(w.form, "edit_admin_pass")->text(), QStringLiteral("7Qx"));
    QTest::mouseClick(child<QPushButton>(w.form, "b_save"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.shown.size(), 2, 5000);
    QCOMPARE(dialogs.shown[1], (ShownDialog{kSuccess, DialogKind::Confirmation}));
    QCOMPARE(readFile(files.filePath(QStringLiteral("10.101.0.7/Talvonex/CONFIG_NET.TXT"))),
             QByteArray("[AP] No\n[SSID] Office\n[PASS] secret123\n[ENC] WPA\n[DHCP] Yes\n"
                        "[IP] \n[MASK] \n[GW] \n"));
    QVERIFY(local.waitForLine(QStringLiteral(
        "message for 10.101.0.7: /Talvonex/actualizado (0 bytes, sent to 255.255.255.255)")));
}

void VlanRoutedTest::rollout_routedDevicesAtTheirOwnAddresses_localOneByBroadcast()
{
    RoutedSite site(QStringLiteral("10.120.0.20"), 2);
    QVERIFY(site.started());
    ProgramWindow w;
    w.search();
    searchNetworks(w, QStringLiteral("10.120.0.20-21"));
    QTRY_COMPARE_WITH_TIMEOUT(w.servers.count(), 3, 5000);

    DialogRecorder dialogs; // confirms the question
    WifiRolloutDialog* dialog = openRolloutDialog(w.form);
    QVERIFY(dialog);
    typeInto(dialog, "e_rollout_ssid", QStringLiteral("Customer-Net"));
    typeInto(dialog, "e_rollout_pass", QStringLiteral("cust0mer-key"));
    typeInto(dialog, "e_rollout_admin_pass", QStringLiteral("1234"));
    typeDevicesAtATime(*dialog, QStringLiteral("2"));
    QTest::mouseClick(child<QPushButton>(*dialog, "b_rollout_start"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(*dialog, "l_rollout_summary")->text(),
                              QStringLiteral("Done: 3 saved, 0 refused, 0 no answer"), 15000);

    const QByteArray written = "[AP] No\n[SSID] Customer-Net\n[PASS] cust0mer-key\n[ENC] WPA\n"
                               "[DHCP] Yes\n[IP] \n[MASK] \n[GW] \n";
    for (const char* device : {"10.101.0.7", "10.120.0.20", "10.120.0.21"})
        QCOMPARE(readFile(site.files.filePath(
                     QStringLiteral("%1/Talvonex/CONFIG_NET.TXT").arg(QLatin1String(device)))),
                 written);
    for (const char* device : {"10.120.0.20", "10.120.0.21"})
        QVERIFY(site.routed.waitForLine(
            QStringLiteral("message for %1: /Talvonex/actualizado (0 bytes, sent to %1)")
                .arg(QLatin1String(device))));
    QVERIFY(site.local.waitForLine(QStringLiteral(
        "message for 10.101.0.7: /Talvonex/actualizado (0 bytes, sent to 255.255.255.255)")));
    dialog->close();
}

void VlanRoutedTest::commandLine_searchesSetsAndRollsOutPastTheRouter()
{
    RoutedSite site(QStringLiteral("10.120.0.2"), 3);
    QVERIFY(site.started());

    // The broadcast alone finds the device beside the tool; the network finds the others.
    const Run broadcast = runProgram("NIMBREL_CLI", {"search", "--wait", "1", "--csv"});
    QCOMPARE(broadcast.status, 0);
    QCOMPARE(broadcast.out.count('\n'), 2);
    const Run past = runProgram("NIMBREL_CLI", {"search", "--network", "10.120.0.0/29", "--csv"});
    QCOMPARE(past.status, 0);
    QStringList lines = QString::fromUtf8(past.out).split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 5);
    for (int row = 1; row < 5; ++row)
        lines[row] = lines[row].section(',', 0, 0) + " " + lines[row].section(',', -1);
    QCOMPARE(lines.mid(1), (QStringList{"10.101.0.7 " + QString::fromStdString(vlanVariable(
                                                            "NIMBREL_LAN1_IFACE_TOOL")),
                                        "10.120.0.2 10.120.0.0/29", "10.120.0.3 10.120.0.0/29",
                                        "10.120.0.4 10.120.0.0/29"}));

    // set reaches a routed device at its own address.
    const Run set = runProgram("NIMBREL_CLI",
                               {"set", "10.120.0.3", "--network", "10.120.0.3", "--ssid", "Plant",
                                "--wifi-password-file", "-"},
                               "plant-key\n");
    QCOMPARE(set.status, 0);
    QVERIFY2(set.out.endsWith("Parameters saved successfully. Wait until device restarts.\n"),
             set.out.constData());
    QCOMPARE(readFile(site.files.filePath(QStringLiteral("10.120.0.3/Talvonex/CONFIG_NET.TXT"))),
             QByteArray("[AP] No\n[SSID] Plant\n[PASS] plant-key\n[ENC] WPA\n[DHCP] Yes\n"
                        "[IP] \n[MASK] \n[GW] \n"));
    QVERIFY(site.routed.waitForLine(QStringLiteral(
        "message for 10.120.0.3: /Talvonex/actualizado (0 bytes, sent to 10.120.0.3)")));

    // A roll-out two at a time over the routed devices still answering and the local one.
    const Run rollout =
        runProgram("NIMBREL_CLI", {"rollout", "--ssid", "Customer-Net", "--encryption", "open",
                                   "--parallel", "2", "--network", "10.120.0.2-4", "--yes"});
    QCOMPARE(rollout.status, 0);
    QVERIFY2(rollout.out.contains("Done: 3 saved, 0 refused, 0 no answer"),
             rollout.out.constData());
    for (const char* device : {"10.101.0.7", "10.120.0.2", "10.120.0.4"})
        QCOMPARE(readFile(site.files.filePath(
                     QStringLiteral("%1/Talvonex/CONFIG_NET.TXT").arg(QLatin1String(device)))),
                 QByteArray("[AP] No\n[SSID] Customer-Net\n[PASS] \n[ENC] OPEN\n[DHCP] Yes\n"
                            "[IP] \n[MASK] \n[GW] \n"));
    QVERIFY(site.routed.waitForLine(QStringLiteral(
        "message for 10.120.0.4: /Talvonex/actualizado (0 bytes, sent to 10.120.0.4)")));
}

QTEST_MAIN(VlanRoutedTest)
#include "tst_vlan_routed.moc"
