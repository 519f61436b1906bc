// The roll-out's run, one device or several at a time, against a transport that records what
// would go out: which device is asked, which messages go where, which answers are taken and which
// ignored, timeouts, Cancel and holding.

#include "session/rollout_run.h"

#include "config/scramble.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <map>
#include <numeric>
#include <stdexcept>

using namespace nimbrel;

namespace {

constexpr const char* kKey = "1234";

struct Sent {
    std::string kind; // "request" or "write"
    std::string to;   // the device asked, or the interface index written through
    std::string bytes;
    qint64 atNs = 0;
    int via = 0; // the interface a request went through
    // A write unscrambled: the device it names and the file it writes.
    std::string target;
    std::string path;
};

// How a device on the network answers: its settings reply and its verdict, each from the event
// loop as a datagram would come; an empty text is never sent.
struct Answers {
    std::string reply;
    std::string verdict;
};

// A device at the address, with an announcement's settings.
WebServer device(const std::string& ip, int interfaceIndex = 3)
{
    WebServer record;
    record.ip = ip;
    record.model = "QUORIX";
    record.identifier = "TVX-" + ip.substr(ip.rfind('.') + 1);
    record.interface_index = interfaceIndex;
    return record;
}

// Wi-Fi by DHCP (the addresses it has now), static Ethernet in another network.
const std::string kReply = "network_response;no;Old;open;;yes;192.168.5.20;255.255.255.0;"
                           "192.168.5.1;no;172.16.0.5;255.255.255.0;172.16.0.1;";

// The announcement that lists the device as the record has it.
std::string announcementOf(const WebServer& record)
{
    return "im_QUORIX;" + record.model + ";" + record.identifier +
           ";2.4.1;1187;admin;no;Old;open;;yes;;;;yes;;;;";
}

class Run {
public:
    explicit Run(RolloutTimings timings = {60, 5, 60})
        : rollout({[this](const WebServer& device) {
                       onSend("request", device.ip, kSettingsRequestText, device.interface_index);
                   },
                   [this](const WebServer& device, const std::string& bytes) {
                       onSend("write", std::to_string(device.interface_index), bytes,
                              device.interface_index);
                   }},
                  timings, listed)
    {
        clock.start();
    }

    // The devices are listed as they are chosen, then the roll-out starts on them.
    void start(const std::vector<WebServer>& devices, const WifiValues& values,
               int devicesAtATime = 1)
    {
        for (const WebServer& d : devices)
            listed.add_announcement(d.ip, announcementOf(d), d.interface_index);
        rollout.start(devices, values, kKey, devicesAtATime);
    }

    // A settings reply or a verdict from the device, on the interface it was found on; a text
    // without a verdict's word never reaches the roll-out, as the session sorts it out first.
    bool reply(const std::string& ip, const std::string& text)
    {
        return rollout.takeSettingsReply(ip, text, interfaceOf(ip));
    }
    bool verdict(const std::string& ip, const std::string& text)
    {
        const auto verdict = parse_verdict(text);
        if (classify_datagram(text) != DatagramKind::Other || !verdict)
            return false;
        return rollout.takeVerdict(ip, *verdict, interfaceOf(ip));
    }
    int interfaceOf(const std::string& ip) const
    {
        const WebServer* record = listed.find(ip);
        return record == nullptr ? 0 : record->interface_index;
    }

    void onSend(const std::string& kind, const std::string& to, const std::string& bytes, int via)
    {
        if (failSends)
            throw std::runtime_error("Network is unreachable");
        Sent record{kind, to, bytes, clock.nsecsElapsed(), via, {}, {}};
        if (kind == "write") {
            const QStringList lines =
                QString::fromStdString(scramble_text(bytes, kKey)).split(u'\n');
            record.target = lines.value(0).toStdString();
            record.path = lines.value(2).toStdString();
        }
        sent.push_back(record);
        answerLater(record);
    }

    // The device's answer to a request, or to the last message of its set, if it gives one.
    void answerLater(const Sent& record)
    {
        const std::string ip = record.kind == "request" ? record.to : record.target;
        const auto device = answers.find(ip);
        if (device == answers.end())
            return;
        if (record.kind == "request" && !device->second.reply.empty())
            QTimer::singleShot(0, &rollout, [this, ip, text = device->second.reply] {
                answersRefused += reply(ip, text) ? 0 : 1;
            });
        if (record.path == "/Talvonex/actualizado" && !device->second.verdict.empty())
            QTimer::singleShot(0, &rollout, [this, ip, text = device->second.verdict] {
                answersRefused += verdict(ip, text) ? 0 : 1;
            });
    }

    // The writes that name the device, in the order they went out.
    std::vector<Sent> writesFor(const std::string& ip) const
    {
        std::vector<Sent> list;
        for (const Sent& s : sent)
            if (s.kind == "write" && s.target == ip)
                list.push_back(s);
        return list;
    }

    std::vector<std::string> kinds() const
    {
        std::vector<std::string> list;
        for (const Sent& s : sent)
            list.push_back(s.kind == "request" ? "request " + s.to : "write");
        return list;
    }

