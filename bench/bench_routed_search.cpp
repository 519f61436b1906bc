// A network searched past a router: the real window with the program's endpoint in the virtual
// LAN's tool namespace searches a /20 (4,094 addresses) of the routed LAN, where a thousand
// simulated devices answer. How long until the last one is listed, how long the search took to
// go out, and the longest stall of the window's thread meanwhile.
// Prints rows of the shared table (bench/run); nothing here passes or fails.

#include "arguments.h"
#include "figures.h"
#include "window_setup.h"
#include "window_watch.h"

#include "app/device_list_model.h"
#include "session/device_session.h"

#include <QApplication>

using namespace nimbrel;
using namespace nimbrel::bench;

namespace {

int run(int devices, const std::string& network)
{
    const ParsedSearchEntries entries = parse_search_entries(network);
    if (!entries.fault.empty())
        throw std::runtime_error(entries.fault);
    testing::ProgramWindow window(kNoPeriodicSearch);
    const int addresses = static_cast<int>(search_addresses(entries.entries).size());

    double sentMs = 0;
    int sent = 0;
    QObject::connect(&window.session, &DeviceSession::networkSearchFinished, &window.session,
                     [&](int count, int, const std::string&) {
                         sentMs = realtimeMs();
                         sent = count;
                     });
    ListGrowth growth(window.form.listModel());
    runFor(300); // the window's first showing and painting are not the search's
    Heartbeat heartbeat;
    heartbeat.start();
    const double startMs = realtimeMs();
    window.session.searchNetworks(entries.entries);
    // Bounded: the search goes out in about 2 s, every device answers at once.
    runUntil([&] { return window.servers.count() >= devices && sent > 0; }, 20000);
    runFor(300); // a late answer would still be listed
    heartbeat.stop();

    const std::string label =
        "network search past a router, " + network + ", " + grouped(devices) + " devices";
    printRow(label, "devices listed", grouped(window.servers.count()) + " of " + grouped(devices),
             "all of them");
    printRow(label, "addresses searched", grouped(sent) + " of " + grouped(addresses));
    printRow(label, "search start to last address sent", withUnit(sentMs - startMs, 0, "ms"),
             "about 2,000 ms for a /20");
    printRow(label, "search start to last device listed",
             withUnit(growth.lastGrowthMs() - startMs, 0, "ms"));
    printRow(label, "longest stall of the window's thread",
             withUnit(heartbeat.longestStallMs(), 1, "ms"), "under 16 ms");
    return window.servers.count() == devices ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return runBenchmark("bench_routed_search", argc, argv, [](const Arguments& arguments) {
        return run(static_cast<int>(arguments.number("devices", 1000)),
                   arguments.text("network", "10.120.0.0/20"));
    });
}
