#pragma once
// The session a command reaches the devices through, bound as the window binds (the program
// passes the default options: 0.0.0.0, port 12340, searches to 255.255.255.255), and the waits
// a command makes in its event loop: for answers to a search, for settings replies, for a
// verdict.

#include "session/device_session.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace nimbrel::cli {

class CliSession {
public:
    // Binds the endpoint. Throws CliFailure: "Port N is in use (is Nimbrel open?)" when another
    // socket holds the port, the system's text for any other failure. networks: searched past
    // a router too, with the first search.
    explicit CliSession(const SessionOptions& options, std::vector<SearchEntry> networks = {});

    DeviceRegistry& devices() { return servers_; }
    DeviceSession& session() { return session_; }
    const SessionOptions& options() const { return options_; }

    // Runs the event loop until done() holds after something the session reported, or the time
    // is up. Answers done().
    bool waitFor(const std::function<bool()>& done, int timeoutMs);

    // Searches and waits for answers until done() holds or waitMs have passed. With repeat, a
    // search goes out again every second while done() does not hold: a device named on the
    // command line is waited for even when it missed one broadcast. The networks go out with
    // the first search, paced; the wait lasts at least until a second after their last address.
    void search(int waitMs, const std::function<bool()>& done, bool repeat);

    // Asks each device for its settings, a bounded number at a time, each through the interface
    // it was found on; each has the roll-out's reply timeout to answer with a whole reply.
    // The addresses that answered, their replies stored in the registry.
    std::set<std::string> readSettings(const std::vector<std::string>& addresses);

    // Writes the settings to the device as "Send" does (six messages paced apart, the thread
    // waiting) and waits the roll-out's verdict timeout for its verdict. progress(sent, total)
    // after each message. Nothing when no verdict came; throws NetworkError when a send failed.
    std::optional<Verdict> write(const WebServer& device, const WriteSettings& settings,
                                 const std::string& key,
                                 const std::function<void(int, int)>& progress);

private:
    SessionOptions options_;
    std::vector<SearchEntry> networks_;
    DeviceRegistry servers_;
    DeviceSession session_;
};

} // namespace nimbrel::cli