    int writes() const
    {
        return static_cast<int>(std::count_if(sent.begin(), sent.end(),
                                              [](const Sent& s) { return s.kind == "write"; }));
    }

    // Waits until the roll-out is in the phase, for at most two seconds.
    bool reach(RolloutRun::Phase phase)
    {
        return QTest::qWaitFor([&] { return rollout.phase() == phase; }, 2000);
    }

    static constexpr const char* kSettingsRequestText = "get_network";
    QElapsedTimer clock;
    std::vector<Sent> sent;
    // Devices that answer by themselves, by address, and how many of their answers the roll-out
    // did not take.
    std::map<std::string, Answers> answers;
    int answersRefused = 0;
    bool failSends = false;
    DeviceRegistry listed;
    RolloutRun rollout;
};

std::vector<std::string> outcomes(const RolloutRun& rollout)
{
    std::vector<std::string> texts;
    for (const RolloutResult& result : rollout.results())
        texts.push_back(rollout_result_text(result));
    return texts;
}

// "10.101.0.1" and on.
std::vector<WebServer> numberedDevices(int count)
{
    std::vector<WebServer> devices;
    for (int n = 1; n <= count; ++n)
        devices.push_back(device("10.101.0." + std::to_string(n)));
    return devices;
}

// A reply like kReply whose Wi-Fi address ends in the number given, so each device's first file
// tells whose reply it was composed from.
std::string replyWithAddress(int lastOctet)
{
    return "network_response;no;Old;open;;yes;192.168.5." + std::to_string(lastOctet) +
           ";255.255.255.0;192.168.5.1;no;172.16.0.5;255.255.255.0;172.16.0.1;";
}

// The six files of every write, in the order they must go out.
const std::vector<std::string> kSetPaths = {"/Talvonex/CONFIG_NET.TXT", "/Talvonex/CONFIG_ETH.TXT",
                                            "/etc/wpa_supplicant.conf", "/etc/hostapd.conf",
                                            "/etc/udhcpd.conf",         "/Talvonex/actualizado"};

// The devices in flight, counted from the run's own signals, and the most there were at once.
struct InFlightWatch {
    explicit InFlightWatch(const RolloutRun& rollout)
    {
        QObject::connect(&rollout, &RolloutRun::deviceStarted, &rollout, [this, &rollout](int i) {
            started.push_back(i);
            ++now;
            most = std::max(most, now);
            agrees = agrees && rollout.inFlightCount() == now;
        });
        QObject::connect(&rollout, &RolloutRun::deviceFinished, &rollout,
                         [this, &rollout](int, const RolloutResult&) {
                             --now;
                             agrees = agrees && rollout.inFlightCount() == now;
                         });
    }
    std::vector<int> started;
    int now = 0;
    int most = 0;
    bool agrees = true; // inFlightCount() said the same at every start and end
};

class RolloutRunTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void twoDevices_eachAskedWrittenAndSavedInTurn();
    void answers_takenOnlyFromTheDeviceWorkedOn();
    void pacing_neverShorterThanThePause();
    void timeouts_endTheDeviceAndTheNextBegins();
    void verdict_errorWinsAndIsActedOnOnce();
    void failedCheck_writesNothingAndGoesOn();
    void cancel_finishesTheDeviceBeingWrittenOnly();
    void cancel_whileAskingWritesNothing();
    void cancel_betweenTwoDevicesAsksNoOther();
    void refusedSend_endsThatDeviceOnly();
    void answers_countOnlyFromTheDevicesInterface();
    void listChanged_deviceNotWrittenOthersAre_data();
    void listChanged_deviceNotWrittenOthersAre();
    void secondDeviceHeardWhileAsked_replyTakenNothingWritten();
    void secondDeviceHeardDuringTheSet_setIsNeverCut();
    void held_noOtherDeviceBeginsUntilReleased();
    void severalAtATime_eachSetWholeAndPacedAtMostNInFlight_data();
    void severalAtATime_eachSetWholeAndPacedAtMostNInFlight();
    void severalAtATime_crossedRepliesAndVerdictsReachTheirOwnDevice();
    void severalAtATime_cancelFinishesEverySetOutAndBeginsNoOther();
    void severalAtATime_heldNoneBeginsTheSetsOutFinish();
    void severalAtATime_oneDevicePerAddressInFlight();
    void timeLeft_fromThePacingAndTheDevicesAtATime_data();
    void timeLeft_fromThePacingAndTheDevicesAtATime();
};

