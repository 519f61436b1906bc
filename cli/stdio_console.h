#pragma once
// The program's own console: the process's standard streams, its terminal, environment and clock.

#include "cli/console.h"

#include <QFile>

namespace nimbrel::cli {

class StdioConsole {
public:
    StdioConsole();
    ~StdioConsole();
    StdioConsole(const StdioConsole&) = delete;
    StdioConsole& operator=(const StdioConsole&) = delete;

    Console& console() { return console_; }

private:
    QFile in_;
    QFile out_;
    QFile err_;
    Console console_;
};

} // namespace nimbrel::cli
