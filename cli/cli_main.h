#pragma once
// nimbrel-cli as a function: its arguments, the session's options and the console in, the exit
// status out. The program passes the default options, which bind as the window binds; the tests
// pass loopback ones and a console of their own. Needs a QCoreApplication.

#include "cli/console.h"
#include "session/device_session.h"

#include <QStringList>

namespace nimbrel::cli {

// arguments: the program's name first.
int run_cli(const QStringList& arguments, const SessionOptions& options, const Console& console);

} // namespace nimbrel::cli
