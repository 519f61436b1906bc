/*
 * Reads the passwords a write needs: password_from_file takes the first line of a named file, or
 * of the console's input for "-", and admin_password tries that file, then NIMBREL_ADMIN_PASSWORD,
 * then a hidden prompt, in that order. Only the first line is kept, read no further than kMaxLine
 * bytes.
 */
#include "cli/passwords.h"

#include "cli/exit_status.h"

#include <QFile>

namespace nimbrel::cli {

namespace {

// A password is short; a file named by mistake (a disk image, /dev/zero) must not be read whole.
constexpr qint64 kMaxLine = 4096;

std::string firstLine(QIODevice& device)
{
    QByteArray line = device.readLine(kMaxLine);
    // One trailing newline, then one carriage return, is removed, so "secret\r\n" and "secret\n"
    // both give "secret".
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line.toStdString();
}

} // namespace

std::string password_from_file(const QString& file, const Console& console, const char* what)
{
    if (file == QStringLiteral("-")) {
        // A null or unreadable input stream is a usage failure naming what, never an empty
        // password.
        if (console.in == nullptr || !console.in->isReadable())
            throw CliFailure(kUsage,
                             std::string("Could not read the ") + what + " from standard input");
        return firstLine(*console.in);
    }
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        throw CliFailure(kUsage, QStringLiteral("Could not read the %1 file %2: %3")
                                     .arg(QString::fromLatin1(what), file, source.errorString())
                                     .toStdString());
    return firstLine(source);
}

std::string admin_password(const QString& file, const Console& console)
{
    if (!file.isEmpty())
        return password_from_file(file, console, "admin password");
    // Both callbacks are optional on Console: a missing one is skipped, and one that returns no
    // value falls through to the next source.
    if (console.environment)
        if (const auto fromEnvironment = console.environment(kAdminPasswordVariable))
            return *fromEnvironment;
    if (console.askTerminal)
        if (const auto typed = console.askTerminal("Admin password: ", true))
            return *typed;
    throw CliFailure(kUsage, "No admin password: name a file with --admin-password-file FILE (- "
                             "for standard input), set NIMBREL_ADMIN_PASSWORD, or run at a "
                             "terminal to type it");
}

} // namespace nimbrel::cli
