#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <thread>

#include "gui/cards/card_model.hpp"
#include "gui/cards/product_card.hpp"
#include "gui/harness.hpp"
#include "gui/widgets/layout.hpp"
#include "platform/desktop.hpp"
#include "snapshots.hpp"
#include "support/fake_platform.hpp"
#include "support/sandbox.hpp"
#include "support/test_os.hpp"

namespace vantry::gui {
namespace {

using namespace testing;
namespace fs = std::filesystem;

std::vector<std::string> jobs_of(Harness& h) {
    std::vector<std::string> out;
    for (auto& job : h.take_jobs()) {
        if (auto* i = std::get_if<job::Install>(&job))
            out.push_back("install " + i->id);
        else if (auto* r = std::get_if<job::Remove>(&job))
            out.push_back("remove " + r->id);
        else
            out.push_back("other");
    }
    return out;
}

using Jobs = std::vector<std::string>;

ProductEntry tape_echo_app(fs::path folder) {
    auto e = product("zz.qel.zz.qel.tape-echo", "Tape Echo", RowState::up_to_date, "1.0", "1.0",
                     Kind::app);
    e.folder = std::move(folder);
    return e;
}

class Cards : public ::testing::TestWithParam<View> {};

// The same controls in the card grid and in the list's rows.
TEST_P(Cards, ButtonsMenuAndRemovalConfirmation) {
    Harness h;
    App& app = h.open_app();
    app.view = GetParam();
    deliver(h, ready_snapshot(
                   {product("zz.qel.a", "Alpha", RowState::available),
                    product("zz.qel.b", "Beta", RowState::up_to_date, "1.0", "1.0"),
                    product("zz.qel.c", "Gamma", RowState::update_available, "1.0", "1.1")}));
    EXPECT_TRUE(shows(h, "AVAILABLE TO INSTALL"));
    EXPECT_TRUE(shows(h, "UPDATE AVAILABLE"));
    EXPECT_FALSE(h.has("…##zz.qel.a"));  // nothing installed, no menu

    ASSERT_TRUE(h.click("INSTALL##zz.qel.a"));
    EXPECT_EQ(jobs_of(h), Jobs{"install zz.qel.a"});
    h.worker().send(message::Idle{});
    h.frame();
    ASSERT_TRUE(h.click("UPDATE##zz.qel.c"));
    EXPECT_EQ(jobs_of(h), Jobs{"install zz.qel.c"});
    h.worker().send(message::Idle{});
    h.frame();

    // "Remove" asks first; "Keep" brings the buttons back with nothing sent.
    ASSERT_TRUE(h.click("REMOVE##zz.qel.b"));
    EXPECT_EQ(app.pending_removal, "zz.qel.b");
    h.frame();
    EXPECT_TRUE(shows(h, "Remove QEL Beta?"));
    EXPECT_FALSE(h.has("REMOVE##zz.qel.b"));
    ASSERT_TRUE(h.has("Remove##zz.qel.b") && h.has("Keep"));
    EXPECT_FLOAT_EQ(h.item("Remove##zz.qel.b")->y0, h.item("Keep")->y0);
    EXPECT_FLOAT_EQ(h.item("Remove##zz.qel.b")->y1, h.item("Keep")->y1);
    ASSERT_TRUE(h.click("Keep"));
    EXPECT_FALSE(app.pending_removal);
    h.frame();
    EXPECT_TRUE(h.has("REMOVE##zz.qel.b"));
    EXPECT_TRUE(jobs_of(h).empty());

    // "Remove…" of another product's menu moves the confirmation there; confirming sends it.
    ASSERT_TRUE(h.click("REMOVE##zz.qel.b"));
    ASSERT_TRUE(h.click("…##zz.qel.c"));
    h.frame();
    ASSERT_TRUE(h.has("Install again##zz.qel.c"));
    ASSERT_TRUE(h.click("Remove…##zz.qel.c"));
    EXPECT_EQ(app.pending_removal, "zz.qel.c");
    h.frame();
    EXPECT_FALSE(shows(h, "Remove QEL Beta?"));
    ASSERT_TRUE(h.click("Remove##zz.qel.c"));
    EXPECT_EQ(jobs_of(h), Jobs{"remove zz.qel.c"});
    EXPECT_FALSE(app.pending_removal);
    h.worker().send(message::Idle{});
    h.frame();

    // An up-to-date plug-in's menu only installs again.
    ASSERT_TRUE(h.click("…##zz.qel.b"));
    h.frame();
    EXPECT_FALSE(h.has("Remove…##zz.qel.b"));
    ASSERT_TRUE(h.click("Install again##zz.qel.b"));
    EXPECT_EQ(jobs_of(h), Jobs{"install zz.qel.b"});
}

// The "…" menu opens under its button, its right edge in line with the button's, whatever the
// pointer's place.
TEST_P(Cards, TheMenuOpensBelowItsButton) {
    Harness h;
    App& app = h.open_app();
    app.view = GetParam();
    deliver(h, ready_snapshot({product("zz.qel.a", "Alpha", RowState::up_to_date, "1.0")}));
    auto button = h.item("…##zz.qel.a");
    ASSERT_TRUE(button);
    ASSERT_TRUE(h.click("…##zz.qel.a"));
    h.frame();
    auto item = h.item("Install again##zz.qel.a");
    ASSERT_TRUE(item);
    EXPECT_GE(item->y0, button->y1);
    EXPECT_LE(item->x1, button->x1 + 0.5f);
    EXPECT_GT(item->x1, button->x1 - 16);
}

// Escape closes the "…" menu and the sort order's list, as the toolkit's own menus close.
TEST_P(Cards, EscapeClosesTheMenus) {
    Harness h;
    App& app = h.open_app();
    app.view = GetParam();
    deliver(h, ready_snapshot({product("zz.qel.a", "Alpha", RowState::up_to_date, "1.0")}));
    ASSERT_TRUE(h.click("…##zz.qel.a"));
    h.frame();
    ASSERT_TRUE(h.has("Install again##zz.qel.a"));
    h.key(ImGuiKey_Escape);
    h.frame();
    h.frame();
    EXPECT_FALSE(h.has("Install again##zz.qel.a"));
    ASSERT_TRUE(h.click("##sort"));
    h.frame();
    ASSERT_TRUE(h.has("Recently updated"));
    h.key(ImGuiKey_Escape);
    h.frame();
    h.frame();
    EXPECT_FALSE(h.has("Recently updated"));
    EXPECT_TRUE(h.take_jobs().empty());
}

// In the smallest window a row's details lose whole parts from their end, or end with "…",
// never a word cut in two; nothing runs under the row's actions.
TEST(ListRows, DetailsKeepWholePartsInTheSmallestWindow) {
    Harness h(560, 480);
    App& app = h.open_app();
    app.view = View::List;
    auto needs = product("zz.qel.a", "Aurora Synth Convolution Reverb", RowState::available);
    needs.size = 412'000;
    needs.released = 1709251200;
    auto kept = product("zz.qel.b", "Tape Echo", RowState::kept, "1.0", "1.1");
    kept.size = 3'000'000;
    kept.released = 1709251200;
    deliver(h, ready_snapshot({needs, kept}));
    for (const ProductEntry& entry : {needs, kept}) {
        const std::string full = row_details(entry);
        const auto action =
            h.item(entry.state == RowState::kept ? "REMOVE##zz.qel.b" : "INSTALL##zz.qel.a");
        ASSERT_TRUE(action);
        const float actions = action->x0;
        bool found = false;
        for (const TextRecord& t : recorded_texts()) {
            if (t.size != note_type.size || std::abs(t.y - action->y0) > 24 ||
                !full.starts_with(t.text.substr(0, 3)))
                continue;
            found = true;
            EXPECT_TRUE(t.text == full || full.starts_with(t.text + " · ") || t.text.ends_with("…"))
                << t.text;
            EXPECT_LT(t.x + text_size(t.text, note_type).x, actions) << t.text;
        }
        EXPECT_TRUE(found) << full;
    }
}

// Where the window has no room under the button, the menu opens above it.
TEST(MenuBelow, OpensAboveAButtonAtTheWindowsBottom) {
    for (float top : {20.0f, 270.0f}) {
        SCOPED_TRACE(top);
        Harness h(400, 300);
        auto body = [&](bool open) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 300));
            ImGui::Begin("menus", nullptr, ImGuiWindowFlags_NoDecoration);
            ImGui::SetCursorScreenPos(ImVec2(100, top));
            button("menu button", 60, 24);
            if (open) ImGui::OpenPopup("menu");
            if (begin_menu_below("menu")) {
                menu_item("first");
                menu_item("second");
                end_menu_below();
            }
            ImGui::End();
        };
        h.frame_with([&] { body(true); });
        for (int i = 0; i < 2; ++i) h.frame_with([&] { body(false); });
        auto button = h.item("menu button");
        auto first = h.item("first");
        auto second = h.item("second");
        ASSERT_TRUE(first && second);
        if (top < 100) {
            EXPECT_GE(first->y0, button->y1);
        } else {
            EXPECT_LE(second->y1, button->y0);
        }
        EXPECT_LE(second->y1, 300);
        EXPECT_NEAR(first->x1, button->x1, 8);
    }
}

