#include "installer/install_build.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "installation.hpp"
#include "installer/place.hpp"
#include "installer/unpack.hpp"
#include "path_text.hpp"
#include "platform/files.hpp"

namespace vantry {
namespace fs = std::filesystem;

namespace {

bool contains(const std::vector<Format>& formats, Format f) {
    return std::find(formats.begin(), formats.end(), f) != formats.end();
}

// A name from the index used as one component of a path: it must not be able to point anywhere
// else (a separator, a drive, "." or "..").
bool usable_as_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

bool valid_utf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t extra;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else
            return false;
        if (i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) ||
            (extra == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// The file's text; none when it is absent, cannot be read (a folder included) or is not UTF-8.
std::optional<std::string> read_text(const fs::path& path) {
    auto text = platform::read_file(path);
    if (!text || !valid_utf8(*text)) return std::nullopt;
    return std::move(*text);
}

std::string joined_labels(const std::vector<Format>& formats) {
    std::string text;
    for (const auto& label : format_labels(formats)) {
        if (!text.empty()) text += " or ";
        text += label;
    }
    return text;
}

// Places the top-level entries of a plug-in's root by their endings and the chosen formats.
Status place_plugin(Installation& installation, const Product& product, const fs::path& root,
                    const std::vector<Format>& formats, std::vector<fs::path>& placed) {
    auto entries = sorted_listing(root);
    if (!entries) return fail(io_error_at(root, entries.error()));
    const auto& paths = installation.paths;
    bool clap = contains(formats, Format::clap);
    bool vst3 = contains(formats, Format::vst3);
    int plugins = 0;
    for (const auto& entry : *entries) {
        auto name = path_text(entry.filename());
        std::optional<fs::path> destination;
        bool plugin = false;
        if (name.ends_with(".clap")) {
            if (clap) destination = paths.clap / entry.filename(), plugin = true;
        } else if (name.ends_with(".control-map.json")) {
            if (clap) destination = paths.clap / entry.filename();
        } else if (name.ends_with(".vst3")) {
            if (vst3) destination = paths.vst3 / entry.filename(), plugin = true;
        } else if (name.ends_with(".presets")) {
            destination = paths.presets / path_from_text(product.id) / "factory" / entry.filename();
        }
        if (!destination) continue;
        if (auto put = put_in_place(entry, *destination); !put) return put;
        placed.push_back(*destination);
        if (plugin) ++plugins;
    }
    if (plugins == 0) {
        for (const auto& path : placed) remove_path(path);
        placed.clear();
        return fail(Error::archive(
            fmt::format("{} holds no plugin in {}", product.name, joined_labels(formats))));
    }
    return {};
}

Status place_content(Installation& installation, const Product& product, const fs::path& root,
                     std::vector<fs::path>& placed) {
    if (!product.folder)
        return fail(Error::archive(fmt::format("{} names no folder to go in", product.name)));
    std::vector<fs::path> files;
    if (auto listed = collect_files(root, files); !listed)
        return fail(io_error_at(root, listed.error()));
    auto base = installation.paths.content / path_from_text(*product.folder);
    for (const auto& file : files) {
        auto destination = base / file.lexically_relative(root);
        if (auto put = put_in_place(file, destination); !put) return put;
        placed.push_back(destination);
    }
    return {};
}

Status place_app(Installation& installation, const Product& product, const fs::path& root,
                 std::vector<fs::path>& placed) {
    auto name = path_from_text(product.name);
    auto folder = installation.paths.apps / name;
    if (auto put = put_in_place(root, folder); !put) return put;
    placed.push_back(folder);

    if (!installation.paths.menu) return {};
    auto entry_name = path_from_text(product.name + ".desktop");
    auto text = read_text(folder / entry_name);
    if (!text) return {};
    auto rewritten = rewrite_exec_line(*text, folder / name);
    const auto& menu = *installation.paths.menu;
    std::error_code ec;
    fs::create_directories(menu, ec);
    if (ec) return fail(io_error_at(menu, io_error_of(ec)));
    auto target = menu / entry_name;
    auto out = platform::OutputFile::create(target);
    if (!out) return fail(io_error_at(target, out.error()));
    if (auto written = out->write(rewritten); !written)
        return fail(io_error_at(target, written.error()));
    out->close();
    placed.push_back(target);
    return {};
}

}  // namespace

std::vector<Format> chosen_formats(const State& state) {
    if (state.formats) return *state.formats;
    return {Format::clap, Format::vst3};
}

std::vector<std::string> format_words(const std::vector<Format>& formats) {
    std::vector<std::string> words;
    for (auto f : formats) words.emplace_back(format_word(f));
    return words;
}

bool part_is_fetched(const Part& part, const std::vector<std::string>& format_words) {
    return !part.format ||
           std::find(format_words.begin(), format_words.end(), *part.format) != format_words.end();
}

std::vector<ArchiveRef> archives_of_build(const Build& build,
                                          const std::vector<std::string>& format_words) {
    if (build.parts.empty()) return {{build.file, build.size, build.sha256}};
    std::vector<ArchiveRef> archives;
    for (const auto& part : build.parts)
        if (part_is_fetched(part, format_words))
            archives.push_back({part.file, part.size, part.sha256});
    return archives;
}

std::string rewrite_exec_line(std::string_view text, const fs::path& program) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        auto line = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with("Exec="))
            out += "Exec=\"" + path_text(program) + "\"\n";
        else
            out.append(line).append("\n");
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

void remove_recorded_path(const fs::path& content, const fs::path& path) {
    remove_path(path);
    if (!path_is_below(path, content)) return;
    for (auto parent = path.parent_path(); path_is_below(parent, content);
         parent = parent.parent_path()) {
        std::error_code ec;
        if (!fs::remove(parent, ec) || ec) return;  // not empty, or cannot be removed
    }
}

Result<Change> install_build(Installation& installation, const Product& product,
                             const Version& version, const Build& build, bool kept) {
    auto staging_name = product.name + "-" + version.version;
    if (!usable_as_name(product.name) || !usable_as_name(staging_name))
        return fail(Error::custom(
            fmt::format("the product name {} can't be used as a folder name", product.name)));

    auto formats = chosen_formats(installation.state);
    auto archives = archives_of_build(build, format_words(formats));

    auto staging = installation.paths.home / "staging" / path_from_text(staging_name);
    remove_path(staging);

    Status outcome;
    std::vector<fs::path> placed;
    for (const auto& archive : archives) {
        auto downloaded = download_archive(installation, archive);
        if (!downloaded) return fail(downloaded.error());
        auto unpacked = unpack_archive(*downloaded, staging);
        remove_path(*downloaded);
        if (!unpacked) {
            outcome = unpacked;
            break;
        }
    }

    if (outcome) {
        auto root = single_root(staging);
        std::error_code ec;
        fs::directory_iterator listing(root, ec);
        if (ec) {
            outcome = fail(io_error_at(root, io_error_of(ec)));
        } else {
            switch (product.kind) {
                case Kind::content:
                    outcome = place_content(installation, product, root, placed);
                    break;
                case Kind::plugin:
                    outcome = place_plugin(installation, product, root, formats, placed);
                    break;
                default:
                    outcome = place_app(installation, product, root, placed);
                    break;
            }
        }
    }

    remove_path(staging);
    if (!outcome) return fail(outcome.error());

    // Record first: a failed save leaves the previous record as it was, in memory and on disk.
    auto& installed = installation.state.installed;
    std::optional<Installed> previous;
    if (auto it = installed.find(product.id); it != installed.end()) previous = it->second;
    installed[product.id] = Installed{version.version, kept, placed};
    if (auto saved = save_state(installation); !saved) {
        if (previous)
            installed[product.id] = *previous;
        else
            installed.erase(product.id);
        return fail(saved.error());
    }

    if (previous) {
        for (const auto& old : previous->paths) {
            bool still_placed = std::any_of(placed.begin(), placed.end(), [&](const fs::path& p) {
                return p.lexically_normal() == old.lexically_normal();
            });
            if (!still_placed) remove_recorded_path(installation.paths.content, old);
        }
    }

    return Change{product.id, product.name,
                  previous ? std::optional<std::string>(previous->version) : std::nullopt,
                  version.version};
}

}  // namespace vantry
