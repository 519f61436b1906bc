/*
 * Binds a DeviceSession for the command line and runs the waits a command needs inside a local
 * QEventLoop. waitFor is the single waiting primitive: it reruns a condition after every signal
 * the session or its roll-out emits, until a deadline. search, readSettings and write each connect
 * their own collectors to the session through a scoped QObject, so the connections vanish when the
 * call returns. servers_ is shared: the session fills it and readSettings looks devices up in it.
 */
#include "cli/cli_session.h"

#include "cli/exit_status.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <map>

namespace nimbrel::cli {

namespace {

// Period between repeated searches, and the least time left for answers after a network search.
constexpr int kSearchRepeatMs = 1000;
// Settings requests in flight at once: a site of thousands answers in bounded bursts.
constexpr std::size_t kRequestsInFlight = 64;

} // namespace

CliSession::CliSession(const SessionOptions& options, std::vector<SearchEntry> networks)
    : options_(options), networks_(std::move(networks)), session_(servers_, options)
{
    try {
        session_.activate();
    } catch (const PortInUse&) {
        throw CliFailure(kPortInUse, "Port " + std::to_string(options.endpoint.port) +
                                         " is in use (is Nimbrel open?)");
    } catch (const NetworkError& error) {
        throw CliFailure(kSomeFailed, error.what());
    }
}

bool CliSession::waitFor(const std::function<bool()>& done, int timeoutMs)
{
    // Checking first spares an event loop when the condition already holds; a zero or negative
    // timeout then answers false without waiting.
    if (done())
        return true;
    if (timeoutMs <= 0)
        return false;
    QEventLoop loop;
    const auto check = [&] {
        if (done())
            loop.quit();
    };
    // Each connection uses loop as context, so all of them are dropped when loop goes out of scope
    // at return.
    QObject::connect(&session_, &DeviceSession::deviceAdded, &loop, check);
    QObject::connect(&session_, &DeviceSession::deviceChanged, &loop, check);
    QObject::connect(&session_, &DeviceSession::deviceRemoved, &loop, check);
    QObject::connect(&session_, &DeviceSession::settingsReplied, &loop, check);
    QObject::connect(&session_, &DeviceSession::writeVerdict, &loop, check);
    QObject::connect(&session_, &DeviceSession::networkSearchFinished, &loop, check);
    QObject::connect(&session_.rollout(), &RolloutRun::deviceStarted, &loop, check);
    QObject::connect(&session_.rollout(), &RolloutRun::deviceFinished, &loop, check);
    QObject::connect(&session_.rollout(), &RolloutRun::finished, &loop, check);
    QTimer deadline;
    deadline.setSingleShot(true);
    // A coarse timer may fire early; a wait is never shorter than asked.
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    loop.exec();
    // Asked again after the loop, so a condition met just as the deadline fired still answers
    // true.
    return done();
}

void CliSession::search(int waitMs, const std::function<bool()>& done, bool repeat)
{
    QElapsedTimer elapsed;
    elapsed.start();
    if (!networks_.empty()) {
        session_.searchNetworks(networks_);
        // Answers to the last addresses searched come a moment after them.
        bool sent = !session_.isSearchingNetworks();
        QObject context;
        QObject::connect(&session_, &DeviceSession::networkSearchFinished, &context,
                         [&] { sent = true; });
        waitFor([&] { return sent || done(); }, 60000);
        if (done())
            return;
        // Stretches the wait past the network search. With waitMs 3000 and a network search that
        // took 5200 ms, waitMs becomes 6200, which leaves 1 s of searching.
        waitMs = std::max(waitMs, static_cast<int>(elapsed.elapsed()) + kSearchRepeatMs);
    }
    // left is recomputed from the clock on each pass. With repeat and waitMs 3000, searches go out
    // near 0, 1000 and 2000 ms. Without it, one search waits all of left. When nothing is left, no
    // search goes out.
    for (int left = waitMs - static_cast<int>(elapsed.elapsed()); left > 0;
         left = waitMs - static_cast<int>(elapsed.elapsed())) {
        session_.search();
        if (waitFor(done, repeat ? std::min(left, kSearchRepeatMs) : left))
            return;
    }
}

std::set<std::string> CliSession::readSettings(const std::vector<std::string>& addresses)
{
    // Addresses still to ask, in the given order. inFlight holds those asked and not yet answered
    // or expired.
    std::deque<std::string> queue(addresses.begin(), addresses.end());
    std::map<std::string, qint64> inFlight; // address -> its deadline on the clock below
    std::set<std::string> answered;
    QElapsedTimer clock;
    clock.start();
    QObject context;
    QObject::connect(&session_, &DeviceSession::settingsReplied, &context,
                     [&](const std::string& ip, bool stored) {
                         // A reply of the wrong shape is no reply: the wait goes on.
                         if (stored && inFlight.erase(ip) > 0)
                             answered.insert(ip);
                     });
    while (!queue.empty() || !inFlight.empty()) {
        // Refills up to 64 requests. With 100 addresses, 64 go out at once and the other 36 go out
        // as answers and expiries free slots.
        while (!queue.empty() && inFlight.size() < kRequestsInFlight) {
            const std::string ip = queue.front();
            queue.pop_front();
            const WebServer* device = servers_.find(ip);
            // An address the registry does not list gets no request and never appears in the
            // result.
            if (device == nullptr)
                continue;
            inFlight.emplace(ip, clock.elapsed() + options_.rolloutReplyTimeoutMs);
            session_.requestSettings(*device);
        }
        if (inFlight.empty())
            break;
        // The map is ordered by address, not deadline, so the earliest deadline takes a full scan.
        qint64 earliest = inFlight.begin()->second;
        for (const auto& [ip, due] : inFlight)
            earliest = std::min(earliest, due);
        const std::size_t before = answered.size();
        waitFor([&] { return answered.size() != before; },
                static_cast<int>(std::max<qint64>(earliest - clock.elapsed(), 1)));
        const qint64 now = clock.elapsed();
        // Expired requests leave, which frees their slots for the next refill.
        std::erase_if(inFlight, [now](const auto& entry) { return entry.second <= now; });
    }
    return answered;
}

std::optional<Verdict> CliSession::write(const WebServer& device, const WriteSettings& settings,
                                         const std::string& key,
                                         const std::function<void(int, int)>& progress)
{
    std::optional<Verdict> verdict;
    QObject context;
    // Keeps the last verdict reported. A verdict for any address ends the wait.
    QObject::connect(&session_, &DeviceSession::writeVerdict, &context,
                     [&](const std::string&, Verdict v) { verdict = v; });
    QObject::connect(&session_, &DeviceSession::writeProgress, &context, [&](int sent, int total) {
        if (progress)
            progress(sent, total);
    });
    // A copy: a saved device leaves the registry, and the record with it.
    const WebServer target = device;
    session_.write(target, settings, key);
    // Returns early once a verdict arrives; otherwise nothing is returned when the timeout passes.
    waitFor([&] { return verdict.has_value(); }, options_.rolloutVerdictTimeoutMs);
    return verdict;
}

} // namespace nimbrel::cli
