// "Configure Wi-Fi on several devices..." in the real window: the dialog opened from the list's
// menu, typed into and started with the mouse and keys; devices on loopback that answer the
// settings request and give verdicts; the six messages of each write as they leave the socket.

#include "app/file_chooser.h"
#include "app/rollout_dialog.h"
#include "dialog_recorder.h"
#include "form_fixture.h"
#include "rollout_dialog_driver.h"
#include "session/rollout_run.h"
#include "temporary_settings.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace nimbrel;
using namespace nimbrel::testing;

namespace {

// A QUORIX client on Wi-Fi DHCP with static Ethernet in its own network.
const std::string kClientSettings =
    "no;Old;wep;12345;yes;192.168.5.20;255.255.255.0;192.168.5.1;no;172.16.0.5;255.255.255.0;"
    "172.16.0.1;";
// These settings differ from kClientSettings first in their leading yes. The first test shows that
// the dialog lists a device with them as an access point, unchecked and with a note.
const std::string kAccessPointSettings = "yes;Site-AP;wpa;ap-secret;no;;;;no;10.20.0.2;"
                                         "255.255.255.0;10.20.0.1;";

// The six files the client above must receive for "Office" / WPA / "office-key", target first.
QStringList expectedClientWrite(const QString& target)
{
    return {
        target + QStringLiteral("\ncreate_file\n/Talvonex/CONFIG_NET.TXT\n[AP] No\n[SSID] Office\n"
                                "[PASS] office-key\n[ENC] WPA\n[DHCP] Yes\n[IP] 192.168.5.20\n"
                                "[MASK] 255.255.255.0\n[GW] 192.168.5.1\n"),
        target + QStringLiteral("\ncreate_file\n/Talvonex/CONFIG_ETH.TXT\n[DHCP] No\n"
                                "[IP] 172.16.0.5\n[MASK] 255.255.255.0\n[GW] 172.16.0.1\n"),
        target + QStringLiteral("\ncreate_file\n/etc/wpa_supplicant.conf\n"
                                "ctrl_interface=/var/run/wpa_supplicant\nap_scan=1\n\nnetwork={\n"
                                "ssid=\"Office\"\nscan_ssid=1\nproto=WPA RSN\nkey_mgmt=WPA-PSK\n"
                                "pairwise=CCMP TKIP\ngroup=CCMP TKIP\npsk=\"office-key\"\n}\n"),
        target + QStringLiteral("\ncreate_file\n/etc/hostapd.conf\ninterface=ra0\n"
                                "driver=nl80211\nssid=Office\nchannel=1\nhw_mode=g\nwpa=1\n"
                                "wpa_passphrase=office-key\nwpa_key_mgmt=WPA-PSK\n"
                                "wpa_pairwise=TKIP\nrsn_pairwise=CCMP\n"),
        target + QStringLiteral("\ncreate_file\n/etc/udhcpd.conf\nstart 192.168.5.10\n"
                                "end 192.168.5.100\ninterface ra0\noption subnet 255.255.255.0\n"
                                "option router 192.168.5.20\n"),
        target + QStringLiteral("\ncreate_file\n/Talvonex/actualizado\n"),
    };
}

// Holds one shown window with its loopback devices. pauseMs goes to the fixture as the pause
// between the messages of a set, so with 100 a set of six spends five pauses, 500 ms, on the wire.
struct Rig {
    // atATime is not passed to the fixture. open() types it into the dialog, so the default of 1
    // writes devices one after another in each dialog opened through open().
    explicit Rig(int pauseMs = 1, int atATime = 1) : f(60000, pauseMs), devicesAtATime(atATime)
    {
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    }

    // A device announcing itself with the settings; kept for the test to play.
    LoopbackPeer& add(const std::string& address, const std::string& settings,
                      const std::string& model = "QUORIX")
    {
        // Each peer is held by a unique_ptr, so the reference returned below stays valid when
        // later add calls grow the vector.
        devices.push_back(f.device(address));
        f.announce(*devices.back(), "im_QUORIX;" + model + ";TVX-" + address.substr(8) +
                                        ";2.4.1;1187;admin;" + settings);
        return *devices.back();
    }

    // Opened from the list's menu, with the devices at a time this rig was made for typed in.
    WifiRolloutDialog* open()
    {
        WifiRolloutDialog* dialog = openRolloutDialog(*f.form);
        if (dialog != nullptr)
            typeDevicesAtATime(*dialog, QString::number(devicesAtATime));
        return dialog;
    }

    // Focus is set first so that each key event lands in the named field. The field is not
    // cleared, so the letters are added to whatever it already holds.
    static void type(QWidget* dialog, const char* edit, const QString& text)
    {
        auto* field = child<QLineEdit>(*dialog, edit);
        field->setFocus();
        // Letters beyond ASCII arrive as a keyboard layout gives them: a key with its text.
        for (const QChar letter : text)
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(letter), {});
    }

    // Office / WPA / office-key, admin password 1234, all typed.
    static void fillIn(QWidget* dialog)
    {
        // The admin password 1234 is also the key the tests unscramble sent messages with. A fifth
        // character is refused, as the refusals test shows.
        type(dialog, "e_rollout_ssid", QStringLiteral("Office"));
        type(dialog, "e_rollout_pass", QStringLiteral("office-key"));
        type(dialog, "e_rollout_admin_pass", QStringLiteral("1234"));
    }

    static void start(QWidget* dialog)
    {
        QTest::mouseClick(child<QPushButton>(*dialog, "b_rollout_start"), Qt::LeftButton);
    }

    // The dialog on the devices as they are checked when it opens, filled in and started.
    WifiRolloutDialog* openFilledAndStarted()
    {
        WifiRolloutDialog* dialog = open();
        if (dialog != nullptr) {
            fillIn(dialog);
            start(dialog);
        }
        return dialog;
    }

    // The device is asked for its settings and answers with these.
    static void answerRequest(LoopbackPeer& device, const std::string& settings, std::uint16_t port)
    {
        // Waits up to 3 s for the device's request, which must be exactly get_network. It then
        // replies from that device to the tool's address and the fixture's port with the settings
        // given.
        const auto request = device.receive(3000);
        QVERIFY(request);
        QCOMPARE(request->bytes, std::string("get_network"));
        device.sendTo("network_response;" + settings, kToolAddress, port);
    }

    FormFixture f;
    int devicesAtATime;
    std::vector<std::unique_ptr<LoopbackPeer>> devices;
};

