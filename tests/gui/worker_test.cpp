#include "gui/worker.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "home_lock.hpp"
#include "installer/fixture.hpp"
#include "installer/operations.hpp"
#include "installer/place.hpp"
#include "path_text.hpp"
#include "platform/platform_word.hpp"
#include "service/client.hpp"
#include "service/refresh.hpp"
#include "setup/registration.hpp"
#include "setup/removal.hpp"
#include "support/catalogue.hpp"
#include "support/fake_platform.hpp"
#include "support/loopback_service.hpp"
#include "support/sandbox.hpp"

namespace vantry::gui {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveEntry;
using testing::build_archive;
using testing::Catalogue;
using testing::FakePlatform;
using testing::LoopbackService;
using testing::TempDir;

std::string zip(const std::string& name, const std::string& content) {
    return build_archive(testing::ArchiveFormat::zip, {ArchiveEntry::file(name, content)});
}

// A worker on a real Installation in a temporary folder, against the loopback service; its
// messages are read back in order.
class WorkerTest : public ::testing::Test {
  protected:
    WorkerTest() {
        platform.local_app_data = dir.path() / "local";
        platform.temp = dir.path() / "temp";
        platform.vc_runtime_needed = false;
        fs::create_directories(platform.temp);
        paths = testing::paths_in(dir.path());
        fs::create_directories(paths.clap);
        fs::create_directories(paths.vst3);
    }

    ServiceWorker& worker() {
        if (!worker_) {
            auto opened =
                open_installation(paths, make_client(service.base_url()), *lock_home(paths.home));
            EXPECT_TRUE(opened) << opened.error().message();
            auto [sender, receiver] = Channel<WorkerMessage>::open();
            messages = std::move(receiver);
            worker_.emplace(
                std::move(*opened), std::move(sender), [this] { ++repaints; }, platform);
        }
        return *worker_;
    }

    std::vector<WorkerMessage> run(Job job) {
        worker().run(job);
        std::vector<WorkerMessage> out;
        std::optional<WorkerMessage> m;
        while (messages.try_receive(m) == Channel<WorkerMessage>::Status::value)
            out.push_back(std::move(*m));
        return out;
    }

    // The messages as short words, to compare orders at a glance.
    static std::vector<std::string> words(const std::vector<WorkerMessage>& list) {
        std::vector<std::string> out;
        for (const auto& m : list) {
            if (auto* b = std::get_if<message::Busy>(&m)) {
                std::string w = "busy " + b->busy.text;
                if (b->busy.progress)
                    w += " " + std::to_string(b->busy.progress->first) + "/" +
                         std::to_string(b->busy.progress->second);
                out.push_back(w);
            } else if (std::holds_alternative<message::Snapshot>(m)) {
                out.push_back("snapshot");
            } else if (auto* p = std::get_if<message::Problem>(&m)) {
                out.push_back("problem " + p->text);
            } else if (auto* n = std::get_if<message::Notice>(&m)) {
                out.push_back("notice " + n->text);
            } else if (auto* u = std::get_if<message::UpdateReady>(&m)) {
                out.push_back("ready " + u->version);
            } else {
                out.push_back("idle");
            }
        }
        return out;
    }
    static const StatusSnapshot& last_snapshot(const std::vector<WorkerMessage>& list) {
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (auto* s = std::get_if<message::Snapshot>(&*it)) return s->snapshot;
        throw std::runtime_error("no snapshot");
    }

    void add_plugin(const std::string& id, const std::string& version) {
        catalogue.add_product(id, id);
        catalogue.add_version(id, version, zip(id + ".clap", id + " " + version), {"clap"});
    }

    // A new worker on a new home, one plug-in installed: each row of a table starts here.
    void start_with_one_installed_plugin() {
        worker_.reset();
        fs::remove_all(paths.home);
        catalogue.index.products.clear();
        add_plugin("zz.qel.qel-alpha", "1.0");
        catalogue.publish(service);
        run(job::Formats{{Format::clap}});
        run(job::UpdateAll{});
    }

    // A plug-in 1.0 with a CLAP file and a VST3 bundle, for the format additions.
    void add_two_format_plugin(const std::string& id) {
        catalogue.add_product(id, id);
        catalogue.add_version(
            id, "1.0",
            build_archive(testing::ArchiveFormat::zip, {ArchiveEntry::file(id + ".clap", "c"),
                                                        ArchiveEntry::file(id + ".vst3/x", "v")}),
            {"clap", "vst3"});
    }

