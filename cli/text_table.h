#pragma once
// The readable output: columns aligned by the widest cell, two spaces apart. A device's texts may
// hold anything, so every cell is shown as plain text on one line.

#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::cli {

// An 8-bit text as a device sent it, for a terminal: UTF-8, with every control character (C0,
// DEL and C1) a space, so that no text can add a line or drive the terminal.
std::string plain_text(std::string_view latin1);

// Lines of cells, each cell UTF-8 already; the last column is not padded.
std::string aligned_table(const std::vector<std::vector<std::string>>& rows);

} // namespace nimbrel::cli