// Messages of writes going out side by side, unscrambled and sorted by the device they name,
// each device's in the order they arrived.
void receiveByTarget(FormFixture& f, int messages, QMap<QString, QStringList>& byTarget)
{
    // Stops at the first 3 s without a datagram. The map is left short, so the comparisons that
    // follow fail instead of hanging.
    for (int i = 0; i < messages; ++i) {
        const auto datagram = f.broadcasts.receive(3000);
        if (!datagram)
            return;
        // Messages are unscrambled with the admin password 1234, and the first line is the target
        // address. QMap keeps targets sorted and each list keeps arrival order, so interleaved
        // sets from devices in flight together can still be compared whole.
        const QString text = QString::fromStdString(scramble_text(datagram->bytes, "1234"));
        byTarget[text.section(u'\n', 0, 0)] << text;
    }
}

// The whole sets of that many devices.
QMap<QString, QStringList> receiveSets(FormFixture& f, int devices)
{
    QMap<QString, QStringList> byTarget;
    // At six messages a write, two devices mean twelve datagrams.
    receiveByTarget(f, devices * static_cast<int>(kWriteMessageCount), byTarget);
    return byTarget;
}

// Where the dialog keeps "Devices at a time" for the next roll-out.
QSettings rememberedChoices()
{
    // Returns a fresh default QSettings on each call, kept apart by the TemporarySettings member.
    // A value set through this temporary is synced when it is destroyed, before the Rig opens the
    // dialog that reads it.
    return QSettings();
}
const QString kDevicesAtATimeKey = QStringLiteral("rollout/devicesAtATime");

QList<int> checks(QTreeWidget* tree)
{
    QList<int> states;
    // Rows the user cannot check read -1, so a disabled row is told apart from an unchecked one.
    // Client, access point and older firmware give {Checked, Unchecked, -1}.
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = tree->topLevelItem(row);
        states << (item->flags().testFlag(Qt::ItemIsUserCheckable) ? item->checkState(0) : -1);
    }
    return states;
}

// Each test builds its own Rig, so the window, devices and roll-out never carry over. Only the
// settings folder is shared, and tests that read the remembered count set or remove it first.
class RolloutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dialog_listsTheDevicesCheckedAsTheyCanBeWritten();
    void rollout_writesEachDeviceItsOwnSettingsWithTheNewNetwork();
    void verdicts_duringARolloutGoToItAndNoBoxOpens();
    void refusals_beforeStartSendNothing_data();
    void refusals_beforeStartSendNothing();
    void sharedStaticAddress_warnsInTheDialogAndTheQuestion();
    void escape_whileRunningCancelsAndTheDialogStays();
    void results_copiedAndExportedWithoutPasswords();
    void close_whileASetIsOut_neverCutsIt_data();
    void close_whileASetIsOut_neverCutsIt();
    void close_answeredWhileTheSetIsStillOut_closesAfterItsVerdict();
    void close_whileADeviceIsAskedForItsSettings_closesWritingNothing();
    void twoDevicesOnOneAddress_rowLeftOutWithItsNote();
    void dialogBroughtBack_listsTheDevicesListedNow();
    void listChangedAfterOpening_thatDeviceIsNotWritten();
    void settingsPanel_showsButTakesNoEditsWhileRunning();
    void markupInADevicesModel_isTextAndKeepsTheDialogsSize();
    void devicesAtATime_fromWhatWasRemembered_data();
    void devicesAtATime_fromWhatWasRemembered();
    void devicesAtATime_typedAndStepped_rememberedWithinOneToSixteen();
    void severalAtATime_progressSaysHowManyAreInFlightAndWhich();
    void close_withSeveralInFlight_everySetWholeThenCloses();

private:
    // Nothing a test chooses reaches the user's own configuration.
    TemporarySettings settings_;
};

void RolloutTest::dialog_listsTheDevicesCheckedAsTheyCanBeWritten()
{
    Rig rig;
    rig.add("127.0.0.3", kClientSettings);
    rig.add("127.0.0.4", kAccessPointSettings);
    auto older = rig.f.device("127.0.0.5");
    // A bare announcement with no model or settings is listed as outdated firmware: disabled and
    // not checkable.
    rig.f.announce(*older, "im_QUORIX;TVX-0005;");
    WifiRolloutDialog* dialog = rig.open();
    QVERIFY(dialog);
    auto* tree = child<QTreeWidget>(*dialog, "tv_rollout_devices");
    QCOMPARE(treeColumn(tree, 0), (QStringList{"127.0.0.3 (QUORIX)", "127.0.0.4 (QUORIX)",
                                               "127.0.0.5 (Outdated firmware)"}));
    // The client is checked at once. The access point is listed unchecked, because checking it
    // turns its access point mode off.
    QCOMPARE(checks(tree), (QList<int>{Qt::Checked, Qt::Unchecked, -1}));
    QCOMPARE(treeColumn(tree, 1), (QStringList{"", "Access point: checking it turns it off",
                                               "Older firmware: cannot be read"}));
    QVERIFY(!(tree->topLevelItem(2)->flags() & Qt::ItemIsEnabled));

    // Checking the access point by mouse, and the filter hides what it does not match.
    clickCheckBox(tree, 1);
    QCOMPARE(checks(tree), (QList<int>{Qt::Checked, Qt::Checked, -1}));
    QCOMPARE(dialog->chosenDevices().size(), std::size_t(2));
    // The filter 0.0.4 matches only 127.0.0.4. The hidden client stays checked, but chosenDevices
    // leaves it out, so only rows that are shown are written.
    Rig::type(dialog, "e_rollout_filter", QStringLiteral("0.0.4"));
    QVERIFY(tree->topLevelItem(0)->isHidden());
    QCOMPARE(dialog->chosenDevices().size(), std::size_t(1));
    QCOMPARE(dialog->chosenDevices()[0].ip, std::string("127.0.0.4"));

    // A second choice of the menu entry brings back the same dialog.
    QCOMPARE(rig.open(), dialog);
}

