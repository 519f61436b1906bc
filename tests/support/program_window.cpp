/*
 * Builds the program's real window with a registry and session of its own, checking the tool
 * namespace before any of them exists, and hands each user action to a short-lived WindowDriver
 * over the same form. PlatformNotesFilter swaps in a message handler that drops the offscreen
 * platform's "This plugin does not support" notes and passes every other message to the handler it
 * replaced, which it puts back on destruction.
 */
#include "program_window.h"

#include "window_driver.h"

#ifndef _WIN32
#include "virtual_lan.h"
#endif

#include <stdexcept>

namespace nimbrel::testing {

namespace {

bool checkNamespace()
{
#ifdef _WIN32
    return true;
#else
    return requireToolNamespace();
#endif
}

SessionOptions programOptions(int sendPauseMs)
{
    // Left at its defaults, so the session keeps the program's own endpoint; only the pause
    // between sends changes.
    SessionOptions options; // the program's endpoint
    options.sendPauseMs = sendPauseMs;
    return options;
}

// The handler that was installed before the filter's; dropPlatformNotes forwards to it.
QtMessageHandler passOn = nullptr;

void dropPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Matched by prefix, so every note of this kind is dropped, whatever it names.
    if (text.startsWith(QStringLiteral("This plugin does not support")))
        return;
    passOn(type, context, text);
}

} // namespace

ProgramWindow::ProgramWindow(int refreshIntervalMs, int sendPauseMs)
    : inToolNamespace(checkNamespace()), session(servers, programOptions(sendPauseMs)),
      form(session, {refreshIntervalMs})
{
    form.show();
    // The form is shown before this check, so a bind that failed while showing is caught here.
    if (form.startupFailed())
        throw std::runtime_error("the window could not bind port 12340");
}

ProgramWindow::~ProgramWindow()
{
    form.close();
}

QStringList ProgramWindow::captions()
{
    return WindowDriver(form).captions();
}

QStringList ProgramWindow::addresses() const
{
    QStringList all;
    for (int i = 0; i < servers.count(); ++i)
        all << QString::fromStdString(servers.at(i).ip);
    return all;
}

void ProgramWindow::clickRow(int row)
{
    WindowDriver(form).clickRow(row);
}

void ProgramWindow::openPopover(int row)
{
    WindowDriver(form).openPopover(row);
}

void ProgramWindow::clearList()
{
    WindowDriver(form).clearList();
}

void ProgramWindow::search()
{
    WindowDriver(form).search();
}

PlatformNotesFilter::PlatformNotesFilter()
{
    passOn = qInstallMessageHandler(dropPlatformNotes);
}

PlatformNotesFilter::~PlatformNotesFilter()
{
    qInstallMessageHandler(passOn);
}

} // namespace nimbrel::testing
