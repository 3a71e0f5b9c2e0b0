// The "Feedback" window: the thread list on the left, one thread or the new-feedback form on the
// right, the status of the last send below it.
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "gui/feedback/feedback_text.hpp"
#include "gui/feedback/feedback_ui.hpp"
#include "gui/jobs.hpp"
#include "gui/look/items.hpp"
#include "gui/look/typography.hpp"
#include "gui/widgets/blank_wrap.hpp"
#include "gui/widgets/layout.hpp"
#include "gui/widgets/scopes.hpp"
#include "gui/window.hpp"
#include "index/base64.hpp"

namespace vantry::gui {

namespace {

constexpr float left_width = 210;
constexpr float thread_list_height = 400;
constexpr float thread_height = 290;
constexpr float min_thread_height = 80;
const ImVec2 first_size(720, 470);
constexpr float edge_margin = 8;  // between the window and the main window's edges
constexpr float bubble_margin = 10;

using Products = std::vector<std::pair<std::string, std::string>>;

bool has_text(const std::string& text) {
    return !trim_white_space(text).empty();
}

// A vertical scroll area as tall as its content, but at most `max_height`. The toolkit's children
// have a fixed height and scroll within the content of the pass before, so the content height and
// the height used are kept in its storage; when either changed, this pass was laid out with stale
// sizes and the area returns true: the frame is laid out again before it is shown. A worker's
// event draws a single frame, and that frame must already show a new message where it belongs.
template <typename Body>
bool fitted_scroll_area(const std::string& id, float max_height, Body&& body) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID content_key = ImGui::GetID((id + "#height").c_str());
    const ImGuiID shown_key = ImGui::GetID((id + "#shown").c_str());
    const float last_content = storage->GetFloat(content_key, -1);
    const float last_shown = storage->GetFloat(shown_key, -1);
    const float height = std::max(
        1.0f, std::floor(last_content < 0 ? max_height : std::min(max_height, last_content)));
    // A hidden area keeps what it last measured.
    float content = last_content;
    if (ImGui::BeginChild(id.c_str(), ImVec2(0, height))) {
        body();
        content = std::max(0.0f, ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y);
    }
    ImGui::EndChild();
    storage->SetFloat(content_key, content);
    storage->SetFloat(shown_key, height);
    return std::abs(content - last_content) > 0.5f || height != last_shown;
}

void single_line_field(const char* id, std::string& text, float width) {
    ImGui::SetNextItemWidth(width);
    ImGui::InputTextWithHint(id, "optional", &text);
    state_stroke(true);
    note_item(id);
}

// A selectable whose text wraps at the column's width, as the toolkit's own does not. It is noted
// under its text, for the tests that click it.
bool wrapped_selectable(const std::string& text, const std::string& id, bool selected,
                        Typography type, Colour colour) {
    ImFont* font = font_for(family_for_weight(type.weight), type.size);
    const std::string lines =
        wrapped_text(text, ImGui::GetContentRegionAvail().x, measure_in(type));
    const char* end = lines.data() + lines.size();
    const ImVec2 size = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, lines.data(), end);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::Selectable(("##" + id).c_str(), selected, 0, ImVec2(0, size.y));
    note_item(text + "##" + id);
    ImGui::GetWindowDrawList()->AddText(font, font->FontSize, at, colour.packed(), lines.data(),
                                        end);
    return clicked;
}

void thread_list(FeedbackUi& ui, const Palette& palette, const Products& products) {
    if (ui.threads.empty()) {
        WrapScope wrap(0);
        styled_text("What you send shows here, with QEL's replies.", note_type, palette.text_muted,
                    true);
        return;
    }
    std::optional<std::int64_t> clicked;
    for (const TesterThread& thread : ui.threads) {
        const std::string label = fmt::format("{}\n{}", about_display_name(thread.about, products),
                                              thread_preview(thread));
        if (wrapped_selectable(label, fmt::format("thread {}", thread.id), ui.selected == thread.id,
                               body_type, palette.text)) {
            clicked = thread.id;
        }
        if (ui.unread.contains(thread.id)) {
            strong_label("New reply", palette.accent);
        } else {
            strong_label(date_text(thread.created), palette.text_muted);
        }
        ImGui::Dummy(ImVec2(0, 4));
    }
    if (clicked) {
        ui.selected = *clicked;
        ui.error.reset();
        ui.notice.reset();
        note_thread_read(ui, *clicked);
    }
}

// True when the frame must be laid out again (see fitted_scroll_area).
bool left_column(FeedbackUi& ui, const Palette& palette, const Products& products) {
    {
        FontScope font(prominent_type);
        ColourScope colour(ImGuiCol_Text, palette.text);
        if (selectable("New feedback", !ui.selected)) {
            ui.selected.reset();
            ui.error.reset();
        }
    }
    ImGui::Separator();
    // No taller than the column's room: a list that ran past the column's end would give the
    // column a second scroll bar beside the list's own.
    const float room = std::floor(ImGui::GetContentRegionAvail().y);
    return fitted_scroll_area("feedback threads", std::clamp(room, 1.0f, thread_list_height),
                              [&] { thread_list(ui, palette, products); });
}

