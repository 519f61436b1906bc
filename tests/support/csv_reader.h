#pragma once
// CSV as a spreadsheet reads it (RFC 4180), written apart from the code that writes the files, so
// that the tests read an export or a command's output the way its user's tools would.

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace nimbrel::testing {

// Quoted fields, doubled quotes, CR LF between records; a leading UTF-8 byte-order mark is
// skipped, and a last record without its CR LF is kept.
QList<QStringList> readCsv(const QByteArray& bytes);

} // namespace nimbrel::testing