void RolloutTest::rollout_writesEachDeviceItsOwnSettingsWithTheNewNetwork()
{
    Rig rig;
    LoopbackPeer& a = rig.add("127.0.0.3", kClientSettings);
    LoopbackPeer& b = rig.add("127.0.0.4", kClientSettings);
    DialogRecorder dialogs;
    WifiRolloutDialog* dialog = rig.openFilledAndStarted();
    QVERIFY(dialog);
    // Exactly one confirmation appears, giving the count of checked devices, and the recorder's
    // default answer lets the run start.
    QCOMPARE(
        dialogs.shown,
        (QList<ShownDialog>{{QStringLiteral("Put 2 device(s) on the Wi-Fi network \"Office\"? "
                                            "Each device restarts once its settings are saved."),
                             DialogKind::Confirmation, DialogButtons::OkCancel}}));
    // While the roll-out runs, both the main window's Send and the dialog's Close are off, so no
    // single write and no close can start beside it.
    auto* send = child<QPushButton>(*rig.f.form, "b_save");
    QVERIFY(!send->isEnabled());
    QVERIFY(!child<QPushButton>(*dialog, "b_rollout_close")->isEnabled());

    // Devices are handled one at a time: A's settings, A's six messages and A's verdict all come
    // before B is asked.
    Rig::answerRequest(a, kClientSettings, rig.f.port);
    QCOMPARE(unscrambled(rig.f.receiveWrite(), "1234"), expectedClientWrite("127.0.0.3"));
    a.sendTo("Success", kToolAddress, rig.f.port);
    // The saved device leaves the list, as after "Send"; the other is asked next.
    QTRY_COMPARE(rig.f.user().captions(), QStringList{"127.0.0.4 (QUORIX)"});
    Rig::answerRequest(b, kClientSettings, rig.f.port);
    QCOMPARE(unscrambled(rig.f.receiveWrite(), "1234"), expectedClientWrite("127.0.0.4"));
    // Error is reported as Incorrect password and counted as refused. Unlike a plain Send, it
    // opens no box.
    b.sendTo("Error", kToolAddress, rig.f.port);

    auto* summary = child<QLabel>(*dialog, "l_rollout_summary");
    QTRY_VERIFY(summary->isVisible());
    QCOMPARE(summary->text(), QStringLiteral("Done: 1 saved, 1 refused, 0 no answer"));
    QCOMPARE(treeColumn(child<QTreeWidget>(*dialog, "tv_rollout_devices"), 2),
             (QStringList{"Saved, restarting", "Incorrect password"}));
    QCOMPARE(dialogs.shown.size(), 1); // no verdict box
    QVERIFY(send->isEnabled());
    // B was refused, so it stays in the main list.
    QCOMPARE(rig.f.user().captions(), QStringList{"127.0.0.4 (QUORIX)"});
    QVERIFY(!child<QPushButton>(*dialog, "b_rollout_start")->isEnabled());
    QTest::mouseClick(child<QPushButton>(*dialog, "b_rollout_close"), Qt::LeftButton);
    // Close removes the dialog rather than hiding it: no WifiRolloutDialog child is left.
    QTRY_VERIFY(rig.f.form->findChild<WifiRolloutDialog*>() == nullptr);
}

void RolloutTest::verdicts_duringARolloutGoToItAndNoBoxOpens()
{
    Rig rig;
    LoopbackPeer& a = rig.add("127.0.0.3", kClientSettings);
    LoopbackPeer& b = rig.add("127.0.0.4", kClientSettings);
    DialogRecorder dialogs;
    // A single "Send" to B first: its verdict is still outstanding when the roll-out starts.
    rig.f.clickRow(1);
    QTest::keyClicks(child<QLineEdit>(*rig.f.form, "e_w_pass"), QStringLiteral("67890"));
    QTest::mouseClick(child<QPushButton>(*rig.f.form, "b_save"), Qt::LeftButton);
    QCOMPARE(rig.f.receiveWrite().size(), std::size_t(6));
    // The main window is now waiting on B's verdict for this single write.
    QCOMPARE(rig.f.session.writeTarget(), std::string("127.0.0.4"));

    WifiRolloutDialog* dialog = rig.open();
    QVERIFY(dialog);
    clickCheckBox(child<QTreeWidget>(*dialog, "tv_rollout_devices"), 1); // only A
    Rig::fillIn(dialog);
    Rig::start(dialog);
    // Starting the roll-out clears the single write's target, so a late verdict from B is no
    // longer taken as its answer.
    QVERIFY(rig.f.session.writeTarget().empty());
    Rig::answerRequest(a, kClientSettings, rig.f.port);
    // B's late verdict, and A's before its set is complete, are nobody's.
    b.sendTo("Success", kToolAddress, rig.f.port);
    a.sendTo("Error", kToolAddress, rig.f.port);
    // A's Error came before its set was whole and is ignored; all six messages still go out.
    QCOMPARE(rig.f.receiveWrite().size(), std::size_t(6));
    a.sendTo("Success", kToolAddress, rig.f.port);
    // A second verdict from A, after it was saved, changes nothing.
    a.sendTo("Error", kToolAddress, rig.f.port);
    QTRY_VERIFY(!rig.f.session.rollout().isRunning());
    QCOMPARE(treeColumn(child<QTreeWidget>(*dialog, "tv_rollout_devices"), 2),
             (QStringList{"Saved, restarting", ""}));
    // B is still listed: its Success belonged to no write, so it was never counted as saved.
    QCOMPARE(rig.f.user().captions(), QStringList{"127.0.0.4 (QUORIX)"});
    QCOMPARE(dialogs.shown.size(), 1); // the question only

    // Once it has ended, "Send" and its verdict box are as before.
    rig.f.clickRow(0);
    QTest::mouseClick(child<QPushButton>(*rig.f.form, "b_save"), Qt::LeftButton);
    QCOMPARE(rig.f.receiveWrite().size(), std::size_t(6));
    b.sendTo("Error", kToolAddress, rig.f.port);
    // An ordinary Send shows its verdict box again, as the second dialog recorded.
    QTRY_COMPARE(dialogs.shown.size(), 2);
    QCOMPARE(dialogs.shown.last(),
             (ShownDialog{QStringLiteral("Incorrect password"), DialogKind::Warning}));
}

void RolloutTest::refusals_beforeStartSendNothing_data()
{
    QTest::addColumn<QString>("ssid");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("admin");
    QTest::addColumn<bool>("uncheckAll");
    QTest::addColumn<bool>("answerCancel");
    QTest::addColumn<QString>("message");

    QTest::newRow("admin password too long")
        << "Office"
        << "office-key"
        << "12345" << false << false << "The password must contain at most 4 characters";
    // Only the network name is outside ASCII; Rig::type sends the accented letter as key text.
    QTest::newRow("accented network name") << QStringLiteral("Caf\u00e9") << "office-key"
                                           << "1234" << false << false
                                           << "Network settings must contain only printable "
                                              "ASCII characters";
    QTest::newRow("short WPA password")
        << "Office"
        << "short"
        << "1234" << false << false << "WPA admin password must contain at least 8 characters";
    // uncheckAll clicks the box of the only device, so nothing is left checked.
    QTest::newRow("nothing checked") << "Office"
                                     << "office-key"
                                     << "1234" << true << false << "No device is checked";
    // This is the only row in which the confirmation is shown at all, so its text is the message
    // expected.
    QTest::newRow("the question answered Cancel")
        << "Office"
        << "office-key"
        << "1234" << false << true
        << "Put 1 device(s) on the Wi-Fi network \"Office\"? Each device restarts once its "
           "settings are saved.";
}