void bubble(const Message& message, const Palette& palette, float width) {
    const float inner = width - 2 * (bubble_margin + 1);
    {
        FramedArea frame(message.from_qel ? palette.surface_alt : palette.surface, palette.border,
                         8, Margins::all(bubble_margin), ImVec2(inner, 0));
        strong_label(
            fmt::format("{} \u00b7 {}", message.from_qel ? "QEL" : "You", date_text(message.at)),
            message.from_qel ? palette.accent : palette.text_muted);
        WrapScope wrap(ImGui::GetCursorPos().x + inner);
        styled_text(message.text, body_type, palette.text);
    }
    ImGui::Dummy(ImVec2(0, 6));
}

// True when the frame must be laid out again (see fitted_scroll_area). `below` is the height
// of what follows the messages (the reply field, "Send" and the status area) as last measured;
// `messages_end` receives where the messages' area ends.
bool thread_view(FeedbackUi& ui, const Palette& palette, const FeedbackInputs& inputs,
                 const TesterThread& thread, float below, float& messages_end) {
    styled_text(about_display_name(thread.about, inputs.products), heading_type, palette.text);
    strong_label(thread.read ? "Read by QEL" : "Sent", palette.text_muted);
    // The messages take no more than the column's room beside what follows them, so the column
    // itself never scrolls: one scroll bar, the messages' own (down to a least height, under which
    // the column scrolls instead).
    const float room =
        std::floor(ImGui::GetContentRegionAvail().y - ImGui::GetStyle().ItemSpacing.y - below);
    const float height = std::clamp(room, min_thread_height, thread_height);
    // Each thread keeps its own scroll position. Read at its end, it stays there as messages are
    // added; a reader who scrolled up stays where they are until they scroll back to the end. The
    // scroll asked for here is taken in the next pass, with the new content's height.
    const bool relayout =
        fitted_scroll_area(fmt::format("feedback thread {}", thread.id), height, [&] {
            const float width = ImGui::GetContentRegionAvail().x;
            for (const Message& message : thread.messages) bubble(message, palette, width);
            if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
        });
    messages_end = ImGui::GetCursorPosY();
    ui.reply_field.draw("##feedback reply", ui.reply, "Add to this\u2026", 3);
    if (primary_button(palette, "Send", ui.pending.idle() && has_text(ui.reply))) {
        submit_feedback(ui, SendKind::Reply, thread.id, inputs);
    }
    return relayout;
}

void about_choice(FeedbackUi& ui, const FeedbackInputs& inputs) {
    std::vector<std::pair<std::string, std::string>> choices = {{"", "In general"},
                                                                {"vantry", "QEL Vantry"}};
    for (const auto& [id, name] : inputs.products) choices.emplace_back(id, "QEL " + name);
    // 260 points, or what is left of the column beside "About".
    ImGui::SetNextItemWidth(std::max(1.0f, std::min(260.0f, ImGui::GetContentRegionAvail().x)));
    const std::string shown = about_display_name(ui.about, inputs.products);
    // Once open, the toolkit's last item is the list, not the box.
    if (!ImGui::BeginCombo("##feedback about", shown.c_str())) {
        state_stroke();
        note_item("feedback about");
        return;
    }
    close_on_escape();
    for (const auto& [value, label] : choices) {
        IdScope id(value);
        if (selectable(label, ui.about == value)) ui.about = value;
    }
    ImGui::EndCombo();
}

// "Installed": each product with its version, or "nothing yet".
std::string installed_text(const std::vector<InstalledItem>& installed) {
    if (installed.empty()) return "nothing yet";
    std::string text;
    for (const InstalledItem& item : installed) {
        if (!text.empty()) text += ", ";
        text += display_name(item.id) + " " + item.version;
    }
    return text;
}

void context_block(const FeedbackContext& context, const Palette& palette) {
    bool open;
    {
        FontScope font(note_type);
        ColourScope colour(ImGuiCol_Text, palette.text_muted);
        open = ImGui::TreeNodeEx("feedback context", ImGuiTreeNodeFlags_SpanAvailWidth,
                                 "Sent with it");
        note_item("Sent with it");
    }
    if (!open) return;
    std::string formats;
    for (const std::string& f : context.formats) formats += (formats.empty() ? "" : ", ") + f;
    const std::pair<const char*, std::string> rows[] = {
        {"QEL Vantry", fmt::format("{} on {}", context.vantry_version, context.platform)},
        {"System", context.os},
        {"Plugin formats", formats},
        {"Installed", installed_text(context.installed)},
        {"The last problem shown", context.last_problem.value_or("")},
    };
    WrapScope wrap(0);
    for (const auto& [label, value] : rows) {
        if (!value.empty()) {
            styled_text(fmt::format("{}: {}", label, value), note_type, palette.text_muted, true);
        }
    }
    ImGui::TreePop();
}

