/*
 * Runs the built program in a sandbox and collects what it printed. World's constructor points
 * every home, XDG, temp and program folder variable at a fresh temporary folder. Each run goes
 * through child_run, which merges those overrides into the test's environment and picks unique
 * output files; the child is then started and waited for, and finish reads and deletes those
 * files. run_killed polls instead of waiting, so that it can kill the child a set time after a
 * condition holds. SampleCatalogue runs the demo tool once when constructed and later serves one
 * of its two publications.
 */
#include "cli/program_run.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "build_config.hpp"
#include "platform/folders.hpp"
#include "support/catalogue.hpp"
#include "support/test_os.hpp"

namespace vantry::testing {
namespace fs = std::filesystem;

World::World() {
    const fs::path r = dir_.path();
    // QEL_VANTRY_SERVICE starts as an empty optional, so child_run removes it from the child's
    // environment until a test gives it an address.
    env = {
        {"HOME", (r / "home").string()},
        {"XDG_CONFIG_HOME", (r / "home/.config").string()},
        {"XDG_DATA_HOME", (r / "home/.local/share").string()},
        {"XDG_CACHE_HOME", (r / "home/.cache").string()},
        {"XDG_STATE_HOME", (r / "home/.local/state").string()},
        {"TMPDIR", (r / "tmp").string()},
        {"TEMP", (r / "tmp").string()},
        {"TMP", (r / "tmp").string()},
        {"CommonProgramFiles", (r / "common").string()},
        {"QEL_VANTRY_HOME", (r / "vantry").string()},
        {"QEL_VANTRY_CLAP", (r / "clap").string()},
        {"QEL_VANTRY_VST3", (r / "vst3").string()},
        {"QEL_VANTRY_PRESETS", (r / "presets").string()},
        {"QEL_VANTRY_APPS", (r / "apps").string()},
        {"QEL_VANTRY_CONTENT", (r / "content").string()},
        {"QEL_VANTRY_MENU", (r / "menu").string()},
        {"QEL_VANTRY_SERVICE", std::nullopt},
    };
    fs::create_directories(r / "home");
    fs::create_directories(r / "tmp");
}

fs::path World::registered_copy() const {
#ifdef _WIN32
    // Windows' own folder for the user's programs, which no variable moves (the tests' Wine
    // prefix is private).
    return *platform::known_folder(platform::KnownFolder::LocalAppData) / "Programs" /
           "QEL Vantry" / "qel-vantry.exe";
#else
    return dir_.path() / "home/.local/share/Programs/QEL Vantry/qel-vantry";
#endif
}

ProgramRun World::run(const std::vector<std::string>& arguments) const {
    return run_copy(QEL_VANTRY_EXE, arguments);
}

ProgramRun World::run_copy(const fs::path& program,
                           const std::vector<std::string>& arguments) const {
    ChildRun child = child_run(program, arguments);
    return finish(child, wait_child(start_child(child)));
}

ProgramRun World::run_killed(const std::vector<std::string>& arguments,
                             const std::function<bool()>& ready, std::chrono::microseconds after,
                             bool& killed) const {
    ChildRun child = child_run(QEL_VANTRY_EXE, arguments);
    const ChildId id = start_child(child);
    killed = false;
    // A start that failed (id -1) is neither polled nor waited for: the run ends with code -1 and
    // whatever output files exist.
    if (id == -1) return finish(child, -1);
    // The deadline is set once, the first time ready() holds, and ready is not called after that.
    // Example: with after = 500µs and ready first true 2ms in, the kill comes on the first poll at
    // or after 2.5ms, with polls about 100µs apart.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    int code = -1;
    for (;;) {
        // This is checked before the deadline, so a child that ends by itself returns its own code
        // and killed stays false.
        if (child_ended(id, code)) return finish(child, code);
        const auto now = std::chrono::steady_clock::now();
        if (!deadline && ready()) deadline = now + after;
        if (deadline && now >= *deadline) break;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // The child may still end between the last check and the kill, so killed reports what
    // kill_child returns; wait_child then collects the exit code.
    killed = kill_child(id);
    return finish(child, wait_child(id));
}

ChildRun World::child_run(const fs::path& program, const std::vector<std::string>& arguments) const {
    std::map<std::string, std::string> vars = environment();
    for (auto it = vars.begin(); it != vars.end();) {  // nothing of the test's own sandbox leaks
        it = it->first.starts_with("QEL_VANTRY_") ? vars.erase(it) : std::next(it);
    }
    // Overrides are applied after the QEL_VANTRY_ purge, so only the variables in env reach the
    // child under that prefix. An empty optional removes a variable even when the test's own
    // environment had it.
    for (const auto& [name, value] : env) {
        if (value)
            vars[name] = *value;
        else
            vars.erase(name);
    }
    // Each run's output has files of its own, so that runs may go on side by side.
    static std::atomic<unsigned> runs{0};
    // The counter is static and atomic, so the names run-0, run-1, … never repeat within the test
    // process, even across Worlds and threads.
    const std::string name = "run-" + std::to_string(runs++);
    return ChildRun{program,
                    arguments,
                    std::move(vars),
                    dir_.path() / (name + ".out"),
                    dir_.path() / (name + ".err"),
                    output_closed,
                    no_streams};
}

ProgramRun World::finish(const ChildRun& child, int code) const {
    ProgramRun run;
    run.code = code;
    // A run killed at once may die before its output files were opened: it said nothing.
    auto said = [](const fs::path& file) { return fs::exists(file) ? read_file(file) : ""; };
    // With output_closed set, nobody collects standard output, so out stays empty.
    if (!output_closed) run.out = said(child.out_file);
    run.err = said(child.err_file);
    std::error_code ignored;
    fs::remove(child.out_file, ignored);
    fs::remove(child.err_file, ignored);
    return run;
}

bool program_trusts_test_key() {
    // Compares the key compiled into the program with the test signing key's public key in base64.
    return std::string_view(build::trusted_key) == test_signing_key().public_base64();
}

void require_program_trusting_test_key() {
    if (!program_trusts_test_key())
        GTEST_SKIP() << "qel-vantry is built with another index key than the test key "
                        "(configure with --preset test to run this)";
}

SampleCatalogue::SampleCatalogue() {
    // The tool gets the test's own environment, without any World's overrides. It writes the
    // catalogue into this object's temporary folder and is pointed at the built program.
    ChildRun tool{QEL_VANTRY_DEMO_CATALOGUE,
                  {(dir_.path() / "catalogue").string(), "--program", QEL_VANTRY_EXE},
                  environment(),
                  dir_.path() / "tool.out",
                  dir_.path() / "tool.err"};
    // A failing tool is reported with its error output, but construction goes on.
    EXPECT_EQ(run_child(tool), 0) << read_file(tool.err_file);
}

void SampleCatalogue::publish(LoopbackService& service, bool next) const {
    const fs::path root = dir_.path() / "catalogue";
    for (const auto& entry : fs::directory_iterator(root / "archives"))
        service.put_file("archives/" + entry.path().filename().string(), entry.path());
    // next selects the second publication, kept in the next subfolder. The archives served above
    // are the same for both publications.
    const fs::path index = next ? root / "next" : root;
    service.put("index.json", read_file(index / "index.json"));
    service.put("index.sig", read_file(index / "index.sig"));
}

std::string SampleCatalogue::index_json(bool next) const {
    return read_file(dir_.path() / "catalogue" / (next ? "next/index.json" : "index.json"));
}

}  // namespace vantry::testing
