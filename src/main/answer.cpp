#include "main/answer.hpp"

#include "main/text_layout.hpp"

namespace vantry::cli {

std::string CliError::message() const {
    if (const Error* e = error()) return e->message();
    return usage_text();
}

const std::string& usage_text() {
    static const std::string text =
        "usage: qel-vantry [--json] [--service <url>] <command>\n"
        "  status | list | install <product>|all | keep <product> <version>\n"
        "  update | remove <product> | formats [clap|vst3|both] | setup | uninstall\n"
        "  feedback | feedback send [--about <product>|vantry] [--thread <n>] [--name "
        "\xE2\x80\xA6] "
        "[--email \xE2\x80\xA6] <text>";
    return text;
}

// Texts that are not valid UTF-8 (a path's bytes, say) are written with U+FFFD in place of the
// broken sequence rather than failing the whole answer.
std::string pretty_json(const Json& value) {
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

Printed print_outcome(const Outcome& outcome, bool json_output) {
    if (const Answer* answer = std::get_if<Answer>(&outcome)) {
        const int code = answer->failure ? 1 : 0;
        if (json_output) {
            if (!answer->failure) return {false, pretty_json(answer->json) + "\n", 0};
            Json json = answer->json;
            json["error"] = answer->failure->message();
            return {false, pretty_json(json) + "\n", code};
        }
        Printed printed{false, escape_controls(answer->text), code};
        if (answer->failure)
            printed.error_bytes = "qel-vantry: " + escape_value(answer->failure->message()) + "\n";
        return printed;
    }
    const auto& error = std::get<CliError>(outcome);
    if (json_output) {
        Json object = Json::object({{"error", error.message()}});
        return {false, object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n", 1};
    }
    // The usage text is the program's own, lines and all; an error's text is one line.
    const std::string message = error.is_usage() ? usage_text() : escape_value(error.message());
    return {true, "qel-vantry: " + message + "\n", 1};
}

}  // namespace vantry::cli