// The central panel shows the toolkit's scroll bar exactly when its content goes on below it.
TEST_P(Cards, TheScrollBarShowsThereIsMore) {
    Harness h(560, 640);
    App& app = h.open_app();
    app.view = GetParam();
    deliver(h, ready_snapshot({product("zz.qel.a", "Alpha", RowState::available)}));
    h.frame();
    ImGuiWindow* central = ImGui::FindWindowByName("central");
    ASSERT_NE(central, nullptr);
    EXPECT_FALSE(central->ScrollbarY);
    std::vector<ProductEntry> entries;
    for (int i = 0; i < 16; ++i)
        entries.push_back(
            product("zz.qel.p" + std::to_string(i), "P" + std::to_string(i), RowState::available));
    deliver(h, ready_snapshot(entries));
    h.frame();
    EXPECT_TRUE(central->ScrollbarY);
}

INSTANTIATE_TEST_SUITE_P(BothViews, Cards, ::testing::Values(View::Cards, View::List));

// Rows off screen are passed over at the room they take: scrolled to the end, the last row sits
// where evenly spaced rows put it (the rows here are all alike).
TEST_P(Cards, RowsOffScreenAreNotDrawnAndScrollingKeepsTheLayout) {
    Harness h;
    App& app = h.open_app();
    app.view = GetParam();
    std::vector<ProductEntry> entries;
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(100 + i);  // sorted by name as by number
        entries.push_back(product("zz.qel.p" + n, "Product " + n, RowState::available));
    }
    deliver(h, ready_snapshot(entries));
    for (int i = 0; i < 3; ++i) h.frame();
    EXPECT_FALSE(h.has("INSTALL##zz.qel.p139"));

    std::vector<float> tops;  // the rows' tops, from the buttons shown
    std::size_t columns = 0;
    for (const ProductEntry& e : entries) {
        auto item = h.item("INSTALL##" + e.id);
        if (!item) break;
        if (tops.empty() || item->y0 != tops.back()) tops.push_back(item->y0);
        if (tops.size() == 1) ++columns;
    }
    ASSERT_GE(tops.size(), 2u);
    const float step = tops[1] - tops[0];
    const std::size_t last_row = (entries.size() - 1) / columns;

    ImGuiWindow* central = ImGui::FindWindowByName("central");
    ASSERT_NE(central, nullptr);
    ImGui::SetScrollY(central, central->ScrollMax.y);
    for (int i = 0; i < 3; ++i) h.frame();
    EXPECT_FALSE(h.has("INSTALL##zz.qel.p100"));
    auto last = h.item("INSTALL##zz.qel.p139");
    ASSERT_TRUE(last);
    // ImGui truncates positions toward zero, so the few rows drawn across the screen's top edge
    // may each take a pixel more; rows passed over must not add up such pixels.
    EXPECT_NEAR(last->y0 + central->Scroll.y, tops[0] + float(last_row) * step, 3);
}

