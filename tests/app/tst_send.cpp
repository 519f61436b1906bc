// "Send": the checks in their order, the six scrambled messages as they leave the socket, and
// the device's verdict.

#include "app/device_list_model.h"
#include "app/device_list_view.h"
#include "app/switch_widget.h"
#include "config/scramble.h"
#include "config/write_set.h"
#include "dialog_recorder.h"
#include "expected_writes.h"
#include "form_fixture.h"
#include "list_gestures.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace nimbrel;
using namespace nimbrel::testing;

namespace {

// The text of the confirmation box that a "Success" verdict from the awaited device opens; a
// verdict from another address or interface must not open it.
const QString kSuccessText =
    QStringLiteral("Parameters saved successfully. Wait until device restarts.");

// Everything a check must leave as it found it.
struct Snapshot {
    // Every field of every listed device, flattened in list order and then in kWebServerFields
    // order, so a changed value, an added or removed device, or a reordering all make two
    // snapshots differ.
    std::vector<std::string> record;
    // The panel's texts followed by the encryption index and the three switch states as "0" or
    // "1"; comparison is by position, so the order here must stay fixed.
    QStringList panel;
    // The address whose verdict the session is waiting for; the tests read it as empty once no
    // verdict is awaited.
    std::string writeTarget;
    bool operator==(const Snapshot&) const = default;
};

// Reads the model and the widgets at the moment of the call, so it must be taken before and after
// the action under test.
Snapshot snapshot(FormFixture& f)
{
    Snapshot s;
    for (int i = 0; i < f.servers.count(); ++i)
        for (auto field : kWebServerFields)
            s.record.push_back(f.servers.at(i).*field);
    TForm1& w = *f.form;
    s.panel = QStringList{child<QLineEdit>(w, "e_w_ssid")->text(),
                          child<QLineEdit>(w, "e_w_pass")->text(),
                          child<QLineEdit>(w, "e_w_ip")->text(),
                          child<QLineEdit>(w, "e_w_mask")->text(),
                          child<QLineEdit>(w, "e_w_gw")->text(),
                          child<QLineEdit>(w, "e_eth_ip")->text(),
                          child<QLineEdit>(w, "e_eth_mask")->text(),
                          child<QLineEdit>(w, "e_eth_gw")->text(),
                          QString::number(child<QComboBox>(w, "cb_w_enc")->currentIndex()),
                          QString::number(child<Switch>(w, "s_w_ap")->isChecked()),
                          QString::number(child<Switch>(w, "s_w_dhcp")->isChecked()),
                          QString::number(child<Switch>(w, "s_eth_dhcp")->isChecked())};
    s.writeTarget = f.session.writeTarget();
    return s;
}

// Waits until every datagram the peer sent before has been handled.
void flush(FormFixture& f)
{
    static int next = 10;
    const auto marker = f.device("127.0.0." + std::to_string(next++ % 200 + 10));
    f.announce(*marker, announcement("MARKER"));
}

// Announced settings in the order the write uses: access point, SSID, encryption, Wi-Fi password,
// Wi-Fi DHCP, Wi-Fi address, mask and gateway, then Ethernet DHCP, address, mask and gateway;
// kQuorixClientStaticEthernet holds the files expected from them.
const std::string kOfficeSettings =
    "no;Office;wpa;office-key;no;10.1.0.5;255.255.0.0;10.1.0.1;no;172.16.0.5;255.255.255.0;"
    "172.16.0.1;";

// "Send" clicked and refused with one warning: nothing sent, nothing changed.
void sendRefused(FormFixture& f, const QString& warning)
{
    // Taken before the click, so any trace the refused click leaves in the list, the panel or the
    // awaited target shows up as an inequality.
    const Snapshot before = snapshot(f);
    DialogRecorder dialogs;
    QTest::mouseClick(child<QPushButton>(*f.form, "b_save"), Qt::LeftButton);
    // Exactly one dialog, of the warning kind; a second dialog or a different kind fails the test.
    QCOMPARE(dialogs.shown, (QList<ShownDialog>{{warning, DialogKind::Warning}}));
    // Waits 100 ms for any datagram on the broadcast side; a refused Send must put nothing on the
    // wire.
    QVERIFY(f.broadcasts.receiveFor(100).empty());
    QVERIFY(snapshot(f) == before);
}

using Gesture = void (*)(ListGestures&);

// The window shown with two QUORIX devices listed, at 127.0.0.3 (row 0) and 127.0.0.4 (row 1).
struct TwoDevices {
    // The members are built before this body runs, so both peers exist when they announce; a is
    // announced first.
    TwoDevices()
    {
        f.form->show();
        f.announce(*a, announcement("QUORIX"));
        f.announce(*b, announcement("QUORIX"));
    }
    // Closes the window before the members are destroyed in reverse order: the peers first, the
    // fixture last.
    ~TwoDevices() { f.form->close(); }
    // Selects the row the way a user does and then clicks Send, with the admin password field left
    // as the test set it.
    void send(int row)
    {
        f.clickRow(row);
        QTest::mouseClick(child<QPushButton>(*f.form, "b_save"), Qt::LeftButton);
    }