void RolloutTest::refusals_beforeStartSendNothing()
{
    QFETCH(QString, ssid);
    QFETCH(QString, password);
    QFETCH(QString, admin);
    QFETCH(bool, uncheckAll);
    QFETCH(bool, answerCancel);
    QFETCH(QString, message);
    Rig rig;
    LoopbackPeer& a = rig.add("127.0.0.3", kClientSettings);
    DialogRecorder dialogs;
    dialogs.answer = answerCancel ? DialogAnswer::Cancel : DialogAnswer::Ok;
    WifiRolloutDialog* dialog = rig.open();
    QVERIFY(dialog);
    if (uncheckAll)
        clickCheckBox(child<QTreeWidget>(*dialog, "tv_rollout_devices"), 0);
    Rig::type(dialog, "e_rollout_ssid", ssid);
    Rig::type(dialog, "e_rollout_pass", password);
    Rig::type(dialog, "e_rollout_admin_pass", admin);
    Rig::start(dialog);
    // Exactly one box appears. A refusal stops before the question, and a refused question stops
    // before any device is asked.
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown[0].text, message);
    QVERIFY(!rig.f.session.rollout().isRunning());
    // Neither the device nor the broadcast side receives a datagram within 100 and 50 ms.
    QVERIFY(a.receiveFor(100).empty());
    QVERIFY(rig.f.broadcasts.receiveFor(50).empty());
    // Start stays on, so the user can correct the entry and try again.
    QVERIFY(child<QPushButton>(*dialog, "b_rollout_start")->isEnabled());
}

void RolloutTest::sharedStaticAddress_warnsInTheDialogAndTheQuestion()
{
    Rig rig;
    const std::string fixed =
        "no;Old;wpa;old-key1;no;192.168.5.20;255.255.255.0;192.168.5.1;yes;;;;";
    rig.add("127.0.0.3", fixed);
    rig.add("127.0.0.4", kClientSettings);
    rig.add("127.0.0.5", fixed);
    DialogRecorder dialogs;
    // Cancel keeps the run from starting; only the warning's place in the question is checked.
    dialogs.answer = DialogAnswer::Cancel;
    WifiRolloutDialog* dialog = rig.open();
    QVERIFY(dialog);
    auto* warning = child<QLabel>(*dialog, "l_rollout_warning");
    const QString text = QStringLiteral("Checked devices share a static Wi-Fi address "
                                        "(192.168.5.20): they keep their addresses and would "
                                        "clash on one network.");
    QVERIFY(warning->isVisible());
    QCOMPARE(warning->text(), text);
    Rig::fillIn(dialog);
    Rig::start(dialog);
    QCOMPARE(dialogs.shown.size(), 1);
    // The warning is appended to the confirmation text after a blank line.
    QVERIFY(dialogs.shown[0].text.endsWith(QStringLiteral("\n\n") + text));
    // Unchecking one of the two clears the warning.
    clickCheckBox(child<QTreeWidget>(*dialog, "tv_rollout_devices"), 2);
    QVERIFY(!warning->isVisible());
}

void RolloutTest::escape_whileRunningCancelsAndTheDialogStays()
{
    Rig rig;
    LoopbackPeer& a = rig.add("127.0.0.3", kClientSettings);
    LoopbackPeer& b = rig.add("127.0.0.4", kClientSettings);
    DialogRecorder dialogs;
    WifiRolloutDialog* dialog = rig.openFilledAndStarted();
    QVERIFY(dialog);
    Rig::answerRequest(a, kClientSettings, rig.f.port);
    // Escape is pressed only once A's settings are in and the run has moved past asking, so it
    // lands while A is being written.
    QTRY_VERIFY(rig.f.session.rollout().phase() != RolloutRun::Phase::AwaitingSettings);
    // Escape during a run cancels the run instead of closing the dialog.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(dialog->isVisible());
    // The device being written gets its whole set, and its verdict still counts.
    QCOMPARE(rig.f.receiveWrite().size(), std::size_t(6));
    a.sendTo("Success", kToolAddress, rig.f.port);
    QTRY_VERIFY(!rig.f.session.rollout().isRunning());
    // B is never asked and is reported as not written (cancelled).
    QVERIFY(b.receiveFor(100).empty());
    QCOMPARE(treeColumn(child<QTreeWidget>(*dialog, "tv_rollout_devices"), 2),
             (QStringList{"Saved, restarting", "Not written (cancelled)"}));
    QCOMPARE(child<QLabel>(*dialog, "l_rollout_summary")->text(),
             QStringLiteral("Done: 1 saved, 0 refused, 0 no answer, 1 not written (cancelled)"));
    // Once the run is over, Escape closes the dialog as usual.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(rig.f.form->findChild<WifiRolloutDialog*>() == nullptr);
}

void RolloutTest::results_copiedAndExportedWithoutPasswords()
{
    Rig rig;
    rig.add("127.0.0.3", kClientSettings);
    DialogRecorder dialogs;
    WifiRolloutDialog* dialog = rig.openFilledAndStarted();
    QVERIFY(dialog);
    // No answer to the request: the roll-out ends after its wait.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.f.session.rollout().isRunning(), 5000);
    QTest::mouseClick(child<QPushButton>(*dialog, "b_rollout_copy"), Qt::LeftButton);
    // Copy gives one line per device, with tab-separated fields and a closing newline.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("127.0.0.3\tQUORIX\tTVX-3\tNo answer to the settings request\n"));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("results.csv"));
    // The hook stands in for the save dialog and returns the temporary path. The previous hook is
    // restored right after the click, so later code sees the chooser as before.
    const SaveFileHook previous =
        setSaveFileHook([&](const QString&, const QString&) { return path; });
    QTest::mouseClick(child<QPushButton>(*dialog, "b_rollout_export"), Qt::LeftButton);
    setSaveFileHook(previous);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray csv = file.readAll();
    // The file holds a UTF-8 byte order mark, a header row and CRLF line ends.
    QCOMPARE(csv, QByteArray("\xEF\xBB\xBF"
                             "address,model,identifier,result\r\n"
                             "127.0.0.3,QUORIX,TVX-3,No answer to the settings request\r\n"));
    // Neither the Wi-Fi password nor the admin password appears in the export.
    QVERIFY(!csv.contains("office-key") && !csv.contains("1234"));
}