void RolloutRunTest::twoDevices_eachAskedWrittenAndSavedInTurn()
{
    Run run;
    QSignalSpy saved(&run.rollout, &RolloutRun::deviceSaved);
    QSignalSpy finished(&run.rollout, &RolloutRun::finished);
    run.start({device("10.101.0.1", 3), device("10.101.0.2", 4)}, {"Office", 2, "long-secret"});

    QCOMPARE(run.kinds(), std::vector<std::string>{"request 10.101.0.1"});
    QVERIFY(run.reply("10.101.0.1", kReply));
    QVERIFY(run.reach(RolloutRun::Phase::AwaitingVerdict));
    QCOMPARE(run.writes(), 6);
    // Scrambled with the admin password, through the interface the device was found on.
    const std::string first = scramble_text(run.sent[1].bytes, kKey);
    QCOMPARE(QString::fromStdString(first),
             QStringLiteral("10.101.0.1\ncreate_file\n/Talvonex/CONFIG_NET.TXT\n[AP] No\n"
                            "[SSID] Office\n[PASS] long-secret\n[ENC] WPA\n[DHCP] Yes\n"
                            "[IP] 192.168.5.20\n[MASK] 255.255.255.0\n[GW] 192.168.5.1\n"));
    QCOMPARE(run.sent[1].to, std::string("3"));
    QCOMPARE(QString::fromStdString(scramble_text(run.sent[6].bytes, kKey)),
             QStringLiteral("10.101.0.1\ncreate_file\n/Talvonex/actualizado\n"));

    QVERIFY(run.verdict("10.101.0.1", "Success"));
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.at(0).at(0).value<std::string>(), std::string("10.101.0.1"));
    // The next device is asked from the event loop, once this one's result is out.
    QTRY_COMPARE(run.sent.back().kind + " " + run.sent.back().to,
                 std::string("request 10.101.0.2"));
    QVERIFY(run.reply("10.101.0.2", kReply));
    QVERIFY(run.reach(RolloutRun::Phase::AwaitingVerdict));
    QCOMPARE(run.sent.back().to, std::string("4"));
    QVERIFY(run.verdict("10.101.0.2", "Success"));

    QCOMPARE(finished.count(), 1);
    QVERIFY(!run.rollout.isRunning());
    QCOMPARE(outcomes(run.rollout),
             (std::vector<std::string>{"Saved, restarting", "Saved, restarting"}));
    QCOMPARE(run.writes(), 12);
}

void RolloutRunTest::answers_takenOnlyFromTheDeviceWorkedOn()
{
    Run run({2000, 5, 2000});
    run.start({device("10.101.0.1"), device("10.101.0.2")}, {"Office", 0, ""});
    // Another device's reply, and a reply of twelve parts, are no answer to this request.
    QVERIFY(!run.reply("10.101.0.2", kReply));
    QVERIFY(!run.reply("10.101.0.1", kReply.substr(0, kReply.size() - 1)));
    QVERIFY(!run.verdict("10.101.0.1", "Success"));
    QCOMPARE(run.writes(), 0);

    QVERIFY(run.reply("10.101.0.1", kReply));
    // A verdict before the set is complete belongs to no write of this roll-out.
    QCOMPARE(run.rollout.phase(), RolloutRun::Phase::Writing);
    QVERIFY(!run.verdict("10.101.0.1", "Success"));
    QVERIFY(run.reach(RolloutRun::Phase::AwaitingVerdict));
    QVERIFY(!run.verdict("10.101.0.2", "Success"));
    QVERIFY(!run.verdict("10.101.0.1", "neither word"));
    QVERIFY(!run.reply("10.101.0.1", kReply));
    QCOMPARE(run.rollout.currentDevice(), 0);
    QVERIFY(run.verdict("10.101.0.1", "Success"));
    QCOMPARE(run.rollout.currentDevice(), 1);
}

void RolloutRunTest::pacing_neverShorterThanThePause()
{
    // The device needs the whole pause to store each file: a timer allowed to fire early (as
    // coarse timers are, by up to 5 %) would cut it short.
    constexpr int kPauseMs = 200; // as the window paces
    Run run({2000, kPauseMs, 2000});
    run.start({device("10.101.0.1")}, {"Office", 0, ""});
    QVERIFY(run.reply("10.101.0.1", kReply));
    QVERIFY(run.reach(RolloutRun::Phase::AwaitingVerdict));
    QCOMPARE(run.writes(), 6);
    for (std::size_t i = 2; i < run.sent.size(); ++i) {
        const qint64 gapNs = run.sent[i].atNs - run.sent[i - 1].atNs;
        QVERIFY2(
            gapNs >= kPauseMs * 1000000LL,
            qPrintable(
                QStringLiteral("message %1 followed after %2 ms").arg(i).arg(double(gapNs) / 1e6)));
    }
}

void RolloutRunTest::timeouts_endTheDeviceAndTheNextBegins()
{
    Run run;
    QSignalSpy finished(&run.rollout, &RolloutRun::finished);
    run.start({device("10.101.0.1"), device("10.101.0.2")}, {"Office", 0, ""});
    // The first never answers the request; the second answers it and never gives a verdict.
    QVERIFY(QTest::qWaitFor([&] { return run.sent.size() == 2; }, 2000));
    QCOMPARE(run.kinds(), (std::vector<std::string>{"request 10.101.0.1", "request 10.101.0.2"}));
    QVERIFY(run.reply("10.101.0.2", kReply));
    QVERIFY(finished.wait(2000));
    QCOMPARE(run.writes(), 6);
    QCOMPARE(outcomes(run.rollout),
             (std::vector<std::string>{"No answer to the settings request", "No verdict"}));
}

