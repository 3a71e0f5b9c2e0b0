/*
 * Tests refresh, which fetches index.json and then index.sig from the service and checks the
 * signature and the sequence. On success it holds the index in the Installation and saves the
 * sequence in state.json. The fixture opens an installation in a temporary directory under a home
 * lock, trusts the test signing key and puts one product with one version into a Catalogue;
 * publish then sets the sequence and serves the signed files. An unreachable service or a broken
 * transfer gives an offline outcome, not an error. Wrong answers and refused indexes are errors
 * that leave state unchanged, and a failed save is an error after the index is already held.
 */
#include "service/refresh.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <tuple>

#include "platform/files.hpp"
#include "support/catalogue.hpp"
#include "support/loopback_service.hpp"
#include "support/sandbox.hpp"

namespace vantry {
namespace {

using testing::Answer;
using testing::Catalogue;
using testing::LoopbackService;

// The probe listener closes when it goes out of scope, so nothing listens at the address returned.
std::string closed_base() {
    LoopbackService probe;
    return probe.base_url();
}

class Refresh : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each folder sits under the test's temporary directory, and the last member is left
        // empty.
        Paths paths{dir / "home", dir / "clap",    dir / "vst3", dir / "presets",
                    dir / "apps", dir / "content", std::nullopt};
        auto opened =
            open_installation(paths, make_client(service.base_url()), *lock_home(paths.home));
        ASSERT_TRUE(opened) << opened.error().message();
        installation.emplace(std::move(*opened));
        // The catalogue is signed with the test key, whatever key this build trusts.
        installation->trusted_keys = {testing::test_signing_key().public_base64()};
        catalogue.add_product("zz.qel.synth", "qel-synth");
        catalogue.add_version("zz.qel.synth", "1.0.0", "archive bytes", {"clap"});
    }

    // Changing the sequence before publishing makes a new signed index with that number.
    void publish(std::uint64_t sequence) {
        catalogue.index.sequence = sequence;
        catalogue.publish(service);
    }

    std::filesystem::path state_file() const { return dir / "home" / "state.json"; }
    // This file appears when state.json is rewritten, and the tests below use its presence as
    // proof of a save.
    std::filesystem::path previous_file() const { return dir / "home" / "state.json.previous"; }

    testing::TempDir dir;
    LoopbackService service;
    Catalogue catalogue;
    // Held in an optional because it can only be built in SetUp, once opening succeeds.
    std::optional<Installation> installation;
};

TEST_F(Refresh, AcceptsStoresTheSequenceAndHoldsTheIndex) {
    publish(5);
    auto outcome = refresh(*installation);
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_TRUE(outcome->online);
    EXPECT_EQ(outcome->offline, std::nullopt);
    EXPECT_EQ(outcome->sequence, 5u);
    ASSERT_TRUE(installation->index);
    EXPECT_EQ(installation->index->products.at(0).id, "zz.qel.synth");
    EXPECT_EQ(read_state_file(state_file())->last_sequence, 5u);
    // The index is fetched before its signature, and each only once.
    EXPECT_EQ(service.paths(), (std::vector<std::string>{"index.json", "index.sig"}));
}

TEST_F(Refresh, UnreachableOnAFirstRunIsOfflineAndWritesNothing) {
    // A client for a closed address makes the connection fail, which counts as offline rather than
    // as an error.
    installation->client = make_client(closed_base());
    std::string before = testing::read_file(state_file());
    auto outcome = refresh(*installation);
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_FALSE(outcome->online);
    EXPECT_EQ(outcome->sequence, std::nullopt);
    ASSERT_TRUE(outcome->offline);
    EXPECT_EQ(outcome->offline->rfind("io: ", 0), 0u) << *outcome->offline;
    EXPECT_FALSE(installation->index);
    // When offline, state.json keeps its contents and no previous copy is made.
    EXPECT_EQ(testing::read_file(state_file()), before);
    EXPECT_FALSE(std::filesystem::exists(previous_file()));
}

TEST_F(Refresh, OfflineAfterAnAcceptedIndexKeepsSequenceAndIndex) {
    publish(9);
    ASSERT_TRUE(refresh(*installation));
    installation->client = make_client(closed_base());
    auto outcome = refresh(*installation);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->online);
    EXPECT_EQ(outcome->sequence, 9u);
    // Going offline later keeps the last accepted sequence and index.
    EXPECT_TRUE(installation->index);
}

TEST_F(Refresh, BodyBreakingOffIsOffline) {
    publish(3);
    Answer cut = Answer::bytes(catalogue.json());
    cut.cut_after = 10;
    service.script("index.json", cut);
    auto outcome = refresh(*installation);
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_FALSE(outcome->online);
    EXPECT_EQ(outcome->offline->rfind("io: ", 0), 0u) << *outcome->offline;
    // After the index body breaks off, the signature is never requested.
    EXPECT_EQ(service.count("index.sig"), 0u);
}

