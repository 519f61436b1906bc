/*
 * Pulls pieces out of the help text by their layout. A heading is a non-empty line with no
 * indentation. A command's entry in a section is a line indented by four spaces that starts with
 * the command's name, together with the lines that follow it. command_help joins the command's
 * SYNOPSIS and COMMANDS entries, and for set the SETTINGS section, into a short usage text.
 */
#include "cli/help_text.h"

#include <QFile>
#include <QStringList>

namespace nimbrel::cli {

namespace {

int indentOf(const QString& line)
{
    int indent = 0;
    while (indent < line.size() && line[indent] == QLatin1Char(' '))
        ++indent;
    return indent;
}

bool isHeading(const QString& line)
{
    // An empty line is not a heading, so blank lines inside a section do not end it.
    return !line.isEmpty() && indentOf(line) == 0;
}

// The lines of a section, its heading left out.
QStringList section(const QStringList& lines, const QString& heading)
{
    const qsizetype start = lines.indexOf(heading);
    if (start < 0)
        return {};
    QStringList body;
    for (qsizetype i = start + 1; i < lines.size() && !isHeading(lines[i]); ++i)
        body << lines[i];
    // Trailing blank lines are trimmed so that joining sections gives exactly one blank line
    // between them.
    while (!body.isEmpty() && body.last().isEmpty())
        body.removeLast();
    return body;
}

bool namesCommand(const QString& line, const QString& prefix, const QString& command)
{
    const QString start = prefix + command;
    // The name must be followed by the line's end or a space, so the command "get" matches "
    // get ADDRESS" but not "    getter".
    return line.startsWith(start) &&
           (line.size() == start.size() || line[start.size()] == QLatin1Char(' '));
}

// The entries of a section that begin with the prefix and the command, each with the lines
// indented under it.
QStringList entries(const QStringList& lines, const QString& prefix, const QString& command)
{
    QStringList picked;
    bool inEntry = false;
    for (const QString& line : lines) {
        // Each four-space line starts a new entry and decides whether it is picked; deeper and
        // blank lines follow the last decision.
        if (!line.isEmpty() && indentOf(line) == 4)
            inEntry = namesCommand(line, prefix, command);
        if (inEntry)
            picked << line;
    }
    while (!picked.isEmpty() && picked.last().isEmpty())
        picked.removeLast();
    return picked;
}

} // namespace

QString help_text()
{
    QFile file(QStringLiteral(":/help/nimbrel-cli.txt"));
    // A missing resource gives empty help rather than an error.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString command_help(const QString& command)
{
    const QStringList lines = help_text().split(QLatin1Char('\n'));
    QStringList text{QStringLiteral("Usage:")};
    text << entries(section(lines, QStringLiteral("SYNOPSIS")), QStringLiteral("    nimbrel-cli "),
                    command);
    text << QString();
    text << entries(section(lines, QStringLiteral("COMMANDS")), QStringLiteral("    "), command);
    if (command == QStringLiteral("set")) {
        text << QString() << QStringLiteral("SETTINGS");
        text << section(lines, QStringLiteral("SETTINGS"));
    }
    text << QString()
         << QStringLiteral("The options, the output formats and the exit statuses: "
                           "nimbrel-cli --help.");
    return text.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace nimbrel::cli