void RolloutRunTest::verdict_errorWinsAndIsActedOnOnce()
{
    Run run;
    QSignalSpy saved(&run.rollout, &RolloutRun::deviceSaved);
    run.start({device("10.101.0.1")}, {"Office", 0, ""});
    QVERIFY(run.reply("10.101.0.1", kReply));
    QVERIFY(run.reach(RolloutRun::Phase::AwaitingVerdict));
    QVERIFY(run.verdict("10.101.0.1", "Success and Error"));
    QVERIFY(!run.verdict("10.101.0.1", "Success"));
    QCOMPARE(saved.count(), 0);
    QCOMPARE(outcomes(run.rollout), std::vector<std::string>{"Incorrect password"});
}

void RolloutRunTest::failedCheck_writesNothingAndGoesOn()
{
    Run run;
    run.start({device("10.101.0.1"), device("10.101.0.2")}, {"Office", 0, ""});
    // Static Wi-Fi in 172.16.0.x while Ethernet is there too.
    QVERIFY(run.reply("10.101.0.1",
                      "network_response;no;Old;open;;no;172.16.0.9;255.255.255.0;172.16.0.1;no;"
                      "172.16.0.5;255.255.255.0;172.16.0.1;"));
    QCOMPARE(run.writes(), 0);
    QCOMPARE(run.rollout.currentDevice(), 1);
    // Between two devices nothing is awaited: a reply now answers no request.
    QCOMPARE(run.rollout.phase(), RolloutRun::Phase::NextDevice);
    QVERIFY(!run.reply("10.101.0.2", kReply));
    QTRY_COMPARE(run.kinds().back(), std::string("request 10.101.0.2"));
    QCOMPARE(outcomes(run.rollout)[0],
             std::string("Wifi and Ethernet can't be in the same subnet"));
}

void RolloutRunTest::cancel_finishesTheDeviceBeingWrittenOnly()
{
    Run run;
    QSignalSpy finished(&run.rollout, &RolloutRun::finished);
    run.start({device("10.101.0.1"), device("10.101.0.2"), device("10.101.0.3")},
              {"Office", 0, ""});
    QVERIFY(run.reply("10.101.0.1", kReply));
    QCOMPARE(run.rollout.phase(), RolloutRun::Phase::Writing);
    run.rollout.cancel();
    QVERIFY(run.reach(RolloutRun::Phase::AwaitingVerdict));
    QCOMPARE(run.writes(), 6);
    QVERIFY(run.verdict("10.101.0.1", "Success"));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(run.kinds().front(), std::string("request 10.101.0.1"));
    QCOMPARE(run.sent.size(), std::size_t(7)); // no request to the others
    QCOMPARE(outcomes(run.rollout),
             (std::vector<std::string>{"Saved, restarting", "Not written (cancelled)",
                                       "Not written (cancelled)"}));
}

void RolloutRunTest::cancel_whileAskingWritesNothing()
{
    Run run({2000, 5, 2000});
    QSignalSpy finished(&run.rollout, &RolloutRun::finished);
    run.start({device("10.101.0.1"), device("10.101.0.2")}, {"Office", 0, ""});
    run.rollout.cancel();
    QCOMPARE(finished.count(), 1);
    QVERIFY(!run.reply("10.101.0.1", kReply));
    QTest::qWait(50);
    QCOMPARE(run.kinds(), std::vector<std::string>{"request 10.101.0.1"});
    QCOMPARE(outcomes(run.rollout),
             (std::vector<std::string>{"Not written (cancelled)", "Not written (cancelled)"}));
}

void RolloutRunTest::cancel_betweenTwoDevicesAsksNoOther()
{
    Run run;
    QSignalSpy finished(&run.rollout, &RolloutRun::finished);
    // Cancel pressed just as the first device's result came in.
    connect(&run.rollout, &RolloutRun::deviceFinished, &run.rollout, [&] { run.rollout.cancel(); });
    run.start({device("10.101.0.1"), device("10.101.0.2")}, {"Office", 0, ""});
    QVERIFY(run.reply("10.101.0.1", kReply));
    QVERIFY(run.reach(RolloutRun::Phase::AwaitingVerdict));
    QVERIFY(run.verdict("10.101.0.1", "Success"));
    QVERIFY(finished.wait(2000));
    QTest::qWait(20);
    QCOMPARE(run.sent.size(), std::size_t(7));
    QCOMPARE(outcomes(run.rollout),
             (std::vector<std::string>{"Saved, restarting", "Not written (cancelled)"}));
}

void RolloutRunTest::refusedSend_endsThatDeviceOnly()
{
    Run run;
    QSignalSpy finished(&run.rollout, &RolloutRun::finished);
    run.failSends = true;
    run.start({device("10.101.0.1"), device("10.101.0.2")}, {"Office", 0, ""});
    QVERIFY(finished.wait(2000));
    QCOMPARE(outcomes(run.rollout), (std::vector<std::string>{"Not sent: Network is unreachable",
                                                              "Not sent: Network is unreachable"}));
}

