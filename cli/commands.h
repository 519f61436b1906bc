#pragma once
// The five commands of nimbrel-cli, each on a session of its own, and what they share.

#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "session/device_session.h"

#include <string>
#include <vector>

namespace nimbrel::cli {

struct CommandContext {
    const CommandLine& line;
    const SessionOptions& options;
    const Console& console;
};

ExitStatus run_search(const CommandContext& context);
ExitStatus run_get(const CommandContext& context);
ExitStatus run_set(const CommandContext& context);
ExitStatus run_restore(const CommandContext& context);
ExitStatus run_rollout(const CommandContext& context);

// The result to standard output, or to the --output file (the owner's alone when it holds
// passwords).
void emit_result(const CommandContext& context, const std::string& text, bool secrets);

class CliSession;
struct DeviceResult;

// A result per device and the summary line, in the format asked for, to standard output.
void print_results(const CommandContext& context, const std::vector<DeviceResult>& results,
                   const RolloutSummary& summary);

// Searches until the device at the address has answered (the search repeated every second, the
// wait --wait long); throws CliFailure "No device answered from ..." (status 3) when it has not.
void search_for_device(CliSession& session, const CommandContext& context,
                       const std::string& address);
// The device at the address, found as search_for_device finds it and asked for its settings
// (whatever its firmware, as the window's refresh button asks); throws CliFailure (status 5)
// when it does not answer the request.
const WebServer& read_device(CliSession& session, const CommandContext& context,
                             const std::string& address);

// Whether as many devices answered as --expect asked for.
bool reached_expected(const CommandLine& line, const DeviceRegistry& servers);
// What nobody answering a search means, as the window's hint says it, with --network for the
// devices behind a router.
void say_nothing_answered(const CliSession& session, const CommandContext& context);

// Progress of a write, for the terminal.
std::string write_progress(const std::string& ip, int sent, int total);

} // namespace nimbrel::cli
