/*
 * Parses CSV bytes into records of string fields in one pass, with a flag that tracks whether the
 * parser is inside quotes.
 */
#include "csv_reader.h"

#include <QString>

namespace nimbrel::testing {

QList<QStringList> readCsv(const QByteArray& bytes)
{
    // QString::fromUtf8 drops a leading byte-order mark.
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote yields one literal quote and skips the second, so
            // "a""b" gives a"b.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            record << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            record << field;
            records << record;
            record.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    // Input ending in CRLF leaves both empty, so no trailing empty record is added.
    if (!field.isEmpty() || !record.isEmpty())
        records << (record << field);
    return records;
}

} // namespace nimbrel::testing
