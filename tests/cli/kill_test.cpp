// The real program, killed at random moments while it installs, updates, keeps, removes and
// changes formats over large archives: after every kill the next run must find state.json and
// the files agreeing. Bounded by a count of kills and by time; the random moments are seeded.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "cli/program_run.hpp"
#include "support/archives.hpp"
#include "support/catalogue.hpp"
#include "support/loopback_service.hpp"

namespace vantry {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing::ArchiveEntry;
using testing::ArchiveFormat;
using testing::build_archive;
using testing::Catalogue;
using testing::LoopbackService;
using testing::ProgramRun;
using testing::read_file;
using testing::World;
using Clock = std::chrono::steady_clock;

constexpr std::size_t megabyte = 1 << 20;

// A file's bytes in one version: incompressible, and different for every name and version, so
// that a file of the wrong version or a truncated one shows.
std::string bytes_of(const std::string& version, const std::string& name, std::size_t size) {
    std::mt19937_64 rng(std::hash<std::string>{}(version + "/" + name));
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        auto word = rng();
        std::memcpy(bytes.data() + i, &word, 8);
    }
    return bytes;
}

class KillAtRandom : public ::testing::Test {
  protected:
    // File name (the library's: its path below Samples) -> size, per product; the file names are
    // unique across both products.
    const std::map<std::string, std::size_t> synth_files{
        {"Big Synth.clap", 4 * megabyte}, {"plugin.bin", 4 * megabyte}, {"Init.qpreset", 1000}};
    std::map<std::string, std::map<std::string, std::size_t>> library_files{{"1.0", {}},
                                                                            {"2.0", {}}};

    void SetUp() override {
        for (int i = 0; i < 6; ++i)
            library_files["1.0"]["s" + std::to_string(i) + ".wav"] = 3 * megabyte;
        library_files["2.0"] = library_files["1.0"];
        library_files["2.0"].erase("s5.wav");  // dropped by the update, and a new one added
        library_files["2.0"]["n0.wav"] = 3 * megabyte;
        // A file that becomes a folder, and a folder that becomes a file.
        library_files["1.0"]["kits"] = megabyte;
        library_files["2.0"]["kits/k0.wav"] = megabyte;
        library_files["1.0"]["loops/l0.wav"] = megabyte;
        library_files["2.0"]["loops"] = megabyte;

        auto& synth = catalogue.add_product("zz.qel.big-synth", "Big Synth");
        (void)synth;
        auto& library = catalogue.add_product("zz.qel.big-library", "Big Library", Kind::content);
        library.folder = "big-library";
        library.serves = {"zz.qel.big-synth"};
        for (std::string version : {"1.0", "2.0"}) {
            std::vector<ArchiveEntry> entries{
                ArchiveEntry::file("Big Synth.clap", bytes_of(version, "Big Synth.clap",
                                                              synth_files.at("Big Synth.clap"))),
                ArchiveEntry::file("Big Synth.vst3/Contents/x86_64-win/plugin.bin",
                                   bytes_of(version, "plugin.bin", synth_files.at("plugin.bin"))),
                ArchiveEntry::file("Big Synth.presets/Init.qpreset",
                                   bytes_of(version, "Init.qpreset", 1000))};
            catalogue.add_version("zz.qel.big-synth", version,
                                  build_archive(ArchiveFormat::zip, entries, true),
                                  {"clap", "vst3"});
            std::vector<ArchiveEntry> samples;
            for (const auto& [name, size] : library_files[version])
                samples.push_back(ArchiveEntry::file(
                    "Samples/" + name,
                    bytes_of(version, fs::path(name).filename().string(), size)));
            catalogue.add_version("zz.qel.big-library", version,
                                  build_archive(ArchiveFormat::zip, samples, true));
        }
        catalogue.publish(service);
    }