// An index or signature past its limit is a wrong answer, not an offline service, and changes
// nothing; the limit counts what a gzip answer unpacks to.
TEST_F(Refresh, AnOversizedIndexOrSignatureIsAnErrorAndChangesNothing) {
    publish(3);
    ASSERT_TRUE(refresh(*installation));
    const std::string saved = testing::read_file(state_file());
    // The answer is index_json_limit + 1 spaces, gzip-packed into a small transfer; the unpacked
    // size is what exceeds the limit.
    Answer bomb = Answer::bytes(std::string(index_json_limit + 1, ' '));
    bomb.gzip = true;
    Answer long_sig = Answer::bytes(std::string(index_sig_limit + 1, 's'));
    for (const auto& [path, answer, limit] : {std::tuple{"index.json", bomb, index_json_limit},
                                              std::tuple{"index.sig", long_sig, index_sig_limit}}) {
        // Each case publishes sequence 4 first, so only the oversized file keeps it from being
        // accepted, and the held index stays at 3.
        publish(4);
        service.script(path, answer);
        auto outcome = refresh(*installation);
        ASSERT_FALSE(outcome) << path;
        EXPECT_EQ(outcome.error().message(),
                  "the vantry's service answered wrongly: the response body is larger than "
                  "request limit: " +
                      std::to_string(limit))
            << path;
        EXPECT_EQ(installation->index->sequence, 3u);
        EXPECT_EQ(testing::read_file(state_file()), saved);
    }
}

TEST_F(Refresh, MissingIndexIsAnErrorNotOffline) {
    auto outcome = refresh(*installation);
    ASSERT_FALSE(outcome);
    // A 404 for the index is a wrong answer, not offline, and refresh stops before asking for the
    // signature.
    EXPECT_EQ(outcome.error().message(), "the vantry's service answered wrongly: " +
                                             service.url("index.json") + ": 404 Not Found");
    EXPECT_EQ(service.count("index.sig"), 0u);
}

TEST_F(Refresh, RefusedIndexChangesNothing) {
    publish(5);
    ASSERT_TRUE(refresh(*installation));
    // A copy of the index accepted at sequence 5, to compare against after each refusal.
    const Index held = *installation->index;

    struct Case {
        std::string name;
        std::function<void()> prepare;
        std::string message;
    };
    std::vector<Case> cases = {
        {"bytes changed after signing",
         [&] {
             catalogue.index.sequence = 6;
             // The signature is made over the index bytes. index.json is then replaced with the
             // same text plus a newline, so the bytes no longer match.
             testing::publish_index(service, catalogue.json());
             service.put("index.json", catalogue.json() + "\n");
         },
         "the index does not match its signature"},
        {"signed by another key",
         [&] {
             catalogue.index.sequence = 6;
             // A newly generated key is not among trusted_keys.
             catalogue.publish(service, testing::SigningKey::generate());
         },
         "the index is signed by a key this vantry does not trust"},
        {"lower sequence", [&] { publish(4); },
         "the index is older (4) than the last one accepted (5)"},
    };
    // Cases run in order on one installation, and each prepare replaces what the service serves.
    // After every refusal, the stored, held and saved sequence must still be 5.
    for (const Case& c : cases) {
        c.prepare();
        auto outcome = refresh(*installation);
        ASSERT_FALSE(outcome) << c.name;
        EXPECT_TRUE(outcome.error().is<Error::BadIndex>()) << c.name;
        EXPECT_EQ(outcome.error().message(), c.message) << c.name;
        EXPECT_EQ(installation->state.last_sequence, 5u) << c.name;
        EXPECT_EQ(installation->index->sequence, held.sequence) << c.name;
        EXPECT_EQ(read_state_file(state_file())->last_sequence, 5u) << c.name;
    }
}

TEST_F(Refresh, EqualSequenceIsAcceptedAndSavedAgain) {
    publish(5);
    ASSERT_TRUE(refresh(*installation));
    // Removing the previous copy first lets its return prove that an equal sequence still saves
    // state.json.
    std::filesystem::remove(previous_file());
    auto outcome = refresh(*installation);
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_EQ(outcome->sequence, 5u);
    EXPECT_TRUE(std::filesystem::exists(previous_file()));  // state.json was written again
    EXPECT_EQ(read_state_file(state_file())->last_sequence, 5u);
}

TEST_F(Refresh, StateThatCannotBeWrittenFailsButTheIndexIsHeld) {
    publish(5);
    // The writer's partial file cannot be made where a folder takes its name.
    std::filesystem::create_directories(platform::temporary_path(dir / "home" / "state.json") /
                                        "x");
    // Fetching and checking succeed, so the index is held before the save fails.
    auto outcome = refresh(*installation);
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().is<Error::Io>()) << outcome.error().message();
    EXPECT_EQ(installation->state.last_sequence, 5u);
    ASSERT_TRUE(installation->index);
    EXPECT_EQ(installation->index->sequence, 5u);
    // The file on disk keeps its earlier contents, so it disagrees with the in-memory sequence of
    // 5.
    EXPECT_NE(read_state_file(state_file())->last_sequence, 5u);
}

}  // namespace
}  // namespace vantry
