#pragma once
// The terminal behind the standard streams, once for POSIX and once for Windows: whether a stream
// is one, and a line typed at it with or without echo.

#include <optional>
#include <string>

namespace nimbrel::cli::terminal {

bool stdinIsTerminal();
bool stderrIsTerminal();

// A line typed on standard input, without its line end, the typing not shown when secret.
// Nothing when the input has ended.
std::optional<std::string> readLine(bool secret);

// Standard input and output carry bytes as they are: no line-end translation (Windows).
void useBinaryStreams();

} // namespace nimbrel::cli::terminal