    const std::string& expected(const std::string& version, const std::string& name) {
        auto& bytes = expected_bytes[version + "/" + name];
        if (bytes.empty()) {
            auto synth = synth_files.find(name);
            std::size_t size = 0;
            if (synth != synth_files.end()) size = synth->second;
            for (const auto& [path, sample] : library_files.at(version))
                if (fs::path(path).filename() == name) size = sample;
            bytes = bytes_of(version, name, size);
        }
        return bytes;
    }
    std::map<std::string, std::string> expected_bytes;

    // state.json and the files agree: each recorded path stands and every file below it is the
    // recorded version's, whole; nothing unrecorded, no backup, no half copy stands anywhere.
    static fs::path home_of(const World& world) { return *world.env.at("QEL_VANTRY_HOME"); }

    void expect_agreement(const World& world) {
        const fs::path home = home_of(world);
        const Json state = Json::parse(read_file(home / "state.json"));
        std::vector<fs::path> recorded;
        for (const auto& [id, record] : state["installed"].items()) {
            const std::string version = record["version"];
            for (const std::string text : record["paths"]) {
                const fs::path path = text;
                recorded.push_back(path);
                ASSERT_TRUE(fs::exists(path)) << id << " " << version << " lacks " << path;
                std::vector<fs::path> files{path};
                if (fs::is_directory(path)) {
                    files.clear();
                    for (const auto& e : fs::recursive_directory_iterator(path))
                        if (!e.is_directory()) files.push_back(e.path());
                }
                for (const auto& file : files) {
                    const std::string name = file.filename().string();
                    EXPECT_TRUE(read_file(file) == expected(version, name))
                        << file << " is not whole at " << version;
                }
            }
        }
        for (const char* folder : {"clap", "vst3", "presets", "content", "apps"}) {
            if (!fs::exists(world / folder)) continue;
            for (const auto& e : fs::recursive_directory_iterator(world / folder)) {
                if (e.is_directory()) continue;
                bool owned = false;
                for (const auto& r : recorded) {
                    const auto rel = e.path().lexically_relative(r);
                    owned = owned || e.path() == r || (!rel.empty() && *rel.begin() != "..");
                }
                EXPECT_TRUE(owned) << "unrecorded " << e.path();
            }
        }
        EXPECT_FALSE(fs::exists(home / "journal.json"));
        EXPECT_TRUE(!fs::exists(home / "staging") || fs::is_empty(home / "staging"));
        EXPECT_TRUE(!fs::exists(home / "downloads") || fs::is_empty(home / "downloads"));
    }

    // Runs commands and kills each at a random moment within the time a whole run takes, then
    // lets the next run recover and checks the agreement.
    void kill_repeatedly(World& world, unsigned kills, std::uint32_t seed, Clock::time_point end) {
        world.env["QEL_VANTRY_SERVICE"] = service.base_url();
        const std::vector<std::vector<std::string>> commands{
            {"install", "Big Synth"},
            {"keep", "zz.qel.big-synth", "1.0"},
            {"keep", "zz.qel.big-library", "1.0"},
            {"update"},
            {"install", "all"},
            {"remove", "zz.qel.big-synth"},
            {"formats", "vst3"},
            {"formats", "both"},
        };
        // How long a whole run takes here: the random moments fall within it.
        const auto started = Clock::now();
        ASSERT_EQ(world.run({"install", "Big Synth"}).code, 0);
        const auto whole =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
        expect_agreement(world);

        std::mt19937 rng(seed);
        unsigned done = 0;
        // Bounded in time, but never ended before one run was killed (then bounded by attempts):
        // on a loaded machine the set-up alone may use up the time.
        for (unsigned attempt = 0;
             done < kills && attempt < 4 * kills && (done == 0 || Clock::now() < end); ++attempt) {
            const auto& words = commands[rng() % commands.size()];
            // Every other kill falls in the placement itself: a random moment after the
            // journal appears, within the few milliseconds that moving files in takes.
            const bool in_placement = attempt % 2 == 1;
            const auto journal = home_of(world) / "journal.json";
            const auto after = std::chrono::microseconds(
                in_placement ? rng() % 30000 : rng() % (whole.count() + 1));
            bool killed = false;
            (void)world.run_killed(
                words, [&] { return !in_placement || fs::exists(journal); }, after, killed);
            SCOPED_TRACE(words[0] + (words.size() > 1 ? " " + words[1] : "") + " killed " +
                         std::to_string(after.count()) + " us after " +
                         (in_placement ? "the journal appeared" : "its start"));
            if (killed) ++done;
            // The next run finishes or undoes what the killed one left.
            const ProgramRun next = world.run({"--json", "formats"});
            ASSERT_EQ(next.code, 0) << next.err;
            expect_agreement(world);
            if (::testing::Test::HasFailure()) return;
        }
        EXPECT_GT(done, 0u);
        std::printf("%u runs killed (%s)\n", done,
                    seed % 2 ? "across two file systems" : "one file system");
    }

