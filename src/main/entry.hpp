#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantry::cli {

// The first `name` in the list and the argument after it, both removed; none when the name is
// absent or is the last argument (then it alone is removed). Later occurrences stay.
std::optional<std::string> take_option(std::vector<std::string>& arguments, std::string_view name);

// The arguments as the entry leaves them for the dispatcher.
struct EntryArguments {
    bool json = false;              // "--json" was given
    std::vector<std::string> rest;  // every "--json" and the first "--service" pair removed
    std::string base;               // the service's base address, passed on unchanged
};

// Reads the process's arguments (without the program's path). `service_variable` is the value of
// QEL_VANTRY_SERVICE when set; it is used only when it is valid UTF-8 and no "--service" value
// was given, else `built_in` is.
EntryArguments read_arguments(std::vector<std::string> arguments,
                              const std::optional<std::string>& service_variable,
                              std::string_view built_in);

enum class Face { window, removal_window, command };

// No arguments and no "--json": the window; "uninstall" alone without a console: the window's
// removal screen; anything else: one command.
Face choose_face(const EntryArguments& arguments, bool console_present);

// Whether the bytes are well-formed UTF-8.
bool is_utf8(std::string_view text);

}  // namespace vantry::cli