void RolloutRunTest::answers_countOnlyFromTheDevicesInterface()
{
    Run run({2000, 5, 2000});
    run.start({device("10.101.0.1", 3)}, {"Office", 0, ""});
    // Asked through the interface it was found on.
    QCOMPARE(run.sent.at(0).via, 3);
    // The same address on another network is another device.
    QVERIFY(!run.rollout.takeSettingsReply("10.101.0.1", kReply, 4));
    QVERIFY(run.rollout.takeSettingsReply("10.101.0.1", kReply, 3));
    QVERIFY(run.reach(RolloutRun::Phase::AwaitingVerdict));
    QVERIFY(!run.rollout.takeVerdict("10.101.0.1", Verdict::Success, 4));
    QVERIFY(run.rollout.isRunning());
    QVERIFY(run.rollout.takeVerdict("10.101.0.1", Verdict::Success, 3));
    QCOMPARE(outcomes(run.rollout), std::vector<std::string>{"Saved, restarting"});
}

void RolloutRunTest::listChanged_deviceNotWrittenOthersAre_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("result");
    const QString shared = "Two devices answer from this address: not written";
    const QString changed = "No longer listed as it was: not written";
    QTest::addRow("a second identifier answers") << "second identifier" << shared;
    QTest::addRow("removed from the list") << "removed" << changed;
    QTest::addRow("another device listed there") << "replaced" << changed;
    QTest::addRow("listed again on another interface") << "other interface" << changed;
}

void RolloutRunTest::listChanged_deviceNotWrittenOthersAre()
{
    QFETCH(QString, change);
    QFETCH(QString, result);
    Run run;
    QSignalSpy finished(&run.rollout, &RolloutRun::finished);
    const WebServer first = device("10.101.0.1");
    WebServer other = first;
    other.identifier = "TVX-OTHER";
    // The list changes after the devices were chosen, before the first one is reached.
    connect(&run.rollout, &RolloutRun::started, &run.rollout, [&] {
        if (change == "second identifier") {
            run.listed.add_announcement(first.ip, announcementOf(other), 3);
        } else {
            run.listed.remove(first.ip);
            if (change == "replaced")
                run.listed.add_announcement(first.ip, announcementOf(other), 3);
            if (change == "other interface")
                run.listed.add_announcement(first.ip, announcementOf(first), 7);
        }
    });
    run.start({first, device("10.101.0.2")}, {"Office", 0, ""});
    // Nothing goes to the first device, not even the settings request.
    QTRY_COMPARE(run.kinds(), std::vector<std::string>{"request 10.101.0.2"});
    QVERIFY(run.reply("10.101.0.2", kReply));
    QVERIFY(run.reach(RolloutRun::Phase::AwaitingVerdict));
    QVERIFY(run.verdict("10.101.0.2", "Success"));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(run.writes(), 6);
    QCOMPARE(QString::fromStdString(scramble_text(run.sent[1].bytes, kKey)).section(u'\n', 0, 0),
             QStringLiteral("10.101.0.2"));
    QCOMPARE(outcomes(run.rollout),
             (std::vector<std::string>{result.toStdString(), "Saved, restarting"}));
}

void RolloutRunTest::secondDeviceHeardWhileAsked_replyTakenNothingWritten()
{
    Run run;
    const WebServer first = device("10.101.0.1");
    run.start({first}, {"Office", 0, ""});
    QCOMPARE(run.kinds(), std::vector<std::string>{"request 10.101.0.1"});
    WebServer other = first;
    other.identifier = "TVX-OTHER";
    run.listed.add_announcement(first.ip, announcementOf(other), 3);
    // The reply may be either device's: it ends the wait, and nothing is written.
    QVERIFY(run.reply("10.101.0.1", kReply));
    QVERIFY(!run.rollout.isRunning());
    QCOMPARE(run.writes(), 0);
    QCOMPARE(outcomes(run.rollout),
             std::vector<std::string>{"Two devices answer from this address: not written"});
}

void RolloutRunTest::secondDeviceHeardDuringTheSet_setIsNeverCut()
{
    Run run;
    const WebServer first = device("10.101.0.1");
    run.start({first}, {"Office", 0, ""});
    QVERIFY(run.reply("10.101.0.1", kReply));
    QCOMPARE(run.rollout.phase(), RolloutRun::Phase::Writing);
    WebServer other = first;
    other.identifier = "TVX-OTHER";
    run.listed.add_announcement(first.ip, announcementOf(other), 3);
    // Half a set would leave the device with some new files and some old: the set goes out whole.
    QVERIFY(run.reach(RolloutRun::Phase::AwaitingVerdict));
    QCOMPARE(run.writes(), 6);
    QVERIFY(run.verdict("10.101.0.1", "Success"));
    QCOMPARE(outcomes(run.rollout), std::vector<std::string>{"Saved, restarting"});
}