    // Each half of the test kills for about 18 seconds once its first run is done.
    static constexpr auto kill_time = std::chrono::seconds(18);
    Catalogue catalogue;
    LoopbackService service;
};

// A run killed once an archive is downloaded whole, before it is unpacked and deleted: the next
// start removes it.
TEST_F(KillAtRandom, AKillRightAfterADownloadLeavesNoArchive) {
    World world;
    world.env["QEL_VANTRY_SERVICE"] = service.base_url();
    const fs::path downloads = home_of(world) / "downloads";
    auto downloaded = [&] {
        std::error_code ec;
        for (fs::directory_iterator it(downloads, ec); !ec && it != fs::directory_iterator();
             it.increment(ec))
            if (it->path().extension() == ".zip") return true;
        return false;
    };
    bool killed = false;
    (void)world.run_killed({"install", "Big Synth"}, downloaded, std::chrono::microseconds(0),
                           killed);
    if (!killed) GTEST_SKIP() << "the run ended before it could be killed";
    const ProgramRun next = world.run({"--json", "formats"});
    ASSERT_EQ(next.code, 0) << next.err;
    expect_agreement(world);
}

// `uninstall` killed at random moments around the removal of its home, once the products are
// gone: the next run never reads back a state that records a product whose files are gone.
TEST_F(KillAtRandom, AKilledUninstallNeverBringsARemovedProductBack) {
    World world;
    world.env["QEL_VANTRY_SERVICE"] = service.base_url();
    const fs::path clap = world / "clap" / "Big Synth.clap";
    std::mt19937 rng(20261216);
    unsigned killed_count = 0;
    for (int round = 0; round < 12; ++round) {
        ASSERT_EQ(world.run({"install", "Big Synth"}).code, 0);
        const auto after = std::chrono::microseconds(rng() % 4000);
        SCOPED_TRACE("killed " + std::to_string(after.count()) + " us after the plug-in went");
        bool killed = false;
        (void)world.run_killed(
            {"uninstall"}, [&] { return !fs::exists(clap); }, after, killed);
        killed_count += killed;
        const ProgramRun next = world.run({"--json", "formats"});
        ASSERT_EQ(next.code, 0) << next.err;
        expect_agreement(world);  // every product recorded has its files
        if (HasFailure()) return;
    }
    std::printf("%u uninstalls killed\n", killed_count);
}

TEST_F(KillAtRandom, OnOneFileSystemAndAcrossTwo) {
    World same;
    kill_repeatedly(same, 8, 20261214, Clock::now() + kill_time);
    if (HasFailure()) return;

    // With the home folder on another file system every placement is a copy and a rename.
    struct stat shm = {};
    struct stat tmp = {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(same.root().c_str(), &tmp) != 0 ||
        shm.st_dev == tmp.st_dev)
        GTEST_SKIP() << "no second file system";
    World across;
    const fs::path home = fs::path("/dev/shm") / ("qel-vantry-test-" + std::to_string(::getpid()));
    across.env["QEL_VANTRY_HOME"] = home.string();
    struct Remove {
        fs::path path;
        ~Remove() { fs::remove_all(path); }
    } remove{home};
    kill_repeatedly(across, 8, 20261215, Clock::now() + kill_time);
}

}  // namespace
}  // namespace vantry
