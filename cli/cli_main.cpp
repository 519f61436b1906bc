/*
 * Runs one nimbrel-cli invocation. The arguments are parsed first; help, version and usage errors
 * are answered at once without touching the network. Only a runnable command reaches its run_
 * function through dispatch. Failures thrown from a command become a message and an exit status.
 */
#include "cli/cli_main.h"

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/help_text.h"

namespace nimbrel::cli {

namespace {

ExitStatus dispatch(const CommandContext& context)
{
    switch (context.line.command) {
    case Command::Search:
        return run_search(context);
    case Command::Get:
        return run_get(context);
    case Command::Set:
        return run_set(context);
    case Command::Restore:
        return run_restore(context);
    case Command::Rollout:
        return run_rollout(context);
    }
    // Reached only by a Command value outside the enumerators handled above.
    return kUsage;
}

} // namespace

int run_cli(const QStringList& arguments, const SessionOptions& options, const Console& console)
{
    const ParsedCommandLine parsed = parse_command_line(arguments);
    switch (parsed.action) {
    case ParsedCommandLine::Action::Help:
        console.print((parsed.helpTopic.isEmpty() ? help_text() : command_help(parsed.helpTopic))
                          .toStdString());
        return kDone;
    case ParsedCommandLine::Action::Version:
        console.print(std::string("nimbrel-cli ") + NIMBREL_VERSION + "\n");
        return kDone;
    case ParsedCommandLine::Action::Error:
        console.message(parsed.error.toStdString());
        return kUsage;
    case ParsedCommandLine::Action::Run:
        break;
    }
    try {
        return dispatch({parsed.command, options, console});
    } catch (const CliFailure& failure) {
        console.progress("");
        console.message(failure.what());
        return failure.status();
    } catch (const std::exception& error) {
        // The system refused a send, or worse: said as it is.
        console.progress("");
        console.message(error.what());
        return kSomeFailed;
    }
}

} // namespace nimbrel::cli
