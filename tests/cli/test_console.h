#pragma once
// A console for nimbrel-cli run in-process: standard streams in buffers, a terminal that answers
// with the lines the test gives it, an environment of the test's own and a fixed clock.

#include "cli/console.h"

#include <QBuffer>
#include <QDateTime>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace nimbrel::testing {

// The time every document of these tests carries.
inline QDateTime fixedTime()
{
    return QDateTime(QDate(2025, 6, 2), QTime(9, 30), Qt::UTC);
}

class TestConsole {
public:
    explicit TestConsole(const QByteArray& standardInput = {})
    {
        in_.setData(standardInput);
        in_.open(QIODevice::ReadOnly);
        out_.open(QIODevice::WriteOnly);
        err_.open(QIODevice::WriteOnly);
    }

    // Standard input a terminal, where each question gets the next of these lines.
    void typeAtTerminal(std::vector<std::string> lines)
    {
        terminal_ = true;
        typed_.assign(lines.begin(), lines.end());
    }

    std::map<std::string, std::string> environment;

    cli::Console console()
    {
        cli::Console c;
        c.in = &in_;
        c.out = &out_;
        c.err = &err_;
        c.inIsTerminal = terminal_;
        c.errIsTerminal = false;
        c.askTerminal = [this](const std::string& prompt,
                               bool secret) -> std::optional<std::string> {
            prompts.push_back({prompt, secret});
            if (!terminal_ || typed_.empty())
                return std::nullopt;
            std::string line = typed_.front();
            typed_.pop_front();
            return line;
        };
        c.environment = [this](const std::string& name) -> std::optional<std::string> {
            const auto it = environment.find(name);
            return it == environment.end() ? std::nullopt : std::optional(it->second);
        };
        c.now = [] { return fixedTime(); };
        return c;
    }

    QByteArray out() const { return out_.data(); }
    QByteArray err() const { return err_.data(); }

    struct Prompt {
        std::string text;
        bool secret = false;
    };
    std::vector<Prompt> prompts;

private:
    QBuffer in_;
    QBuffer out_;
    QBuffer err_;
    bool terminal_ = false;
    std::deque<std::string> typed_;
};

} // namespace nimbrel::testing