    // Must stay declared before a and b, because their initializers call f.device.
    FormFixture f;
    std::unique_ptr<LoopbackPeer> a = f.device("127.0.0.3");
    std::unique_ptr<LoopbackPeer> b = f.device("127.0.0.4");
};

} // namespace

// Registers the function-pointer type so it can be used as a data column and read back with
// QFETCH.
Q_DECLARE_METATYPE(Gesture)

class SendTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checks_data();
    void checks();
    void sixMessages_inOrder_scrambled_paced();
    void emptyPassword_sendsUnscrambled();
    void success_showsConfirmationAndDropsTheDevice();
    void error_showsIncorrectPasswordAndKeepsTheDevice();
    void verdicts_ignored_data();
    void verdicts_ignored();
    void verdict_whileBoxOpen_isHeldAndThenIgnored();
    void sendToSecondDevice_replacesTheTarget();
    void sendFailure_isShownAsAnError();
    void sixMessages_literalFiles();
    void strayGesture_writesTheSelectedDevicesOwnSettings_data();
    void strayGesture_writesTheSelectedDevicesOwnSettings();
    void panelShowingAnotherDevice_refusesAndSendsNothing();
    void twoDevicesOnOneAddress_refusesAndSendsNothing();
    void answersFromAnotherInterface_areAnotherDevices();
};

// Each row makes exactly one check fail, so the warning shown gives the order of the checks:
// selection, admin password length, admin password characters, network-setting characters and,
// last, validation. The rows marked "before validation" also carry a 5-character Wi-Fi password
// that validation would reject, yet the earlier warning is the one shown.
void SendTest::checks_data()
{
    QTest::addColumn<bool>("select");
    QTest::addColumn<QString>("adminPassword");
    QTest::addColumn<QString>("ssid");
    QTest::addColumn<QString>("wifiPassword");
    QTest::addColumn<QString>("expected");

    // Nine characters, which passes the 8-character minimum that the last row checks.
    const QString valid = "secret123";
    QTest::addRow("nothing selected") << false << "1234"
                                      << "Office" << valid << "No device selected";
    QTest::addRow("5 characters, before validation")
        << true << "12345"
        << "Office"
        << "short"
        << "The password must contain at most 4 characters";
    // Two characters pass the length check, so only the non-ASCII "ä" can cause the warning.
    QTest::addRow("non-ASCII password")
        << true << "pä"
        << "Office" << valid << "The password must contain only printable ASCII characters";
    // A tab is ASCII but not printable, so the character check rejects it just as it rejects
    // non-ASCII.
    QTest::addRow("tab in password")
        << true << "a\tb"
        << "Office" << valid << "The password must contain only printable ASCII characters";
    QTest::addRow("Café, before validation")
        << true << "1234"
        << "Café"
        << "short"
        << "Network settings must contain only printable ASCII characters";
    // The network-settings check covers the Wi-Fi password as well as the SSID.
    QTest::addRow("line feed in the Wi-Fi password")
        << true << "1234"
        << "Office"
        << "secret\n123"
        << "Network settings must contain only printable ASCII characters";
    // Everything before validation passes here, so only the 5-character "short" Wi-Fi password,
    // under 8 characters, fails.
    QTest::addRow("validation last") << true << "1234"
                                     << "Office"
                                     << "short"
                                     << "WPA admin password must contain at least 8 characters";
}

