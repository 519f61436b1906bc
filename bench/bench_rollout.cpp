// Wi-Fi roll-out: "Configure Wi-Fi on several devices..." in the real window (program defaults:
// 200 ms between the six messages, 3 s for a settings reply, 5 s for a verdict) on every device
// of LAN 1, where nimbrel-devsim answers each settings request and verdict at once, with
// --parallel devices at a time. The time from Start to the last result, per device, the pauses
// inside each device's set on the wire and the longest stall of the window's thread.
//
// Run by bench/run with nimbrel-devsim (--count N from NIMBREL_LAN1_FIRST_DEVICE) in LAN 1.

#include "arguments.h"
#include "figures.h"
#include "packet_probe.h"
#include "vlan_env.h"
#include "window_setup.h"
#include "window_watch.h"

#include "app/rollout_dialog.h"
#include "app/tform1.h"
#include "config/scramble.h"
#include "net/protocol.h"
#include "session/rollout_run.h"
#include "window_widgets.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <map>

using namespace nimbrel;
using namespace nimbrel::bench;
using nimbrel::testing::child;

namespace {

// When each device's turn began and ended (wall clock, by its place in the roll-out), and how
// many were in flight at most.
struct Turns {
    std::map<int, double> startMs;
    std::map<int, double> endMs;
    double lastEndMs = 0;
    int saved = 0;
    int inFlight = 0;
    int mostInFlight = 0;
};

void watchTurns(const RolloutRun& rollout, Turns& turns)
{
    QObject::connect(&rollout, &RolloutRun::deviceStarted, &rollout, [&turns](int index) {
        turns.startMs[index] = realtimeMs();
        turns.mostInFlight = std::max(turns.mostInFlight, ++turns.inFlight);
    });
    QObject::connect(&rollout, &RolloutRun::deviceFinished, &rollout,
                     [&turns](int index, const RolloutResult& result) {
                         turns.lastEndMs = turns.endMs[index] = realtimeMs();
                         --turns.inFlight;
                         turns.saved += result.outcome == RolloutOutcome::Saved ? 1 : 0;
                     });
}

// The pauses inside each device's write, as LAN 1's interface received the messages: the gap
// between two messages of one device's set. The sets of devices in flight together interleave,
// so each message is told by the device its unscrambled text names.
std::vector<double> pausesOnTheWire(const PacketProbe& probe)
{
    std::vector<double> gaps;
    std::map<std::string, double> previousMs;
    for (const CapturedDatagram& datagram : probe.captured()) {
        if (datagram.payload.find(kSearchWord) != std::string::npos ||
            datagram.payload == kSettingsRequest)
            continue;
        const std::string text = scramble_text(datagram.payload, kSimulatedAdminPassword);
        const std::string target = text.substr(0, text.find('\n'));
        if (const auto previous = previousMs.find(target); previous != previousMs.end())
            gaps.push_back(datagram.timeMs - previous->second);
        previousMs[target] = datagram.timeMs;
    }
    return gaps;
}

void printPauses(const std::string& label, std::vector<double> gaps)
{
    if (gaps.empty())
        return;
    const auto [shortest, longest] = std::minmax_element(gaps.begin(), gaps.end());
    const auto under =
        std::count_if(gaps.begin(), gaps.end(), [](double gap) { return gap < 200; });
    printRow(label,
             "pause between two messages of one device's set on the wire: min / median / max",
             withUnit(*shortest, 1, "ms") + " / " + withUnit(median(gaps), 1, "ms") + " / " +
                 withUnit(*longest, 1, "ms"),
             "200 ms, as Send paces them");
    printRow(label, "pauses shorter than 200 ms",
             grouped(under) + " of " + grouped(static_cast<long long>(gaps.size())), "0");
}

void printFigures(const std::string& label, int devices, int devicesAtATime, const Turns& turns,
                  double totalMs, int estimateMs, double stallMs)
{
    std::vector<double> perDevice;
    for (const auto& [index, endMs] : turns.endMs)
        if (const auto start = turns.startMs.find(index); start != turns.startMs.end())
            perDevice.push_back(endMs - start->second);
    printRow(label, "devices saved", std::to_string(turns.saved) + " of " + std::to_string(devices),
             "all of them");
    printRow(label, "most devices in flight at once", std::to_string(turns.mostInFlight),
             std::to_string(std::min(devicesAtATime, devices)));
    printRow(label, "Start to last result", withUnit(totalMs / 1000, 1, "s"),
             devices == 50 && devicesAtATime > 1    ? "under 8 s"
             : devices == 200 && devicesAtATime > 1 ? "under 30 s"
                                                    : "");
    printRow(label, "per device (total / devices)", withUnit(totalMs / devices, 0, "ms"),
             devicesAtATime == 1
                 ? "at least 1,000 ms: five pauses of 200 ms"
                 : "at least 1,000 ms / " + std::to_string(devicesAtATime) + " at a time");
    if (!perDevice.empty()) {
        const auto [shortest, longest] = std::minmax_element(perDevice.begin(), perDevice.end());
        printRow(label, "one device's turn: min / median / max",
                 withUnit(*shortest, 0, "ms") + " / " + withUnit(median(perDevice), 0, "ms") +
                     " / " + withUnit(*longest, 0, "ms"));
    }
    printRow(label, "time left shown at Start / taken",
             withUnit(estimateMs / 1000.0, 1, "s") + " / " + withUnit(totalMs / 1000, 1, "s"));
    printRow(label, "longest stall of the window's thread", withUnit(stallMs, 1, "ms"),
             "under 16 ms");
}

int run(int devices, int devicesAtATime)
{
    requireToolNamespace();
    testing::ProgramWindow window(kNoPeriodicSearch);
    listDevices(window, devices);
    const RolloutRun& rollout = window.session.rollout();

    WifiRolloutDialog* dialog = openFilledRolloutDialog(window.form, devicesAtATime);
    Turns turns;
    watchTurns(rollout, turns);
    PacketProbe probe(vlanVariable("NIMBREL_LAN1_IFACE_LAN"), DiscoveryPort,
                      vlanVariable("NIMBREL_LAN1_NS"));
    Heartbeat heartbeat;
    heartbeat.start();
    const double startMs = realtimeMs();
    QTest::mouseClick(child<QPushButton>(*dialog, "b_rollout_start"), Qt::LeftButton);
    const int estimateMs = rollout.millisecondsLeft();
    // Bounded: twice what every device's longest wait (3 s + 1 s + 5 s) would take.
    runUntil([&] { return !rollout.isRunning(); }, devices * 9000 * 2);
    const double totalMs = (turns.endMs.empty() ? realtimeMs() : turns.lastEndMs) - startMs;
    heartbeat.stop();
    probe.stop();

    const std::string label =
        "Wi-Fi roll-out, " + std::to_string(devices) + " devices, " +
        (devicesAtATime == 1 ? std::string("one") : std::to_string(devicesAtATime)) + " at a time";
    printFigures(label, devices, devicesAtATime, turns, totalMs, estimateMs,
                 heartbeat.longestStallMs());
    printPauses(label, pausesOnTheWire(probe));
    // Figures are never judged here; a roll-out that did not run through means the run is broken.
    return static_cast<int>(turns.endMs.size()) == devices ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return runBenchmark("bench_rollout", argc, argv, [](const Arguments& arguments) {
        return run(static_cast<int>(arguments.number("devices", 50)),
                   static_cast<int>(arguments.number("parallel", 1)));
    });
}