void new_feedback_form(FeedbackUi& ui, const Palette& palette, const FeedbackInputs& inputs) {
    {
        WrapScope wrap(0);  // a narrow window gives the heading two lines, not a cut one
        styled_text("Tell us what works, what doesn't, and what you'd like", heading_type,
                    palette.text, true);
    }
    ImGui::AlignTextToFramePadding();
    strong_label("About", palette.text_muted);
    ImGui::SameLine();
    about_choice(ui, inputs);
    ui.compose_field.draw("##feedback compose", ui.compose, "Write here\u2026", 9);
    ImGui::AlignTextToFramePadding();
    strong_label("Name", palette.text_muted);
    ImGui::SameLine();
    single_line_field("##feedback name", ui.name, 170);
    // Where the column is too narrow for both fields on one line, the e-mail takes the next.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float line_end = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    if (ImGui::GetItemRectMax().x + spacing + caption_size("Email").x + spacing + 210 <= line_end)
        ImGui::SameLine();
    else
        ImGui::AlignTextToFramePadding();
    strong_label("Email", palette.text_muted);
    ImGui::SameLine();
    single_line_field("##feedback email", ui.email, 210);
    {
        WrapScope wrap(0);
        styled_text(
            "Your name and email help us recognise you. Both are optional, and kept with your "
            "feedback.",
            note_type, palette.text_muted, true);
    }
    if (ui.context) context_block(*ui.context, palette);
    if (primary_button(palette, "Send", ui.pending.idle() && has_text(ui.compose))) {
        submit_feedback(ui, SendKind::New, 0, inputs);
    }
}

// Returns true while something in it moves.
bool status_area(const FeedbackUi& ui, const Palette& palette) {
    ImGui::Dummy(ImVec2(0, 6));
    WrapScope wrap(0);
    const bool sending = !ui.pending.idle();
    const std::optional<std::string>& message = ui.error ? ui.error : ui.notice;
    if (sending) {
        spinner(palette.text);
        ImGui::SameLine();
        styled_text("Sending\u2026", body_type, palette.text);
    } else if (message) {
        styled_text(*message, body_type, ui.error ? palette.danger : palette.success, true);
    }
    // A message that has just appeared (the same text again after another send too) is scrolled
    // into view whole: in a small window it would start at the column's bottom edge. The scroll
    // is taken in the next pass, which the changed content height asks for.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID("shown message");
    const int shown = !sending && message ? static_cast<int>(ImHashStr(message->c_str())) | 1 : 0;
    if (storage->GetInt(key, 0) != shown) {
        storage->SetInt(key, shown);
        if (shown != 0) ImGui::SetScrollHereY(1.0f);
    }
    return sending;
}

FeedbackFrame right_column(FeedbackUi& ui, const Palette& palette, const FeedbackInputs& inputs) {
    FeedbackFrame frame;
    auto shown = std::find_if(ui.threads.begin(), ui.threads.end(),
                              [&](const TesterThread& t) { return t.id == ui.selected; });
    if (ui.selected && shown != ui.threads.end()) {
        const TesterThread thread = *shown;  // a copy: a click may change the list
        ImGuiStorage* storage = ImGui::GetStateStorage();
        const ImGuiID below_key = ImGui::GetID("thread below");
        const float below = storage->GetFloat(below_key, 0);
        float messages_end = 0;
        frame.relayout = thread_view(ui, palette, inputs, thread, below, messages_end);
        frame.moving = status_area(ui, palette);
        const float measured =
            ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y - messages_end;
        storage->SetFloat(below_key, measured);
        frame.relayout = frame.relayout || std::abs(measured - below) > 0.5f;
        return frame;
    }
    new_feedback_form(ui, palette, inputs);
    frame.moving = status_area(ui, palette);
    return frame;
}

// True when the current column's content is not as high as in the pass before. The toolkit
// decides on a column's scroll bar from the height of its last content, so the first frame after
// a change (a window opened with a long error, a block unfolded) would show stale sizes: the
// frame is laid out again instead.
bool content_height_changed() {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID("content height");
    const float height = ImGui::GetCursorPosY();
    const float last = storage->GetFloat(key, -1);
    storage->SetFloat(key, height);
    return std::abs(height - last) > 0.5f;
}