void SendTest::checks()
{
    QFETCH(bool, select);
    QFETCH(QString, adminPassword);
    QFETCH(QString, ssid);
    QFETCH(QString, wifiPassword);
    QFETCH(QString, expected);

    FormFixture f;
    f.form->show();
    const auto device = f.device("127.0.0.3");
    f.announce(*device, announcement("QUORIX"));
    // Without a selection the panel fields are left untouched; only the admin password is set.
    if (select) {
        f.clickRow(0);
        // Set after clickRow, so these are the values on the panel when Send is clicked.
        child<QLineEdit>(*f.form, "e_w_ssid")->setText(ssid);
        child<QLineEdit>(*f.form, "e_w_pass")->setText(wifiPassword);
    }
    child<QLineEdit>(*f.form, "edit_admin_pass")->setText(adminPassword);
    // Taken after all edits, so only the click's own effects are compared.
    const Snapshot before = snapshot(f);

    DialogRecorder dialogs;
    QTest::mouseClick(child<QPushButton>(*f.form, "b_save"), Qt::LeftButton);
    QCOMPARE(dialogs.shown, (QList<ShownDialog>{{expected, DialogKind::Warning}}));
    QVERIFY(f.broadcasts.receiveFor(100).empty());
    QVERIFY(snapshot(f) == before);
    f.form->close();
}

void SendTest::sixMessages_inOrder_scrambled_paced()
{
    // The 200 ms send pause is what the gap check below measures.
    FormFixture f(60000, /*sendPauseMs=*/200);
    f.form->show();
    const auto device = f.device("127.0.0.3");
    f.announce(*device, announcement("QUORIX", "no;Office;wpa;secret123;no;10.1.0.5;255.255.0.0;"
                                               "10.1.0.1;no;172.16.0.5;255.255.255.0;172.16.0.1;"));
    f.clickRow(0);
    TForm1& w = *f.form;
    // Appends to the announced SSID, so the written SSID becomes "Office-2", which shows that
    // panel edits reach the messages.
    QTest::keyClicks(child<QLineEdit>(w, "e_w_ssid"), QStringLiteral("-2"));
    // The admin password "k3y" is also the key the messages are scrambled with.
    QTest::keyClicks(child<QLineEdit>(w, "edit_admin_pass"), QStringLiteral("k3y"));

    DialogRecorder dialogs;
    QTest::mouseClick(child<QPushButton>(w, "b_save"), Qt::LeftButton);
    QVERIFY(dialogs.shown.isEmpty());
    // The target is set as soon as the write is sent, before any verdict.
    QCOMPARE(f.session.writeTarget(), std::string("127.0.0.3"));

    const std::vector<Received> sent = f.receiveWrite();
    QCOMPARE(sent.size(), std::size_t(6));

    // Built from the announced values plus the typed edit; "wpa" in the announcement corresponds
    // to encryption index 2 here.
    const WriteSettings expected{.target = "127.0.0.3",
                                 .access_point = false,
                                 .ssid = "Office-2",
                                 .password = "secret123",
                                 .encryption_index = 2,
                                 .wifi_dhcp = false,
                                 .wifi_ip = "10.1.0.5",
                                 .wifi_mask = "255.255.0.0",
                                 .wifi_gateway = "10.1.0.1",
                                 .ethernet_dhcp = false,
                                 .ethernet_ip = "172.16.0.5",
                                 .ethernet_mask = "255.255.255.0",
                                 .ethernet_gateway = "172.16.0.1"};
    // The six plaintexts in send order; paths lists the file each one creates, in the same order.
    const auto messages = build_write_messages(expected);
    const char* paths[] = {"/Talvonex/CONFIG_NET.TXT", "/Talvonex/CONFIG_ETH.TXT",
                           "/etc/wpa_supplicant.conf", "/etc/hostapd.conf",
                           "/etc/udhcpd.conf",         "/Talvonex/actualizado"};
    for (std::size_t i = 0; i < 6; ++i) {
        QVERIFY(sent[i].bytes != messages[i]); // scrambled on the wire
        // Running scramble_text again with the same key must give back the plaintext, so the test
        // undoes the scrambling this way.
        const std::string plain = scramble_text(sent[i].bytes, "k3y");
        QCOMPARE(plain, messages[i]);
        QVERIFY(plain.find(paths[i]) != std::string::npos);
        QCOMPARE(sent[i].sender, std::string(kToolAddress));
        if (i > 0) {
            const auto gap =
                std::chrono::duration_cast<std::chrono::milliseconds>(sent[i].at - sent[i - 1].at);
            // Accepts 20 ms less than the 200 ms pause, and prints the measured gap if the check
            // fails.
            QVERIFY2(gap.count() >= 180, qPrintable(QString::number(gap.count())));
        }
    }
    w.close();
}

