// Every step of placing and recording a change, made to fail or stopped as a killed process
// would stop, must leave state.json and the files agreeing: at once after a failure, and after
// the next start in every case.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "installer/fixture.hpp"
#include "installer/formats_change.hpp"
#include "installer/install_build.hpp"
#include "installer/journal.hpp"
#include "installer/operations.hpp"
#include "installer/pending_reinstalls.hpp"
#include "installer/place.hpp"
#include "installer/self_update.hpp"
#include "path_text.hpp"

namespace vantry {
namespace {
namespace fs = std::filesystem;
using testing::ArchiveEntry;
using testing::read_file;
using testing::write_file;
using F = ArchiveEntry;

// Thrown by the hook to stop a change where a killed process would have stopped.
struct Killed {};

enum class Stop { fail, kill };

class ChangeSteps : public testing::InstallerFixture {
  protected:
    ChangeSteps() {
        // Every file holds the version of the build it came from, so that a file of the wrong
        // version, or a truncated one, shows.
        auto& synth = add_product("zz.qel.synth", "Synth", Kind::plugin);
        add_version(
            synth, "1.0",
            publish_zip("synth-1.0.zip",
                        {F::file("Synth.clap", "v1.0"), F::file("Synth.control-map.json", "v1.0"),
                         F::file("Synth.vst3/x", "v1.0"), F::file("Synth.presets/p", "v1.0")}));
        add_version(
            synth, "2.0",
            publish_zip("synth-2.0.zip",
                        {F::file("Synth.clap", "v2.0"), F::file("Synth.vst3/x", "v2.0"),
                         F::file("Synth.vst3/y", "v2.0"), F::file("Synth.presets/p", "v2.0")}));
        auto& drums = add_product("zz.qel.drums", "Drums", Kind::content);
        drums.folder = "Drums";
        add_version(
            drums, "1.0",
            publish_zip("drums-1.0.zip", {F::file("a.wav", "v1.0"), F::file("old/b.wav", "v1.0")}));
        add_version(
            drums, "2.0",
            publish_zip("drums-2.0.zip", {F::file("a.wav", "v2.0"), F::file("new/c.wav", "v2.0")}));
    }

    void start_over() {
        for (const auto* folder : {&paths().home, &paths().clap, &paths().vst3, &paths().presets,
                                   &paths().apps, &paths().content})
            fs::remove_all(*folder);
        fs::create_directories(paths().home);
        installation.state.installed.clear();
        installation.state.formats.reset();
        ASSERT_TRUE(save_state(installation));  // as every start does
    }
    const Paths& paths() const { return installation.paths; }

    // Installs an older version that is still offered an update.
    void install(const std::string& id, const std::string& version) {
        ASSERT_TRUE(install_release(installation, id, version, win));
        installation.state.installed.at(id).kept = false;
        ASSERT_TRUE(save_state(installation));
    }

    // Runs the action with the hook of each step in turn: the k-th step fails or is stopped.
    // `cross_volume` makes every move a copy, as between two file systems.
    void each_step(
        Stop stop, const std::function<void()>& setup, const std::function<void()>& action,
        bool cross_volume = false, const std::function<void()>& check = [] {}) {
        for (int k = 0;; ++k) {
            SCOPED_TRACE("step " + std::to_string(k));
            start_over();
            setup();
            int seen = 0;
            bool stopped = false;
            set_change_step_hook([&](ChangeStep step, const fs::path&) -> Status {
                if (cross_volume && step == ChangeStep::move_beside)
                    return fail(Error::io(IoError::other("cross-device link"), "x"));
                // A deletion that fails keeps its path recorded (see DeletionFailures); a kill
                // there is the kill before finishing.
                if (step == ChangeStep::remove) return {};
                if (seen++ != k) return {};
                stopped = true;
                if (stop == Stop::kill) throw Killed{};
                return fail(Error::custom("injected"));
            });
            try {
                action();
            } catch (const Killed&) {
            }
            set_change_step_hook({});
            if (!stopped) {  // every step had its turn
                EXPECT_GT(k, 2);
                break;
            }

            if (stop == Stop::fail) {
                auto saved = saved_state();
                ASSERT_TRUE(saved);
                EXPECT_EQ(saved->installed, installation.state.installed);
                expect_agreement();
            }
            auto reopened = open_installation(paths(), make_client(service.base_url()),
                                              *lock_home(paths().home));
            ASSERT_TRUE(reopened) << reopened.error().message();
            EXPECT_FALSE(fs::exists(journal_path(paths().home)));
            installation.state = reopened->state;
            expect_agreement();
            check();
        }
    }

