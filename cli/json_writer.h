#pragma once
// JSON written by hand rather than through QJsonDocument, so that keys come in the order a reader
// expects (address first, the settings in the protocol's order) and the documents stay stable
// byte for byte. Texts are UTF-8.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nimbrel::cli {

// The text as a JSON string, quotes included: control characters escaped, the rest as it is.
std::string json_string(std::string_view utf8);

// A value already written as JSON text.
struct JsonValue {
    std::string json;
};

JsonValue json_text(std::string_view utf8);
JsonValue json_number(long long value);
JsonValue json_null();

using JsonMembers = std::vector<std::pair<std::string, JsonValue>>;

// An object or an array laid out over lines, indented by two spaces a level; empty ones on one
// line.
JsonValue json_object(const JsonMembers& members);
JsonValue json_array(const std::vector<JsonValue>& items);

} // namespace nimbrel::cli
