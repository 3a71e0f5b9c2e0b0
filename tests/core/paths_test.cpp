#include "paths.hpp"

#include <gtest/gtest.h>

#include "path_text.hpp"
#include "platform/folders.hpp"
#include "support/sandbox.hpp"

namespace vantry {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

// The process works in the folder for one scope.
class CurrentFolder {
  public:
    explicit CurrentFolder(const fs::path& folder) : before_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~CurrentFolder() { fs::current_path(before_); }

  private:
    fs::path before_;
};

const char* const folder_variables[] = {
    "QEL_VANTRY_HOME", "QEL_VANTRY_CLAP",    "QEL_VANTRY_VST3", "QEL_VANTRY_PRESETS",
    "QEL_VANTRY_APPS", "QEL_VANTRY_CONTENT", "QEL_VANTRY_MENU", "CommonProgramFiles"};

TEST(ResolvePaths, DefaultsComeFromTheKnownFolders) {
    ScopedEnv env;
    for (const char* v : folder_variables) env.unset(v);
#ifdef _WIN32
    const fs::path roaming = *platform::known_folder(platform::KnownFolder::RoamingAppData);
    const fs::path local = *platform::known_folder(platform::KnownFolder::LocalAppData);
    Paths p = resolve_paths();
    EXPECT_EQ(p.home, roaming / "qel" / "vantry");
    EXPECT_EQ(p.clap, fs::path(L"C:\\Program Files\\Common Files\\CLAP\\QEL"));
    EXPECT_EQ(p.vst3, fs::path(L"C:\\Program Files\\Common Files\\VST3\\QEL"));
    EXPECT_EQ(p.presets, local / "qel");
    EXPECT_EQ(p.content, p.presets);
    EXPECT_EQ(p.apps, local / "Programs");
    EXPECT_EQ(p.menu, std::nullopt);
#else
    env.set("HOME", "/h");
    env.set("XDG_CONFIG_HOME", "/roam");
    env.set("XDG_DATA_HOME", "/local");
    Paths p = resolve_paths();
    EXPECT_EQ(p.home, fs::path("/roam/qel/vantry"));
    EXPECT_EQ(p.clap, fs::path("/h/.clap/QEL"));
    EXPECT_EQ(p.vst3, fs::path("/h/.vst3/QEL"));
    EXPECT_EQ(p.presets, fs::path("/local/qel"));
    EXPECT_EQ(p.content, p.presets);
    EXPECT_EQ(p.apps, fs::path("/local/Programs"));
    EXPECT_EQ(p.menu, std::nullopt);
#endif
}

// Known folders that are missing can only be arranged on POSIX, where the environment names them.
#ifndef _WIN32
TEST(ResolvePaths, MissingKnownFoldersFallBackToTheProfile) {
    ScopedEnv env;
    for (const char* v : folder_variables) env.unset(v);
    env.unset("HOME");
    env.unset("XDG_CONFIG_HOME");
    env.unset("XDG_DATA_HOME");
    Paths p = resolve_paths();
    EXPECT_EQ(p.home, fs::path("./.config/qel/vantry"));
    EXPECT_EQ(p.presets, fs::path("./.local/share/qel"));
    EXPECT_EQ(p.apps, fs::path("./.local/share/Programs"));
}
#endif

TEST(ResolvePaths, VariablesReplaceFoldersEvenWhenEmpty) {
    ScopedEnv env;
    const fs::path root = fs::current_path().root_path();
    env.set("QEL_VANTRY_HOME", "");
    env.set("QEL_VANTRY_MENU", path_text(root / "menu"));
    env.set("CommonProgramFiles", "/common");
    env.unset("QEL_VANTRY_CLAP");
    env.set("QEL_VANTRY_VST3", path_text(root / "v"));
    Paths p = resolve_paths();
    EXPECT_EQ(p.home, fs::path());
    EXPECT_EQ(p.menu, root / "menu");
    EXPECT_EQ(p.clap, fs::path("/common/CLAP/QEL"));
    EXPECT_EQ(p.vst3, root / "v");
}

// A folder variable names one place, read once as the system reads it against the folder the
// program starts in: where files land, what the length rules judge and what the records hold no
// longer depend on the folder some later step runs in.
TEST(ResolvePaths, FoldersFromTheEnvironmentAreMadeWholeAsTheSystemReadsThem) {
    TempDir dir;
    CurrentFolder in(dir.path());
    const fs::path here = fs::current_path();
    struct Case {
        const char* variable;
        std::string value;
        fs::path expected;
    };
    std::vector<Case> cases = {
        {"QEL_VANTRY_HOME", "home", here / "home"},
        {"QEL_VANTRY_CLAP", "plug-ins/clap", here / "plug-ins/clap"},
        {"QEL_VANTRY_MENU", "menu", here / "menu"},
    };
#ifdef _WIN32
    const std::string drive = path_text(here.root_name());  // "C:"
    const std::string literal = R"(\\?\)" + path_text(here) + R"(\kept)";
    const std::string device = R"(\\.\)" + path_text(here) + R"(\device)";
    cases.insert(
        cases.end(),
        {
            // Against the current drive's root, and against the current folder of the drive named.
            {"QEL_VANTRY_VST3", R"(\L3\vst3)", here.root_name() / R"(\L3\vst3)"},
            {"QEL_VANTRY_APPS", drive + "apps", here / "apps"},
            // ".." and trailing dots and blanks as Windows reads them, slashes as its separator...
            {"QEL_VANTRY_CONTENT", R"(library\..\sounds. .)", here / "sounds"},
            {"QEL_VANTRY_PRESETS", "a/b", here / "a/b"},
            // ...and the device spellings keep their prefix.
            {"QEL_VANTRY_CLAP", literal, path_from_text(literal)},
            {"QEL_VANTRY_VST3", device, path_from_text(device)},
        });
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        ScopedEnv env;
        env.set(c.variable, c.value);
        const Paths p = resolve_paths();
        const std::string name = c.variable;
        const fs::path got = name == "QEL_VANTRY_HOME"      ? p.home
                             : name == "QEL_VANTRY_CLAP"    ? p.clap
                             : name == "QEL_VANTRY_VST3"    ? p.vst3
                             : name == "QEL_VANTRY_PRESETS" ? p.presets
                             : name == "QEL_VANTRY_APPS"    ? p.apps
                             : name == "QEL_VANTRY_CONTENT" ? p.content
                                                            : p.menu.value_or(fs::path());
        EXPECT_EQ(path_text(got), path_text(fs::path(c.expected).make_preferred()));
    }
}

}  // namespace
}  // namespace vantry
