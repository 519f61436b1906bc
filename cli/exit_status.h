#pragma once
// The exit statuses of nimbrel-cli, as its help text and the README document them, and the
// failure that ends a command early with one of them and its message.

#include <stdexcept>
#include <string>

namespace nimbrel::cli {

enum ExitStatus : int {
    kDone = 0,
    kSomeFailed = 1,      // devices of a roll-out or restore not saved; the system refused a send
    kUsage = 2,           // bad input or a failed check: no device written
    kNothingAnswered = 3, // no device, or not the one named, answered the search
    kIncorrectPassword = 4,
    kNoAnswerInTime = 5, // no settings reply or verdict in time, or fewer devices than expected
    kPortInUse = 6,
};

// Ends the command: the message goes to standard error, the status is the program's.
class CliFailure : public std::runtime_error {
public:
    CliFailure(ExitStatus status, const std::string& message)
        : std::runtime_error(message), status_(status)
    {}
    ExitStatus status() const { return status_; }

private:
    ExitStatus status_;
};

} // namespace nimbrel::cli