void RolloutTest::close_whileASetIsOut_neverCutsIt_data()
{
    QTest::addColumn<bool>("agree");
    QTest::addRow("stop after this device and close") << true;
    QTest::addRow("carry on") << false;
}

void RolloutTest::close_whileASetIsOut_neverCutsIt()
{
    QFETCH(bool, agree);
    Rig rig(100); // a set of six takes half a second
    LoopbackPeer& a = rig.add("127.0.0.3", kClientSettings);
    LoopbackPeer& b = rig.add("127.0.0.4", kClientSettings);
    const QString question = QStringLiteral(
        "A roll-out is writing the devices' settings. Stop after the device being written and "
        "close?");
    // Gathers the first device's messages, both those taken before the close and those drained
    // during the question, so they can be compared as one set.
    std::vector<Received> sent;
    // While the question is open the first device's set goes out whole and its verdict counts,
    // but the second device is not even asked, however long the user takes to answer.
    bool firstDoneMeanwhile = false;
    bool secondAskedMeanwhile = true;
    DialogRecorder dialogs([&](const ShownDialog& shown) {
        // The recorder also sees the Start confirmation; only the close question does the work
        // below.
        if (shown.text != question)
            return;
        // Drains the rest of A's set while the question is still open, which shows the set keeps
        // going out.
        for (const Received& rest : rig.f.receiveWrite())
            sent.push_back(rest);
        a.sendTo("Success", kToolAddress, rig.f.port);
        // A saved device leaves the list, so A vanishing from servers within 2 s means its Success
        // was counted.
        firstDoneMeanwhile =
            QTest::qWaitFor([&] { return rig.f.servers.find("127.0.0.3") == nullptr; }, 2000);
        // Half a second of silence at B shows that B is not asked while the question waits.
        secondAskedMeanwhile = !b.receiveFor(500).empty();
    });
    // Counts whether closing told the application its last window was gone, which carrying on must
    // not do.
    QSignalSpy lastWindowClosed(qApp, &QGuiApplication::lastWindowClosed);
    QVERIFY(rig.openFilledAndStarted());
    // This is set after Start, so the confirmation takes the default answer and only the close
    // question gets agree.
    dialogs.answer = agree ? DialogAnswer::Ok : DialogAnswer::Cancel;
    Rig::answerRequest(a, kClientSettings, rig.f.port);
    // Two of A's six messages are taken before the close, so the set is a third of the way out
    // when the question is asked.
    for (int i = 0; i < 2; ++i)
        if (auto message = rig.f.broadcasts.receive(2000))
            sent.push_back(*message);
    QCOMPARE(sent.size(), std::size_t(2));

    // The window's close button (or Alt+F4, or the session ending) while the set is half out.
    const bool closedAtOnce = rig.f.form->close();
    QCOMPARE(dialogs.shown.last(),
             (ShownDialog{question, DialogKind::Confirmation, DialogButtons::OkCancel}));
    // The messages from before and during the question together make A's whole set, in order.
    QCOMPARE(unscrambled(sent, "1234"), expectedClientWrite("127.0.0.3"));
    QCOMPARE(rig.f.session.rollout().results()[0].outcome, RolloutOutcome::Saved);
    QVERIFY(firstDoneMeanwhile);
    QVERIFY(!secondAskedMeanwhile);

    QVERIFY(!closedAtOnce);
    if (agree) {
        // Nothing was being written any more once the answer came: the window closes.
        QTRY_VERIFY(!rig.f.form->isVisible());
        QVERIFY(!rig.f.session.rollout().isRunning());
        QVERIFY(b.receiveFor(300).empty());
        QVERIFY(rig.f.broadcasts.receiveFor(50).empty());
        return;
    }
    // With Cancel, the application is never told that its last window closed.
    QCOMPARE(lastWindowClosed.count(), 0);
    // The roll-out carries on with the next device, whole.
    Rig::answerRequest(b, kClientSettings, rig.f.port);
    QCOMPARE(unscrambled(rig.f.receiveWrite(), "1234"), expectedClientWrite("127.0.0.4"));
    b.sendTo("Success", kToolAddress, rig.f.port);
    QTRY_VERIFY(!rig.f.session.rollout().isRunning());
    // A short wait after the run ends shows the refused close does not take effect late.
    QTest::qWait(50);
    QVERIFY(rig.f.form->isVisible());
}

void RolloutTest::close_answeredWhileTheSetIsStillOut_closesAfterItsVerdict()
{
    Rig rig(100);
    LoopbackPeer& a = rig.add("127.0.0.3", kClientSettings);
    LoopbackPeer& b = rig.add("127.0.0.4", kClientSettings);
    DialogRecorder dialogs;
    QVERIFY(rig.openFilledAndStarted());
    Rig::answerRequest(a, kClientSettings, rig.f.port);
    // One message of A's set is out when the window is closed.
    QVERIFY(rig.f.broadcasts.receive(2000).has_value());
    // Answered OK at once: the window stays until the set is out and its verdict is in.
    QVERIFY(!rig.f.form->close());
    QVERIFY(rig.f.form->isVisible());
    // The five remaining messages go out while the window waits.
    QCOMPARE(rig.f.receiveWrite().size(), std::size_t(5));
    QVERIFY(rig.f.form->isVisible());
    a.sendTo("Success", kToolAddress, rig.f.port);
    // Only A's verdict lets the window close, and B is never asked.
    QTRY_VERIFY(!rig.f.form->isVisible());
    QCOMPARE(rig.f.session.rollout().results()[0].outcome, RolloutOutcome::Saved);
    QVERIFY(b.receiveFor(300).empty());
}

void RolloutTest::close_whileADeviceIsAskedForItsSettings_closesWritingNothing()
{
    Rig rig;
    LoopbackPeer& a = rig.add("127.0.0.3", kClientSettings);
    DialogRecorder dialogs;
    QVERIFY(rig.openFilledAndStarted());
    const auto request = a.receive(3000);
    QVERIFY(request && request->bytes == "get_network");
    // Nothing has gone to the device yet: it is left as it is, and the window closes at once.
    QVERIFY(rig.f.form->close());
    QVERIFY(!rig.f.form->isVisible());
    QCOMPARE(rig.f.session.rollout().results()[0].outcome, RolloutOutcome::Cancelled);
    // A reply that arrives after the close starts no write: nothing reaches the broadcast side
    // within 200 ms.
    a.sendTo("network_response;" + kClientSettings, kToolAddress, rig.f.port);
    QVERIFY(rig.f.broadcasts.receiveFor(200).empty());
}

