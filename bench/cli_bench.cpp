// The whole process of `qel-vantry --json status` and `qel-vantry --json list` against a
// catalogue of 1,000 products on the loopback service: wall time per run and the process's peak
// resident memory (counter peak_rss_kib). `status` runs with nothing installed and with 10,000
// installed products, whose state file it reads and saves again: the two must stay close.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/loopback_service.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;
using vantry::testing::LoopbackService;
using vantry::testing::TempDir;

struct Catalogue {
    TempDir dir;
    LoopbackService service;
    Catalogue() {
        const fs::path root = dir / "catalogue";
        const std::string command =
            std::string(QEL_VANTRY_DEMO_CATALOGUE) + " '" + root.string() + "' --many 1000";
        if (std::system(command.c_str()) != 0) std::abort();
        service.put("index.json", vantry::testing::read_file(root / "index.json"));
        service.put("index.sig", vantry::testing::read_file(root / "index.sig"));
        for (const char* name : {"HOME", "QEL_VANTRY_HOME", "QEL_VANTRY_CLAP", "QEL_VANTRY_VST3",
                                 "QEL_VANTRY_PRESETS", "QEL_VANTRY_APPS", "QEL_VANTRY_CONTENT"})
            ::setenv(name, (dir / name).c_str(), 1);
        ::setenv("QEL_VANTRY_SERVICE", service.base_url().c_str(), 1);
    }
};

// Runs the program with its output discarded; returns the child's peak resident set in KiB.
long run_program(const std::vector<std::string>& words) {
    std::vector<std::string> args{QEL_VANTRY_EXE};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(argv[0], argv.data());
        ::_exit(126);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    return usage.ru_maxrss;
}

// The catalogue and the sandbox, made on first use.
Catalogue& catalogue() {
    static Catalogue made;
    return made;
}

void run_command(benchmark::State& state, const std::vector<std::string>& words) {
    catalogue();
    long peak = 0;
    for (auto _ : state) peak = std::max(peak, run_program(words));
    state.counters["peak_rss_kib"] = static_cast<double>(peak);
}

void json_status(benchmark::State& state) {
    run_command(state, {"--json", "status"});
}
void json_list(benchmark::State& state) {
    run_command(state, {"--json", "list"});
}

// A state file of 10,000 installed products, 1,000 of them in the catalogue, two paths each.
std::string many_installed() {
    std::string text =
        "{\n  \"install_id\": \"0123456789abcdef0123456789abcdef\",\n"
        "  \"last_sequence\": null,\n  \"installed\": {";
    for (int i = 1; i <= 10000; ++i) {
        const std::string n =
            (i < 10000 ? std::string(4 - std::to_string(i).size(), '0') : "") + std::to_string(i);
        text += (i > 1 ? ",\n" : "\n") + std::string("    \"zz.qel.demo-plugin-") + n +
                "\": {\n      \"version\": \"1.0.0\",\n      \"kept\": false,\n"
                "      \"paths\": [\n        \"/clap/Demo Plugin " +
                n + ".clap\",\n        \"/vst3/Demo Plugin " + n + ".vst3\"\n      ]\n    }";
    }
    return text + "\n  }\n}";
}

void json_status_10000_installed(benchmark::State& state) {
    const fs::path home = catalogue().dir / "QEL_VANTRY_HOME";
    fs::create_directories(home);
    vantry::testing::write_file(home / "state.json", many_installed());
    run_command(state, {"--json", "status"});
    for (const char* name : {"state.json", "state.json.previous"}) fs::remove(home / name);
}

BENCHMARK(json_status)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(json_list)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(json_status_10000_installed)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
