// rollout: the window's "Configure Wi-Fi on several devices...", the devices chosen as its
// dialog chooses them.

#include "cli/cli_session.h"
#include "cli/commands.h"
#include "cli/device_output.h"
#include "cli/interrupt_watch.h"
#include "cli/passwords.h"
#include "cli/text_table.h"
#include "devices/device_export.h"

#include <QString>

namespace nimbrel::cli {

namespace {

// However long a device takes, the roll-out ends within this much per device.
constexpr int kPerDeviceBoundMs = 60000;

// The devices the dialog's Start would write with nothing changed by hand: every device listed
// that the filter shows, but those it disables (older firmware, two devices on one address) and
// the access points it leaves unchecked. A line for each one left out.
std::vector<WebServer> chooseDevices(const DeviceRegistry& servers, const CommandContext& c)
{
    // Converted once, not once per device.
    const std::string filter = c.line.filter.toStdString();
    std::vector<WebServer> chosen;
    for (int i = 0; i < servers.count(); ++i) {
        const WebServer& device = servers.at(i);
        if (!device_matches(device, filter))
            continue;
        std::string leftOut;
        // The tests run in this order and the first one that applies gives the reason: an access
        // point with older firmware is reported as older firmware.
        if (!is_rollout_readable(device))
            leftOut = "Older firmware: cannot be read";
        else if (!device.other_identifier.empty())
            leftOut = "Two devices answer from this address: not written";
        else if (is_access_point(device) && !c.line.includeAccessPoints)
            leftOut = "Access point: left out (--include-access-points writes it and turns its "
                      "access point off)";
        // Each device left out gets a message line and is not returned.
        if (leftOut.empty())
            chosen.push_back(device);
        else
            c.console.message("left out: " + device_caption(device) + ": " + leftOut);
    }
    return chosen;
}

// As the dialog warns under its list.
std::string sharedAddressWarning(const std::vector<WebServer>& chosen)
{
    // Pointers into chosen, which outlives this call and is not changed while they are used.
    std::vector<const WebServer*> records;
    for (const WebServer& device : chosen)
        records.push_back(&device);
    std::string addresses;
    for (const std::string& address : shared_static_wifi_addresses(records))
        addresses += (addresses.empty() ? "" : ", ") + plain_text(address);
    // No shared address gives an empty warning, which confirm leaves out.
    if (addresses.empty())
        return {};
    return "Checked devices share a static Wi-Fi address (" + addresses +
           "): they keep their addresses and would clash on one network.";
}

// The dialog's question, at the terminal; --yes answers it.
void confirm(const CommandContext& c, std::size_t devices, const std::string& warning)
{
    std::string question = "Put " + std::to_string(devices) + " device(s) on the Wi-Fi network \"" +
                           plain_text(c.line.ssid) +
                           "\"? Each device restarts once its settings are saved.";
    if (!warning.empty())
        question += "\n\n" + warning;
    // --yes skips the question, but any warning is still printed.
    if (c.line.yes) {
        if (!warning.empty())
            c.console.message(warning);
        return;
    }
    // Without a terminal, or without a way to ask at one, a roll-out that was not confirmed is a
    // usage failure and nothing is written.
    if (!c.console.inIsTerminal || !c.console.askTerminal)
        throw CliFailure(kUsage, "rollout writes " + std::to_string(devices) +
                                     " device(s): confirm with --yes (there is no terminal to "
                                     "ask at)");
    const auto answer = c.console.askTerminal(question + " [y/N] ", false);
    // A prompt that returns nothing counts as an empty answer. Only "y" or "yes", in any case and
    // after trimming, goes on; anything else, an empty answer included, throws.
    const QString typed = QString::fromStdString(answer.value_or("")).trimmed();
    if (typed.compare(QStringLiteral("y"), Qt::CaseInsensitive) != 0 &&
        typed.compare(QStringLiteral("yes"), Qt::CaseInsensitive) != 0)
        throw CliFailure(kUsage, "Nothing was written");
}

std::vector<DeviceResult> resultsOf(const RolloutRun& rollout)
{
    std::vector<DeviceResult> results;
    for (int i = 0; i < rollout.deviceCount(); ++i) {
        const WebServer& device = rollout.device(i);
        // Each device is paired with the result at the same index in results().
        const RolloutResult& result = rollout.results()[static_cast<std::size_t>(i)];
        results.push_back(result_of(device, result));
    }
    return results;
}

void run(CliSession& session, const CommandContext& c, const std::vector<WebServer>& chosen,
         const WifiValues& values, const std::string& adminPassword)
{
    RolloutRun& rollout = session.session().rollout();
    // Both connections are made with context, so they are dropped when it is destroyed at the end
    // of run, before the locals their lambdas capture are gone.
    QObject context;
    InterruptWatch interrupt;
    // An interrupt cancels the roll-out; the devices still waiting are not started.
    QObject::connect(&interrupt, &InterruptWatch::interrupted, &context, [&] {
        c.console.message("stopping after the device being written (Ctrl-C again ends at once)");
        rollout.cancel();
    });
    QObject::connect(&rollout, &RolloutRun::deviceStarted, &context, [&](int index) {
        c.console.progress("Device " + std::to_string(index + 1) + " of " +
                           std::to_string(rollout.deviceCount()) + ": " +
                           device_caption(rollout.device(index)));
    });
    rollout.start(chosen, values, adminPassword, c.line.devicesAtATime);
    // The bound grows with the count: 3 devices give 180000 ms. Capping the count at 30000 keeps
    // the product (at most 1.8e9) within an int.
    const int bound =
        static_cast<int>(std::min<std::size_t>(chosen.size(), 30000)) * kPerDeviceBoundMs;
    // Returns once the roll-out stops running, or once the bound has passed.
    session.waitFor([&] { return !rollout.isRunning(); }, bound);
    c.console.progress("");
}

} // namespace

ExitStatus run_rollout(const CommandContext& c)
{
    // Without --wifi-password-file the Wi-Fi password is empty.
    const std::string wifiPassword =
        c.line.wifiPasswordFile.isEmpty()
            ? std::string()
            : password_from_file(c.line.wifiPasswordFile, c.console, "Wi-Fi password");
    const WifiValues values{c.line.ssid, c.line.encryption, wifiPassword};
    const std::string adminPassword = admin_password(c.line.adminPasswordFile, c.console);
    // The values and the admin password are checked before any search goes out.
    if (const auto fault = rollout_input_fault(values, adminPassword))
        throw CliFailure(kUsage, *fault);

    CliSession session(c.options, c.line.networks);
    c.console.progress("Searching...");
    session.search(
        c.line.waitMs, [&] { return reached_expected(c.line, session.devices()); }, false);
    c.console.progress("");
    if (session.devices().count() == 0) {
        say_nothing_answered(session, c);
        return kNothingAnswered;
    }
    const std::vector<WebServer> chosen = chooseDevices(session.devices(), c);
    // When the filter or the rules leave out every device found, it is a usage failure.
    if (chosen.empty())
        throw CliFailure(kUsage, "No device to write: every device found is left out");
    confirm(c, chosen.size(), sharedAddressWarning(chosen));
    run(session, c, chosen, values, adminPassword);

    const RolloutRun& rollout = session.session().rollout();
    const std::vector<DeviceResult> results = resultsOf(rollout);
    // The window's own count, so the line is the dialog's.
    const RolloutSummary summary = summarize(rollout.results());
    print_results(c, results, summary);
    // kDone only when every device in the roll-out was saved.
    return summary.saved == rollout.deviceCount() ? kDone : kSomeFailed;
}

} // namespace nimbrel::cli
