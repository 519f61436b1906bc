#include "cli/terminal.h"

#include <termios.h>
#include <unistd.h>

namespace nimbrel::cli::terminal {

bool stdinIsTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

bool stderrIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

std::optional<std::string> readLine(bool secret)
{
    termios before{};
    const bool hide = secret && ::tcgetattr(STDIN_FILENO, &before) == 0;
    if (hide) {
        termios quiet = before;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // Still echo the line end, so the next output starts on a line of its own.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    bool ended = false;
    // Byte by byte from the descriptor: nothing typed after the line may be taken from whoever
    // reads standard input next.
    for (;;) {
        char c = 0;
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got <= 0) {
            ended = line.empty();
            break;
        }
        if (c == '\n')
            break;
        line += c;
    }
    if (hide)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (ended)
        return std::nullopt;
    return line;
}

void useBinaryStreams() {}

} // namespace nimbrel::cli::terminal
