// nimbrel-cli's search of a large site: the real program, bound as the window binds, in the
// virtual LAN's tool namespace, with N simulated devices in LAN 1 that all answer its one search.
// Its standard output is read through a pipe and every line stamped as it arrives: the figure is
// the time from the program's start to its last line, the whole list printed. Once with
// --expect N (the search ends as soon as every device has answered), once with the default
// wait of 3 seconds, as a script that knows no count runs it.
//
// Run by bench/run with nimbrel-devsim in LAN 1; prints rows of the shared table.

#include "arguments.h"
#include "figures.h"
#include "vlan_env.h"

#include "net/protocol.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace nimbrel;
using namespace nimbrel::bench;

namespace {

constexpr int kRunLimitMs = 60000;

struct Printed {
    int lines = 0;
    int status = -1;
    double firstLineMs = 0; // from the program's start
    double lastLineMs = 0;
};

// Starts the program with its standard output on a pipe and reads it to its end, stamping each
// line; ends it if it runs past the limit.
Printed runAndRead(const std::string& program, const std::vector<std::string>& arguments)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const double startMs = realtimeMs();
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        throw std::runtime_error("cannot start " + program);
    }
    Printed printed;
    char buffer[65536];
    for (;;) {
        pollfd readable{pipeFds[0], POLLIN, 0};
        const int left = kRunLimitMs - static_cast<int>(realtimeMs() - startMs);
        if (left <= 0 || ::poll(&readable, 1, left) <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        const double nowMs = realtimeMs() - startMs;
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] != '\n')
                continue;
            if (printed.lines == 0)
                printed.firstLineMs = nowMs;
            printed.lastLineMs = nowMs;
            ++printed.lines;
        }
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    printed.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return printed;
}

int run(const Arguments& arguments)
{
    requireToolNamespace();
    const std::string program = arguments.text("cli");
    const long long devices = arguments.number("devices", 4096);
    if (udpSocketState(DiscoveryPort))
        throw std::runtime_error("port 12340 is already bound in the tool namespace");
    const std::string label = "nimbrel-cli search, " + grouped(devices) + " devices";

    const Printed expected =
        runAndRead(program, {"search", "--expect", std::to_string(devices), "--wait", "30"});
    // A header line above the devices.
    printRow(
        label, "devices printed (--expect " + grouped(devices) + ")",
        grouped(expected.lines - 1) +
            (expected.status == 0 ? "" : " (exit status " + std::to_string(expected.status) + ")"),
        "all");
    printRow(label, "program start to last line printed (--expect " + grouped(devices) + ")",
             withUnit(expected.lastLineMs, 0, "ms"));
    printRow(label, "first to last line",
             withUnit(expected.lastLineMs - expected.firstLineMs, 1, "ms"));

    // The devices answered this one as well; the port is free again once the program has ended.
    const Printed waited = runAndRead(program, {"search"});
    printRow(label, "program start to last line printed (default wait of 3 s)",
             withUnit(waited.lastLineMs, 0, "ms") + ", " + grouped(waited.lines - 1) + " devices");
    return expected.status == 0 && waited.status == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    return runBenchmark("bench_cli_search", argc, argv, run);
}
