// The session without any widget, on loopback: the session binds 127.0.0.1 on a free port, its
// broadcasts go to a capture socket on 127.0.0.2, and devices are sockets on other loopback
// addresses. What it reports is read from its signals; what it sends, byte for byte, from the
// capture and the devices' sockets.

#include "session/device_session.h"

#include "config/scramble.h"
#include "event_loop.h"
#include "expected_writes.h"
#include "loopback_peer.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace nimbrel;
using namespace nimbrel::testing;

namespace {

constexpr const char* kToolAddress = "127.0.0.1";
// The capture socket binds here on the session's port, so each broadcast the session makes is read
// back from it instead of reaching any network.
constexpr const char* kCapture = "127.0.0.2";

// The QUORIX client whose six files tests/config writes out by hand (quorixClientShown()).
const std::string kOfficeAnnouncement =
    "im_QUORIX;QUORIX;TVX-1;2.4.1;1187;admin;no;Office;wpa;office-key;no;10.1.0.5;255.255.0.0;"
    "10.1.0.1;no;172.16.0.5;255.255.255.0;172.16.0.1;";
// Keeps the same leading fields as kOfficeAnnouncement but swaps the identifier and empties the
// rest, so one address can be made to announce several identifiers.
std::string announcementWithIdentifier(const std::string& identifier)
{
    return "im_QUORIX;QUORIX;" + identifier + ";2.4.1;1187;admin;no;n;wpa;;no;;;;no;;;;";
}

// Each test builds its own Rig, so port, capture, registry and session are fresh every time;
// members initialise in declaration order, which puts port before capture and session (both use
// it) and servers before session (built from it).
struct Rig {
    // A 1 ms pause keeps writes quick; the 3000 ms hint is long enough not to fire while most
    // tests run, and the test of that hint passes 100 ms instead.
    explicit Rig(int sendPauseMs = 1, int noAnswerHintMs = 3000)
        : port(freeLoopbackPort()), capture(kCapture, port),
          session(servers, options(port, sendPauseMs, noAnswerHintMs))
    {
        // Activated before any test step, so the session is already active when the first datagram
        // or search comes.
        session.activate();
    }

    static SessionOptions options(std::uint16_t port, int sendPauseMs, int noAnswerHintMs)
    {
        SessionOptions o;
        // The third field is where the session's broadcasts go: the capture socket, not a real
        // broadcast address.
        o.endpoint = {kToolAddress, port, kCapture};
        o.sendPauseMs = sendPauseMs;
        o.noAnswerHintMs = noAnswerHintMs;
        // Both roll-out timeouts are two seconds; the roll-out tests below answer well inside
        // them.
        o.rolloutReplyTimeoutMs = 2000;
        o.rolloutVerdictTimeoutMs = 2000;
        return o;
    }

    std::unique_ptr<LoopbackPeer> device(const std::string& address)
    {
        // Each device socket takes its own loopback address on the session's port, so what the
        // session sends to that address lands in this peer.
        return std::make_unique<LoopbackPeer>(address, port);
    }

    // A datagram from the device, handled by the session before this returns.
    void from(const LoopbackPeer& device, const std::string& text)
    {
        // Read before sending, so the wait below ends only once this datagram is handled, not an
        // earlier one; without it from() could return before the session saw the text.
        const auto before = session.endpoint().counters().handled;
        device.sendTo(text, kToolAddress, port);
        // On timeout QVERIFY returns from from() and fails the calling test.
        QVERIFY(runUntil([&] { return session.endpoint().counters().handled > before; }, 2000));
    }

    // A listed device that the session has written to: its six messages taken off the capture.
    std::unique_ptr<LoopbackPeer> writtenDevice(const std::string& address)
    {
        auto peer = device(address);
        // Announced first so servers.find(address) returns a record to write; without it the
        // dereference below would be of null.
        from(*peer, kOfficeAnnouncement);
        session.write(*servers.find(address), quorixClientShown(), "1234");
        // The write went out by broadcast, so its six messages are drained from the capture, and
        // later receive() calls there see only what follows.
        for (std::size_t i = 0; i < kWriteMessageCount; ++i)
            capture.receive();
        return peer;
    }

    std::uint16_t port;
    LoopbackPeer capture;
    DeviceRegistry servers;
    DeviceSession session;
};

} // namespace

