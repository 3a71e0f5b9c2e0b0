#include "installer/formats_change.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "installer/fixture.hpp"
#include "installer/operations.hpp"

namespace vantry {
namespace {
namespace fs = std::filesystem;
using testing::ArchiveEntry;
using F = ArchiveEntry;

class FormatsChangeTest : public testing::InstallerFixture {
  protected:
    FormatsChangeTest() {
        for (std::string name : {"Bass", "Keys"}) {
            auto id = "zz.qel." + name;
            std::transform(id.begin(), id.end(), id.begin(), ::tolower);
            auto& p = add_product(id, name, Kind::plugin);
            add_version(
                p, "1.0",
                publish_zip(id + ".zip",
                            {F::file(name + ".clap", "c"), F::file(name + ".control-map.json", "m"),
                             F::file(name + ".vst3/x", "v"), F::file(name + ".presets/p", "p")}));
        }
    }
    const Paths& paths() const { return installation.paths; }
    void install_both() {
        ASSERT_TRUE(install_release(installation, "zz.qel.bass", std::nullopt, win));
        ASSERT_TRUE(install_release(installation, "zz.qel.keys", std::nullopt, win));
    }
};

TEST_F(FormatsChangeTest, FirstChoiceDropsTheOtherFormatWithoutIndex) {
    install_both();
    installation.index.reset();
    auto changes = change_formats(installation, {Format::vst3}, win);
    ASSERT_TRUE(changes) << changes.error().message();
    EXPECT_EQ(*changes, (std::vector<Change>{{"zz.qel.bass", "bass", "1.0", "1.0"},
                                             {"zz.qel.keys", "keys", "1.0", "1.0"}}));
    EXPECT_FALSE(fs::exists(paths().clap / "Bass.clap"));
    EXPECT_FALSE(fs::exists(paths().clap / "Bass.control-map.json"));
    EXPECT_TRUE(fs::exists(paths().vst3 / "Bass.vst3/x"));
    EXPECT_TRUE(fs::exists(paths().presets / "zz.qel.bass/factory/Bass.presets"));
    EXPECT_EQ(installation.state.installed.at("zz.qel.bass").paths,
              (std::vector<fs::path>{paths().presets / "zz.qel.bass/factory/Bass.presets",
                                     paths().vst3 / "Bass.vst3"}));
    EXPECT_EQ(*saved_state(), installation.state);
    EXPECT_EQ(installation.state.formats, std::vector<Format>{Format::vst3});
}

TEST_F(FormatsChangeTest, AddingAFormatInstallsEveryPluginAgain) {
    installation.state.formats = std::vector<Format>{Format::vst3};
    install_both();
    EXPECT_FALSE(fs::exists(paths().clap / "Bass.clap"));

    auto changes = change_formats(installation, {Format::clap, Format::vst3, Format::clap}, win);
    ASSERT_TRUE(changes) << changes.error().message();
    EXPECT_EQ(*changes, (std::vector<Change>{{"zz.qel.bass", "Bass", "1.0", "1.0"},
                                             {"zz.qel.keys", "Keys", "1.0", "1.0"}}));
    EXPECT_EQ(installation.state.formats, (std::vector<Format>{Format::clap, Format::vst3}));
    EXPECT_TRUE(fs::exists(paths().clap / "Bass.clap"));
    EXPECT_TRUE(fs::exists(paths().vst3 / "Keys.vst3/x"));
}

TEST_F(FormatsChangeTest, SwitchingFormatsListsEachPluginOnce) {
    installation.state.formats = std::vector<Format>{Format::vst3};
    install_both();
    auto changes = change_formats(installation, {Format::clap}, win);
    ASSERT_TRUE(changes) << changes.error().message();
    EXPECT_EQ(*changes, (std::vector<Change>{{"zz.qel.bass", "Bass", "1.0", "1.0"},
                                             {"zz.qel.keys", "Keys", "1.0", "1.0"}}));
    EXPECT_FALSE(fs::exists(paths().vst3 / "Bass.vst3"));
    EXPECT_TRUE(fs::exists(paths().clap / "Keys.clap"));
}

TEST_F(FormatsChangeTest, AnAdditionThatFailsIsCompletedByTheSameChoiceAgain) {
    installation.state.formats = std::vector<Format>{Format::vst3};
    install_both();

    EXPECT_EQ(change_formats(installation, {}, win).error().message(), "choose CLAP, VST3 or both");
    EXPECT_EQ(installation.state.formats, std::vector<Format>{Format::vst3});

    // Offline the reinstall cannot run, so the added format is not stored yet.
    auto index = std::move(installation.index);
    installation.index.reset();
    auto offline = change_formats(installation, {Format::clap, Format::vst3}, win);
    ASSERT_FALSE(offline);
    EXPECT_EQ(offline.error().message(), "the vantry has not read the index yet");
    EXPECT_EQ(saved_state()->formats, std::vector<Format>{Format::vst3});

    // A plug-in at a version the index no longer offers stops the reinstall there.
    installation.index = std::move(index);
    installation.state.installed.at("zz.qel.bass").version = "0.5";
    auto gone = change_formats(installation, {Format::clap}, win);
    ASSERT_FALSE(gone);
    EXPECT_TRUE(gone.error().is<Error::Custom>());
    EXPECT_NE(gone.error().message().find("Bass"), std::string::npos);
    EXPECT_NE(gone.error().message().find("0.5"), std::string::npos);
    EXPECT_FALSE(fs::exists(paths().clap / "Keys.clap"));  // later plug-ins not attempted
    EXPECT_EQ(saved_state()->formats, std::vector<Format>{Format::vst3});

    // Once the plug-in is offered again, the same command finishes the job.
    installation.state.installed.at("zz.qel.bass").version = "1.0";
    auto again = change_formats(installation, {Format::clap}, win);
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(again->size(), 2u);
    EXPECT_TRUE(fs::exists(paths().clap / "Bass.clap"));
    EXPECT_TRUE(fs::exists(paths().clap / "Keys.clap"));
    EXPECT_EQ(saved_state()->formats, std::vector<Format>{Format::clap});
}

}  // namespace
}  // namespace vantry
