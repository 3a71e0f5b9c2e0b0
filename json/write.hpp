#pragma once

// The JSON writers. Build the value with nlohmann, then write it:
//
//   nlohmann::ordered_json state = {{"install_id", id}, {"last_sequence", nullptr}};
//   std::string file = json::pretty(state);       // keys in the order they were added
//   nlohmann::json answer = {{"products", list}}; // keys kept in ascending byte order
//   std::string out = json::pretty(answer) + "\n";
//   std::string err = json::compact(nlohmann::json{{"error", message}});
//
// pretty(): two-space indent, one member or element per line, "{}" and "[]" when empty, no line
// end after the value. compact(): one line, no blanks. Strings escape only the quotation mark,
// the backslash, \b \f \n \r \t and the other controls below U+0020 as \u00XX (lowercase hex);
// everything else, "/" and non-ASCII included, is written unchanged. Bytes that are not UTF-8
// are written as U+FFFD. Never throws.

#include <nlohmann/json.hpp>
#include <string>

namespace vantry::json {

std::string pretty(const nlohmann::ordered_json& value);
std::string pretty(const nlohmann::json& value);
std::string compact(const nlohmann::ordered_json& value);
std::string compact(const nlohmann::json& value);

}  // namespace vantry::json