// Every slot makes its own Rig; each slot ending in _data feeds rows to the slot of the same name
// without that suffix.
class DeviceSessionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void search_sendsTheSearchWord();
    void announcements_listEachAddressOnceInOrder();
    void secondIdentifierOnAnAddress_marksTheRecord();
    void settingsReply_storedIntoItsDeviceOnly_data();
    void settingsReply_storedIntoItsDeviceOnly();
    void verdict_takenOnlyFromTheWrittenDevice_data();
    void verdict_takenOnlyFromTheWrittenDevice();
    void verdict_whileShown_holdsTheNextDatagram();
    void write_sixMessagesPacedAndScrambled();
    void write_refusedFirstMessage_keepsTheVerdictAwaited();
    void rollout_takesItsAnswersThroughTheSession();
    void nothingAnswered_onlyWhileTheListIsEmpty();
    void networkSearch_routedDeviceWrittenAtItsOwnAddress();
    void rollout_routedDeviceWrittenAtItsOwnAddress();
};

void DeviceSessionTest::search_sendsTheSearchWord()
{
    Rig rig;
    rig.session.search();
    const auto sent = rig.capture.receive();
    QVERIFY(sent.has_value());
    // A search is the bare word, broadcast as it is, not scrambled.
    QCOMPARE(sent->bytes, std::string("find_QUORIX"));
    QCOMPARE(sent->sender, std::string(kToolAddress));
}

void DeviceSessionTest::announcements_listEachAddressOnceInOrder()
{
    Rig rig;
    QSignalSpy added(&rig.session, &DeviceSession::deviceAdded);
    QSignalSpy changed(&rig.session, &DeviceSession::deviceChanged);
    // Created in the order .12, .10, .11 so the order they are heard differs from the order they
    // end up listed in.
    const auto c = rig.device("127.0.0.12");
    const auto a = rig.device("127.0.0.10");
    const auto b = rig.device("127.0.0.11");
    rig.from(*c, kOfficeAnnouncement);
    rig.from(*a, "im_QUORIX;short"); // older firmware: listed with its address only
    rig.from(*b, kOfficeAnnouncement);
    rig.from(*c, kOfficeAnnouncement); // heard again: nothing changes
    // Three additions: c heard a second time raises neither deviceAdded nor deviceChanged.
    QCOMPARE(added.size(), 3);
    // Each signal gives the position the record took when it came: c first, then a before it,
    // then b between them.
    QCOMPARE(added[0][0].toInt(), 0);
    QCOMPARE(added[1][0].toInt(), 0);
    QCOMPARE(added[2][0].toInt(), 1);
    QCOMPARE(changed.size(), 0);
    // The list ends as .10, .11, .12: at(0) is a, whose short announcement left its model empty,
    // and at(2) is c.
    QCOMPARE(rig.servers.at(0).ip, std::string("127.0.0.10"));
    QCOMPARE(rig.servers.at(0).model, std::string());
    QCOMPARE(rig.servers.at(2).model, std::string("QUORIX"));
}

void DeviceSessionTest::secondIdentifierOnAnAddress_marksTheRecord()
{
    Rig rig;
    QSignalSpy changed(&rig.session, &DeviceSession::deviceChanged);
    const auto a = rig.device("127.0.0.10");
    const auto b = rig.device("127.0.0.11");
    rig.from(*a, announcementWithIdentifier("TVX-A"));
    rig.from(*b, announcementWithIdentifier("TVX-B"));
    rig.from(*b, announcementWithIdentifier("TVX-OTHER"));
    rig.from(*b, announcementWithIdentifier("TVX-THIRD")); // marked once
    // Only b's first differing identifier raises deviceChanged, and with index 1 since .11 sorts
    // after .10.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toInt(), 1);
    // The record keeps the identifier heard first and the first different one; TVX-THIRD is stored
    // nowhere.
    QCOMPARE(rig.servers.at(1).identifier, std::string("TVX-B"));
    QCOMPARE(rig.servers.at(1).other_identifier, std::string("TVX-OTHER"));
}

void DeviceSessionTest::settingsReply_storedIntoItsDeviceOnly_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("signals");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QByteArray>("ssidAfter");

    // Each part ends in a semicolon, so dropping the last character below leaves twelve parts
    // instead of thirteen.
    const QByteArray thirteen = "network_response;yes;Lobby;wep;k;no;1.2.3.4;255.0.0.0;1.2.3.1;"
                                "yes;;;;";
    // From the listed device with thirteen parts, the reply's SSID Lobby replaces Office from the
    // announcement.
    QTest::addRow("13 parts from the device")
        << "127.0.0.10" << thirteen << 1 << true << QByteArray("Lobby");
    // Twelve parts still raise settingsReplied, with stored false, and the SSID stays Office.
    QTest::addRow("12 parts: reported, nothing stored")
        << "127.0.0.10" << thirteen.left(thirteen.size() - 1) << 1 << false << QByteArray("Office");
    // From an unlisted address no signal is raised at all.
    QTest::addRow("from an address nobody listed")
        << "127.0.0.99" << thirteen << 0 << false << QByteArray("Office");
}

