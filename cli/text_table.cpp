/*
 * Makes device texts safe to print and lays rows out as aligned columns. plain_text blanks the
 * control codes and then converts to UTF-8; aligned_table measures each column's widest cell in
 * characters and pads every cell except a row's last to that width plus two spaces.
 */
#include "cli/text_table.h"

#include "util/csv.h"

#include <algorithm>

namespace nimbrel::cli {

namespace {

// Characters, not bytes: every UTF-8 sequence has one lead byte.
std::size_t width(std::string_view utf8)
{
    // Counts every byte that is not a 10xxxxxx continuation byte, so "café" is 5 bytes but 4
    // characters.
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

} // namespace

std::string plain_text(std::string_view latin1)
{
    std::string shown(latin1);
    for (char& c : shown) {
        const auto code = static_cast<unsigned char>(c);
        // Blanked while still one byte per character, since conversion would turn 0x80 to 0x9F
        // into two-byte sequences.
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
            c = ' ';
    }
    return latin1_to_utf8(shown);
}

std::string aligned_table(const std::vector<std::vector<std::string>>& rows)
{
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length, so widths grows to the longest row.
        if (widths.size() < row.size())
            widths.resize(row.size(), 0);
        for (std::size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], width(row[c]));
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            if (c + 1 < row.size())
                line.append(widths[c] - width(row[c]) + 2, ' ');
        }
        // A last cell left empty leaves no blanks behind.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line + '\n';
    }
    return out;
}

} // namespace nimbrel::cli