// A card row off screen is not measured: its remembered height stays, and no frame is laid out
// again for it.
TEST(CardGrid, ARowOffScreenKeepsItsRememberedHeight) {
    Harness h(560, 640);  // one column: one product a row
    App& app = h.open_app();
    deliver(h, ready_snapshot({product("zz.qel.a", "Alpha", RowState::available),
                               product("zz.qel.b", "Beta", RowState::available),
                               product("zz.qel.c", "Gamma", RowState::available),
                               product("zz.qel.d", "Delta", RowState::available)}));
    h.frame();
    EXPECT_TRUE(app.row_heights.contains("zz.qel.a"));
    EXPECT_FALSE(app.row_heights.contains("zz.qel.d"));
    app.row_heights["zz.qel.d"] = 400;
    const int before = h.frames_laid_out();
    h.frame();
    EXPECT_EQ(h.frames_laid_out(), before + 1);
    EXPECT_FLOAT_EQ(app.row_heights.at("zz.qel.d"), 400);
}

TEST(CardTexts, VersionFormatsTileAndDetails) {
    Harness h;
    App& app = h.open_app();
    auto update =
        product("zz.qel.glass-echo", "Glass Echo", RowState::update_available, "1.0.0", "1.2.0");
    update.formats = {"clap", "vst3"};
    update.released = 1'709'251'200;
    update.size = 3'000'000;
    update.summary = "A warm echo.";
    deliver(h, ready_snapshot({update}));
    for (const char* text :
         {"V1.2.0", "CLAP · VST3", "GE", "QEL ", "Glass Echo", "Plugin", "A warm echo.",
          "Last updated: 1 Mar 2024 · 3.0 MB on disk", "1 OF 1 INSTALLED · 3.0 MB", "PLUGINS · 1"})
        EXPECT_TRUE(shows(h, text)) << text;
    app.view = View::List;
    h.frame();
    EXPECT_TRUE(shows(h, "Plugin · v1.2.0 · updated 1 Mar 2024 · 3.0 MB on disk"));
    EXPECT_FALSE(shows(h, "V1.2.0"));
}