void DeviceSessionTest::settingsReply_storedIntoItsDeviceOnly()
{
    QFETCH(QString, from);
    QFETCH(QByteArray, reply);
    QFETCH(int, signals);
    QFETCH(bool, stored);
    QFETCH(QByteArray, ssidAfter);

    Rig rig;
    const auto device = rig.device("127.0.0.10");
    rig.from(*device, kOfficeAnnouncement);
    QSignalSpy replied(&rig.session, &DeviceSession::settingsReplied);
    // For the listed address the device itself sends; any other address gets a socket of its own.
    const auto sender = from == "127.0.0.10" ? nullptr : rig.device(from.toStdString());
    rig.from(sender ? *sender : *device, reply.toStdString());
    QCOMPARE(replied.size(), signals);
    if (signals > 0) {
        QCOMPARE(replied[0][0].value<std::string>(), std::string("127.0.0.10"));
        QCOMPARE(replied[0][1].toBool(), stored);
    }
    // at(0) is the .10 record in every row, since .10 sorts before .99.
    QCOMPARE(QByteArray::fromStdString(rig.servers.at(0).w_ssid), ssidAfter);
}

void DeviceSessionTest::verdict_takenOnlyFromTheWrittenDevice_data()
{
    QTest::addColumn<bool>("fromWritten");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("verdict"); // empty: ignored
    QTest::addColumn<int>("listedAfter");

    // listedAfter 1 means the Success verdict removed the written device and only .11 is left;
    // Error or no verdict keeps both.
    QTest::addRow("Success") << true << QByteArray("Success") << "Success" << 1;
    QTest::addRow("Error") << true << QByteArray("Error") << "Error" << 2;
    QTest::addRow("both words: Error wins") << true << QByteArray("Success;Error") << "Error" << 2;
    // The words are found anywhere in the text, but only with this exact case, as the lower-case
    // row shows.
    QTest::addRow("word among other text") << true << QByteArray("xxSuccessyy") << "Success" << 1;
    QTest::addRow("lower case") << true << QByteArray("success") << "" << 2;
    QTest::addRow("from the other device") << false << QByteArray("Success") << "" << 2;
}

void DeviceSessionTest::verdict_takenOnlyFromTheWrittenDevice()
{
    QFETCH(bool, fromWritten);
    QFETCH(QByteArray, text);
    QFETCH(QString, verdict);
    QFETCH(int, listedAfter);

    Rig rig;
    const auto other = rig.device("127.0.0.11");
    rig.from(*other, kOfficeAnnouncement);
    const auto written = rig.writtenDevice("127.0.0.10");
    // writeTarget names the address whose verdict is awaited after a write.
    QCOMPARE(rig.session.writeTarget(), std::string("127.0.0.10"));
    QSignalSpy verdicts(&rig.session, &DeviceSession::writeVerdict);
    // Every datagram a device sends goes to this address on the rig's port, and the search test
    // checks that the session's broadcasts leave from it too.
    QSignalSpy removed(&rig.session, &DeviceSession::deviceRemoved);

    rig.from(fromWritten ? *written : *other, text.toStdString());
    // An empty verdict column means no writeVerdict signal at all.
    QCOMPARE(verdicts.size(), verdict.isEmpty() ? 0 : 1);
    if (!verdict.isEmpty()) {
        // The second argument of writeVerdict carries the Verdict.
        const auto kind = verdicts[0][1].value<Verdict>();
        QCOMPARE(kind == Verdict::Success ? QString("Success") : QString("Error"), verdict);
        // One verdict per write: a second one is nobody's.
        QVERIFY(rig.session.writeTarget().empty());
        rig.from(*written, "Success");
        QCOMPARE(verdicts.size(), 1);
    }
    QCOMPARE(rig.servers.count(), listedAfter);
    // One removal on Success, none otherwise, from the two listed devices.
    QCOMPARE(removed.size(), 2 - listedAfter);
    if (listedAfter == 1)
        QCOMPARE(rig.servers.at(0).ip, std::string("127.0.0.11"));
}

