/*
 * Looks at the arguments after the program's name; the first --help, -h or --version found decides
 * what is written and the exit status.
 */
#include "app/program_options.h"

#include <QFile>

namespace nimbrel {

std::optional<int> answer_help_or_version(const QStringList& arguments, QIODevice& out)
{
    for (const QString& argument : arguments.mid(1)) {
        if (argument == QStringLiteral("--help") || argument == QStringLiteral("-h")) {
            QFile help(QStringLiteral(":/help/nimbrel.txt"));
            // If the help resource cannot be opened, the status is 1 and nothing is written.
            if (!help.open(QIODevice::ReadOnly))
                return 1;
            out.write(help.readAll());
            return 0;
        }
        if (argument == QStringLiteral("--version")) {
            out.write("nimbrel " NIMBREL_VERSION "\n");
            return 0;
        }
    }
    return std::nullopt;
}

} // namespace nimbrel
