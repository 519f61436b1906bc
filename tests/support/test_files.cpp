/*
 * Writes a test's input file into a temporary folder and reads a program's output back, where an
 * unreadable file gives a marker instead of an error.
 */
#include "test_files.h"

#include <QFile>
#include <QTemporaryDir>

namespace nimbrel::testing {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace nimbrel::testing