void DeviceSessionTest::verdict_whileShown_holdsTheNextDatagram()
{
    Rig rig;
    const auto written = rig.writtenDevice("127.0.0.10");
    const auto late = rig.device("127.0.0.20");
    // Recorded inside the handler, since they describe the session while the verdict is being
    // shown.
    int shown = 0;
    bool busyWhileShown = false;
    int listedWhileShown = -1;
    QObject::connect(&rig.session, &DeviceSession::writeVerdict, &rig.session, [&] {
        ++shown;
        busyWhileShown = rig.session.verdictBusy();
        // As a message box does: the event loop turns while the verdict is shown. A new
        // device's announcement and a repeated verdict arrive meanwhile and must wait.
        late->sendTo(kOfficeAnnouncement, kToolAddress, rig.port);
        written->sendTo("Success", kToolAddress, rig.port);
        // Turning the event loop for 150 ms gives the two datagrams sent just above time to
        // arrive; the checks below show neither was handled meanwhile.
        runFor(150);
        listedWhileShown = rig.servers.count();
    });
    rig.from(*written, "Success");
    QCOMPARE(shown, 1);
    QVERIFY(busyWhileShown);
    // Only one device was listed while the verdict was shown: the new device's announcement had
    // not been handled yet.
    QCOMPARE(listedWhileShown, 1);
    // Busy only while the writeVerdict handler runs.
    QVERIFY(!rig.session.verdictBusy());
    // Handled once the verdict was shown: the device is listed, the repeat ignored.
    QVERIFY(
        runUntil([&] { return rig.servers.count() == 1 && rig.servers.find("127.0.0.20"); }, 2000));
    // The repeated Success, held during the handler, raised no second verdict.
    QCOMPARE(shown, 1);
}

void DeviceSessionTest::write_sixMessagesPacedAndScrambled()
{
    // A 200 ms pause makes the gaps between messages large enough to measure.
    Rig rig(/*sendPauseMs=*/200);
    const auto device = rig.device("127.0.0.3");
    rig.from(*device, kOfficeAnnouncement);
    QSignalSpy progress(&rig.session, &DeviceSession::writeProgress);
    rig.session.write(rig.servers.at(0), quorixClientShown(), "k3y");

    std::vector<Received> sent;
    // Waiting up to a second for each datagram, far longer than the pause, collects all six and
    // stops once the capture stays quiet.
    while (auto datagram = rig.capture.receive(1000))
        sent.push_back(*datagram);
    QCOMPARE(sent.size(), kWriteMessageCount);
    QStringList files;
    for (const Received& datagram : sent)
        files << QString::fromStdString(scramble_text(datagram.bytes, "k3y"));
    QCOMPARE(files, kQuorixClientStaticEthernet);
    // The marker as it went on the wire: each byte exclusive-or that of "k3y" at its place.
    QCOMPARE(QByteArray::fromStdString(sent[5].bytes),
             QByteArray::fromHex("5a014e4503575b1d4a61500b0e520d0e6c1f025f1c611c2d"
                                 "0a5f0f045d1c131c1808470c0a5f1011521d0439"));
    for (std::size_t i = 1; i < sent.size(); ++i) {
        const auto gap =
            std::chrono::duration_cast<std::chrono::milliseconds>(sent[i].at - sent[i - 1].at);
        // Checked against 199, a millisecond under the pause, because duration_cast truncates
        // toward zero.
        QVERIFY2(gap.count() >= 199, qPrintable(QString::number(gap.count())));
    }
    QCOMPARE(progress.size(), 6);
    // One progress signal per message; the last carries 6.
    QCOMPARE(progress.last()[0].toInt(), 6);
    // After the write the verdict is awaited from the written device.
    QCOMPARE(rig.session.writeTarget(), std::string("127.0.0.3"));
}

void DeviceSessionTest::write_refusedFirstMessage_keepsTheVerdictAwaited()
{
    Rig rig;
    const auto first = rig.writtenDevice("127.0.0.10");
    const auto second = rig.device("127.0.0.11");
    rig.from(*second, kOfficeAnnouncement);
    // After stop() the session cannot send, so write() throws NetworkError on the first of its six
    // messages.
    rig.session.stop();
    QVERIFY_THROWS_EXCEPTION(
        NetworkError, rig.session.write(*rig.servers.find("127.0.0.11"), quorixClientShown(), ""));
    // Nothing reached the second device: the first one's verdict is still the one awaited.
    QCOMPARE(rig.session.writeTarget(), std::string("127.0.0.10"));
}

