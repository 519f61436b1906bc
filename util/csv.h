#pragma once
// Comma-separated files as RFC 4180 has them, and the Latin-1 to UTF-8 step their texts need:
// the protocol's texts are 8-bit Latin-1, the file is UTF-8. Also the tab-separated lines that
// go to the clipboard.

#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

// Spreadsheet programs on Windows read a CSV file without it as the local 8-bit code page.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Each byte as the Latin-1 character of that code, written in UTF-8.
std::string latin1_to_utf8(std::string_view latin1);

// The field as it goes into a line. NUL bytes are dropped; a field that begins with "=", "+",
// "-", "@", a tab or a carriage return gets a leading "'", so that a spreadsheet shows it as text
// instead of running it as a formula. The result goes in double quotes, with each quote doubled,
// when it holds a comma, a quote, a line break or a ";" (spreadsheets in many languages split at
// ";"); otherwise as it is.
std::string csv_field(std::string_view text);

// The fields joined by commas, ended by CR LF.
std::string csv_line(const std::vector<std::string>& fields);

// A whole file: the UTF-8 byte-order mark, the header line, then a line for each row.
std::string csv_document(const std::vector<std::string>& header,
                         const std::vector<std::vector<std::string>>& rows);

// The field as it goes into a tab-separated line: each tab, carriage return and line feed
// becomes a space, so that a text a device sent stays one column of one line.
std::string tsv_field(std::string_view text);

// The fields, each as tsv_field gives it, joined by tabs; no line end.
std::string tsv_line(const std::vector<std::string>& fields);

} // namespace nimbrel