void RolloutRunTest::held_noOtherDeviceBeginsUntilReleased()
{
    Run run;
    QSignalSpy finished(&run.rollout, &RolloutRun::finished);
    run.start({device("10.101.0.1"), device("10.101.0.2"), device("10.101.0.3")},
              {"Office", 0, ""});
    QVERIFY(run.reply("10.101.0.1", kReply));
    // Held in the middle of a set: the set goes on, the device's verdict still counts.
    run.rollout.setHeld(true);
    QVERIFY(run.reach(RolloutRun::Phase::AwaitingVerdict));
    QVERIFY(run.verdict("10.101.0.1", "Success"));
    QTest::qWait(100);
    QCOMPARE(run.kinds().back(), std::string("write"));
    QCOMPARE(run.rollout.phase(), RolloutRun::Phase::NextDevice);
    // Released: the next device is asked; held again and cancelled: no other is.
    run.rollout.setHeld(false);
    QTRY_COMPARE(run.kinds().back(), std::string("request 10.101.0.2"));
    QVERIFY(run.reply("10.101.0.2", kReply));
    run.rollout.setHeld(true);
    run.rollout.cancel();
    QVERIFY(run.reach(RolloutRun::Phase::AwaitingVerdict));
    QVERIFY(run.verdict("10.101.0.2", "Error"));
    run.rollout.setHeld(false);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(run.writes(), 12);
    QCOMPARE(outcomes(run.rollout),
             (std::vector<std::string>{"Saved, restarting", "Incorrect password",
                                       "Not written (cancelled)"}));
}

void RolloutRunTest::severalAtATime_eachSetWholeAndPacedAtMostNInFlight_data()
{
    QTest::addColumn<int>("devicesAtATime");
    QTest::addColumn<int>("devices");
    QTest::addRow("one at a time, 3 devices") << 1 << 3;
    QTest::addRow("two at a time, 5 devices") << 2 << 5;
    QTest::addRow("eight at a time, 8 devices") << 8 << 8;
    QTest::addRow("eight at a time, 20 devices") << 8 << 20;
}

void RolloutRunTest::severalAtATime_eachSetWholeAndPacedAtMostNInFlight()
{
    QFETCH(int, devicesAtATime);
    QFETCH(int, devices);
    // The device needs the whole pause between two of its own messages; a short wait for the
    // device that never answers its request.
    constexpr int kPauseMs = 200;
    Run run({400, kPauseMs, 2000});
    QSignalSpy finished(&run.rollout, &RolloutRun::finished);
    InFlightWatch watch(run.rollout);
    // Every third device refuses the password, the fifth never answers the request; the others
    // save.
    std::vector<std::string> expected;
    for (int n = 1; n <= devices; ++n) {
        const std::string ip = "10.101.0." + std::to_string(n);
        if (n == 5) {
            expected.push_back("No answer to the settings request");
            continue;
        }
        const bool refuses = n % 3 == 0;
        run.answers[ip] = {kReply, refuses ? "Error" : "Success"};
        expected.push_back(refuses ? "Incorrect password" : "Saved, restarting");
    }
    run.start(numberedDevices(devices), {"Office", 2, "long-secret"}, devicesAtATime);
    QVERIFY(finished.wait(20000));

    QCOMPARE(outcomes(run.rollout), expected);
    QCOMPARE(run.answersRefused, 0);
    // Asked in list order, never more than N at once, and as many as N when there were enough.
    std::vector<int> inListOrder(static_cast<std::size_t>(devices));
    std::iota(inListOrder.begin(), inListOrder.end(), 0);
    QCOMPARE(watch.started, inListOrder);
    std::vector<std::string> requested;
    for (const Sent& s : run.sent)
        if (s.kind == "request")
            requested.push_back(s.to);
    std::vector<std::string> addresses;
    for (const WebServer& d : numberedDevices(devices))
        addresses.push_back(d.ip);
    QCOMPARE(requested, addresses);
    QVERIFY(watch.agrees);
    QCOMPARE(watch.most, std::min(devicesAtATime, devices));

    // Each device's own six, whole and in order, none sooner than the pause after the one before.
    for (int n = 1; n <= devices; ++n) {
        const std::string ip = "10.101.0." + std::to_string(n);
        const std::vector<Sent> set = run.writesFor(ip);
        std::vector<std::string> paths;
        for (const Sent& s : set)
            paths.push_back(s.path);
        QCOMPARE(paths, n == 5 ? std::vector<std::string>{} : kSetPaths);
        for (std::size_t i = 1; i < set.size(); ++i) {
            const qint64 gapNs = set[i].atNs - set[i - 1].atNs;
            QVERIFY2(gapNs >= kPauseMs * 1000000LL,
                     qPrintable(QStringLiteral("%1: message %2 followed after %3 ms")
                                    .arg(QString::fromStdString(ip))
                                    .arg(i + 1)
                                    .arg(double(gapNs) / 1e6)));
        }
    }
    // Several at a time, the sets go out side by side: another device's message comes between
    // the first device's first and last.
    const std::vector<Sent> first = run.writesFor("10.101.0.1");
    const bool interleaved = std::any_of(run.sent.begin(), run.sent.end(), [&](const Sent& s) {
        return s.kind == "write" && s.target != "10.101.0.1" && s.atNs > first.front().atNs &&
               s.atNs < first.back().atNs;
    });
    QCOMPARE(interleaved, devicesAtATime > 1);
}

