/*
 * Turns an identifier into a title: leading "zz.qel." and "qel-" prefixes are stripped, each dash
 * becomes a space, a few listed pieces are upper-cased whole, and every other piece gets only its
 * first character upper-cased; "qel-foo-fx" gives "Foo FX".
 */
#include <string>
#include <string_view>

#include "gui/jobs.hpp"
#include "gui/look/text_case.hpp"

namespace vantry::gui {

std::string display_name(std::string_view text) {
    // Each prefix is stripped as often as it repeats, "zz.qel." before "qel-", so "zz.qel.qel-x"
    // loses both and gives "X".
    for (std::string_view prefix : {std::string_view("zz.qel."), std::string_view("qel-")}) {
        while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
    }
    std::string out;
    for (std::size_t start = 0;;) {
        // On the last piece dash is npos, so substr runs to the end; an empty piece between
        // doubled dashes still leaves its space.
        std::size_t dash = text.find('-', start);
        std::string_view piece = text.substr(start, dash - start);
        if (start > 0) out += ' ';
        if (piece == "n" || piece == "fx" || piece == "eq" || piece == "eg" || piece == "ir" ||
            piece == "pr1") {
            // Only ASCII lower-case letters shift by 32 to upper case; other bytes pass unchanged.
            for (char c : piece) out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        } else if (!piece.empty()) {
            // The first character (one UTF-8 sequence) upper-cased, the rest as it is.
            std::size_t length = 1;
            // Continuation bytes (10xxxxxx) extend the first character, so upper_case gets a whole
            // UTF-8 sequence rather than a split one.
            while (length < piece.size() &&
                   (static_cast<unsigned char>(piece[length]) & 0xC0) == 0x80)
                ++length;
            out += upper_case(piece.substr(0, length));
            out += piece.substr(length);
        }
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    return out;
}

}  // namespace vantry::gui
