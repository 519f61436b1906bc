/*
 * Builds JSON as text: each JsonValue holds finished JSON, and objects and arrays nest by
 * re-indenting their members' text. Strings are escaped byte by byte, so UTF-8 sequences pass
 * through unchanged.
 */
#include "cli/json_writer.h"

#include <cstdio>

namespace nimbrel::cli {

namespace {

// Every line of a nested value one level further in.
std::string indented(const std::string& json)
{
    std::string out;
    out.reserve(json.size() + 16);
    for (const char c : json) {
        out += c;
        // Two spaces after every line break push a nested value's inner lines one level in; the
        // first line needs none because the caller has already indented it.
        if (c == '\n')
            out += "  ";
    }
    return out;
}

} // namespace

std::string json_string(std::string_view utf8)
{
    std::string out = "\"";
    for (const char c : utf8) {
        const auto code = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (code < 0x20 || code == 0x7F) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", code);
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

JsonValue json_text(std::string_view utf8)
{
    return {json_string(utf8)};
}

JsonValue json_number(long long value)
{
    return {std::to_string(value)};
}

JsonValue json_null()
{
    return {"null"};
}

JsonValue json_object(const JsonMembers& members)
{
    if (members.empty())
        return {"{}"};
    std::string out = "{";
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Members go one per line, two spaces in, with a comma before every member except the
        // first.
        out += i == 0 ? "\n  " : ",\n  ";
        out += json_string(members[i].first) + ": " + indented(members[i].second.json);
    }
    out += "\n}";
    return {out};
}

JsonValue json_array(const std::vector<JsonValue>& items)
{
    if (items.empty())
        return {"[]"};
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += i == 0 ? "\n  " : ",\n  ";
        out += indented(items[i].json);
    }
    out += "\n]";
    return {out};
}

} // namespace nimbrel::cli