// The title's "QEL " keeps its blank before the name in a card, where texts wrap at the card's
// edge, as in a list row: the name starts one blank's width after "QEL".
TEST(CardTexts, TheTitleKeepsTheBlankAfterQel) {
    for (const View view : {View::Cards, View::List}) {
        SCOPED_TRACE(view == View::Cards ? "cards" : "list");
        Harness h;
        App& app = h.open_app();
        app.view = view;
        deliver(h, ready_snapshot({product("zz.qel.tape-echo", "Tape Echo", RowState::available)}));
        const Typography style = view == View::Cards ? heading_type : prominent_type;
        std::optional<TextRecord> qel, name;
        for (const TextRecord& r : recorded_texts()) {
            if (r.text == "QEL " && r.size == style.size) qel = r;
            if (r.text == "Tape Echo" && r.size == style.size) name = r;
        }
        ASSERT_TRUE(qel && name);
        EXPECT_FLOAT_EQ(qel->y, name->y);
        EXPECT_NEAR(name->x - qel->x, styled_text_width("QEL ", style), 0.5f);
        EXPECT_GT(styled_text_width("QEL ", style), styled_text_width("QEL", style) + 2);
    }
}

// The removal question of a product with a long name stays whole inside its card or row, and so
// do its buttons: none of it lies under a neighbour, so a click lands on what is drawn.
TEST(RemovalQuestion, StaysInsideItsCardOrRowForNamesOfAnyLength) {
    struct Case {
        View view;
        float width;
        std::string name;
    };
    const std::string long_name = "Orchestral Cinematic String Ensemble Deluxe Edition";
    const std::string unbroken(63, 'W');  // no blank to wrap at
    const Case cases[] = {
        {View::Cards, 1040, "Spectral Reverb FX IR"},
        {View::Cards, 1040, long_name},
        {View::Cards, 936, long_name},
        {View::Cards, 560, long_name},
        {View::Cards, 560, unbroken},
        {View::List, 560, long_name + " Extra"},
        {View::List, 560, unbroken},
        {View::List, 1040, long_name},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            fmt::format("{} at {}: {}", c.view == View::Cards ? "cards" : "list", c.width, c.name));
        Harness h(c.width, 1600);  // tall enough to show every card
        App& app = h.open_app();
        app.view = c.view;
        std::vector<ProductEntry> entries = {
            product("zz.qel.long", c.name, RowState::up_to_date, "1.0.0", "1.0.0")};
        for (const char* other : {"Alpha", "Beta", "Gamma"})
            entries.push_back(product(std::string("zz.qel.") + other, other, RowState::available,
                                      std::nullopt, "1.0.0"));
        deliver(h, ready_snapshot(entries));
        ASSERT_TRUE(h.click("REMOVE##zz.qel.long"));
        h.frame();
        const auto remove = h.item("Remove##zz.qel.long");
        const auto keep = h.item("Keep");
        std::optional<TextRecord> question;
        for (const TextRecord& r : recorded_texts())
            if (r.text.starts_with("Remove QEL ")) question = r;
        ASSERT_TRUE(remove && keep && question);
        const float left = std::min({remove->x0, keep->x0, question->x});
        const float right = std::max({remove->x1, keep->x1, question->x1});
        // Another product's INSTALL in the same column spans the card's content (in the list it
        // ends at the rows' right edge), and no other control reaches into the question's room.
        const auto installs = h.items("INSTALL");
        ASSERT_FALSE(installs.empty());
        for (const ItemRecord& other : h.all_items()) {
            if (!other.label.ends_with("##zz.qel.long") && other.label != "Keep" &&
                other.label.find("##zz.qel.") != std::string::npos) {
                const bool apart = other.x1 <= left || other.x0 >= right ||
                                   other.y1 <= std::min(remove->y0, question->y) ||
                                   other.y0 >= std::max(remove->y1, question->y1);
                EXPECT_TRUE(apart) << other.label;
            }
        }
        if (c.view == View::Cards) {
            const ItemRecord* same_column = nullptr;
            for (const ItemRecord& install : installs)
                if (install.x0 <= remove->x0 + 1 && install.x1 >= remove->x0)
                    same_column = &install;
            ASSERT_TRUE(same_column);
            EXPECT_GE(left, same_column->x0 - 0.5f);
            EXPECT_LE(right, same_column->x1 + 0.5f);
            // A question that does not fit beside the buttons stands above them, whole.
            if (question->y1 > remove->y0 + 1) {
                EXPECT_EQ(question->text, "Remove QEL " + c.name + "?");
            }
        } else {
            EXPECT_LE(right, installs.front().x1 + 0.5f);
            // The tile stays in sight: the question begins after it, where the titles begin.
            std::optional<TextRecord> title;
            for (const TextRecord& r : recorded_texts())
                if (r.text == "QEL ") title = r;
            ASSERT_TRUE(title);
            EXPECT_GE(left, title->x - ImGui::GetStyle().ItemSpacing.x - 0.5f);
            EXPECT_LE(question->y1 - question->y, text_height(body_type) + 0.5f);  // one line
        }
        // The buttons answer where they are drawn.
        ASSERT_TRUE(h.click("Keep"));
        EXPECT_FALSE(app.pending_removal);
        EXPECT_TRUE(h.take_jobs().empty());
    }
}