void DeviceSessionTest::rollout_takesItsAnswersThroughTheSession()
{
    Rig rig;
    const auto device = rig.device("127.0.0.10");
    rig.from(*device, kOfficeAnnouncement);
    QSignalSpy singleVerdicts(&rig.session, &DeviceSession::writeVerdict);
    QSignalSpy removed(&rig.session, &DeviceSession::deviceRemoved);
    // One device, the Wi-Fi values for the roll-out, and 1234 as the scrambling key.
    rig.session.rollout().start({rig.servers.at(0)}, {"Customer", 2, "cust0mer-key"}, "1234");

    // The settings request goes to the device's own address, not to the capture.
    const auto request = device->receive();
    QVERIFY(request.has_value());
    QCOMPARE(request->bytes, std::string("get_network"));
    rig.from(*device, "network_response;no;Office;wpa;office-key;no;10.1.0.5;255.255.0.0;"
                      "10.1.0.1;no;172.16.0.5;255.255.255.0;172.16.0.1;");
    std::vector<Received> sent;
    // The device answered the broadcast, so its six writes come by broadcast to the capture.
    while (sent.size() < kWriteMessageCount) {
        const auto datagram = rig.capture.receive();
        QVERIFY(datagram.has_value());
        sent.push_back(*datagram);
    }
    // SSID and password come from the roll-out's values, while DHCP and the addresses are kept
    // from the device's reply.
    QCOMPARE(scramble_text(sent[0].bytes, "1234"), std::string("127.0.0.10\n"
                                                               "create_file\n"
                                                               "/Talvonex/CONFIG_NET.TXT\n"
                                                               "[AP] No\n"
                                                               "[SSID] Customer\n"
                                                               "[PASS] cust0mer-key\n"
                                                               "[ENC] WPA\n"
                                                               "[DHCP] No\n"
                                                               "[IP] 10.1.0.5\n"
                                                               "[MASK] 255.255.0.0\n"
                                                               "[GW] 10.1.0.1\n"));
    // The verdict is sent only once the roll-out awaits it, since a verdict before the set is
    // complete is taken by nothing.
    QVERIFY(runUntil(
        [&] { return rig.session.rollout().phase() == RolloutRun::Phase::AwaitingVerdict; }, 2000));
    rig.from(*device, "Success");
    QVERIFY(runUntil([&] { return !rig.session.rollout().isRunning(); }, 2000));
    QCOMPARE(rollout_result_text(rig.session.rollout().results().at(0)),
             std::string("Saved, restarting"));
    // The roll-out's verdict is not a single write's, and the saved device leaves the list.
    QCOMPARE(singleVerdicts.size(), 0);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(rig.servers.count(), 0);
}

void DeviceSessionTest::nothingAnswered_onlyWhileTheListIsEmpty()
{
    // A 100 ms hint, so it fires well inside the two-second wait.
    Rig quiet(1, /*noAnswerHintMs=*/100);
    QSignalSpy nothing(&quiet.session, &DeviceSession::nothingAnswered);
    quiet.session.search();
    QVERIFY(nothing.wait(2000));

    Rig answered(1, 100);
    QSignalSpy none(&answered.session, &DeviceSession::nothingAnswered);
    answered.session.search();
    const auto device = answered.device("127.0.0.10");
    answered.from(*device, kOfficeAnnouncement);
    // Three times the hint passes with a device listed, and no nothingAnswered comes.
    runFor(300);
    QCOMPARE(none.size(), 0);
}

