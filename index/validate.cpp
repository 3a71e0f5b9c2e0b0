/*
 * Checks a parsed Index against rules the reader doesn't enforce, stopping at the first broken
 * rule with an Invalid message that names the product and, where there is one, the version and
 * platform. validate_index checks the format and each product id for shape and uniqueness, then
 * check_product checks that product's folder, kind, served ids, category, summary, versions and
 * builds. Character-class predicates feed all_of for ids, words, paths and digests;
 * is_relative_file is also declared in the header.
 */
#include "index/validate.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <string>

#include "index/version_order.hpp"
#include "json/quote.hpp"

namespace vantry {

namespace {

constexpr std::string_view id_prefix = "zz.qel.";
constexpr std::string_view vantry_id = "zz.qel.qel-vantry";

bool lower_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool all_of(std::string_view text, bool (*allowed)(char)) {
    return std::all_of(text.begin(), text.end(), allowed);
}

bool id_char(char c) {
    return lower_or_digit(c) || c == '.' || c == '-';
}
bool folder_char(char c) {
    return lower_or_digit(c) || c == '-' || c == '_';
}
bool path_char(char c) {
    return lower_or_digit(c) || (c >= 'A' && c <= 'Z') || c == '+' || c == '.' || c == '_' ||
           c == '-';
}
bool digest_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// The prefix plus at least one more character: "zz.qel.a" passes, while "zz.qel." and "zz.qel.A"
// fail.
bool is_id(std::string_view text) {
    return text.size() >= id_prefix.size() + 1 && text.starts_with(id_prefix) &&
           all_of(text, id_char);
}

bool is_word(std::string_view text) {  // folders and categories
    return !text.empty() && text.size() <= 64 && all_of(text, folder_char);
}

// No C0 control, DEL or C1 control (U+0080..U+009F is C2 80..C2 9F in UTF-8).
bool summary_ok(std::string_view text) {
    // The limit counts bytes, not characters. Tab and newline fall under C0 and are refused, but a
    // lone 0xC2 as the last byte is not.
    if (text.size() > 300) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return false;
        if (c == 0xC2 && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return false;
        }
    }
    return true;
}

// The digest must be exactly 64 lowercase hexadecimal digits, so uppercase fails.
bool archive_ok(std::string_view sha256, std::uint64_t size, std::string_view file) {
    return sha256.size() == 64 && all_of(sha256, digest_char) && size != 0 &&
           is_relative_file(file);
}

IndexError invalid(std::string why) {
    return IndexError::Invalid{std::move(why)};
}

std::expected<void, IndexError> check_product(const Product& p) {
    if (p.kind == Kind::content && !(p.folder && is_word(*p.folder)))
        return std::unexpected(
            invalid(fmt::format("{}: its folder {}", p.id, json::quoted_option(p.folder))));
    // This holds both ways: the vantry id must have kind vantry, and no other id may have it.
    if ((p.id == vantry_id) != (p.kind == Kind::vantry))
        return std::unexpected(invalid(fmt::format("{}: only {} is the vantry", p.id, vantry_id)));
    for (const std::string& served : p.serves)
        if (!is_id(served))
            return std::unexpected(
                invalid(fmt::format("{} serves {}", p.id, json::quoted_form(served))));
    if (p.category && !is_word(*p.category))
        return std::unexpected(invalid(fmt::format("{}: its category", p.id)));
    if (p.summary && !summary_ok(*p.summary))
        return std::unexpected(invalid(fmt::format("{}: its summary", p.id)));

    // The set holds views into p's strings, valid while p lives. Versions are unique only as exact
    // text, so "1.0" and "1.0.0" may both appear though compare_versions ranks them equal.
    std::set<std::string_view> versions;
    for (const Version& v : p.versions) {
        if (!parse_version(v.version))
            return std::unexpected(
                invalid(fmt::format("{} version {}", p.id, json::quoted_form(v.version))));
        if (!versions.insert(v.version).second)
            return std::unexpected(invalid(fmt::format("{} {} listed twice", p.id, v.version)));
        // Platforms need only be unique within one version.
        std::set<std::string_view> platforms;
        for (const Build& b : v.builds) {
            std::string label = fmt::format("{} {} {}", p.id, v.version, b.platform);
            if (!platforms.insert(b.platform).second)
                return std::unexpected(invalid(fmt::format("{} listed twice", label)));
            if (!archive_ok(b.sha256, b.size, b.file))
                return std::unexpected(invalid(fmt::format("{}: its file, size or hash", label)));
            for (const Part& part : b.parts)
                if (!archive_ok(part.sha256, part.size, part.file))
                    return std::unexpected(
                        invalid(fmt::format("{}: a part's file, size or hash", label)));
        }
    }
    return {};
}

}  // namespace

// Example: "a/b.zip" passes; "/a", "a/" and "a//b" fail on an empty component, and "a/../b" fails
// on ".."; "..." is an ordinary name.
bool is_relative_file(std::string_view text) {
    if (text.empty()) return false;
    for (;;) {
        auto slash = text.find('/');
        std::string_view component = text.substr(0, slash);
        if (component.empty() || component == "." || component == ".." ||
            !all_of(component, path_char))
            return false;
        if (slash == std::string_view::npos) return true;
        text.remove_prefix(slash + 1);
    }
}

std::expected<void, IndexError> validate_index(const Index& index) {
    // The format is checked before anything else, so an index in another format is reported as
    // WrongFormat rather than by whichever later rule it breaks.
    if (index.format != 1) return std::unexpected(IndexError::WrongFormat{index.format});
    std::set<std::string_view> ids;
    for (const Product& p : index.products) {
        if (!is_id(p.id))
            return std::unexpected(invalid(fmt::format("product id {}", json::quoted_form(p.id))));
        if (!ids.insert(p.id).second)
            return std::unexpected(invalid(fmt::format("{} listed twice", p.id)));
        if (auto ok = check_product(p); !ok) return ok;
    }
    return {};
}

}  // namespace vantry