TEST(CardTiles, ArtworkForTheDemoPluginsAndMonogramsForTheRest) {
    Harness h;
    App& app = h.open_app();
    deliver(h, ready_snapshot({product("zz.qel.tape-echo", "Tape Echo", RowState::available),
                               product("zz.qel.sample-manager", "Sample Manager",
                                       RowState::available, {}, "1.0", Kind::app)}));
    ASSERT_TRUE(app.artwork.contains("zz.qel.tape-echo"));
    ASSERT_TRUE(app.artwork["zz.qel.tape-echo"]);
    EXPECT_FALSE(app.artwork["zz.qel.sample-manager"]);
    EXPECT_TRUE(shows(h, "SM"));   // the monogram
    EXPECT_FALSE(shows(h, "TE"));  // the picture instead
    const Texture& art = *app.artwork["zz.qel.tape-echo"];
    EXPECT_EQ(art.texture, ImGui::GetIO().Fonts->TexID);
    EXPECT_LT(art.u0, art.u1);
}

TEST(CardGrid, ARowGrowsToItsTallestCardWithinOneShownFrame) {
    Harness h;
    App& app = h.open_app();
    auto tall = product("zz.qel.a", "Alpha", RowState::available);
    tall.summary = "";
    for (int i = 0; i < 8; ++i) *tall.summary += "Words that wrap over many lines of the card. ";
    const auto shorter = product("zz.qel.b", "Beta", RowState::available);
    deliver(h, ready_snapshot({tall, shorter}));  // 1040 wide: both in one row
    const float grown = app.row_heights.at("zz.qel.a zz.qel.b");
    EXPECT_GT(grown, 192.5f);
    const int before = h.frames_laid_out();
    h.frame();
    EXPECT_EQ(h.frames_laid_out(), before + 1);  // laid out once, at the remembered height
    EXPECT_FLOAT_EQ(app.row_heights.at("zz.qel.a zz.qel.b"), grown);
    // Both cards of the row are as tall: their main buttons line up.
    EXPECT_FLOAT_EQ(h.item("INSTALL##zz.qel.a")->y0, h.item("INSTALL##zz.qel.b")->y0);
}