void RolloutRunTest::severalAtATime_crossedRepliesAndVerdictsReachTheirOwnDevice()
{
    Run run({2000, 5, 2000});
    std::vector<WebServer> devices = numberedDevices(3);
    devices[2].interface_index = 4;
    QSignalSpy saved(&run.rollout, &RolloutRun::deviceSaved);
    run.start(devices, {"Office", 2, "long-secret"}, 3);
    QCOMPARE(run.kinds(), (std::vector<std::string>{"request 10.101.0.1", "request 10.101.0.2",
                                                    "request 10.101.0.3"}));
    QCOMPARE(run.rollout.devicesInFlight(), (std::vector<int>{0, 1, 2}));

    // Replies in another order than asked; one from an address not in the roll-out, one from
    // the third device's address on another interface: neither belongs to anyone.
    QVERIFY(!run.rollout.takeSettingsReply("10.101.0.9", replyWithAddress(99), 3));
    QVERIFY(!run.rollout.takeSettingsReply("10.101.0.3", replyWithAddress(99), 3));
    QVERIFY(run.rollout.takeSettingsReply("10.101.0.3", replyWithAddress(33), 4));
    QVERIFY(run.reply("10.101.0.1", replyWithAddress(11)));
    // The second is still asked: a verdict from it now answers no set.
    QCOMPARE(run.rollout.phaseOf(1), RolloutRun::Phase::AwaitingSettings);
    QVERIFY(!run.verdict("10.101.0.2", "Success"));
    QVERIFY(!run.reply("10.101.0.1", replyWithAddress(99)));
    QVERIFY(run.reply("10.101.0.2", replyWithAddress(22)));
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (int index : {0, 1, 2})
                if (run.rollout.phaseOf(index) != RolloutRun::Phase::AwaitingVerdict)
                    return false;
            return true;
        },
        2000));

    // Each set carries its own device's reply, and names that device.
    for (const auto& [ip, address] :
         std::vector<std::pair<std::string, std::string>>{{"10.101.0.1", "192.168.5.11"},
                                                          {"10.101.0.2", "192.168.5.22"},
                                                          {"10.101.0.3", "192.168.5.33"}}) {
        const std::vector<Sent> set = run.writesFor(ip);
        QCOMPARE(set.size(), std::size_t(6));
        QCOMPARE(QString::fromStdString(scramble_text(set[0].bytes, kKey)),
                 QString::fromStdString(ip +
                                        "\ncreate_file\n/Talvonex/CONFIG_NET.TXT\n[AP] No\n"
                                        "[SSID] Office\n[PASS] long-secret\n[ENC] WPA\n"
                                        "[DHCP] Yes\n[IP] " +
                                        address + "\n[MASK] 255.255.255.0\n[GW] 192.168.5.1\n"));
    }
    // Verdicts in yet another order; the third's from the wrong interface is nobody's.
    QVERIFY(!run.rollout.takeVerdict("10.101.0.3", Verdict::Success, 3));
    QVERIFY(run.verdict("10.101.0.2", "Error"));
    QVERIFY(!run.verdict("10.101.0.2", "Success"));
    QVERIFY(run.rollout.takeVerdict("10.101.0.3", Verdict::Success, 4));
    QCOMPARE(run.rollout.devicesInFlight(), std::vector<int>{0});
    QVERIFY(run.verdict("10.101.0.1", "Success"));
    QVERIFY(!run.rollout.isRunning());
    QCOMPARE(
        outcomes(run.rollout),
        (std::vector<std::string>{"Saved, restarting", "Incorrect password", "Saved, restarting"}));
    QCOMPARE(saved.count(), 2);
    QCOMPARE(saved.at(0).at(0).value<std::string>(), std::string("10.101.0.3"));
    QCOMPARE(saved.at(1).at(0).value<std::string>(), std::string("10.101.0.1"));
}

void RolloutRunTest::severalAtATime_cancelFinishesEverySetOutAndBeginsNoOther()
{
    Run run({2000, 20, 2000});
    QSignalSpy finished(&run.rollout, &RolloutRun::finished);
    run.start(numberedDevices(5), {"Office", 0, ""}, 3);
    // Two sets going out, the third device still asked for its settings.
    QVERIFY(run.reply("10.101.0.1", kReply));
    QVERIFY(run.reply("10.101.0.2", kReply));
    QCOMPARE(run.rollout.phaseOf(0), RolloutRun::Phase::Writing);
    QCOMPARE(run.rollout.phaseOf(2), RolloutRun::Phase::AwaitingSettings);
    run.rollout.cancel();
    // Nothing had gone to the third: it is left as it is at once; its reply now answers nothing.
    QCOMPARE(run.rollout.devicesInFlight(), (std::vector<int>{0, 1}));
    QVERIFY(!run.reply("10.101.0.3", kReply));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return run.rollout.phaseOf(0) == RolloutRun::Phase::AwaitingVerdict &&
                   run.rollout.phaseOf(1) == RolloutRun::Phase::AwaitingVerdict;
        },
        2000));
    QCOMPARE(run.writesFor("10.101.0.1").size(), std::size_t(6));
    QCOMPARE(run.writesFor("10.101.0.2").size(), std::size_t(6));
    // Both verdicts still count, and the roll-out ends with the last.
    QVERIFY(run.verdict("10.101.0.2", "Success"));
    QVERIFY(run.rollout.isRunning());
    QVERIFY(run.verdict("10.101.0.1", "Error"));
    QCOMPARE(finished.count(), 1);
    QTest::qWait(50);
    QCOMPARE(run.kinds().size(), std::size_t(3 + 12)); // no request to the fourth or fifth
    QCOMPARE(outcomes(run.rollout),
             (std::vector<std::string>{"Incorrect password", "Saved, restarting",
                                       "Not written (cancelled)", "Not written (cancelled)",
                                       "Not written (cancelled)"}));
}

