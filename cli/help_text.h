#pragma once
// The help of nimbrel-cli, kept in nimbrel-cli.txt: the whole of it for --help, and a command's
// part of it for "COMMAND --help". The build turns the same file into the man page and the bash
// completion, so the three never disagree.

#include <QString>

namespace nimbrel::cli {

QString help_text();
// The command's synopsis and description (and for set its settings), then a pointer to the
// whole text.
QString command_help(const QString& command);

} // namespace nimbrel::cli