void RolloutTest::twoDevicesOnOneAddress_rowLeftOutWithItsNote()
{
    Rig rig;
    LoopbackPeer& a = rig.add("127.0.0.3", kClientSettings);
    LoopbackPeer& b = rig.add("127.0.0.4", kClientSettings);
    // A second device answers from the first one's address.
    a.sendTo("im_QUORIX;QUORIX;TVX-OTHER;2.4.1;1187;admin;" + kClientSettings, kToolAddress,
             rig.f.port);
    // Waits until the list has taken in the second identifier before the dialog is opened.
    QTRY_VERIFY(!rig.f.servers.at(0).other_identifier.empty());
    DialogRecorder dialogs;
    WifiRolloutDialog* dialog = rig.open();
    QVERIFY(dialog);
    auto* tree = child<QTreeWidget>(*dialog, "tv_rollout_devices");
    QCOMPARE(checks(tree), (QList<int>{-1, Qt::Checked}));
    QCOMPARE(tree->topLevelItem(0)->checkState(0), Qt::Unchecked);
    QVERIFY(!(tree->topLevelItem(0)->flags() & Qt::ItemIsEnabled));
    QCOMPARE(treeColumn(tree, 1),
             (QStringList{"Two devices answer from this address: not written", ""}));
    // Clicking the disabled row's box leaves it unchecked.
    clickCheckBox(tree, 0);
    QCOMPARE(tree->topLevelItem(0)->checkState(0), Qt::Unchecked);

    Rig::fillIn(dialog);
    Rig::start(dialog);
    // The question counts only B.
    QVERIFY(dialogs.shown.value(0).text.startsWith(QStringLiteral("Put 1 device(s)")));
    Rig::answerRequest(b, kClientSettings, rig.f.port);
    QCOMPARE(unscrambled(rig.f.receiveWrite(), "1234"), expectedClientWrite("127.0.0.4"));
    b.sendTo("Success", kToolAddress, rig.f.port);
    QTRY_VERIFY(!rig.f.session.rollout().isRunning());
    QVERIFY(a.receiveFor(100).empty());
}

void RolloutTest::dialogBroughtBack_listsTheDevicesListedNow()
{
    Rig rig;
    rig.add("127.0.0.3", kClientSettings);
    LoopbackPeer& b = rig.add("127.0.0.4", kClientSettings);
    WifiRolloutDialog* dialog = rig.open();
    QVERIFY(dialog);
    auto* tree = child<QTreeWidget>(*dialog, "tv_rollout_devices");
    // The user unchecks the first device.
    clickCheckBox(tree, 0);
    QCOMPARE(checks(tree), (QList<int>{Qt::Unchecked, Qt::Checked}));

    // Meanwhile a device comes, and another answers from the second one's address.
    rig.add("127.0.0.5", kClientSettings);
    b.sendTo("im_QUORIX;QUORIX;TVX-OTHER;2.4.1;1187;admin;" + kClientSettings, kToolAddress,
             rig.f.port);
    // Waits until the duplicate is recorded on the second device.
    QTRY_VERIFY(!rig.f.servers.at(1).other_identifier.empty());
    // Opening again returns the same dialog, now rebuilt from the list as it stands.
    QCOMPARE(rig.open(), dialog);
    QCOMPARE(treeColumn(tree, 0),
             (QStringList{"127.0.0.3 (QUORIX)", "127.0.0.4 (QUORIX)", "127.0.0.5 (QUORIX)"}));
    // The user's unchecked box stays unchecked; the shared address is left out.
    QCOMPARE(checks(tree), (QList<int>{Qt::Unchecked, -1, Qt::Checked}));
    QCOMPARE(treeColumn(tree, 1),
             (QStringList{"", "Two devices answer from this address: not written", ""}));
    // Only the new device is chosen: the user unchecked the first one and the second is left out.
    QCOMPARE(dialog->chosenDevices().size(), std::size_t(1));
    QCOMPARE(dialog->chosenDevices()[0].ip, std::string("127.0.0.5"));
}

void RolloutTest::listChangedAfterOpening_thatDeviceIsNotWritten()
{
    Rig rig;
    LoopbackPeer& a = rig.add("127.0.0.3", kClientSettings);
    LoopbackPeer& b = rig.add("127.0.0.4", kClientSettings);
    DialogRecorder dialogs;
    WifiRolloutDialog* dialog = rig.open();
    QVERIFY(dialog);
    // The list is cleared and only the second device answers again before Start.
    rig.f.user().clearList();
    // B returns with the same identifier, TVX-4, that it had when the dialog opened, so it still
    // matches its row; A does not come back.
    rig.f.announce(b, "im_QUORIX;QUORIX;TVX-4;2.4.1;1187;admin;" + kClientSettings);
    Rig::fillIn(dialog);
    Rig::start(dialog);
    // Only B is asked, because A's row is skipped before anything is sent.
    Rig::answerRequest(b, kClientSettings, rig.f.port);
    QCOMPARE(unscrambled(rig.f.receiveWrite(), "1234"), expectedClientWrite("127.0.0.4"));
    b.sendTo("Success", kToolAddress, rig.f.port);
    QTRY_VERIFY(!rig.f.session.rollout().isRunning());
    QVERIFY(a.receiveFor(100).empty());
    QCOMPARE(treeColumn(child<QTreeWidget>(*dialog, "tv_rollout_devices"), 2),
             (QStringList{"No longer listed as it was: not written", "Saved, restarting"}));
    // A skipped device is counted separately from saved, refused and unanswered ones.
    QCOMPARE(child<QLabel>(*dialog, "l_rollout_summary")->text(),
             QStringLiteral("Done: 1 saved, 0 refused, 0 no answer, 1 skipped"));
}