    void expect_choice_kept(const std::vector<Format>& choice);

    // state.json and the files agree: every recorded path stands and holds its recorded
    // version's files; nothing else, no backup and no half-copied file, stands anywhere.
    void expect_agreement() {
        auto state = saved_state();
        ASSERT_TRUE(state);
        std::vector<fs::path> recorded;
        for (const auto& [id, record] : state->installed) {
            for (const auto& path : record.paths) {
                recorded.push_back(path);
                EXPECT_TRUE(fs::exists(path)) << id << " lacks " << path;
                std::vector<fs::path> files{path};
                if (fs::is_directory(path)) {
                    files.clear();
                    for (const auto& e : fs::recursive_directory_iterator(path))
                        if (!e.is_directory()) files.push_back(e.path());
                }
                for (const auto& file : files)
                    EXPECT_EQ(read_file(file), "v" + record.version) << file;
            }
        }
        for (const auto* folder :
             {&paths().clap, &paths().vst3, &paths().presets, &paths().content}) {
            if (!fs::exists(*folder)) continue;
            for (const auto& e : fs::recursive_directory_iterator(*folder)) {
                if (e.is_directory()) continue;
                bool owned = std::any_of(recorded.begin(), recorded.end(), [&](const fs::path& r) {
                    return e.path() == r || path_is_below(e.path(), r);
                });
                EXPECT_TRUE(owned) << "unrecorded " << e.path();
            }
        }
    }
};

// The stored choice describes the files: no recorded path of a format left out, and every
// installed plug-in has each chosen format, unless it is still listed to be installed again for
// it. Then choosing the same formats again completes what is pending.
void ChangeSteps::expect_choice_kept(const std::vector<Format>& choice) {
    auto state = saved_state();
    ASSERT_TRUE(state);
    auto stored = chosen_formats(*state);
    auto pending = load_pending_reinstalls(paths().home);
    auto check = [&](bool resumed) {
        for (const auto& [id, record] : state->installed) {
            if (id != "zz.qel.synth") continue;
            for (auto f : {Format::clap, Format::vst3}) {
                const auto& folder = f == Format::clap ? paths().clap : paths().vst3;
                bool has = std::any_of(record.paths.begin(), record.paths.end(),
                                       [&](const fs::path& p) { return path_is_below(p, folder); });
                bool chosen = std::find(stored.begin(), stored.end(), f) != stored.end();
                bool listed =
                    !resumed && pending &&
                    std::find(pending->ids.begin(), pending->ids.end(), id) != pending->ids.end() &&
                    std::find(pending->formats.begin(), pending->formats.end(), f) !=
                        pending->formats.end();
                if (!chosen) {
                    EXPECT_FALSE(has) << format_word(f) << " left out but recorded";
                } else if (!listed) {
                    EXPECT_TRUE(has) << format_word(f) << " chosen but missing";
                }
            }
        }
    };
    check(false);
    auto again = change_formats(installation, choice, win);
    ASSERT_TRUE(again) << again.error().message();
    state = saved_state();
    stored = chosen_formats(*state);
    EXPECT_EQ(stored, choice);
    EXPECT_FALSE(load_pending_reinstalls(paths().home));
    check(true);
    expect_agreement();
}

TEST_F(ChangeSteps, InstallAndUpdate) {
    for (Stop stop : {Stop::fail, Stop::kill}) {
        each_step(
            stop, [] {}, [&] { (void)install_products(installation, "zz.qel.synth", win); });
        each_step(
            stop,
            [&] {
                install("zz.qel.synth", "1.0");
                install("zz.qel.drums", "1.0");
            },
            [&] { (void)update_installed(installation, win); });
    }
}

TEST_F(ChangeSteps, UpdateAcrossFileSystems) {
    for (Stop stop : {Stop::fail, Stop::kill}) {
        each_step(
            stop,
            [&] {
                install("zz.qel.synth", "1.0");
                install("zz.qel.drums", "1.0");
            },
            [&] { (void)update_installed(installation, win); }, true);
    }
}

// A file of one version that is a folder in the next, and a folder that becomes a file: the old
// entry moves aside before the new one comes, and goes back when the change is undone.
TEST_F(ChangeSteps, AFileThatBecomesAFolderAndBack) {
    auto& kits = add_product("zz.qel.kits", "Kits", Kind::content);
    kits.folder = "Kits";
    add_version(kits, "1.0",
                publish_zip("kits-1.0.zip", {F::file("Kits", "v1.0"), F::file("a.wav", "v1.0")}));
    add_version(kits, "2.0",
                publish_zip("kits-2.0.zip",
                            {F::file("Kits/deep/k.wav", "v2.0"), F::file("a.wav", "v2.0")}));
    auto& loops = add_product("zz.qel.loops", "Loops", Kind::content);
    loops.folder = "Loops";
    add_version(
        loops, "1.0",
        publish_zip("loops-1.0.zip", {F::file("Loops/l.wav", "v1.0"), F::file("b.wav", "v1.0")}));
    add_version(loops, "2.0",
                publish_zip("loops-2.0.zip", {F::file("Loops", "v2.0"), F::file("b.wav", "v2.0")}));
    for (bool cross_volume : {false, true}) {
        for (Stop stop : {Stop::fail, Stop::kill}) {
            each_step(
                stop,
                [&] {
                    install("zz.qel.kits", "1.0");
                    install("zz.qel.loops", "1.0");
                },
                [&] { (void)update_installed(installation, win); }, cross_volume);
        }
    }
    // Unhindered, both update.
    start_over();
    install("zz.qel.kits", "1.0");
    install("zz.qel.loops", "1.0");
    auto updated = update_installed(installation, win);
    ASSERT_TRUE(updated) << updated.error().message();
    EXPECT_EQ(saved_state()->installed.at("zz.qel.kits").paths,
              (std::vector<fs::path>{paths().content / "Kits/Kits/deep/k.wav",
                                     paths().content / "Kits/a.wav"}));
    EXPECT_EQ(read_file(paths().content / "Loops/Loops"), "v2.0");
    expect_agreement();
}

TEST_F(ChangeSteps, RemoveAndFormats) {
    auto both = [&] {
        install("zz.qel.synth", "1.0");
        install("zz.qel.drums", "1.0");
    };
    auto choosing = [&](std::optional<std::vector<Format>> start, std::vector<Format> choice) {
        return [this, start, both, choice](Stop stop) {
            auto words = [](const std::vector<Format>& formats) {
                std::string text;
                for (auto f : formats) (text += text.empty() ? "" : "+") += format_word(f);
                return text;
            };
            SCOPED_TRACE(fmt::format("{} from {} to {}", stop == Stop::kill ? "killed" : "failed",
                                     start ? words(*start) : "both", words(choice)));
            each_step(
                stop,
                [&] {
                    installation.state.formats = start;
                    both();
                },
                [&] { (void)change_formats(installation, choice, win); }, false,
                [&] { expect_choice_kept(choice); });
        };
    };
    for (Stop stop : {Stop::fail, Stop::kill}) {
        each_step(stop, both, [&] { (void)remove_products(installation, "zz.qel.synth"); });
        each_step(stop, both, [&] { (void)remove_all_products(installation); });
        choosing(std::nullopt, {Format::vst3})(stop);
        choosing(std::vector<Format>{Format::vst3}, {Format::clap})(stop);
        choosing(std::vector<Format>{Format::clap}, {Format::clap, Format::vst3})(stop);
    }
}

TEST_F(ChangeSteps, AFormatChangeStoppedPartWayIsFinishedByRunningItAgain) {
    installation.state.formats = std::vector<Format>{Format::vst3};
    install("zz.qel.synth", "1.0");
    auto& bass = add_product("zz.qel.bass", "Bass", Kind::plugin);
    add_version(bass, "1.0",
                publish_zip("bass-1.0.zip",
                            {F::file("Bass.clap", "v1.0"), F::file("Bass.vst3/x", "v1.0")}));
    install("zz.qel.bass", "1.0");

    // Bass (first in id order, last in the index) fails to place its CLAP file.
    set_change_step_hook([](ChangeStep step, const fs::path& path) -> Status {
        if (step == ChangeStep::move_in && path.filename() == "Bass.clap")
            return fail(Error::custom("disk full"));
        return {};
    });
    auto failed = change_formats(installation, {Format::clap, Format::vst3}, win);
    set_change_step_hook({});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "disk full");
    EXPECT_TRUE(fs::exists(paths().clap / "Synth.clap"));
    EXPECT_FALSE(fs::exists(paths().clap / "Bass.clap"));
    // The choice is stored at once; what it still lacks is listed to be installed again.
    EXPECT_EQ(saved_state()->formats, (std::vector<Format>{Format::clap, Format::vst3}));
    EXPECT_EQ(load_pending_reinstalls(paths().home),
              (PendingReinstalls{{Format::clap}, {"zz.qel.bass"}}));