void DeviceSessionTest::networkSearch_routedDeviceWrittenAtItsOwnAddress()
{
    Rig rig;
    const auto onLink = rig.device("127.0.0.10");
    rig.from(*onLink, kOfficeAnnouncement); // answered the broadcast: on the computer's segment
    const auto far = rig.device("127.0.0.3");
    QSignalSpy searched(&rig.session, &DeviceSession::networkSearchFinished);
    // Loopback addresses are no entry a user may type; the session takes any.
    rig.session.searchNetworks({{"127.0.0.3-5", 0x7F000003u, 0x7F000005u, false}});
    const auto search = far->receive();
    QVERIFY(search.has_value());
    QCOMPARE(search->bytes, std::string("find_QUORIX"));
    // The signal may already have fired before the spy waits, so the size is checked first instead
    // of waiting for a second one.
    QVERIFY(searched.size() == 1 || searched.wait(2000));
    // Three addresses searched, from .3 to .5.
    QCOMPARE(searched[0][0].toInt(), 3);
    rig.from(*far, kOfficeAnnouncement);

    // The device heard after the network search is marked routed and named after the entry that
    // found it.
    const WebServer& routed = *rig.servers.find("127.0.0.3");
    QVERIFY(routed.routed);
    QCOMPARE(routed.found_by, std::string("127.0.0.3-5"));
    QVERIFY(!rig.servers.find("127.0.0.10")->routed);
    QCOMPARE(rig.servers.find("127.0.0.10")->found_by, std::string("lo"));

    // A broadcast would never reach it: its six messages go to its own address.
    rig.session.write(routed, quorixClientShown(), "k3y");
    QStringList files;
    // Each receive waits up to 500 ms, so the loop ends once the device stays quiet.
    while (auto datagram = far->receive(500))
        files << QString::fromStdString(scramble_text(datagram->bytes, "k3y"));
    QCOMPARE(files, kQuorixClientStaticEthernet);
    // Nothing reaches the capture: none of the routed write was broadcast.
    QVERIFY(rig.capture.receiveFor(50).empty());
    QSignalSpy verdicts(&rig.session, &DeviceSession::writeVerdict);
    rig.from(*far, "Success");
    QCOMPARE(verdicts.size(), 1);
    // Its Success removes the routed device from the list.
    QVERIFY(rig.servers.find("127.0.0.3") == nullptr);

    // The device on the segment is still written by broadcast.
    rig.session.write(*rig.servers.find("127.0.0.10"), quorixClientShown(), "k3y");
    int broadcast = 0;
    while (rig.capture.receive(500))
        ++broadcast;
    // All six messages went by broadcast for the device that answered on the segment.
    QCOMPARE(broadcast, 6);
}

void DeviceSessionTest::rollout_routedDeviceWrittenAtItsOwnAddress()
{
    Rig rig;
    const auto far = rig.device("127.0.0.3");
    // One address, both bounds equal, not a network entry.
    rig.session.searchNetworks({{"127.0.0.3", 0x7F000003u, 0x7F000003u, false}});
    QVERIFY(far->receive().has_value()); // the search
    rig.from(*far, kOfficeAnnouncement);
    QVERIFY(rig.servers.at(0).routed);
    // The device is routed, so everything of its roll-out is expected at its own address.
    rig.session.rollout().start({rig.servers.at(0)}, {"Customer", 2, "cust0mer-key"}, "1234");

    const auto request = far->receive();
    QVERIFY(request.has_value());
    QCOMPARE(request->bytes, std::string("get_network"));
    rig.from(*far, "network_response;no;Office;wpa;office-key;no;10.1.0.5;255.255.0.0;10.1.0.1;"
                   "no;172.16.0.5;255.255.255.0;172.16.0.1;");
    // Its six messages come to its own address, for it, one file after the other.
    QStringList heads;
    for (std::size_t i = 0; i < kWriteMessageCount; ++i) {
        const auto datagram = far->receive();
        QVERIFY(datagram.has_value());
        const QStringList lines =
            QString::fromStdString(scramble_text(datagram->bytes, "1234")).split('\n');
        // The first three lines of each message: the device it names, the command and the file
        // path.
        heads << lines.mid(0, 3).join(' ');
    }
    QCOMPARE(heads, (QStringList{"127.0.0.3 create_file /Talvonex/CONFIG_NET.TXT",
                                 "127.0.0.3 create_file /Talvonex/CONFIG_ETH.TXT",
                                 "127.0.0.3 create_file /etc/wpa_supplicant.conf",
                                 "127.0.0.3 create_file /etc/hostapd.conf",
                                 "127.0.0.3 create_file /etc/udhcpd.conf",
                                 "127.0.0.3 create_file /Talvonex/actualizado"}));
    // None of it went to the broadcast address.
    QVERIFY(rig.capture.receiveFor(50).empty());
    // The verdict is sent only once the roll-out awaits it, as a verdict before that is taken by
    // nothing.
    QVERIFY(runUntil(
        [&] { return rig.session.rollout().phase() == RolloutRun::Phase::AwaitingVerdict; }, 2000));
    rig.from(*far, "Success");
    QVERIFY(runUntil([&] { return !rig.session.rollout().isRunning(); }, 2000));
    QCOMPARE(rollout_result_text(rig.session.rollout().results().at(0)),
             std::string("Saved, restarting"));
}

// Runs the slots in declaration order under a QCoreApplication, since the session needs an event
// loop but no widgets.
QTEST_GUILESS_MAIN(DeviceSessionTest)
#include "tst_device_session.moc"