void SendTest::emptyPassword_sendsUnscrambled()
{
    FormFixture f;
    f.form->show();
    const auto device = f.device("127.0.0.3");
    // Access point on and every address left empty, with no admin password typed.
    f.announce(*device, announcement("ROUTER", "yes;Cafe;wpa;secret123;no;;;;no;;;;"));
    f.clickRow(0);
    QTest::mouseClick(child<QPushButton>(*f.form, "b_save"), Qt::LeftButton);
    std::vector<std::string> sent;
    for (const Received& datagram : f.receiveWrite())
        sent.push_back(datagram.bytes);
    QCOMPARE(sent.size(), std::size_t(6));
    QCOMPARE(sent[0], std::string("127.0.0.3\ncreate_file\n/Talvonex/CONFIG_NET.TXT\n[AP] Yes\n"
                                  "[SSID] Cafe\n[PASS] secret123\n[ENC] WPA\n[DHCP] No\n"
                                  "[IP] 192.168.0.1\n[MASK] 255.255.255.0\n[GW] 192.168.0.1\n"));
    // The last of the six messages creates a file with no content.
    QCOMPARE(sent[5], std::string("127.0.0.3\ncreate_file\n/Talvonex/actualizado\n"));
    f.form->close();
}

void SendTest::success_showsConfirmationAndDropsTheDevice()
{
    TwoDevices t;
    FormFixture& f = t.f;
    DialogRecorder dialogs;
    t.send(1);

    t.b->sendTo("Success", kToolAddress, f.port);
    // The verdict arrives through the event loop, so the count is polled until it reaches one.
    QTRY_COMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown[0], (ShownDialog{kSuccessText, DialogKind::Confirmation}));
    QCOMPARE(f.servers.count(), 1);
    QCOMPARE(f.servers.at(0).ip, std::string("127.0.0.3"));
    QCOMPARE(f.form->listModel()->rowCount(), 1);
    // The selection is cleared and the panel emptied along with the device.
    QCOMPARE(f.form->selectedPosition(), -1);
    QVERIFY(child<QLineEdit>(*f.form, "e_w_ssid")->text().isEmpty());
    QVERIFY(f.session.writeTarget().empty());
    QVERIFY(!f.session.verdictBusy());

    // A repeated verdict after the target has been cleared must open nothing; flush makes sure it
    // was handled before counting.
    t.b->sendTo("Success", kToolAddress, f.port);
    flush(f);
    QCOMPARE(dialogs.shown.size(), 1);
}

void SendTest::error_showsIncorrectPasswordAndKeepsTheDevice()
{
    FormFixture f;
    f.form->show();
    const auto a = f.device("127.0.0.3");
    f.announce(*a, announcement("QUORIX"));
    f.clickRow(0);
    DialogRecorder dialogs;
    QTest::mouseClick(child<QPushButton>(*f.form, "b_save"), Qt::LeftButton);

    // The text holds both words, and it counts as an error: a warning appears and the device stays
    // listed and selected.
    a->sendTo("Write Error: bad key, no Success", kToolAddress, f.port);
    QTRY_COMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown[0], (ShownDialog{"Incorrect password", DialogKind::Warning}));
    QCOMPARE(f.servers.count(), 1);
    QCOMPARE(f.form->selectedPosition(), 0);
    QVERIFY(f.session.writeTarget().empty());

    // With the target cleared, neither a later success nor a later error is acted on.
    a->sendTo("Success", kToolAddress, f.port);
    a->sendTo("Error", kToolAddress, f.port);
    flush(f);
    QCOMPARE(dialogs.shown.size(), 1);
    f.form->close();
}

