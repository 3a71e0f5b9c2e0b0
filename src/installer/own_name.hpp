#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace vantry {

// The place the program keeps something of its own (a staging folder, a download) that it names
// after a text of the index: `folder` joined with the text, when the text stays one plain name
// there that the system takes as written, also with each ending the program adds to it ("" for
// none), and the paths so made are ones the system accepts; otherwise `folder` joined with
// `fallback`, a name of the program's own. Nothing made from the text ever leaves the folder.
std::filesystem::path own_place(const std::filesystem::path& folder, std::string_view text,
                                std::string_view fallback,
                                std::initializer_list<std::string_view> endings = {""});

// Why the text can't be one name in a folder as it is written (empty, "." or "..", a separator
// or a drive in it, on every system); none when it can, the system's own rules aside (see
// platform::refused_name).
std::optional<std::string> not_one_name(std::string_view text);

}  // namespace vantry
