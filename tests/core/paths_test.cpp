#include "paths.hpp"

#include <gtest/gtest.h>

#include "platform/folders.hpp"
#include "support/sandbox.hpp"

namespace vantry {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;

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
    env.set("QEL_VANTRY_HOME", "");
    env.set("QEL_VANTRY_MENU", "/menu");
    env.set("CommonProgramFiles", "/common");
    env.unset("QEL_VANTRY_CLAP");
    env.set("QEL_VANTRY_VST3", "/v");
    Paths p = resolve_paths();
    EXPECT_EQ(p.home, fs::path());
    EXPECT_EQ(p.menu, fs::path("/menu"));
    EXPECT_EQ(p.clap, fs::path("/common/CLAP/QEL"));
    EXPECT_EQ(p.vst3, fs::path("/v"));
}

}  // namespace
}  // namespace vantry
