#include "cli/output_file.h"

#include "cli/exit_status.h"

#include <QFileInfo>

#ifdef _WIN32
#include <QSaveFile>
#else
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#endif

namespace nimbrel::cli {

namespace {

[[noreturn]] void cannotWrite(const QString& path, const QString& reason)
{
    throw CliFailure(kUsage,
                     QStringLiteral("Could not write %1: %2").arg(path, reason).toStdString());
}

bool writeAll(QFileDevice& file, const std::string& bytes)
{
    return file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
           static_cast<qint64>(bytes.size());
}

} // namespace

#ifdef _WIN32

// A new file takes the access rules of its folder, which for a user's own folders are the user's;
// QSaveFile replaces the target in one step.
void write_output_file(const QString& path, const std::string& bytes, bool)
{
    if (QFileInfo(path).isDir())
        cannotWrite(path, QStringLiteral("it is a folder"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        cannotWrite(path, file.errorString());
    if (!writeAll(file, bytes)) {
        file.cancelWriting();
        cannotWrite(path, file.errorString());
    }
    if (!file.commit())
        cannotWrite(path, file.errorString());
}

#else

void write_output_file(const QString& path, const std::string& bytes, bool ownerOnly)
{
    const QFileInfo target(path);
    if (target.isDir())
        cannotWrite(path, QStringLiteral("it is a folder"));
    // QTemporaryFile creates its file for the owner only (0600), before a byte is written; an
    // existing file's wider permissions are not taken over, as QSaveFile would.
    QTemporaryFile file(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!file.open())
        cannotWrite(path, file.errorString());
    if (!ownerOnly)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (!writeAll(file, bytes) || !file.flush())
        cannotWrite(path, file.errorString());
    // On disk before the name points at it: a crash leaves the old file or the whole new one.
    ::fsync(file.handle());
    file.close();
    // rename(2) replaces the target in one step, where QFile::rename would refuse an existing one.
    if (std::rename(QFile::encodeName(file.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        cannotWrite(path, QString::fromLocal8Bit(std::strerror(errno)));
    file.setAutoRemove(false);
}

#endif

} // namespace nimbrel::cli
