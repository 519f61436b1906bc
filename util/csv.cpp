/*
 * Turns texts into CSV and tab-separated output. csv_document writes the byte-order mark and
 * builds each line through csv_line, which joins fields made by csv_field. csv_field first runs
 * cell_text, which drops NUL bytes and defuses formulas, then decides on quotes. latin1_to_utf8 is
 * a separate conversion that nothing here calls, and tsv_field keeps each field on one line by
 * turning separators into spaces.
 */
#include "util/csv.h"

namespace nimbrel {

namespace {

// What a spreadsheet may take for the start of a formula; tab and CR because some programs drop
// leading white space before they look.
bool starts_formula(std::string_view text)
{
    return !text.empty() &&
           std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

// A NUL byte ends the text early in many readers, and would hide a formula behind it.
std::string cell_text(std::string_view text)
{
    std::string cell;
    cell.reserve(text.size() + 1);
    for (const char c : text)
        if (c != '\0')
            cell += c;
    // The check runs on the text after NUL bytes are gone, so "\0=1" still gets its leading quote.
    if (starts_formula(cell))
        cell.insert(cell.begin(), '\'');
    return cell;
}

} // namespace

std::string latin1_to_utf8(std::string_view latin1)
{
    std::string utf8;
    utf8.reserve(latin1.size());
    for (const char c : latin1) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x80) {
            utf8 += c;
        } else {
            // A Latin-1 code from 0x80 to 0xFF becomes two bytes: for 0xE9, 0xC0|3 gives 0xC3 and
            // 0x80|0x29 gives 0xA9.
            utf8 += static_cast<char>(0xC0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return utf8;
}

std::string csv_field(std::string_view text)
{
    std::string cell = cell_text(text);
    // The leading quote from cell_text does not itself call for quoting: "=1" becomes '=1
    // unquoted, while "a,b" is written in double quotes.
    if (cell.find_first_of(",\";\r\n") == std::string::npos)
        return cell;
    std::string quoted = "\"";
    for (const char c : cell) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string csv_line(const std::vector<std::string>& fields)
{
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        line += csv_field(fields[i]);
    }
    line += "\r\n";
    return line;
}

std::string csv_document(const std::vector<std::string>& header,
                         const std::vector<std::vector<std::string>>& rows)
{
    std::string document(kUtf8Bom);
    document += csv_line(header);
    for (const std::vector<std::string>& row : rows)
        document += csv_line(row);
    return document;
}

std::string tsv_field(std::string_view text)
{
    std::string field(text);
    for (char& c : field)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return field;
}

std::string tsv_line(const std::vector<std::string>& fields)
{
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += '\t';
        line += tsv_field(fields[i]);
    }
    return line;
}

} // namespace nimbrel
