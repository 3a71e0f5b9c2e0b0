#include "state.hpp"

#include <system_error>

#include "atomic_file.hpp"
#include "installation.hpp"
#include "json/record.hpp"
#include "json/write.hpp"
#include "path_text.hpp"
#include "platform/files.hpp"

namespace vantry {
namespace fs = std::filesystem;

}  // namespace vantry

namespace vantry::json {

// A format is the string "clap" or "vst3", or an object whose one member is {"clap": null} or
// {"vst3": null}.
template <>
struct Reader<Format> {
    static Read<Format> read(const Value& v) {
        std::string_view word;
        if (const auto* s = v.string()) {
            word = *s;
        } else if (const auto* members = v.object();
                   members && members->size() == 1 && members->front().value.is_null()) {
            word = members->front().key;
        } else {
            return std::unexpected(invalid_type(v, "enum Format"));
        }
        if (auto f = format_from_word(word)) return *f;
        return std::unexpected(
            error_at(v, "unknown variant `" + std::string(word) + "`, expected `clap` or `vst3`"));
    }
};

template <>
struct Reader<Installed> {
    static Read<Installed> read(const Value& v) {
        Installed out;
        Fields f("struct Installed");
        f.required("version", out.version).optional("kept", out.kept).required("paths", out.paths);
        if (auto ok = f.read(v); !ok) return std::unexpected(ok.error());
        return out;
    }
};

template <>
struct Reader<State> {
    static Read<State> read(const Value& v) {
        State out;
        Fields f("struct State");
        f.required("install_id", out.install_id)
            .optional("last_sequence", out.last_sequence)
            .optional("installed", out.installed)
            .optional("formats", out.formats);
        if (auto ok = f.read(v); !ok) return std::unexpected(ok.error());
        return out;
    }
};

}  // namespace vantry::json

namespace vantry {

std::string write_state(const State& state) {
    using Json = nlohmann::ordered_json;
    // An ordered_json object looks for the key among all its members on every insertion, which
    // made a save quadratic in the installed products. The map's ids are already unique and in
    // order, so its members are appended as they come.
    Json installed = Json::object();
    auto& members = installed.get_ref<Json::object_t&>();
    members.reserve(state.installed.size());
    for (const auto& [id, product] : state.installed) {
        Json paths = Json::array();
        auto& list = paths.get_ref<Json::array_t&>();
        list.reserve(product.paths.size());
        for (const auto& p : product.paths) list.emplace_back(path_text(p));
        static_cast<Json::object_t::Container&>(members).emplace_back(
            id,
            Json{
                {"version", product.version}, {"kept", product.kept}, {"paths", std::move(paths)}});
    }
    Json doc = Json::object();
    doc["install_id"] = state.install_id;
    doc["last_sequence"] = state.last_sequence ? Json(*state.last_sequence) : nullptr;
    doc["installed"] = std::move(installed);
    if (state.formats) {
        Json formats = Json::array();
        for (Format f : *state.formats) formats.push_back(std::string(format_word(f)));
        doc["formats"] = std::move(formats);
    }
    return json::pretty(doc);
}

std::optional<State> parse_state(std::string_view bytes) {
    auto state = json::read_document<State>(bytes);
    if (!state) return std::nullopt;
    return std::move(*state);
}

std::optional<State> read_state_file(const fs::path& path) {
    auto text = platform::read_file(path);
    if (!text) return std::nullopt;
    return parse_state(*text);
}

namespace {

// The state in a file, none when the file is missing or its content does not read as a state,
// and an error when the file is there but cannot be read (no permission, a folder in its place):
// such a file is not damaged, so it is neither replaced by an older copy nor moved aside.
Result<std::optional<State>> read_state_or_fail(const fs::path& path) {
    auto text = platform::read_file(path);
    if (text) return parse_state(*text);
    auto present = platform::exists(path);
    if (present && !*present) return std::optional<State>();
    return fail(Error::io(text.error(), path_text(path)));
}

}  // namespace

Result<State> load_state(const fs::path& home) {
    const fs::path current = home / "state.json";
    auto state = read_state_or_fail(current);
    if (!state) return fail(std::move(state.error()));
    if (*state) return std::move(**state);
    auto kept = read_state_or_fail(previous_copy(current));
    if (!kept) return fail(std::move(kept.error()));
    if (*kept) return std::move(**kept);

    auto present = platform::exists(current);
    if (!present) return fail(Error::io(present.error(), path_text(current)));
    if (*present) {
        // Keep the unreadable file for inspection rather than losing it to the next save.
        fs::path broken = current;
        broken += ".broken";
        if (auto moved = platform::rename_replace(current, broken); !moved)
            return fail(Error::io(moved.error(), path_text(broken)));
    }
    return State{};
}

Status save_state(const Installation& installation) {
    return save_json_atomically(installation.paths.home / "state.json",
                                write_state(installation.state));
}

}  // namespace vantry
