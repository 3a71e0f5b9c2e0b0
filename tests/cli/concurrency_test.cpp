// Runs of the real program that overlap on one home folder: each waits for the one before, so no
// record is lost and no run sees a state file half replaced.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "cli/program_run.hpp"
#include "home_lock.hpp"

namespace vantry::testing {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

class Concurrency : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { catalogue_ = new SampleCatalogue; }
    static void TearDownTestSuite() {
        delete catalogue_;
        catalogue_ = nullptr;
    }
    void SetUp() override {
        catalogue_->publish(service, false);
        world.env["QEL_VANTRY_SERVICE"] = service.base_url();
    }
    // Runs each command line at once, each on its own thread, and gives what they did.
    std::vector<ProgramRun> side_by_side(const std::vector<std::vector<std::string>>& runs) {
        std::vector<std::future<ProgramRun>> started;
        for (const auto& words : runs)
            started.push_back(
                std::async(std::launch::async, [this, words] { return world.run(words); }));
        std::vector<ProgramRun> done;
        for (auto& f : started) done.push_back(f.get());
        return done;
    }

    static SampleCatalogue* catalogue_;
    LoopbackService service;
    World world;
};
SampleCatalogue* Concurrency::catalogue_ = nullptr;

TEST_F(Concurrency, InstallsAndStatusRunsSideBySideAllCount) {
    const std::vector<std::vector<std::string>> runs = {{"install", "Drum Forge"},
                                                        {"install", "Tape Echo"},
                                                        {"install", "Sample Manager"},
                                                        {"status"},
                                                        {"status"},
                                                        {"--json", "status"},
                                                        {"status"},
                                                        {"list"}};
    for (const ProgramRun& r : side_by_side(runs)) EXPECT_EQ(r.code, 0) << r.err;
    const Json state = Json::parse(read_file(world / "vantry/state.json"));
    for (const char* id : {"zz.qel.drum-forge", "zz.qel.tape-echo", "zz.qel.sample-manager"})
        EXPECT_TRUE(state["installed"].contains(id)) << id << "\n" << state.dump(2);
}

// A run that finds the home in use says so once on standard error and goes on when it is free.
TEST_F(Concurrency, ARunWaitsForTheHomeAndSaysSo) {
    auto held = lock_home(world / "vantry");
    ASSERT_TRUE(held);
    auto later = std::async(std::launch::async, [this] { return world.run({"formats"}); });
    ASSERT_EQ(later.wait_for(1s), std::future_status::timeout);  // it waits for the holder
    { HomeLock gone = std::move(*held); }
    const ProgramRun r = later.get();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "qel-vantry: waiting for another qel-vantry using " +
                         (world / "vantry").string() + "\xE2\x80\xA6\n");
}

}  // namespace
}  // namespace vantry::testing
