/*
 * Tests for save_json_atomically, which writes the new text to a partial file beside the target,
 * moves any existing target to a .previous copy, then renames the partial file into place. The
 * failure test swaps single steps of AtomicWriteSteps for ones that return a fixed injected error
 * and keeps the rest at their defaults. It then checks which files survive each failure. Every
 * case runs in its own TempDir, so no files carry over from one case to the next.
 */
#include "atomic_file.hpp"

#include <gtest/gtest.h>

#include "platform/files.hpp"
#include "support/sandbox.hpp"

namespace vantry {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Every injected failure returns this same error, so the expected messages are built from
// injected.text() rather than from a fixed string.
const IoError injected = IoError::from_code(5);

TEST(SaveJsonAtomically, RotatesThePreviousFile) {
    TempDir dir;
    auto target = dir / "state.json";
    ASSERT_TRUE(save_json_atomically(target, "{\"a\":1}"));
    // The first save has nothing to rotate, so no .previous file appears yet.
    EXPECT_FALSE(fs::exists(dir / "state.json.previous"));
    ASSERT_TRUE(save_json_atomically(target, "{\"a\":2}"));
    EXPECT_EQ(read_file(target), "{\"a\":2}");
    EXPECT_EQ(read_file(dir / "state.json.previous"), "{\"a\":1}");
    EXPECT_FALSE(fs::exists(platform::temporary_path(target)));
}

// A failure at each step leaves a readable last good state and says which file failed.
TEST(SaveJsonAtomically, AFailureAtAnyStepKeepsTheLastGoodState) {
    enum Step { create, write, flush, rotate, replace };
    // This path is relative; each case joins it onto its own TempDir as dir / partial.
    const fs::path partial = platform::temporary_path("state.json");
    struct Case {
        Step step;
        fs::path context;        // file named in the error
        bool target_stays;       // state.json still holds the old text
        bool partial_holds_new;  // the new text is in the partial file
    };
    const Case cases[] = {
        {create, partial, true, false},       {write, partial, true, false},
        {flush, partial, true, true},         {rotate, "state.json.previous", true, true},
        {replace, "state.json", false, true},
    };
    // For example, the rotate case fails only the rename into state.json.previous. So state.json
    // keeps old, the previous copy keeps older, the partial file already holds new, and the error
    // names state.json.previous.
    for (const auto& c : cases) {
        TempDir dir;
        auto target = dir / "state.json";
        write_file(dir / "state.json.previous", "older");
        write_file(target, "old");
        AtomicWriteSteps steps;
        // A default-built step set, copied into the rename lambda so that the rename meant to
        // succeed goes through the real step.
        auto base = AtomicWriteSteps{};
        if (c.step == create)
            steps.create = [](const fs::path&) -> IoResult<platform::OutputFile> {
                return std::unexpected(injected);
            };
        if (c.step == write)
            steps.write = [](platform::OutputFile&, std::string_view) -> IoResult<void> {
                return std::unexpected(injected);
            };
        if (c.step == flush)
            steps.flush = [](platform::OutputFile&) -> IoResult<void> {
                return std::unexpected(injected);
            };
        if (c.step == rotate || c.step == replace) {
            bool fail_rotate = c.step == rotate;
            steps.rename = [fail_rotate, base](const fs::path& from,
                                               const fs::path& to) -> IoResult<void> {
                // Rotation is told apart from the final replace by the destination's file name.
                bool rotating = to.filename() == "state.json.previous";
                if (rotating == fail_rotate) return std::unexpected(injected);
                return base.rename(from, to);
            };
        }
        auto saved = save_json_atomically(target, "new", steps);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().message(), (dir / c.context).string() + ": " + injected.text());
        if (c.target_stays) {
            EXPECT_EQ(read_file(target), "old");
            EXPECT_EQ(read_file(dir / "state.json.previous"), "older");
        } else {
            // Only the replace failure reaches here: rotation has already moved old into
            // .previous, so no target is left.
            EXPECT_FALSE(fs::exists(target));
            EXPECT_EQ(read_file(dir / "state.json.previous"), "old");
        }
        if (c.partial_holds_new) {
            EXPECT_EQ(read_file(dir / partial), "new");
        }
    }
}

TEST(SaveJsonAtomically, AnUnwritablePartialFileFailsWithItsPath) {
    TempDir dir;
    const fs::path partial = platform::temporary_path(dir / "state.json");
    // A directory at the partial path makes creating the partial file fail with a real system
    // error instead of an injected one.
    fs::create_directory(partial);
    auto saved = save_json_atomically(dir / "state.json", "x");
    ASSERT_FALSE(saved);
#ifdef _WIN32
    const std::string system_text = ": Access denied. (os error 5)";
#else
    const std::string system_text = ": Is a directory (os error 21)";
#endif
    EXPECT_EQ(saved.error().message(), partial.string() + system_text);
}

}  // namespace
}  // namespace vantry
