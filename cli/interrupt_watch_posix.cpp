/*
 * On POSIX, turns SIGINT into a Qt signal through a pipe. The handler writes one byte to the write
 * end; a socket notifier on the read end reads that byte in the event loop and emits
 * interrupted(). The destructor restores the previous action.
 */
#include "cli/interrupt_watch.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace nimbrel::cli {

namespace {

// Written from the signal handler, which may do no more than that.
int g_wakeFd = -1;

void onInterrupt(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_wakeFd, &byte, 1);
}

} // namespace

struct InterruptWatch::Native {
    int fds[2] = {-1, -1};
    struct sigaction previous {};
    QSocketNotifier* notifier = nullptr;
};

InterruptWatch::InterruptWatch(QObject* parent)
    : QObject(parent), native_(std::make_unique<Native>())
{
    // If the pipe cannot be made, no handler is installed, Ctrl-C keeps its previous action, and
    // the destructor finds fds[0] still -1.
    if (::pipe(native_->fds) != 0)
        return;
    for (int fd : native_->fds)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(native_->fds[1], F_SETFL, O_NONBLOCK);
    g_wakeFd = native_->fds[1];
    native_->notifier = new QSocketNotifier(native_->fds[0], QSocketNotifier::Read, this);
    connect(native_->notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(native_->fds[0], &byte, 1);
        Q_EMIT interrupted();
    });
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // Once: the next Ctrl-C finds the default action and ends the program.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    ::sigaction(SIGINT, &action, &native_->previous);
}

InterruptWatch::~InterruptWatch()
{
    if (native_->fds[0] < 0)
        return;
    ::sigaction(SIGINT, &native_->previous, nullptr);
    g_wakeFd = -1;
    delete native_->notifier;
    ::close(native_->fds[0]);
    ::close(native_->fds[1]);
}

} // namespace nimbrel::cli
