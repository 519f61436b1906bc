/*
 * Shared steps of the commands: where a result text goes, how per-device results are printed in
 * the chosen format, and how one device is found and read on a session. read_device runs
 * search_for_device first, so a device that never answers the search ends with status 3 before any
 * settings request is sent. A device that answers the search but not the request ends with status
 * 5.
 */
#include "cli/commands.h"

#include "cli/cli_session.h"
#include "cli/device_output.h"
#include "cli/output_file.h"
#include "session/search_hint.h"

namespace nimbrel::cli {

void emit_result(const CommandContext& c, const std::string& text, bool secrets)
{
    // With no --output the text goes to standard output; otherwise write_output_file gets it along
    // with the secrets flag.
    if (c.line.output.isEmpty()) {
        c.console.print(text);
        return;
    }
    write_output_file(c.line.output, text, secrets);
}

void print_results(const CommandContext& c, const std::vector<DeviceResult>& results,
                   const RolloutSummary& summary)
{
    switch (c.line.format) {
    case Format::Json:
        // Only the JSON document carries a time, and it comes from the console's clock rather than
        // the system's.
        c.console.print(results_json(results, summary, c.console.now()));
        break;
    case Format::Csv:
        c.console.print(results_csv(results));
        break;
    case Format::Table:
        c.console.print(results_table(results, summary));
        break;
    }
}

void search_for_device(CliSession& session, const CommandContext& c, const std::string& address)
{
    c.console.progress("Searching for " + address + "...");
    // The predicate is true once the address is among the found devices; failure is decided by the
    // check after the search, not by the search itself.
    session.search(
        c.line.waitMs, [&] { return session.devices().find(address) != nullptr; }, true);
    // An empty progress line clears the searching line on a terminal before any message follows.
    c.console.progress("");
    if (session.devices().find(address) == nullptr)
        throw CliFailure(kNothingAnswered, "No device answered from " + address);
}

const WebServer& read_device(CliSession& session, const CommandContext& c,
                             const std::string& address)
{
    search_for_device(session, c, address);
    // An empty result from readSettings means no settings reply came from this address.
    if (session.readSettings({address}).empty())
        throw CliFailure(kNoAnswerInTime, address + " did not answer the settings request");
    return *session.devices().find(address);
}

bool reached_expected(const CommandLine& line, const DeviceRegistry& servers)
{
    // Without --expect this is always false. With --expect 2 and three devices found it is true.
    return line.expect && servers.count() >= *line.expect;
}

void say_nothing_answered(const CliSession& session, const CommandContext& c)
{
    c.console.message(noAnswerHint(session.options().endpoint.broadcast_address,
                                   QStringLiteral("search their network with --network."))
                          .toStdString());
}

std::string write_progress(const std::string& ip, int sent, int total)
{
    return "Writing " + ip + ": message " + std::to_string(sent) + " of " + std::to_string(total);
}

} // namespace nimbrel::cli
