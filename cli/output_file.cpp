#include "cli/output_file.h"

#include "cli/exit_status.h"

#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace nimbrel::cli {

namespace {

[[noreturn]] void cannotWrite(const QString& path, const QString& reason)
{
    throw CliFailure(kUsage,
                     QStringLiteral("Could not write %1: %2").arg(path, reason).toStdString());
}

} // namespace

void write_output_file(const QString& path, const std::string& bytes, bool ownerOnly)
{
    const QFileInfo target(path);
    if (target.isDir())
        cannotWrite(path, QStringLiteral("it is a folder"));
    // QTemporaryFile creates its file for the owner only (0600), before a byte is written.
    QTemporaryFile file(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!file.open())
        cannotWrite(path, file.errorString());
    if (!ownerOnly)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !file.flush())
        cannotWrite(path, file.errorString());
#ifndef _WIN32
    // On disk before the name points at it: a crash leaves the old file or the whole new one.
    ::fsync(file.handle());
#endif
    file.close();
    std::error_code error;
    // Replaces the target in one step, where QFile::rename would refuse an existing one.
    std::filesystem::rename(std::filesystem::path(file.fileName().toStdWString()),
                            std::filesystem::path(target.absoluteFilePath().toStdWString()), error);
    if (error)
        cannotWrite(path, QString::fromStdString(error.message()));
    file.setAutoRemove(false);
}

} // namespace nimbrel::cli
