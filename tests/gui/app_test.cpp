#include <gtest/gtest.h>
#include <imgui.h>

#include "gui/harness.hpp"

namespace vantry::gui {
namespace {

using namespace std::chrono_literals;
using testing::Harness;

TEST(AppFrame, FirstFrameIsStartingAndNotReady) {
    Harness h;
    App& app = h.open_app();
    h.frame();
    ASSERT_TRUE(app.busy);
    EXPECT_EQ(app.busy->text, "Starting…");
    EXPECT_FALSE(is_ready(app));
    EXPECT_TRUE(h.take_jobs().empty());
}

}  // namespace
}  // namespace vantry::gui
