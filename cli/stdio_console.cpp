/*
 * Builds the Console that the rest of the program works through: QFile wrappers around standard
 * input, output and error, plus functions for prompting, looking up the environment and reading
 * the clock. The lambdas capture this, so a StdioConsole must outlive every use of console(), and
 * copying it is deleted.
 */
#include "cli/stdio_console.h"

#include "cli/terminal.h"

#include <QtGlobal>

#include <cstdio>

namespace nimbrel::cli {

StdioConsole::StdioConsole()
{
    // Binary mode is set before the streams are opened.
    terminal::useBinaryStreams();
    in_.open(stdin, QIODevice::ReadOnly);
    out_.open(stdout, QIODevice::WriteOnly);
    // Messages and progress show at once, whatever the results wait for.
    err_.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
    console_.in = &in_;
    console_.out = &out_;
    console_.err = &err_;
    console_.inIsTerminal = terminal::stdinIsTerminal();
    console_.errIsTerminal = terminal::stderrIsTerminal();
    // Without a terminal the prompt is skipped and nothing is returned; the prompt goes to
    // standard error, keeping standard output for results.
    console_.askTerminal = [this](const std::string& prompt,
                                  bool secret) -> std::optional<std::string> {
        if (!console_.inIsTerminal)
            return std::nullopt;
        err_.write(prompt.data(), static_cast<qint64>(prompt.size()));
        return terminal::readLine(secret);
    };
    console_.environment = [](const std::string& name) -> std::optional<std::string> {
        // Tells an unset variable apart from one set to an empty value.
        if (!qEnvironmentVariableIsSet(name.c_str()))
            return std::nullopt;
        return qgetenv(name.c_str()).toStdString();
    };
    console_.now = [] { return QDateTime::currentDateTimeUtc(); };
}

StdioConsole::~StdioConsole()
{
    // out_ flushes its buffer into the C stream first, and fflush then passes that on.
    out_.flush();
    std::fflush(stdout);
}

} // namespace nimbrel::cli