// The window's size as the user last gave it (at first 720 × 470), and the size it was last
// shown at, kept in the window's own storage. The keys are hashed from the window's own id, not
// taken with its GetID: they are read before the window is begun, and the toolkit empties the ID
// stack of a window hidden for a minute (it compacts unused windows), where GetID aborts.
struct SizeKeys {
    ImGuiID wanted_x, wanted_y, shown_x, shown_y;
};
SizeKeys size_keys(const ImGuiWindow* window) {
    auto key = [&](const char* name) { return ImHashStr(name, 0, window->ID); };
    return {key("wanted width"), key("wanted height"), key("shown width"), key("shown height")};
}

// Keeps the window inside the main window and clear of the status line at its bottom: at the
// size the user gave it where that fits, smaller where it does not, and moved in as far as
// needed, so its title and close button stay in reach.
struct Placement {
    ImVec2 wanted, size;  // the size the user gave it; the size it is shown at
};
Placement place_window(float bottom_reserved) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 area_min(viewport->WorkPos.x + edge_margin, viewport->WorkPos.y + edge_margin);
    const ImVec2 area_max(
        std::max(area_min.x + 1, viewport->WorkPos.x + viewport->WorkSize.x - edge_margin),
        std::max(area_min.y + 1,
                 viewport->WorkPos.y + viewport->WorkSize.y - bottom_reserved - edge_margin));
    ImVec2 wanted = first_size;
    // The toolkit's own first place for a window.
    ImVec2 pos(viewport->WorkPos.x + 60, viewport->WorkPos.y + 60);
    if (ImGuiWindow* window = ImGui::FindWindowByName("Feedback")) {
        const SizeKeys keys = size_keys(window);
        const ImGuiStorage& storage = window->StateStorage;
        wanted = ImVec2(storage.GetFloat(keys.wanted_x, first_size.x),
                        storage.GetFloat(keys.wanted_y, first_size.y));
        const ImVec2 shown(storage.GetFloat(keys.shown_x, -1), storage.GetFloat(keys.shown_y, -1));
        // A size other than the one it was given: the user has resized it.
        if (shown.x >= 0 && (std::abs(window->SizeFull.x - shown.x) > 0.5f ||
                             std::abs(window->SizeFull.y - shown.y) > 0.5f))
            wanted = window->SizeFull;
        pos = window->Pos;
    }
    // In whole points, as the toolkit keeps a window's size: a size it rounded would read as
    // one the user gave.
    const ImVec2 size(std::floor(std::min(wanted.x, area_max.x - area_min.x)),
                      std::floor(std::min(wanted.y, area_max.y - area_min.y)));
    pos.x = std::clamp(pos.x, area_min.x, area_max.x - size.x);
    pos.y = std::clamp(pos.y, area_min.y, area_max.y - size.y);
    // The grip stops at the size the window has in the smallest main window, which is laid out
    // with every field, label and button whole (less only where the main window is smaller).
    const ImVec2 least(std::min(smallest_window_width - 2 * edge_margin, area_max.x - area_min.x),
                       std::min(smallest_window_height - bottom_reserved - 2 * edge_margin,
                                area_max.y - area_min.y));
    ImGui::SetNextWindowSizeConstraints(least, ImVec2(FLT_MAX, FLT_MAX));
    ImGui::SetNextWindowSize(size);
    ImGui::SetNextWindowPos(pos);
    return {wanted, size};
}

// Called inside the window: keeps what place_window() decided for the next frame.
void remember_size(const Placement& placement) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const SizeKeys keys = size_keys(window);
    window->StateStorage.SetFloat(keys.wanted_x, placement.wanted.x);
    window->StateStorage.SetFloat(keys.wanted_y, placement.wanted.y);
    window->StateStorage.SetFloat(keys.shown_x, placement.size.x);
    window->StateStorage.SetFloat(keys.shown_y, placement.size.y);
}

}  // namespace

FeedbackFrame feedback_window(FeedbackUi& ui, const Palette& palette, const FeedbackInputs& inputs,
                              float bottom_reserved) {
    if (!ui.open) return {};
    const Placement placement = place_window(bottom_reserved);
    bool open = true;
    FeedbackFrame frame;
    bool list_relayout = false;
    const bool shown = begin_titled_window("Feedback", &open);
    remember_size(placement);
    if (shown) {
        if (ImGui::BeginChild("feedback left", ImVec2(left_width, 0))) {
            list_relayout = left_column(ui, palette, inputs.products);
        }
        ImGui::EndChild();
        ImGui::SameLine();
        ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
        ImGui::SameLine();
        if (ImGui::BeginChild("feedback right", ImVec2(0, 0))) {
            frame = right_column(ui, palette, inputs);
            frame.relayout = content_height_changed() || frame.relayout;
        }
        ImGui::EndChild();
    }
    ImGui::End();
    if (!open) ui.open = false;
    frame.moving = frame.moving && ui.open;
    frame.relayout = (frame.relayout || list_relayout) && ui.open;
    return frame;
}

}  // namespace vantry::gui
