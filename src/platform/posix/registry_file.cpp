/*
 * Keeps per-user values in one JSON object of objects, loaded whole for every read or write, and
 * saved through a temporary file that then replaces the registry file by rename. Each change is a
 * load, an edit and a save of the whole document. ordered_json keeps members in insertion order,
 * so a rewrite keeps the file's layout.
 */
#include "platform/posix/registry_file.hpp"

#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/files.hpp"
#include "platform/folders.hpp"

namespace vantry::platform::posix {
namespace {

using Json = nlohmann::ordered_json;

// An unreadable or missing file reads as an empty registry.
Json load() {
    std::ifstream in(registry_file(), std::ios::binary);
    if (!in) return Json::object();
    std::stringstream buffer;
    buffer << in.rdbuf();
    // With exceptions off, bad JSON parses to a discarded value, which is not an object, so a
    // damaged file also reads as empty.
    Json doc = Json::parse(buffer.str(), nullptr, false);
    return doc.is_object() ? doc : Json::object();
}

IoResult<void> save(const Json& doc) {
    auto file = registry_file();
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return std::unexpected(IoError::from_code(ec.value()));
    auto partial = temporary_path(file);
    auto out = OutputFile::create(partial);
    if (!out) return std::unexpected(out.error());
    // Indented by two spaces; invalid UTF-8 in a string is replaced instead of throwing.
    std::string text = doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    if (auto w = out->write(text); !w) return w;
    // Flushing before the rename means the file either keeps its old content or gets the complete
    // new one.
    if (auto f = out->flush_to_disk(); !f) return f;
    out->close();
    return rename_replace(partial, file);
}

}  // namespace

std::filesystem::path local_data_folder() {
    auto base = known_folder(KnownFolder::LocalAppData);
    // Without XDG_DATA_HOME the base is ~/.local/share, and without HOME it is .local/share below
    // the current folder.
    if (!base) base = known_folder(KnownFolder::Profile).value_or(".") / ".local" / "share";
    return *base;
}

std::filesystem::path registry_file() {
    return local_data_folder() / "qel-vantry" / "registry.json";
}

std::optional<std::string> registry_value(const std::string& key, const std::string& name) {
    Json doc = load();
    auto k = doc.find(key);
    // A missing key, a key that is not an object, or a value that is not a string all read as
    // absent.
    if (k == doc.end() || !k->is_object()) return std::nullopt;
    auto v = k->find(name);
    if (v == k->end() || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

IoResult<void> set_registry_value(const std::string& key, const std::string& name,
                                  const std::string& data) {
    Json doc = load();
    // A key holding anything but an object is replaced by an empty object, so its old value is
    // lost.
    if (!doc[key].is_object()) doc[key] = Json::object();
    doc[key][name] = data;
    return save(doc);
}

IoResult<bool> delete_registry_key(const std::string& key) {
    Json doc = load();
    // Nothing is written when the key was absent.
    if (doc.erase(key) == 0) return false;
    if (auto s = save(doc); !s) return std::unexpected(s.error());
    return true;
}

}  // namespace vantry::platform::posix