TEST(CardGrid, ANarrowWindowGivesOneColumnAndItsOwnRows) {
    Harness h(560, 640);
    App& app = h.open_app();
    deliver(h, ready_snapshot({product("zz.qel.a", "Alpha", RowState::available),
                               product("zz.qel.b", "Beta", RowState::available)}));
    EXPECT_TRUE(app.row_heights.contains("zz.qel.a"));
    EXPECT_TRUE(app.row_heights.contains("zz.qel.b"));
    EXPECT_LT(h.item("INSTALL##zz.qel.a")->y0, h.item("INSTALL##zz.qel.b")->y0);
}

TEST(ProductList, SearchSortAndFilterApplyAsTheToolbarSetsThem) {
    Harness h;
    App& app = h.open_app();
    app.view = View::List;
    deliver(h, ready_snapshot({product("zz.qel.d", "Tape Delay", RowState::available),
                               product("zz.qel.e", "Glass Echo", RowState::up_to_date, "1", "1")}));
    app.search = "  DELAY ";
    h.frame();
    EXPECT_TRUE(shows(h, "Tape Delay"));
    EXPECT_FALSE(shows(h, "Glass Echo"));
    EXPECT_TRUE(shows(h, "1 OF 2 INSTALLED"));  // the summary counts every entry
    app.search.clear();
    app.filter = Filter::Installed;
    h.frame();
    EXPECT_FALSE(shows(h, "Tape Delay"));
    app.filter = Filter::All;
    h.frame();
    EXPECT_GT(h.item("INSTALL##zz.qel.d")->y0, h.item("REMOVE##zz.qel.e")->y0);  // G before T
    app.search = "organ";
    h.frame();
    EXPECT_TRUE(shows(h, "Nothing to show here."));
    EXPECT_TRUE(shows(h, "1 OF 2 INSTALLED"));
}

