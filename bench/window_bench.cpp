// Frame time of the window's product list, headless (new frame to draw data), with 1,000
// products in cards and in list view, against a bare ImGui frame that draws as many plain text
// lines in the same run. The "x_bare" counter is the ratio of the two.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <string>

#include "gui/app.hpp"
#include "gui/headless.hpp"

namespace {

using namespace vantry;
using namespace vantry::gui;

constexpr int products = 1000;

struct Context {
    Context() : context(open_headless_context(1040, 640)) {}
    ~Context() { close_headless_context(context); }
    ImGuiContext* context;
};

void bare_frame(const std::vector<std::string>& lines) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1040, 640));
    ImGui::Begin("bare", nullptr, ImGuiWindowFlags_NoDecoration);
    for (const std::string& line : lines) ImGui::TextUnformatted(line.c_str());
    ImGui::End();
    ImGui::Render();
}

std::vector<std::string> names() {
    std::vector<std::string> out;
    for (int i = 0; i < products; ++i) out.push_back("QEL Product " + std::to_string(i));
    return out;
}

// Seconds per bare frame, measured just before each product list run: the machine is shared, so
// a ratio is only fair between figures taken at the same moment.
double bare_seconds() {
    Context c;
    auto lines = names();
    for (int i = 0; i < 20; ++i) bare_frame(lines);
    const int n = 300;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) bare_frame(lines);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / n;
}

App catalogue_app(View view) {
    App app = make_app({}, {}, {}, false);
    app.busy.reset();
    StatusSnapshot& s = app.snapshot;
    s.loaded = s.index_known = s.formats_chosen = true;
    s.install_id = "0123456789abcdef0123456789abcdef";
    s.formats = {Format::clap, Format::vst3};
    for (int i = 0; i < products; ++i) {
        ProductEntry e;
        e.id = "zz.qel.qel-product-" + std::to_string(i);
        e.name = "Product " + std::to_string(i);
        e.kind = i % 7 == 0 ? Kind::content : Kind::plugin;
        e.category = i % 2 ? "Effects" : "Instruments";
        e.summary = "A plug-in of the catalogue, number " + std::to_string(i) + ".";
        e.state = i % 3 == 0   ? RowState::up_to_date
                  : i % 3 == 1 ? RowState::update_available
                               : RowState::available;
        if (e.state != RowState::available) e.installed = "1.0.0";
        e.newest = "1.1.0";
        e.size = 1'000'000ull * (i + 1);
        e.released = 1709251200 + i * 86400;
        e.formats = {"clap", "vst3"};
        s.entries.push_back(std::move(e));
    }
    app.view = view;
    return app;
}

void app_frame(App& app) {
    lay_out_frame(app);
    ImGui::Render();
}

void product_list(benchmark::State& state, View view) {
    double bare = bare_seconds();
    Context c;
    App app = catalogue_app(view);
    for (int i = 0; i < 5; ++i) app_frame(app);  // fonts switched, rows measured
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) app_frame(app);
    double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                   static_cast<double>(state.iterations());
    state.counters["bare_ms"] = bare * 1000;
    state.counters["x_bare"] = frame / bare;
}

void BM_ProductListCards(benchmark::State& state) {
    product_list(state, View::Cards);
}
void BM_ProductListList(benchmark::State& state) {
    product_list(state, View::List);
}
void BM_BareTextLines(benchmark::State& state) {
    Context c;
    auto lines = names();
    for (auto _ : state) bare_frame(lines);
}

BENCHMARK(BM_BareTextLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductListCards)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductListList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