void RolloutRunTest::severalAtATime_heldNoneBeginsTheSetsOutFinish()
{
    Run run({2000, 5, 2000});
    QSignalSpy finished(&run.rollout, &RolloutRun::finished);
    run.start(numberedDevices(5), {"Office", 0, ""}, 2);
    QVERIFY(run.reply("10.101.0.1", kReply));
    QVERIFY(run.reply("10.101.0.2", kReply));
    // Held while both sets go out: both finish with their verdicts, no third device is asked.
    run.rollout.setHeld(true);
    QVERIFY(QTest::qWaitFor([&] { return run.writes() == 12; }, 2000));
    QVERIFY(run.verdict("10.101.0.1", "Success"));
    QVERIFY(run.verdict("10.101.0.2", "Success"));
    QTest::qWait(100);
    QCOMPARE(run.rollout.inFlightCount(), 0);
    QCOMPARE(run.rollout.phase(), RolloutRun::Phase::NextDevice);
    QCOMPARE(run.rollout.currentDevice(), 2);
    QCOMPARE(run.kinds().back(), std::string("write"));
    // Released: the next two are asked together.
    run.rollout.setHeld(false);
    QTRY_COMPARE(run.rollout.devicesInFlight(), (std::vector<int>{2, 3}));
    QCOMPARE(run.kinds().back(), std::string("request 10.101.0.4"));
    // Held and cancelled with both still asked: nothing more goes out, and the roll-out ends.
    run.rollout.setHeld(true);
    run.rollout.cancel();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(outcomes(run.rollout),
             (std::vector<std::string>{"Saved, restarting", "Saved, restarting",
                                       "Not written (cancelled)", "Not written (cancelled)",
                                       "Not written (cancelled)"}));
    QCOMPARE(run.writes(), 12);
}

void RolloutRunTest::severalAtATime_oneDevicePerAddressInFlight()
{
    // The same device chosen twice: its second turn waits for the first to end, and so do the
    // devices after it, which keep their list order.
    Run run({2000, 5, 2000});
    const WebServer first = device("10.101.0.1");
    run.start({first, first, device("10.101.0.2")}, {"Office", 0, ""}, 3);
    QCOMPARE(run.kinds(), std::vector<std::string>{"request 10.101.0.1"});
    QVERIFY(run.reply("10.101.0.1", kReply));
    QVERIFY(QTest::qWaitFor([&] { return run.verdict("10.101.0.1", "Error"); }, 2000));
    QTRY_COMPARE(run.rollout.devicesInFlight(), (std::vector<int>{1, 2}));
    QCOMPARE(run.kinds().back(), std::string("request 10.101.0.2"));
    QVERIFY(run.reply("10.101.0.1", kReply));
    QCOMPARE(run.rollout.phaseOf(1), RolloutRun::Phase::Writing);
    QCOMPARE(run.rollout.phaseOf(2), RolloutRun::Phase::AwaitingSettings);
    run.rollout.cancel();
    QVERIFY(QTest::qWaitFor([&] { return run.verdict("10.101.0.1", "Success"); }, 2000));
    QCOMPARE(outcomes(run.rollout),
             (std::vector<std::string>{"Incorrect password", "Saved, restarting",
                                       "Not written (cancelled)"}));
}

void RolloutRunTest::timeLeft_fromThePacingAndTheDevicesAtATime_data()
{
    // 100 ms pauses: 500 ms a device. Every device in flight is still asked for its settings.
    QTest::addColumn<int>("devicesAtATime");
    QTest::addColumn<int>("devices");
    QTest::addColumn<int>("expectedMs");
    QTest::addRow("one at a time: 5 one after another") << 1 << 5 << 2500;
    QTest::addRow("two at a time: 3 turns of 500 ms") << 2 << 5 << 1500;
    QTest::addRow("two at a time, even: 2 turns") << 2 << 4 << 1000;
    QTest::addRow("eight at a time, 5 devices: all at once") << 8 << 5 << 500;
    QTest::addRow("eight at a time, 20 devices: 3 turns") << 8 << 20 << 1500;
}

void RolloutRunTest::timeLeft_fromThePacingAndTheDevicesAtATime()
{
    QFETCH(int, devicesAtATime);
    QFETCH(int, devices);
    QFETCH(int, expectedMs);
    Run run({2000, 100, 2000});
    run.start(numberedDevices(devices), {"Office", 0, ""}, devicesAtATime);
    QCOMPARE(run.rollout.millisecondsLeft(), expectedMs);
    run.rollout.cancel();
    QVERIFY(!run.rollout.isRunning());
    QCOMPARE(run.rollout.millisecondsLeft(), 0);
}

} // namespace

QTEST_GUILESS_MAIN(RolloutRunTest)
#include "tst_rollout_run.moc"