void SendTest::verdicts_ignored_data()
{
    QTest::addColumn<bool>("sendFirst");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("text");
    QTest::addRow("before any Send") << false << "127.0.0.3"
                                     << "Success";
    QTest::addRow("from another address") << true << "127.0.0.4"
                                          << "Success";
    QTest::addRow("error from another address") << true << "127.0.0.4"
                                                << "Error";
    // The words are matched case-sensitively, so "success" is not a verdict.
    QTest::addRow("lower case") << true << "127.0.0.3"
                                << "success";
    // The words count only as a datagram of their own, not inside an announcement or a settings
    // reply.
    QTest::addRow("carried by an announcement") << true << "127.0.0.3"
                                                << "im_QUORIX;Success;";
    QTest::addRow("carried by a settings reply") << true << "127.0.0.3"
                                                 << "network_response;Error;";
}

void SendTest::verdicts_ignored()
{
    QFETCH(bool, sendFirst);
    QFETCH(QString, from);
    QFETCH(QString, text);
    FormFixture f;
    f.form->show();
    const auto a = f.device("127.0.0.3");
    const auto other = f.device("127.0.0.4");
    f.announce(*a, announcement("QUORIX"));
    f.clickRow(0);
    DialogRecorder dialogs;
    if (sendFirst)
        QTest::mouseClick(child<QPushButton>(*f.form, "b_save"), Qt::LeftButton);
    (from == "127.0.0.3" ? *a : *other).sendTo(text.toStdString(), kToolAddress, f.port);
    flush(f);
    QVERIFY(dialogs.shown.isEmpty());
    QVERIFY(f.servers.find("127.0.0.3") != nullptr);
    f.form->close();
}

void SendTest::verdict_whileBoxOpen_isHeldAndThenIgnored()
{
    FormFixture f;
    f.form->show();
    const auto a = f.device("127.0.0.3");
    f.announce(*a, announcement("QUORIX"));
    f.clickRow(0);
    QTest::mouseClick(child<QPushButton>(*f.form, "b_save"), Qt::LeftButton);

    bool busyWhileOpen = false;
    int boxesWhileOpen = 0;
    // The callback reads the recorder through this pointer, which is set right after dialogs is
    // constructed.
    DialogRecorder* recorder = nullptr;
    DialogRecorder dialogs([&](const ShownDialog&) {
        busyWhileOpen = f.session.verdictBusy();
        // Another verdict arrives while the box is open and the event loop turns: it waits.
        a->sendTo("Error and Success", kToolAddress, f.port);
        QTest::qWait(200);
        // Still one box after the 200 ms wait, so the second verdict was not shown while the first
        // box was open.
        boxesWhileOpen = static_cast<int>(recorder->shown.size());
    });
    recorder = &dialogs;
    a->sendTo("Error and Success", kToolAddress, f.port); // both words: an error
    QTRY_COMPARE(dialogs.shown.size(), 1);
    // Once the box is closed the held verdict is handled; the target has been cleared by then, so
    // it opens nothing.
    flush(f);
    QVERIFY(busyWhileOpen);
    QCOMPARE(boxesWhileOpen, 1);
    QCOMPARE(dialogs.shown, (QList<ShownDialog>{{"Incorrect password", DialogKind::Warning}}));
    QVERIFY(!f.session.verdictBusy());
    f.form->close();
}

void SendTest::sendToSecondDevice_replacesTheTarget()
{
    TwoDevices t;
    FormFixture& f = t.f;
    t.send(0);
    t.send(1);
    QCOMPARE(f.session.writeTarget(), std::string("127.0.0.4"));

    DialogRecorder dialogs;
    t.a->sendTo("Success", kToolAddress, f.port);
    flush(f);
    QVERIFY(dialogs.shown.isEmpty());
    t.b->sendTo("Success", kToolAddress, f.port);
    QTRY_COMPARE(dialogs.shown.size(), 1);
    QVERIFY(f.servers.find("127.0.0.4") == nullptr);
    // Only the device that sent the accepted verdict is removed.
    QVERIFY(f.servers.find("127.0.0.3") != nullptr);
}

