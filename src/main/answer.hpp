#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

#include "error.hpp"

namespace vantry::cli {

// Answers are JSON objects held in maps sorted by key, so they print in ascending key order
// whatever order a command adds the members in.
using Json = nlohmann::json;

// What a command returns when it ran to its end; the entry prints one of the two. `failure`: the
// command did all it could and answers with what it did, yet something stayed undone (paths left
// in place): the answer is printed with it and the run ends as failed.
struct Answer {
    Json json;
    std::string text;  // carries its own line ends
    std::optional<Error> failure = std::nullopt;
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
    std::string error_bytes = {};  // written to standard error after `bytes`
};

// The printed form of an outcome: a JSON answer pretty (two-space indent, sorted keys) with one
// line feed; a text answer unchanged; an error as {"error":…} on standard output in JSON mode, or
// "qel-vantry: {}" on standard error. An answer with a failure ends with exit code 1: in JSON mode
// its object gains the key "error" with the failure's text, as text it is followed by the error
// line on standard error.
Printed print_outcome(const Outcome& outcome, bool json_output);

// The pretty layout of an answer, without a line end.
std::string pretty_json(const Json& value);

}  // namespace vantry::cli