    service.clear_requests();
    auto again = change_formats(installation, {Format::clap, Format::vst3}, win);
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_TRUE(fs::exists(paths().clap / "Bass.clap"));
    EXPECT_EQ(service.paths(), std::vector<std::string>{"bass-1.0.zip"});  // Synth is done
    EXPECT_EQ(saved_state()->formats, (std::vector<Format>{Format::clap, Format::vst3}));
    EXPECT_FALSE(load_pending_reinstalls(paths().home));
    expect_agreement();
}

// A plug-in the index no longer lists can't be installed again for an added format: whichever
// step of the addition, or of an update after it, fails or is stopped, it stays listed as lacking
// the format as long as the stored choice holds it.
TEST_F(ChangeSteps, AnUnlistedPluginStaysListedWhateverStops) {
    auto& added = add_product("zz.qel.bass", "Bass", Kind::plugin);
    add_version(added, "1.0",
                publish_zip("bass-1.0.zip",
                            {F::file("Bass.clap", "v1.0"), F::file("Bass.vst3/x", "v1.0")}));
    const Product bass = added;
    auto& products = installation.index->products;
    const auto unlisted = [&] {
        std::erase_if(products, [](const Product& p) { return p.id == "zz.qel.bass"; });
        installation.state.formats = std::vector<Format>{Format::vst3};
        products.push_back(bass);
        install("zz.qel.synth", "1.0");
        install("zz.qel.bass", "1.0");
        products.pop_back();
    };
    const auto still_listed = [&] {
        auto state = saved_state();
        ASSERT_TRUE(state);
        const auto chosen = chosen_formats(*state);
        if (std::find(chosen.begin(), chosen.end(), Format::clap) == chosen.end()) return;
        auto pending = load_pending_reinstalls(paths().home);
        ASSERT_TRUE(pending) << "bass lacks CLAP and is not listed";
        EXPECT_NE(std::find(pending->ids.begin(), pending->ids.end(), "zz.qel.bass"),
                  pending->ids.end());
        EXPECT_EQ(pending->formats, std::vector<Format>{Format::clap});
        EXPECT_FALSE(fs::exists(paths().clap / "Bass.clap"));
    };
    const auto add_clap = [&] {
        (void)change_formats(installation, {Format::clap, Format::vst3}, win);
    };
    const auto update = [&] { (void)update_installed(installation, win); };
    for (Stop stop : {Stop::fail, Stop::kill}) {
        each_step(stop, unlisted, add_clap, false, still_listed);
        each_step(
            stop,
            [&] {
                unlisted();
                add_clap();
            },
            update, false, still_listed);
    }
    // Unhindered, both end with it listed too.
    start_over();
    unlisted();
    add_clap();
    still_listed();
    update();
    still_listed();
    expect_agreement();
}

TEST_F(ChangeSteps, SelfUpdate) {
    auto& own = add_product("zz.qel.qel-vantry", "QEL Vantry", Kind::vantry);
    add_version(own, "0.2.0", publish_zip("vantry.zip", {F::file("qel-vantry", "new program")}));
    auto target = dir / "programs/qel-vantry";
    for (bool cross_volume : {false, true}) {
        for (Stop stop : {Stop::fail, Stop::kill}) {
            each_step(
                stop, [&] { write_file(target, "old program"); },
                [&] { (void)self_update(installation, target, win, "0.1.8"); }, cross_volume,
                [&] {
                    // Whole, old or new, and nothing half-copied beside it.
                    auto program = read_file(target);
                    EXPECT_TRUE(program == "old program" || program == "new program") << program;
                    EXPECT_FALSE(fs::exists(incoming_name(target)));
                });
        }
    }
}

}  // namespace
}  // namespace vantry