// The list is worked out once and kept: a new snapshot of as many entries, another sort or another
// width must still show in the very next frame.
TEST(ProductList, ANewSnapshotSortOrWidthShowsAtOnce) {
    Harness h;
    App& app = h.open_app();
    auto dated = [](ProductEntry e, std::int64_t released) {
        e.released = released;
        return e;
    };
    deliver(h, ready_snapshot({dated(product("zz.qel.a", "Alpha", RowState::available), 200),
                               dated(product("zz.qel.b", "Beta", RowState::available), 100)}));
    EXPECT_TRUE(app.row_heights.contains("zz.qel.a zz.qel.b"));
    deliver(h, ready_snapshot(
                   {dated(product("zz.qel.a", "Omega", RowState::available), 200),
                    dated(product("zz.qel.b", "Beta", RowState::up_to_date, "1", "1"), 100)}));
    EXPECT_TRUE(shows(h, "Omega"));
    EXPECT_TRUE(shows(h, "1 OF 2 INSTALLED"));
    EXPECT_TRUE(app.row_heights.contains("zz.qel.b zz.qel.a"));  // B before O
    app.sort = SortOrder::Recent;
    h.frame();
    EXPECT_LT(h.item("INSTALL##zz.qel.a")->x0, h.item("REMOVE##zz.qel.b")->x0);
    ImGui::GetIO().DisplaySize = ImVec2(560, 640);
    h.frame();
    EXPECT_TRUE(app.row_heights.contains("zz.qel.b"));  // one column: a row each
    EXPECT_LT(h.item("INSTALL##zz.qel.a")->y0, h.item("REMOVE##zz.qel.b")->y0);
}

TEST(OpenApp, StartsTheProgramFileOrShowsTheFolder) {
    vantry::testing::TempDir dir;
    const fs::path folder = dir / "Tape Echo";
    fs::create_directories(folder);
    Harness h;
    App& app = h.open_app();
    vantry::testing::FakePlatform platform;

    open_app(app, tape_echo_app(folder), platform);  // no program file: the folder
    ASSERT_EQ(platform.detached.size(), 1u);
    EXPECT_EQ(platform.detached[0].program, platform::folder_opener(folder).program);
    EXPECT_EQ(platform.detached[0].arguments, platform::folder_opener(folder).arguments);

    // The id's double prefix is dropped: "tape-echo" in the folder.
    const fs::path program = folder / platform::program_file_name("tape-echo");
    vantry::testing::write_file(program, "#!/bin/sh\n");
    open_app(app, tape_echo_app(folder), platform);
    EXPECT_EQ(platform.detached[1].program, program);
    EXPECT_EQ(platform.detached[1].working_folder, folder);

    // A link in its place is not the program: the folder opens instead.
    fs::remove(program);
    if (vantry::testing::symlinks_work) {
        fs::create_symlink(dir / "elsewhere", program);
    } else {  // no link can be made here: the folder opens as it does for a missing program
        fs::create_directory(program);
    }
    open_app(app, tape_echo_app(folder), platform);
    EXPECT_EQ(platform.detached[2].arguments, platform::folder_opener(folder).arguments);
    EXPECT_FALSE(app.toast);

    platform.on_start_detached = [](const platform::Command&) -> IoResult<void> {
        return std::unexpected(IoError::other("Permission denied"));
    };
    open_app(app, tape_echo_app(folder), platform);
    ASSERT_TRUE(app.toast);
    EXPECT_EQ(app.toast->first, "QEL Tape Echo can't be opened: Permission denied");
    EXPECT_EQ(platform.detached.size(), 4u);  // the opener is not tried again
}

TEST(OpenApp, TheCardsOpenButtonStartsTheRealProgram) {
    if (vantry::testing::windows_program)
        GTEST_SKIP() << "the app here is a shell script, which Windows does not start";
    vantry::testing::TempDir dir;
    const fs::path folder = dir / "Tape Echo";
    fs::create_directories(folder);
    const fs::path program = folder / platform::program_file_name("tape-echo");
    vantry::testing::write_file(program, "#!/bin/sh\ntouch started\n");
    fs::permissions(program, fs::perms::owner_all);
    Harness h;
    h.open_app().platform = &system_platform();  // started for real, in the sandbox
    deliver(h, ready_snapshot({tape_echo_app(folder)}));
    ASSERT_TRUE(h.click("OPEN##zz.qel.zz.qel.tape-echo"));
    for (int i = 0; i < 200 && !fs::exists(folder / "started"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(folder / "started"));  // run in the app's folder
    EXPECT_TRUE(h.take_jobs().empty());
}

}  // namespace
}  // namespace vantry::gui
