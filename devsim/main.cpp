// nimbrel-devsim: plays any number of Talvonex devices on one UDP socket.

#include "devsim/options.h"
#include "devsim/simulator.h"
#include "devsim/simulator_socket.h"
#include "devsim/stop_signals.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

namespace {

using namespace nimbrel;
using namespace nimbrel::devsim;

// Flushes after every line so the events appear at once even when stdout is a pipe or file and
// therefore fully buffered.
void print_line(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// With no restart pending, it returns -1 and poll waits without limit. Otherwise it waits until
// the earliest restart ends, rounded up so poll wakes after the end and not just before it.
// Example: an end 2.3 ms away gives 3; an end already past gives 0. The result is capped at 60
// 000.
int poll_timeout_ms(const Simulator& simulator)
{
    const auto end = simulator.next_restart_end();
    if (!end) {
        return -1;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*end - Clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, 60'000));
}

// Drains up to 1024 datagrams per wake. Each one is handled and its replies are sent before the
// next is read.
void serve_waiting_datagrams(SimulatorSocket& endpoint, Simulator& simulator,
                             std::chrono::microseconds answer_delay)
{
    ReceivedDatagram received;
    // Bounded so that a flood cannot starve the signal check.
    for (int i = 0; i < 1024 && endpoint.receive(received); ++i) {
        const Datagram datagram{received.bytes, received.sender, received.sender_port,
                                received.destination};
        // One time stamp serves both as the simulator's now and as the start of the timing
        // reported below.
        const auto received_at = Clock::now();
        const HandleResult result = simulator.handle(datagram, received_at);
        std::string error;
        const auto failed = endpoint.send(result.replies, answer_delay, error);
        const std::chrono::duration<double, std::milli> took = Clock::now() - received_at;
        for (const auto& event : result.events) {
            print_line(event);
        }
        // The timing line is printed only when more than one reply went out.
        if (result.replies.size() > 1) {
            char figure[32];
            std::snprintf(figure, sizeof figure, "%.1f", took.count());
            print_line("sent " + std::to_string(result.replies.size()) + " replies in " + figure +
                       " ms");
        }
        if (failed > 0) {
            print_line("could not send " + std::to_string(failed) + " of " +
                       std::to_string(result.replies.size()) + " replies (" + error + ")");
        }
    }
}

int run(const ProgramOptions& options, const StopSignals& stop)
{
    std::string error;
    auto endpoint =
        SimulatorSocket::open(options.bind_address, options.port, error, options.share_port);
    if (!endpoint) {
        std::fprintf(stderr, "nimbrel-devsim: cannot open %s:%u: %s\n",
                     int_to_ip(options.bind_address).c_str(), options.port, error.c_str());
        return 1;
    }
    SimulatorConfig config = options.simulator;
    // The interface broadcast addresses are read once at start; an interface that comes up later
    // is not in the list.
    config.broadcast_addresses = SimulatorSocket::broadcast_addresses();
    // Bound to one address (a test's loopback), a search sent to it reaches every device.
    if (options.bind_address != 0)
        config.broadcast_addresses.push_back(options.bind_address);
    Simulator simulator(options.devices, config);
    print_line("started with " + std::to_string(simulator.device_count()) + " devices on " +
               int_to_ip(options.bind_address) + ":" + std::to_string(options.port));
    // Restarts are finished on every wake, timeouts included, before any datagram is served. A
    // device whose restart just ended is therefore already reported back when it answers.
    for (;;) {
        const SimulatorSocket::Wake wake = endpoint->wait(stop, poll_timeout_ms(simulator), error);
        if (wake == SimulatorSocket::Wake::Failed) {
            std::fprintf(stderr, "nimbrel-devsim: %s\n", error.c_str());
            return 1;
        }
        if (wake == SimulatorSocket::Wake::Stop) {
            print_line("stopped by signal " + std::to_string(stop.take()));
            return 0;
        }
        for (const auto& event : simulator.finish_restarts(Clock::now())) {
            print_line(event);
        }
        if (wake == SimulatorSocket::Wake::Datagram) {
            serve_waiting_datagrams(*endpoint, simulator, options.answer_delay);
        }
    }
}

} // namespace

// Exit codes: 0 for help or a stop signal, 2 for a bad command line, 1 for a failed stop-signal
// setup or socket error.
int main(int argc, char* argv[])
{
    // Before anything else, so that no thread is started that could take a stop signal.
    StopSignals stop;
    std::string stop_error;
    const bool stop_installed = stop.install(stop_error);

    // QCoreApplication::arguments needs this object to exist.
    QCoreApplication app(argc, argv);
    const ParsedCommandLine parsed = parse_command_line(QCoreApplication::arguments());
    if (parsed.show_help) {
        std::fputs(parsed.help_text.c_str(), stdout);
        return 0;
    }
    if (!parsed.options) {
        std::fprintf(stderr, "nimbrel-devsim: %s\nTry 'nimbrel-devsim --help'.\n",
                     parsed.error.c_str());
        return 2;
    }
    // Checked only after parsing, so --help and command-line errors are still reported even when
    // the stop signals could not be installed.
    if (!stop_installed) {
        std::fprintf(stderr, "nimbrel-devsim: %s\n", stop_error.c_str());
        return 1;
    }
    return run(*parsed.options, stop);
}
