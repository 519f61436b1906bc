#include "cli/interrupt_watch.h"

#include <QMetaObject>

#include <atomic>
#include <windows.h>

namespace nimbrel::cli {

namespace {

std::atomic<InterruptWatch*> g_watch{nullptr};
std::atomic<bool> g_interrupted{false};

// Windows runs it on a thread of its own.
BOOL WINAPI onControl(DWORD kind)
{
    if (kind != CTRL_C_EVENT && kind != CTRL_BREAK_EVENT)
        return FALSE;
    InterruptWatch* watch = g_watch.load();
    // The second one: the default handling ends the program.
    if (watch == nullptr || g_interrupted.exchange(true))
        return FALSE;
    QMetaObject::invokeMethod(watch, &InterruptWatch::interrupted, Qt::QueuedConnection);
    return TRUE;
}

} // namespace

struct InterruptWatch::Native {};

InterruptWatch::InterruptWatch(QObject* parent) : QObject(parent)
{
    g_interrupted = false;
    g_watch = this;
    SetConsoleCtrlHandler(onControl, TRUE);
}

InterruptWatch::~InterruptWatch()
{
    SetConsoleCtrlHandler(onControl, FALSE);
    g_watch = nullptr;
}

} // namespace nimbrel::cli