void RolloutTest::settingsPanel_showsButTakesNoEditsWhileRunning()
{
    Rig rig;
    LoopbackPeer& a = rig.add("127.0.0.3", kClientSettings);
    rig.f.clickRow(0);
    auto* ssid = child<QLineEdit>(*rig.f.form, "e_w_ssid");
    // The panel is editable before the run starts.
    QVERIFY(ssid->isEnabled());
    DialogRecorder dialogs;
    QVERIFY(rig.openFilledAndStarted());
    const QStringList inputs = {"s_w_ap",   "e_w_ssid", "cb_w_enc",   "e_w_pass",
                                "s_w_dhcp", "e_w_ip",   "s_eth_dhcp", "e_eth_ip"};
    // Each setting input of the main window is off while the run is going, and the input's name is
    // given in the failure if one is not.
    for (const QString& name : inputs)
        QVERIFY2(!child<QWidget>(*rig.f.form, name.toLatin1())->isEnabled(), qPrintable(name));
    QCOMPARE(ssid->text(), QStringLiteral("Old")); // still shown
    // Keys typed into the disabled field change neither its text nor the device's stored name.
    QTest::keyClicks(ssid, QStringLiteral("typed"));
    QCOMPARE(rig.f.servers.at(0).w_ssid, std::string("Old"));

    Rig::answerRequest(a, kClientSettings, rig.f.port);
    QCOMPARE(rig.f.receiveWrite().size(), std::size_t(6));
    // A refusal ends the run with the device still listed, so it can be selected again.
    a.sendTo("Error", kToolAddress, rig.f.port);
    QTRY_VERIFY(!rig.f.session.rollout().isRunning());
    // Editable again, with the device's own rules: a client's Wi-Fi addresses on DHCP stay off.
    rig.f.clickRow(0);
    QVERIFY(ssid->isEnabled());
    QVERIFY(child<QWidget>(*rig.f.form, "e_eth_ip")->isEnabled());
    // The client's Wi-Fi is on DHCP, so its address field stays off, while the static Ethernet
    // address is editable.
    QVERIFY(!child<QWidget>(*rig.f.form, "e_w_ip")->isEnabled());
}

void RolloutTest::markupInADevicesModel_isTextAndKeepsTheDialogsSize()
{
    Rig rig;
    // A model name that would become a very large image if shown as rich text.
    const std::string markup = "<img src=x width=6000 height=4000>";
    rig.add("127.0.0.3", kClientSettings, markup);
    DialogRecorder dialogs;
    WifiRolloutDialog* dialog = rig.open();
    QVERIFY(dialog);
    const QSize size = dialog->size();
    Rig::fillIn(dialog);
    Rig::start(dialog);
    auto* progress = child<QLabel>(*dialog, "l_rollout_progress");
    // The progress label shows the markup as plain letters.
    QTRY_VERIFY(progress->text().contains(QString::fromStdString(markup)));
    QCOMPARE(progress->textFormat(), Qt::PlainText);
    // A short wait lets any layout change happen before the size is compared.
    QTest::qWait(50);
    QCOMPARE(dialog->size(), size);
    // The size hint stays far below the 6000 pixels the markup asks for.
    QVERIFY(dialog->minimumSizeHint().width() < 2000);
    // The device never answers, so the run is cancelled to end it inside the test.
    rig.f.session.rollout().cancel();
    QTRY_VERIFY(!rig.f.session.rollout().isRunning());
}

void RolloutTest::devicesAtATime_fromWhatWasRemembered_data()
{
    QTest::addColumn<QVariant>("remembered");
    QTest::addColumn<int>("shown");
    // With nothing stored the dialog shows eight. Values outside 1 to 16 go to the nearest end,
    // and text that is not a number falls back to eight.
    QTest::addRow("nothing remembered: eight") << QVariant() << 8;
    QTest::addRow("twelve") << QVariant(12) << 12;
    QTest::addRow("above sixteen: sixteen") << QVariant(40) << 16;
    QTest::addRow("zero: one") << QVariant(0) << 1;
    QTest::addRow("negative: one") << QVariant(-3) << 1;
    QTest::addRow("not a number: eight") << QVariant(QStringLiteral("many")) << 8;
}

void RolloutTest::devicesAtATime_fromWhatWasRemembered()
{
    QFETCH(QVariant, remembered);
    QFETCH(int, shown);
    // The value is set or removed before the Rig exists, so the dialog reads it when it is
    // created.
    if (remembered.isValid())
        rememberedChoices().setValue(kDevicesAtATimeKey, remembered);
    else
        rememberedChoices().remove(kDevicesAtATimeKey);
    Rig rig;
    rig.add("127.0.0.3", kClientSettings);
    // The dialog is opened directly rather than through Rig::open, so no count is typed over the
    // remembered one.
    WifiRolloutDialog* dialog = openRolloutDialog(*rig.f.form);
    QVERIFY(dialog);
    auto* box = child<QSpinBox>(*dialog, "sb_rollout_parallel");
    QCOMPARE(box->value(), shown);
    QCOMPARE(box->minimum(), 1);
    QCOMPARE(box->maximum(), 16);
    QCOMPARE(box->accessibleName(), QStringLiteral("Devices at a time"));
}

void RolloutTest::devicesAtATime_typedAndStepped_rememberedWithinOneToSixteen()
{
    // Nothing is stored, so the first dialog starts at eight.
    rememberedChoices().remove(kDevicesAtATimeKey);
    Rig rig;
    rig.add("127.0.0.3", kClientSettings);
    // Each time the dialog is closed and opened anew from the menu.
    const auto reopened = [&]() -> QSpinBox* {
        if (auto* current = rig.f.form->findChild<WifiRolloutDialog*>()) {
            QTest::mouseClick(child<QPushButton>(*current, "b_rollout_close"), Qt::LeftButton);
            if (!QTest::qWaitFor(
                    [&] { return rig.f.form->findChild<WifiRolloutDialog*>() == nullptr; }))
                return nullptr;
        }
        WifiRolloutDialog* dialog = openRolloutDialog(*rig.f.form);
        return dialog == nullptr ? nullptr : child<QSpinBox>(*dialog, "sb_rollout_parallel");
    };
    QSpinBox* box = reopened();
    QVERIFY(box);
    QCOMPARE(box->value(), 8);

    typeDevicesAtATime(*box->window(), QStringLiteral("12"));
    QCOMPARE(box->value(), 12);
    box = reopened();
    QVERIFY(box);
    QCOMPARE(box->value(), 12);

    // A key that would make it more than 16 is refused; the arrows stop at the ends.
    typeDevicesAtATime(*box->window(), QStringLiteral("40"));
    // After the 4, a 0 would make 40, which is above 16, so that key is refused and the box keeps
    // 4.
    QCOMPARE(box->value(), 4);
    // Twenty steps up from 4 stop at 16, and twenty steps down stop at 1. Each end is then still
    // there after a reopen, so both are remembered.
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(box, Qt::Key_Up);
    QCOMPARE(box->value(), 16);
    box = reopened();
    QVERIFY(box);
    QCOMPARE(box->value(), 16);
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->value(), 1);
    box = reopened();
    QVERIFY(box);
    QCOMPARE(box->value(), 1);
}

