/*
 * Builds Windows command lines. Each argument goes through quote_windows_argument, which counts a
 * run of backslashes and writes it only once the next character shows whether the run stands
 * before a quote, before the closing quote or before anything else. windows_command_line then
 * joins the program and the quoted arguments with single blanks.
 */
#include "platform/command_line.hpp"

namespace vantry::platform {

std::string quote_windows_argument(std::string_view argument) {
    bool needs_quotes =
        argument.empty() || argument.find_first_of(" \t\n\v\"") != std::string_view::npos;
    if (!needs_quotes) return std::string(argument);
    std::string out = "\"";
    std::size_t backslashes = 0;
    // For a"b: 'a' is copied, the count becomes 1, the quote writes three backslashes and the
    // quote, then 'b' and the closing quote follow, giving "a\\\"b".
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Backslashes before a quote are read as escapes: double them, then escape the quote.
            out.append(backslashes * 2 + 1, '\\');
            out.push_back('"');
        } else {
            out.append(backslashes, '\\');
            out.push_back(c);
        }
        backslashes = 0;
    }
    // The closing quote would otherwise be escaped by trailing backslashes.
    out.append(backslashes * 2, '\\');
    out.push_back('"');
    return out;
}

std::string windows_command_line(std::string_view program,
                                 const std::vector<std::string>& arguments) {
    std::string line;
    if (program.find_first_of(" \t") != std::string_view::npos || program.empty())
        line = "\"" + std::string(program) + "\"";
    else
        line = std::string(program);
    for (const auto& argument : arguments) {
        line.push_back(' ');
        line += quote_windows_argument(argument);
    }
    return line;
}

std::size_t powershell_single_quote_length(std::string_view text) {
    if (text.starts_with('\'')) return 1;
    // The size check keeps text[2] inside the view before it is read.
    if (text.size() >= 3 && text.starts_with("\xE2\x80") &&
        static_cast<unsigned char>(text[2]) >= 0x98 && static_cast<unsigned char>(text[2]) <= 0x9B)
        return 3;
    return 0;
}

}  // namespace vantry::platform
