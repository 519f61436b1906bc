#include "cli/commands.h"

#include "cli/cli_session.h"
#include "cli/output_file.h"
#include "session/search_hint.h"

namespace nimbrel::cli {

void emit_result(const CommandContext& c, const std::string& text, bool secrets)
{
    if (c.line.output.isEmpty()) {
        c.console.print(text);
        return;
    }
    write_output_file(c.line.output, text, secrets);
}

QString no_answer_hint(const CliSession& session)
{
    return noAnswerHint(session.options().endpoint.broadcast_address,
                        QStringLiteral("search their network with --network."));
}

std::string write_progress(const std::string& ip, int sent, int total)
{
    return "Writing " + ip + ": message " + std::to_string(sent) + " of " + std::to_string(total);
}

} // namespace nimbrel::cli
