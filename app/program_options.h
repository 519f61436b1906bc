#pragma once
// What the window's program answers on the command line before any window exists: --help and
// --version. The help text is app/nimbrel.txt, which the build also makes the man page from.

#include <QIODevice>
#include <QStringList>

#include <optional>

namespace nimbrel {

// The exit status when the arguments ask for the help or the version (written to out), nothing
// when the window is to start. Every other argument is the toolkit's, as it always was.
std::optional<int> answer_help_or_version(const QStringList& arguments, QIODevice& out);

} // namespace nimbrel