void RolloutTest::severalAtATime_progressSaysHowManyAreInFlightAndWhich()
{
    Rig rig(100, 2); // each device's five pauses take 500 ms
    std::vector<LoopbackPeer*> d;
    for (int n = 3; n <= 7; ++n)
        d.push_back(&rig.add("127.0.0." + std::to_string(n), kClientSettings));
    DialogRecorder dialogs;
    WifiRolloutDialog* dialog = rig.openFilledAndStarted();
    QVERIFY(dialog);
    // The typed 2 reaches the run.
    QCOMPARE(rig.f.session.rollout().devicesAtATime(), 2);
    auto* progress = child<QLabel>(*dialog, "l_rollout_progress");
    auto* bar = child<QProgressBar>(*dialog, "pb_rollout");
    auto* tree = child<QTreeWidget>(*dialog, "tv_rollout_devices");
    // The first two are asked at once; three more follow, two at a time: three turns of 500 ms.
    QCOMPARE(progress->text(), QStringLiteral("2 devices in flight (1 to 2 of 5), about 2 s left"));
    // Both of the first devices show Writing... at once, and the other three rows stay empty.
    QCOMPARE(treeColumn(tree, 2), (QStringList{"Writing...", "Writing...", "", "", ""}));

    Rig::answerRequest(*d[0], kClientSettings, rig.f.port);
    Rig::answerRequest(*d[1], kClientSettings, rig.f.port);
    // The two sets arrive interleaved; sorted by target, each one is still whole and in order.
    QMap<QString, QStringList> sets = receiveSets(rig.f, 2);
    QCOMPARE(sets.value("127.0.0.3"), expectedClientWrite("127.0.0.3"));
    QCOMPARE(sets.value("127.0.0.4"), expectedClientWrite("127.0.0.4"));
    d[0]->sendTo("Success", kToolAddress, rig.f.port);
    d[1]->sendTo("Error", kToolAddress, rig.f.port);
    // Two verdicts free both places, so devices 3 and 4 of 5 go into flight.
    QTRY_COMPARE(progress->text(),
                 QStringLiteral("2 devices in flight (3 to 4 of 5), about 1 s left"));
    QTRY_COMPARE(bar->value(), 2); // counted at the next tick

    Rig::answerRequest(*d[2], kClientSettings, rig.f.port);
    Rig::answerRequest(*d[3], kClientSettings, rig.f.port);
    sets = receiveSets(rig.f, 2);
    QCOMPARE(sets.value("127.0.0.5"), expectedClientWrite("127.0.0.5"));
    QCOMPARE(sets.value("127.0.0.6"), expectedClientWrite("127.0.0.6"));
    // Verdicts sent in the reverse order of the sets are still matched to their devices.
    d[3]->sendTo("Success", kToolAddress, rig.f.port);
    d[2]->sendTo("Success", kToolAddress, rig.f.port);
    // Only the fifth device is left, so a single device is in flight.
    QTRY_COMPARE(progress->text(), QStringLiteral("1 device in flight (5 of 5), about 1 s left"));
    QTRY_COMPARE(bar->value(), 4);

    Rig::answerRequest(*d[4], kClientSettings, rig.f.port);
    QCOMPARE(receiveSets(rig.f, 1).value("127.0.0.7"), expectedClientWrite("127.0.0.7"));
    d[4]->sendTo("Success", kToolAddress, rig.f.port);
    auto* summary = child<QLabel>(*dialog, "l_rollout_summary");
    QTRY_VERIFY(summary->isVisible());
    QCOMPARE(summary->text(), QStringLiteral("Done: 4 saved, 1 refused, 0 no answer"));
    QCOMPARE(treeColumn(tree, 2),
             (QStringList{"Saved, restarting", "Incorrect password", "Saved, restarting",
                          "Saved, restarting", "Saved, restarting"}));
    // The bar ends at 5, and nothing more is sent.
    QCOMPARE(bar->value(), 5);
    QVERIFY(rig.f.broadcasts.receiveFor(50).empty());
}

void RolloutTest::close_withSeveralInFlight_everySetWholeThenCloses()
{
    Rig rig(100, 2);
    LoopbackPeer& a = rig.add("127.0.0.3", kClientSettings);
    LoopbackPeer& b = rig.add("127.0.0.4", kClientSettings);
    LoopbackPeer& c = rig.add("127.0.0.5", kClientSettings);
    DialogRecorder dialogs;
    QVERIFY(rig.openFilledAndStarted());
    Rig::answerRequest(a, kClientSettings, rig.f.port);
    Rig::answerRequest(b, kClientSettings, rig.f.port);
    QMap<QString, QStringList> sets;
    // Only one message of the two sets is taken, so both sets are half out when the window is
    // closed.
    receiveByTarget(rig.f, 1, sets);
    // Closed with both sets half out: OK stops after both, their verdicts included.
    QVERIFY(!rig.f.form->close());
    // With two devices in flight, the question speaks of the devices being written.
    QCOMPARE(dialogs.shown.last(),
             (ShownDialog{QStringLiteral("A roll-out is writing the devices' settings. Stop after "
                                         "the devices being written and close?"),
                          DialogKind::Confirmation, DialogButtons::OkCancel}));
    QVERIFY(rig.f.form->isVisible());
    // The remaining eleven of the twelve messages go out after the question.
    receiveByTarget(rig.f, 11, sets);
    QCOMPARE(sets.value("127.0.0.3"), expectedClientWrite("127.0.0.3"));
    QCOMPARE(sets.value("127.0.0.4"), expectedClientWrite("127.0.0.4"));
    a.sendTo("Success", kToolAddress, rig.f.port);
    // A's verdict alone does not close the window while B's is still outstanding.
    QTest::qWait(100);
    QVERIFY(rig.f.form->isVisible());
    b.sendTo("Error", kToolAddress, rig.f.port);
    QTRY_VERIFY(!rig.f.form->isVisible());
    // The third device is never asked and is recorded as cancelled, after A was saved and B
    // refused.
    QVERIFY(c.receiveFor(300).empty());
    std::vector<RolloutOutcome> outcomes;
    for (const RolloutResult& result : rig.f.session.rollout().results())
        outcomes.push_back(result.outcome);
    QCOMPARE(outcomes,
             (std::vector<RolloutOutcome>{RolloutOutcome::Saved, RolloutOutcome::WrongPassword,
                                          RolloutOutcome::Cancelled}));
}

} // namespace

// A widget application is needed here, since the real window is shown.
QTEST_MAIN(RolloutTest)
#include "tst_rollout.moc"
