#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "error.hpp"

namespace vantry::cli {

// Answers are JSON objects held in maps sorted by key, so they print in ascending key order
// whatever order a command adds the members in.
using Json = nlohmann::json;

// What a command returns on success; the entry prints one of the two.
struct Answer {
    Json json;
    std::string text;  // carries its own line ends
};

// What a command returns on failure: a usage error, or a program error.
class CliError {
  public:
    struct Usage {};

    CliError(Usage) : v_(Usage{}) {}         // NOLINT(google-explicit-constructor)
    CliError(Error e) : v_(std::move(e)) {}  // NOLINT(google-explicit-constructor)

    bool is_usage() const { return std::holds_alternative<Usage>(v_); }
    const Error* error() const { return std::get_if<Error>(&v_); }
    // The usage text for a usage error, else the error's message.
    std::string message() const;

  private:
    std::variant<Usage, Error> v_;
};

using Outcome = std::variant<Answer, CliError>;

// The four lines of the usage text, joined by line feeds, without a line end after the last.
const std::string& usage_text();

// What the entry writes for a command's outcome.
struct Printed {
    bool to_stderr = false;
    std::string bytes;
    int exit_code = 0;
};

// The printed form of an outcome: a JSON answer pretty (two-space indent, sorted keys) with one
// line feed; a text answer unchanged; an error as {"error":…} on standard output in JSON mode, or
// "qel-vantry: {}" on standard error.
Printed print_outcome(const Outcome& outcome, bool json_output);

// The pretty layout of an answer, without a line end.
std::string pretty_json(const Json& value);

}  // namespace vantry::cli
