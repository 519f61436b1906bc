#pragma once
// A command's result written to a file instead of standard output: through a temporary file
// beside it, renamed over it at the end, so that a reader never sees half a file and a failure
// leaves none. A file with passwords in it is its owner's alone from the moment it exists (on
// Windows a new file has its folder's access rules).

#include <QString>

#include <string>

namespace nimbrel::cli {

// Throws CliFailure (usage) with the reason when the file cannot be written.
void write_output_file(const QString& path, const std::string& bytes, bool ownerOnly);

} // namespace nimbrel::cli