void SendTest::sendFailure_isShownAsAnError()
{
    TwoDevices t;
    FormFixture& f = t.f;
    t.send(0);
    QCOMPARE(f.session.writeTarget(), std::string("127.0.0.3"));

    // The socket is gone: the platform refuses the first message of the next write.
    child<UdpEndpoint>(f.session, "server")->stop();
    DialogRecorder dialogs;
    t.send(1);
    // The write to the second device fails at its first message and the platform's text is shown
    // as an error.
    QCOMPARE(dialogs.shown, (QList<ShownDialog>{{"Socket is not bound.", DialogKind::Error}}));
    // Nothing reached the second device, so the first one's verdict is still the one awaited.
    QCOMPARE(f.session.writeTarget(), std::string("127.0.0.3"));
    // Both devices stay listed, since no verdict was handled.
    QCOMPARE(f.servers.count(), 2);
}

// The builders' own tests hold the table of devices (tests/config); here one device goes the
// whole way: announced, clicked, sent with the mouse, its six files read back from the wire.
void SendTest::sixMessages_literalFiles()
{
    FormFixture f;
    f.form->show();
    const auto device = f.device("127.0.0.3");
    f.announce(*device, announcement("QUORIX", kOfficeSettings));
    f.clickRow(0);
    QTest::keyClicks(child<QLineEdit>(*f.form, "edit_admin_pass"), QStringLiteral("k3y"));
    DialogRecorder dialogs;
    QTest::mouseClick(child<QPushButton>(*f.form, "b_save"), Qt::LeftButton);
    QCOMPARE(dialogs.shown, QList<ShownDialog>{});
    // The six datagrams, unscrambled with the key, must equal the expected literal files for
    // kOfficeSettings.
    QCOMPARE(unscrambled(f.receiveWrite(), "k3y"), kQuorixClientStaticEthernet);
    f.form->close();
}

void SendTest::strayGesture_writesTheSelectedDevicesOwnSettings_data()
{
    QTest::addColumn<Gesture>("gesture");
    // Each gesture touches the other row without being a plain left click; the unary plus turns
    // each captureless lambda into a Gesture pointer.
    QTest::addRow("right-click on the other device, then Escape")
        << Gesture(+[](ListGestures& g) { g.rightClickAndDismiss(g.caption(1)); });
    QTest::addRow("drag from the selected device to the other") << Gesture(+[](ListGestures& g) {
        g.press(Qt::LeftButton, g.caption(0));
        g.dragTo(g.caption(0), g.caption(1));
        g.release(Qt::LeftButton, g.caption(1));
    });
    QTest::addRow("middle-click on the other device")
        << Gesture(+[](ListGestures& g) { g.click(Qt::MiddleButton, g.caption(1)); });
}

void SendTest::strayGesture_writesTheSelectedDevicesOwnSettings()
{
    QFETCH(Gesture, gesture);
    FormFixture f;
    f.form->show();
    const auto a = f.device("127.0.0.3");
    const auto b = f.device("127.0.0.4");
    f.announce(*a, announcement("QUORIX", kOfficeSettings));
    // A device whose settings differ in every field, so any leak of its values into the write
    // would change the files.
    f.announce(*b, announcement("QUORIX", "no;Warehouse;wpa;other-key;no;10.9.0.7;255.255.255.0;"
                                          "10.9.0.1;no;172.31.0.7;255.255.255.0;172.31.0.1;"));
    f.clickRow(0);
    ListGestures gestures(child<DeviceListView>(*f.form, "list"));
    gesture(gestures);
    QTest::keyClicks(child<QLineEdit>(*f.form, "edit_admin_pass"), QStringLiteral("k3y"));
    DialogRecorder dialogs;
    QTest::mouseClick(child<QPushButton>(*f.form, "b_save"), Qt::LeftButton);
    QCOMPARE(dialogs.shown, QList<ShownDialog>{});
    // The same files as when no gesture is made, so the gesture changed neither the selection nor
    // the panel.
    QCOMPARE(unscrambled(f.receiveWrite(), "k3y"), kQuorixClientStaticEthernet);
    QCOMPARE(f.session.writeTarget(), std::string("127.0.0.3"));
    // The other device's stored settings are left as they were announced.
    QCOMPARE(f.servers.find("127.0.0.4")->w_ssid, std::string("Warehouse"));
    f.form->close();
}

