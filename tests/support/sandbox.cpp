/*
 * Keeps tests inside a private root. sandbox_environment records the root and points the home,
 * XDG, temporary and program folder variables beneath it, creating each folder. TempDir then makes
 * its folders under the root's tmp, or under the system's temporary folder before any root is set.
 * ScopedEnv saves each variable's previous value before changing it and restores it when it leaves
 * scope, while write_file and read_file move whole files as bytes.
 */
#include "support/sandbox.hpp"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "platform/files.hpp"
#include "support/test_os.hpp"

namespace vantry::testing {
namespace fs = std::filesystem;

namespace {
fs::path& root_storage() {
    // Empty until sandbox_environment stores the root; it is a function-local static, so it exists
    // from its first use.
    static fs::path root;
    return root;
}
}  // namespace

TempDir::TempDir() {
    static std::mt19937_64 rng{std::random_device{}()};
    auto base = root_storage().empty() ? fs::temp_directory_path() : root_storage() / "tmp";
    for (;;) {
        // Names are "t" followed by a random 64-bit number; create_directory returns false for a
        // name that already exists, so the loop draws again.
        auto candidate = base / ("t" + std::to_string(rng()));
        std::error_code ec;
        fs::create_directories(base, ec);
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
}

// What a test made read-only goes too.
TempDir::~TempDir() {
    (void)platform::remove_tree(path_);
}

void sandbox_environment(const fs::path& root) {
    root_storage() = root;
    auto set = [&](const char* name, const fs::path& p) {
        fs::create_directories(p);
        set_env(name, p.string());
    };
    set("HOME", root / "home");
    set("XDG_CONFIG_HOME", root / "home/.config");
    set("XDG_DATA_HOME", root / "home/.local/share");
    set("XDG_CACHE_HOME", root / "home/.cache");
    set("XDG_STATE_HOME", root / "home/.local/state");
    set("XDG_RUNTIME_DIR", root / "run");
    // Replaces the mode with owner-only access, as the XDG base directory rules ask of a runtime
    // folder.
    fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
    set("TMPDIR", root / "tmp");
    set("TEMP", root / "tmp");  // Windows' temporary folder
    set("TMP", root / "tmp");
    set("QEL_VANTRY_HOME", root / "vantry-home");
    set("QEL_VANTRY_CLAP", root / "clap");
    set("QEL_VANTRY_VST3", root / "vst3");
    set("QEL_VANTRY_PRESETS", root / "presets");
    set("QEL_VANTRY_APPS", root / "apps");
    set("QEL_VANTRY_CONTENT", root / "content");
    unset_env("QEL_VANTRY_MENU");
    unset_env("QEL_VANTRY_SERVICE");
    set_env("CommonProgramFiles", (root / "common").string());
    // Keep the loopback service reachable whatever proxy the machine has.
    set_env("NO_PROXY", "127.0.0.1,localhost");
    set_env("no_proxy", "127.0.0.1,localhost");
}

ScopedEnv::~ScopedEnv() {
    // Restoring newest first leaves the oldest saved value. After set("A","1") and then
    // set("A","2"), A gets "1" back and then its value from before both calls.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second)
            set_env(it->first, *it->second);
        else
            unset_env(it->first);
    }
}

void ScopedEnv::remember(const std::string& name) {
    const char* old = std::getenv(name.c_str());
    // nullopt records an unset variable, so the destructor removes it instead of setting it empty.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

void ScopedEnv::set(const std::string& name, const std::string& value) {
    remember(name);
    set_env(name, value);
}

void ScopedEnv::unset(const std::string& name) {
    remember(name);
    unset_env(name);
}

const fs::path& sandbox_root() {
    return root_storage();
}

void write_file(const fs::path& path, std::string_view bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream's state also covers a file that could not be opened.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace vantry::testing