    TempDir dir;
    LoopbackService service;
    FakePlatform platform;
    Paths paths;
    Catalogue catalogue;
    Receiver<WorkerMessage> messages;
    std::optional<ServiceWorker> worker_;
    int repaints = 0;
};

TEST_F(WorkerTest, UpdateAllStopsAtTheFirstFailure) {
    add_plugin("zz.qel.qel-alpha", "1.0");
    add_plugin("zz.qel.qel-beta-fx", "1.0");
    add_plugin("zz.qel.qel-gamma", "1.0");
    catalogue.publish(service);
    // The second archive on the service is not the one the index names.
    service.put(catalogue.product("zz.qel.qel-beta-fx").versions[0].builds[0].file, "tampered");
    run(job::Formats{{Format::clap}});

    auto list = run(job::UpdateAll{});
    EXPECT_EQ(words(list),
              (std::vector<std::string>{
                  "busy Installing QEL Alpha… 0/3", "snapshot", "busy Installing QEL Beta FX… 1/3",
                  "problem " + std::get<message::Problem>(list[3]).text, "snapshot", "idle"}));
    const StatusSnapshot& s = last_snapshot(list);
    ASSERT_EQ(s.installed.size(), 1u);
    EXPECT_EQ(s.installed[0].id, "zz.qel.qel-alpha");
    EXPECT_EQ(repaints, 9);  // one per message, the formats job's three included
}

TEST_F(WorkerTest, UpdateAllNoticesCountWhatWasDone) {
    catalogue.publish(service);
    run(job::Formats{{Format::clap}});
    EXPECT_EQ(words(run(job::UpdateAll{})),
              (std::vector<std::string>{"notice Everything is up to date.", "snapshot", "idle"}));

    add_plugin("zz.qel.qel-alpha", "1.0");
    catalogue.index.sequence = 2;
    catalogue.publish(service);
    run(job::Refresh{});
    auto list = run(job::UpdateAll{});
    EXPECT_EQ(words(list).at(2), "notice 1 product installed.");
}

TEST_F(WorkerTest, UpdateAllWithoutIndexFails) {
    EXPECT_EQ(words(run(job::UpdateAll{})),
              (std::vector<std::string>{"problem the vantry has not read the index yet", "snapshot",
                                        "idle"}));
}

TEST_F(WorkerTest, RefreshPreparesTheOwnUpdateOnce) {
    fs::path target = *install_target(platform);
    testing::write_file(target, "running");
    platform.own = target;  // this is the installed copy
    catalogue.add_product("zz.qel.qel-vantry", "qel-vantry", Kind::vantry);
    catalogue.add_version("zz.qel.qel-vantry", "9.0.0", zip(target.filename().string(), "new"));
    catalogue.publish(service);

    auto first = run(job::Refresh{});
    EXPECT_EQ(words(first), (std::vector<std::string>{"busy Looking for updates…",
                                                      "busy Updating QEL Vantry to 9.0.0…",
                                                      "ready 9.0.0", "snapshot", "idle"}));
    EXPECT_TRUE(last_snapshot(first).last_check);
    EXPECT_EQ(testing::read_file(target), "new");

    service.clear_requests();
    auto second = run(job::Refresh{});
    EXPECT_EQ(words(second),
              (std::vector<std::string>{"busy Looking for updates…", "snapshot", "idle"}));
    for (const auto& request : service.requests())
        EXPECT_FALSE(request.path.starts_with("archives/")) << request.path;
}

TEST_F(WorkerTest, RefreshOfflineNamesTheBuiltInHost) {
    auto opened =
        open_installation(paths, make_client(testing::unresolvable_base()), *lock_home(paths.home));
    ASSERT_TRUE(opened);
    auto [sender, receiver] = Channel<WorkerMessage>::open();
    messages = std::move(receiver);
    worker_.emplace(std::move(*opened), std::move(sender), Repaint{}, platform);
    auto list = run(job::Refresh{});
    EXPECT_EQ(words(list), (std::vector<std::string>{
                               "busy Looking for updates…",
                               "notice vantry.qel.example can't be reached: check the internet "
                               "connection",
                               "snapshot", "idle"}));
    EXPECT_FALSE(last_snapshot(list).last_check);
    EXPECT_FALSE(last_snapshot(list).index_known);
}

TEST_F(WorkerTest, FormatsWithNoneChosenIsAProblem) {
    catalogue.publish(service);
    auto list = run(job::Formats{{}});
    EXPECT_EQ(words(list),
              (std::vector<std::string>{"busy Changing the plugin formats…",
                                        "problem choose CLAP, VST3 or both", "snapshot", "idle"}));
    EXPECT_FALSE(last_snapshot(list).formats_chosen);
}

// The window's format job runs the same change as the command line: a failed addition is stored
// at once and finished by the same choice once the archive is back.
TEST_F(WorkerTest, FormatsJobFinishesAFailedAdditionWhenRunAgain) {
    for (std::string id : {"zz.qel.bass", "zz.qel.keys"}) add_two_format_plugin(id);
    catalogue.publish(service);
    run(job::Formats{{Format::clap}});
    run(job::Install{"zz.qel.bass"});
    run(job::Install{"zz.qel.keys"});
    const std::string keys_archive =
        "archives/zz.qel.keys/1.0/" + std::string(platform::platform_word()) + ".zip";
    ASSERT_TRUE(catalogue.archives.contains(keys_archive));
    service.remove(keys_archive);

    auto failed = run(job::Formats{{Format::clap, Format::vst3}});
    EXPECT_TRUE(words(failed)[1].starts_with("problem ")) << words(failed)[1];
    EXPECT_EQ(last_snapshot(failed).formats, (std::vector<Format>{Format::clap, Format::vst3}));
    EXPECT_TRUE(fs::exists(paths.vst3 / "zz.qel.bass.vst3"));
    EXPECT_FALSE(fs::exists(paths.vst3 / "zz.qel.keys.vst3"));

    catalogue.publish(service);
    auto again = run(job::Formats{{Format::clap, Format::vst3}});
    EXPECT_EQ(words(again),
              (std::vector<std::string>{"busy Changing the plugin formats…", "snapshot", "idle"}));
    EXPECT_TRUE(fs::exists(paths.vst3 / "zz.qel.keys.vst3/x"));
}

// Update all finishes a format addition that failed part-way too, and counts each plug-in it
// installed again.
TEST_F(WorkerTest, UpdateAllFinishesAFailedFormatAddition) {
    catalogue.add_product("zz.qel.keys", "zz.qel.keys");
    catalogue.add_version(
        "zz.qel.keys", "1.0",
        build_archive(testing::ArchiveFormat::zip, {ArchiveEntry::file("keys.clap", "c"),
                                                    ArchiveEntry::file("keys.vst3/x", "v")}),
        {"clap", "vst3"});
    catalogue.publish(service);
    run(job::Formats{{Format::clap}});
    run(job::Install{"zz.qel.keys"});
    const std::string archive =
        "archives/zz.qel.keys/1.0/" + std::string(platform::platform_word()) + ".zip";
    service.remove(archive);
    run(job::Formats{{Format::clap, Format::vst3}});
    ASSERT_FALSE(fs::exists(paths.vst3 / "keys.vst3"));

    catalogue.publish(service);
    EXPECT_EQ(words(run(job::UpdateAll{})),
              (std::vector<std::string>{"notice 1 product installed.", "snapshot", "idle"}));
    EXPECT_EQ(testing::read_file(paths.vst3 / "keys.vst3/x"), "v");
    EXPECT_EQ(words(run(job::UpdateAll{})),
              (std::vector<std::string>{"notice Everything is up to date.", "snapshot", "idle"}));
}

// A plug-in that can't be installed again never keeps update all from the ones after it; the
// problem names it with the ways out.
TEST_F(WorkerTest, UpdateAllGoesOnPastAPluginItCantInstallAgain) {
    for (const std::string id : {"zz.qel.keys", "zz.qel.pads"}) add_two_format_plugin(id);
    catalogue.publish(service);
    run(job::Formats{{Format::clap}});
    run(job::Install{"zz.qel.keys"});
    run(job::Install{"zz.qel.pads"});
    service.remove("archives/zz.qel.keys/1.0/" + std::string(platform::platform_word()) + ".zip");
    run(job::Formats{{Format::clap, Format::vst3}});  // stops at keys, before pads
    ASSERT_FALSE(fs::exists(paths.vst3 / "zz.qel.pads.vst3"));

    auto list = run(job::UpdateAll{});
    ASSERT_EQ(words(list).size(), 3u);
    const std::string problem = words(list)[0];
    EXPECT_TRUE(problem.starts_with("problem ")) << problem;
    EXPECT_TRUE(
        problem.ends_with("; zz.qel.keys still lacks VST3: choose the formats without "
                          "VST3, keep another version of zz.qel.keys, or remove it"))
        << problem;
    EXPECT_EQ(testing::read_file(paths.vst3 / "zz.qel.pads.vst3/x"), "v");
}

// In the window too, a plug-in the index no longer lists leaves a format addition unfinished:
// the formats job and update all name it, and update all brings the format once it is offered.
TEST_F(WorkerTest, APluginTheIndexNoLongerListsStaysPending) {
    for (const std::string id : {"zz.qel.keys", "zz.qel.pads"}) add_two_format_plugin(id);
    catalogue.publish(service);
    run(job::Formats{{Format::clap}});
    run(job::Install{"zz.qel.keys"});
    run(job::Install{"zz.qel.pads"});
    const auto offered = catalogue.index.products;
    const auto publish = [&](std::vector<Product> products) {
        catalogue.index.products = std::move(products);
        ++catalogue.index.sequence;
        catalogue.publish(service);
        run(job::Refresh{});
    };
    publish({offered.back()});  // pads alone

    const std::string lacks =
        "problem keys 1.0 is no longer offered, so it can't be installed again; keys still lacks "
        "VST3: choose the formats without VST3, or remove it";
    EXPECT_EQ(
        words(run(job::Formats{{Format::clap, Format::vst3}})),
        (std::vector<std::string>{"busy Changing the plugin formats…", lacks, "snapshot", "idle"}));
    EXPECT_EQ(testing::read_file(paths.vst3 / "zz.qel.pads.vst3/x"), "v");
    EXPECT_EQ(words(run(job::UpdateAll{})), (std::vector<std::string>{lacks, "snapshot", "idle"}));
    ASSERT_FALSE(fs::exists(paths.vst3 / "zz.qel.keys.vst3"));

    publish(offered);
    EXPECT_EQ(words(run(job::UpdateAll{})),
              (std::vector<std::string>{"notice 1 product installed.", "snapshot", "idle"}));
    EXPECT_EQ(testing::read_file(paths.vst3 / "zz.qel.keys.vst3/x"), "v");
}

TEST_F(WorkerTest, EachJobStartsFromTheStateOnDisk) {
    catalogue.publish(service);
    run(job::Formats{{Format::clap}});
    // The command line changes the formats while the window is open.
    State changed = *read_state_file(paths.home / "state.json");
    changed.formats = std::vector<Format>{Format::vst3};
    testing::write_file(paths.home / "state.json", write_state(changed));
    auto list = run(job::Refresh{});
    EXPECT_EQ(last_snapshot(list).formats, std::vector<Format>{Format::vst3});
}

TEST_F(WorkerTest, HoldsTheHomeLockOnlyWhileAJobRuns) {
    catalogue.publish(service);
    worker();
    // Between jobs the command line can take the home folder...
    auto command = lock_home(paths.home);
    ASSERT_TRUE(command);
    // ...and a job started meanwhile waits for it.
    std::thread job([&] { worker().run(job::Refresh{}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::optional<WorkerMessage> m;
    EXPECT_EQ(messages.try_receive(m), Channel<WorkerMessage>::Status::empty);
    command = Result<HomeLock>(fail(Error::custom("released")));
    job.join();
    EXPECT_TRUE(lock_home(paths.home));
    std::vector<WorkerMessage> list;
    while (messages.try_receive(m) == Channel<WorkerMessage>::Status::value)
        list.push_back(std::move(*m));
    EXPECT_EQ(words(list).back(), "idle");
}

TEST_F(WorkerTest, SnapshotEntries) {
    Product& room = catalogue.add_product("zz.qel.qel-room-ir", "qel-room-ir", Kind::content);
    room.serves = {"zz.qel.qel-tape-fx", "zz.qel.qel-player"};
    room.folder = "rooms";
    Version& rooms =
        catalogue.add_version("zz.qel.qel-room-ir", "2.0", zip("rooms/a.wav", "ir"), {}, "any");
    rooms.released = 1709251200;
    catalogue.add_product("zz.qel.qel-tape-fx", "qel-tape-fx");
    catalogue.add_version("zz.qel.qel-tape-fx", "1.0", zip("tape.clap", "t"), {"clap", "vst3"});
    catalogue.add_product("zz.qel.qel-gone", "qel-gone");  // nothing offered, nothing installed
    catalogue.add_product("zz.qel.qel-player", "qel-player", Kind::app).folder = "player";
    catalogue.add_version("zz.qel.qel-player", "3.1", zip("player/run", "p"));
    catalogue.publish(service);
    run(job::Formats{{Format::clap}});
    run(job::Install{"zz.qel.qel-player"});
    auto list = run(job::Refresh{});
    ASSERT_EQ(words(list).size(), 3u) << words(list)[1];
    const auto& entries = last_snapshot(list).entries;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "Room IR");
    EXPECT_EQ(entries[0].note, "Rooms for QEL Tape FX and QEL Player.");
    EXPECT_EQ(entries[0].released, 1709251200);
    EXPECT_TRUE(entries[0].formats.empty());
    EXPECT_EQ(entries[1].formats, (std::vector<std::string>{"clap", "vst3"}));
    EXPECT_FALSE(entries[1].released);  // a release time of 0 is not shown
    EXPECT_EQ(entries[2].id, "zz.qel.qel-player");
    EXPECT_EQ(entries[2].state, RowState::up_to_date);
    ASSERT_TRUE(entries[2].folder);
    EXPECT_TRUE(entries[2].folder->string().starts_with(paths.apps.string()));
}

TEST_F(WorkerTest, RemoveEverythingLeavesARemovedSnapshot) {
    add_plugin("zz.qel.qel-alpha", "1.0");
    catalogue.publish(service);
    run(job::Formats{{Format::clap}});
    run(job::UpdateAll{});
    auto list = run(job::RemoveEverything{});
    EXPECT_EQ(words(list).front(), "busy Removing everything…");
    const StatusSnapshot& s = last_snapshot(list);
    EXPECT_TRUE(s.removed);
    EXPECT_TRUE(s.missing.empty());  // the plug-in folders are gone, and that is not missing
    EXPECT_FALSE(fs::exists(paths.home));
    EXPECT_FALSE(fs::exists(paths.clap));
}

// The command line's `uninstall` removes the home while the window is open: the window's next
// job says so and shows the removed screen, and neither it nor any later job makes the home again
// (or a state with a new install id), whichever way the removal met the window.
TEST_F(WorkerTest, AfterARemovalFromTheCommandLineTheNextJobSaysSo) {
    enum class Way { before_the_job, while_the_job_waits };
    for (Way way : {Way::before_the_job, Way::while_the_job_waits}) {
        SCOPED_TRACE(static_cast<int>(way));
        start_with_one_installed_plugin();
        ASSERT_FALSE(last_snapshot(run(job::Refresh{})).installed.empty());

        auto command = lock_home(paths.home);
        ASSERT_TRUE(command);
        std::vector<WorkerMessage> list;
        if (way == Way::while_the_job_waits) {
            std::thread job([&] { list = run(job::Refresh{}); });
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            remove_home(*command);
            job.join();
        } else {
            remove_home(*command);
            command = Result<HomeLock>(fail(Error::custom("the command ended")));
            list = run(job::Refresh{});
        }
        // Only a job that waited for the command says so (one that came only after the removal,
        // on a slow machine, did not).
        const std::string removed = " (" + path_text(paths.home) + " is gone)";
        const std::string waited = "problem QEL Vantry was removed while this run waited for it";
        const std::string unwaited = "problem QEL Vantry was removed";
        auto said = words(list);
        ASSERT_FALSE(said.empty());
        if (way == Way::before_the_job || said.front() == unwaited + removed)
            EXPECT_EQ(said, (std::vector<std::string>{unwaited + removed, "snapshot", "idle"}));
        else
            EXPECT_EQ(said, (std::vector<std::string>{waited + removed, "snapshot", "idle"}));
        EXPECT_TRUE(last_snapshot(list).removed);
        EXPECT_TRUE(last_snapshot(list).installed.empty());
        // The removed screen is final: later jobs change nothing on disk either.
        auto later = run(job::Refresh{});
        EXPECT_EQ(words(later), (std::vector<std::string>{"snapshot", "idle"}));
        EXPECT_TRUE(last_snapshot(later).removed);
        EXPECT_FALSE(fs::exists(paths.home));
    }
}

// `uninstall` killed part-way while the window is open: the window's next job finishes the
// removal, as the next command would, and the window goes on with a new home (nothing installed,
// a new install id). Only a home that is gone shows the removed screen.
TEST_F(WorkerTest, ARemovalThatStoppedIsFinishedByTheNextJob) {
    struct Killed {};
    struct Case {
        const char* stopped_before;  // the step the kill came before
        int occurrence;              // which time that path reaches the hook
        bool removed;
        bool finished_by_feedback = false;  // the feedback worker took the home first
        const char* left_as = "";           // the removed home as the problem names it
    };
    for (const Case& c :
         {Case{"state.json", 1, false}, Case{"vantry.lock", 2, false},
          Case{"vantry.lock", 2, false, true},
          Case{"vantry.removing", 2, true, false, " is still there, marked for removal)"},
          Case{"home", 1, true, false, " is still there)"}}) {
        SCOPED_TRACE(std::string(c.stopped_before) + " " + std::to_string(c.occurrence) +
                     (c.finished_by_feedback ? " finished by the feedback worker" : ""));
        start_with_one_installed_plugin();
        const auto before = last_snapshot(run(job::Refresh{}));
        ASSERT_FALSE(before.installed.empty());

        {
            auto command = lock_home(paths.home);
            ASSERT_TRUE(command);
            int seen = 0;
            set_home_removal_hook([&](const fs::path& path) {
                if (path.filename() == c.stopped_before && ++seen == c.occurrence) throw Killed{};
            });
            auto installation = open_installation(paths, make_client(service.base_url()), *command);
            ASSERT_TRUE(installation);
            try {
                (void)remove_program(*installation, *command, platform);
            } catch (const Killed&) {
            }
            set_home_removal_hook({});
        }  // the command ends: its lock goes
        if (c.finished_by_feedback) {
            LockWait wait;
            wait.used_before = true;
            auto feedback = lock_home(paths.home, wait);
            ASSERT_TRUE(feedback);
            EXPECT_TRUE(feedback->fresh());
        }

        auto list = run(job::Refresh{});
        const StatusSnapshot& after = last_snapshot(list);
        EXPECT_EQ(after.removed, c.removed);
        EXPECT_TRUE(after.installed.empty());
        if (c.removed) {
            EXPECT_EQ(words(list).front(),
                      "problem QEL Vantry was removed (" + path_text(paths.home) + c.left_as);
            // Nothing made: at most the mark is left.
            EXPECT_FALSE(fs::exists(paths.home / "vantry.lock"));
            EXPECT_FALSE(fs::exists(paths.home / "state.json"));
            continue;
        }
        EXPECT_EQ(words(list).back(), "idle");
        for (const auto& w : words(list)) EXPECT_FALSE(w.starts_with("problem")) << w;
        EXPECT_NE(after.install_id, before.install_id);
        EXPECT_FALSE(after.install_id.empty());
        EXPECT_TRUE(fs::exists(paths.home / "vantry.lock"));
        EXPECT_FALSE(fs::exists(paths.home / "vantry.removing"));
        auto state = load_state(paths.home);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->install_id, after.install_id);
        EXPECT_TRUE(state->installed.empty());
        // The next command finds the home as the window left it.
        auto command = lock_home(paths.home);
        ASSERT_TRUE(command);
        EXPECT_FALSE(command->fresh());
    }
}

TEST_F(WorkerTest, ThreadEndsWhenTheWindowDropsItsSender) {
    // The sandbox's folders; the service cannot be reached.
    auto [jobs, job_receiver] = Channel<Job>::open();
    auto [sender, receiver] = Channel<WorkerMessage>::open();
    std::thread thread(run_worker, std::move(job_receiver), std::move(sender),
                       testing::unresolvable_base(), Repaint{});
    jobs.send(job::Refresh{});
    jobs = {};
    thread.join();
    std::vector<WorkerMessage> list;
    std::optional<WorkerMessage> m;
    while (receiver.try_receive(m) == Channel<WorkerMessage>::Status::value)
        list.push_back(std::move(*m));
    EXPECT_EQ(words(list).back(), "idle");
    EXPECT_EQ(receiver.try_receive(m), Channel<WorkerMessage>::Status::disconnected);
}

// A command stopped in the middle of an update while the window is open leaves its journal and its
// backup behind. The window's next job settles them before it reads the state, as any holder of
// the home folder's lock does: the plug-in's file is the one state.json records, whatever the job.
TEST_F(WorkerTest, EachJobSettlesWhatAStoppedCommandLeft) {
    struct Killed {};
    add_plugin("zz.qel.big", "1.0");
    add_plugin("zz.qel.other", "1.0");
    catalogue.publish(service);
    const auto clap = paths.clap / "zz.qel.big.clap";
    struct Case {
        ChangeStep stop;   // the step the command is killed before
        std::string kept;  // the version state.json and the file agree on afterwards
    };
    const std::vector<Case> cases = {{ChangeStep::move_aside, "1.0"},
                                     {ChangeStep::move_in, "1.0"},
                                     {ChangeStep::record, "1.0"},
                                     {ChangeStep::finish, "1.1"}};
    const std::vector<std::pair<std::string, Job>> jobs = {
        {"remove another product", job::Remove{"zz.qel.other"}},
        {"refresh", job::Refresh{}},
        {"install another product", job::Install{"zz.qel.other"}}};
    int sequence = 1;
    for (const auto& c : cases) {
        for (const auto& [what, job] : jobs) {
            SCOPED_TRACE(what + " after a kill before step " +
                         std::to_string(static_cast<int>(c.stop)));
            // Big Synth at 1.0 and another product, installed from the window.
            catalogue.index.sequence = ++sequence;
            catalogue.index.products.clear();
            add_plugin("zz.qel.big", "1.0");
            add_plugin("zz.qel.other", "1.0");
            catalogue.publish(service);
            run(job::Refresh{});
            run(job::Install{"zz.qel.big"});
            run(job::Install{"zz.qel.other"});
            ASSERT_EQ(testing::read_file(clap), "zz.qel.big 1.0");

            // The command line updates Big Synth to 1.1 and is killed on the way.
            catalogue.index.sequence = ++sequence;
            catalogue.add_version("zz.qel.big", "1.1", zip("zz.qel.big.clap", "zz.qel.big 1.1"),
                                  {"clap"});
            catalogue.publish(service);
            {
                auto lock = lock_home(paths.home);
                ASSERT_TRUE(lock);
                auto command = open_installation(paths, make_client(service.base_url()), *lock);
                ASSERT_TRUE(command);
                ASSERT_TRUE(refresh(*command));
                set_change_step_hook([&](ChangeStep step, const fs::path&) -> Status {
                    if (step == c.stop) throw Killed{};
                    return {};
                });
                EXPECT_THROW((void)install_release(*command, "zz.qel.big", std::nullopt), Killed);
                set_change_step_hook({});
            }
            ASSERT_TRUE(fs::exists(paths.home / "journal.json"));

            auto list = run(job);
            auto state = read_state_file(paths.home / "state.json");
            ASSERT_TRUE(state);
            ASSERT_TRUE(state->installed.contains("zz.qel.big"));
            EXPECT_EQ(state->installed.at("zz.qel.big").version, c.kept);
            EXPECT_EQ(testing::read_file(clap), "zz.qel.big " + c.kept);
            EXPECT_FALSE(fs::exists(paths.home / "journal.json"));
            for (const auto& entry : fs::directory_iterator(paths.clap))
                EXPECT_FALSE(entry.path().extension() == ".qel-old" ||
                             entry.path().extension() == ".qel-new")
                    << entry.path();

            run(job::Remove{"zz.qel.big"});
            EXPECT_FALSE(fs::exists(clap));
            if (read_state_file(paths.home / "state.json")->installed.contains("zz.qel.other"))
                run(job::Remove{"zz.qel.other"});
        }
    }
}

}  // namespace
}  // namespace vantry::gui
