#pragma once
// Small files a test writes for a program to read, and files a program wrote for a test to read.

#include <QByteArray>
#include <QString>

class QTemporaryDir;

namespace nimbrel::testing {

// Writes content to dir/name; returns the file's path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content);
// The file's bytes, or "<missing>" when it cannot be read, so that a comparison names the fault.
QByteArray readFile(const QString& path);

} // namespace nimbrel::testing
