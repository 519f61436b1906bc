#pragma once
// The passwords a write needs. Never arguments: other users see a program's arguments in the
// process list. The first line of a file (standard input for "-"), the environment, or typed at
// the terminal without being shown.

#include "cli/console.h"

#include <QString>

#include <string>

namespace nimbrel::cli {

inline constexpr const char* kAdminPasswordVariable = "NIMBREL_ADMIN_PASSWORD";

// From the file when one is named, else from NIMBREL_ADMIN_PASSWORD, else typed at the terminal.
// Throws CliFailure (usage) when the file cannot be read or there is no source.
std::string admin_password(const QString& file, const Console& console);

// The first line of the file, or of standard input for "-". Throws CliFailure (usage) when it
// cannot be read; what names the password in the message.
std::string password_from_file(const QString& file, const Console& console, const char* what);

} // namespace nimbrel::cli
