#pragma once
// What a command reads and writes besides the network: the standard streams and whether they are
// a terminal, questions typed at the terminal, the environment and the clock. The program passes
// the real ones (stdio_console.h); the tests their own, so that every command runs in-process.

#include <QDateTime>
#include <QIODevice>

#include <functional>
#include <optional>
#include <string>

namespace nimbrel::cli {

struct Console {
    QIODevice* in = nullptr;  // standard input: a password file named "-"
    QIODevice* out = nullptr; // results, and nothing else
    QIODevice* err = nullptr; // messages, and progress when it is a terminal
    bool inIsTerminal = false;
    bool errIsTerminal = false;
    // A line typed at the terminal after the prompt, without its line end; a secret one is not
    // shown while typed. Nothing when there is no terminal or its input has ended.
    std::function<std::optional<std::string>(const std::string& prompt, bool secret)> askTerminal;
    // An environment variable, or nothing when it is not set (an empty one is set).
    std::function<std::optional<std::string>(const std::string& name)> environment;
    std::function<QDateTime()> now;

    // Results, UTF-8.
    void print(const std::string& text) const;
    // "nimbrel-cli: " and the text on a line of its own, on standard error.
    void message(const std::string& text) const;
    // A line that the next one replaces, on standard error when it is a terminal; empty clears
    // it.
    void progress(const std::string& text) const;
};

} // namespace nimbrel::cli
