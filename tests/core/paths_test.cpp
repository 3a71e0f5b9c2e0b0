#include "paths.hpp"

#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace vantry {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;

const char* const folder_variables[] = {"QEL_VANTRY_HOME",    "QEL_VANTRY_CLAP",
                                        "QEL_VANTRY_VST3",    "QEL_VANTRY_PRESETS",
                                        "QEL_VANTRY_APPS",    "QEL_VANTRY_CONTENT",
                                        "QEL_VANTRY_MENU",    "CommonProgramFiles"};

TEST(ResolvePaths, DefaultsComeFromTheKnownFolders) {
    ScopedEnv env;
    for (const char* v : folder_variables) env.unset(v);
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
}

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
