/*
 * Windows versions of the terminal checks, line reading and binary mode, using the C runtime's
 * descriptors and the console mode, which turns echo off for secret input.
 */
#include "cli/terminal.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>

namespace nimbrel::cli::terminal {

bool stdinIsTerminal()
{
    return _isatty(_fileno(stdin)) != 0;
}

bool stderrIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

std::optional<std::string> readLine(bool secret)
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD before = 0;
    // Echo is changed only when GetConsoleMode succeeds, that is, when input is a console;
    // redirected input is read with no mode change.
    const bool hide = secret && GetConsoleMode(input, &before) != 0;
    if (hide)
        SetConsoleMode(input, before & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (hide) {
        SetConsoleMode(input, before);
        // With echo off the typed line end is not shown either, so one is written to keep the next
        // output on its own line.
        std::fputs("\n", stderr);
    }
    // Binary-mode input keeps the CR of CR LF, so it is dropped here.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // A last line without a line end is still returned; nothing is returned only when the read
    // failed with no text.
    if (!read && line.empty())
        return std::nullopt;
    return line;
}

void useBinaryStreams()
{
    // A CSV line ends in CR LF already; text mode would make it CR CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
}

} // namespace nimbrel::cli::terminal