void SendTest::panelShowingAnotherDevice_refusesAndSendsNothing()
{
    TwoDevices t;
    FormFixture& f = t.f;
    f.clickRow(0);
    // Should the selection ever move without the panel following, "Send" must not mix the two.
    DeviceListView* view = child<DeviceListView>(*f.form, "list");
    // Moves the selection without a click, so the panel still shows row 0 while row 1 is selected.
    view->selectionModel()->select(view->model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
    sendRefused(f, QStringLiteral("The settings shown are not those of the selected device. "
                                  "Nothing was sent: click the device in the list and check its "
                                  "settings again."));
    // Nor does an edit made meanwhile land in the device that is selected but not shown.
    child<QLineEdit>(*f.form, "e_w_ssid")->setText(QStringLiteral("Typed"));
    // Row 1 keeps its announced SSID; the edit reaches no device's stored settings.
    QCOMPARE(f.servers.at(1).w_ssid, std::string("Office"));
}

void SendTest::twoDevicesOnOneAddress_refusesAndSendsNothing()
{
    TwoDevices t;
    FormFixture& f = t.f;
    f.clickRow(1);
    // A second device, with its own identifier, answers from the second row's address.
    std::string second = announcement("QUORIX");
    // The identifier "TVX-1" is five characters, so exactly it is replaced, giving a second device
    // on 127.0.0.4.
    second.replace(second.find("TVX-1"), 5, "TVX-2");
    t.b->sendTo(second, kToolAddress, f.port);
    // Polled until the reply has been handled and the extra identifier recorded on row 1.
    QTRY_VERIFY(!f.servers.at(1).other_identifier.empty());
    QTest::keyClicks(child<QLineEdit>(*f.form, "edit_admin_pass"), QStringLiteral("1234"));
    sendRefused(f, QStringLiteral("Another device (identifier TVX-2) also answers from this "
                                  "address: both would take these settings. Nothing was sent. "
                                  "Connect the devices one at a time."));
    // The device alone on its address is written as before.
    t.send(0);
    QCOMPARE(f.receiveWrite().size(), std::size_t(6));
}

void SendTest::answersFromAnotherInterface_areAnotherDevices()
{
    TwoDevices t;
    FormFixture& f = t.f;
    // The interface the first device was found on; a reply from the same address on another
    // interface index belongs to another device.
    const int found = f.servers.at(0).interface_index;
    QVERIFY(found > 0);
    f.clickRow(0);
    // The same address on another network the computer is on belongs to another device.
    f.form->serverUDPRead(
        {"network_response;yes;Elsewhere;open;;yes;;;;yes;;;;", "127.0.0.3", found + 1});
    QCOMPARE(f.servers.at(0).w_ssid, std::string("Office"));
    f.form->serverUDPRead({"network_response;no;Here;open;;yes;;;;yes;;;;", "127.0.0.3", found});
    QCOMPARE(f.servers.at(0).w_ssid, std::string("Here"));

    DialogRecorder dialogs;
    QTest::mouseClick(child<QPushButton>(*f.form, "b_save"), Qt::LeftButton);
    QCOMPARE(f.receiveWrite().size(), std::size_t(6));
    // The same address on another interface is not the awaited device: no dialog, and the target
    // stays set.
    f.form->serverUDPRead({"Success", "127.0.0.3", found + 1});
    QVERIFY(dialogs.shown.isEmpty());
    QCOMPARE(f.session.writeTarget(), std::string("127.0.0.3"));
    f.form->serverUDPRead({"Success", "127.0.0.3", found});
    QCOMPARE(dialogs.shown, (QList<ShownDialog>{{kSuccessText, DialogKind::Confirmation}}));
}

QTEST_MAIN(SendTest)
#include "tst_send.moc"
