// The whole install of one large archive over the loopback service (download, verify, unpack,
// place), set against the same steps done one after another by standard tools (curl -o, openssl
// dgst -sha256, bsdtar -xf, mv) in the same run; then the install's peak memory for a small and a
// large archive, which must be flat.
//
//   bench_install                       # 1 GiB archive
//   QEL_BENCH_MIB=256 bench_install     # a smaller one for a quick look
//
// Large files live under $TMPDIR only and are removed at the end.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "index/digest.hpp"
#include "installation.hpp"
#include "installer/install_build.hpp"
#include "service/client.hpp"
#include "support/archives.hpp"
#include "support/loopback_service.hpp"

namespace {
namespace fs = std::filesystem;
using namespace vantry;

struct Published {
    fs::path archive;
    Product product;
};

fs::path bench_root() {
    const char* tmp = std::getenv("TMPDIR");
    auto root =
        fs::path(tmp && *tmp ? tmp : "/tmp") / fmt::format("qel-install-bench-{}", getpid());
    fs::create_directories(root);
    return root;
}

Published publish(testing::LoopbackService& service, const fs::path& root, std::uint64_t bytes,
                  const std::string& label) {
    auto name = fmt::format("{}-{}.tar.gz", label, bytes);
    auto archive = root / name;
    testing::write_large_archive(archive, testing::ArchiveFormat::tar_gz, bytes, 16);
    service.put_file(name, archive);

    Build build;
    build.platform = "any";
    build.file = name;
    build.size = fs::file_size(archive);
    build.sha256 = *file_sha256(archive);
    Version version;
    version.version = "1.0";
    version.channel = Channel::release;
    version.builds.push_back(build);
    Product product;
    product.id = "zz.qel.big";
    product.name = "Big";
    product.kind = Kind::content;
    product.folder = "big";
    product.versions.push_back(version);
    return {archive, product};
}

Installation installation_in(const fs::path& root, const std::string& base) {
    Installation installation;
    installation.paths = Paths{root / "home", root / "clap",    root / "vst3", root / "presets",
                               root / "apps", root / "content", std::nullopt};
    installation.client = make_client(base);
    installation.state.install_id = "bench";
    fs::create_directories(installation.paths.home);
    return installation;
}

void install_once(Installation& installation, const Product& product) {
    auto change = install_build(installation, product, product.versions[0],
                                product.versions[0].builds[0], false);
    if (!change) {
        fmt::print(stderr, "install failed: {}\n", change.error().message());
        std::exit(1);
    }
}

// The same steps with standard tools: fetch, check size and digest, unpack, move into place.
void tools_once(const fs::path& root, const std::string& url, const Build& build) {
    auto work = root / "tools";
    auto script = fmt::format(
        "set -e; W='{0}'; rm -rf \"$W\"; mkdir -p \"$W/downloads\" \"$W/staging\" \"$W/content\"; "
        "curl -sS --fail -o \"$W/downloads/a.tar.gz\" '{1}'; "
        "test \"$(stat -c %s \"$W/downloads/a.tar.gz\")\" -eq {2}; "
        "test \"$(openssl dgst -sha256 -r \"$W/downloads/a.tar.gz\" | cut -c1-64)\" = '{3}'; "
        "bsdtar -xf \"$W/downloads/a.tar.gz\" -C \"$W/staging\"; "
        "rm -f \"$W/downloads/a.tar.gz\"; mv \"$W/staging/Big\" \"$W/content/big\"",
        work.string(), url, build.size, build.sha256);
    if (std::system(script.c_str()) != 0) {
        fmt::print(stderr, "the tools failed\n");
        std::exit(1);
    }
}

// Every run starts with no dirty pages left by the one before (or by making the archive), so
// that neither side pays for the other's writes being flushed.
void settle() {
    ::sync();
}

struct Timing {
    double ours = 0;
    double tools = 0;
} timing;

std::uint64_t bench_bytes() {
    const char* mib = std::getenv("QEL_BENCH_MIB");
    return (mib ? std::strtoull(mib, nullptr, 10) : 1024) << 20;
}

// Peak resident memory of one install run in a child process, in KiB.
long install_peak_kib(const std::string& base, const fs::path& root, const Product& product) {
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        auto installation = installation_in(root, base);
        install_once(installation, product);
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fmt::print(stderr, "the measured install failed\n");
        std::exit(1);
    }
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    auto root = bench_root();
    testing::LoopbackService service;
    auto bytes = bench_bytes();
    auto big = publish(service, root, bytes, "big");
    const auto& build = big.product.versions[0].builds[0];

    auto ours_root = root / "ours";
    benchmark::RegisterBenchmark(
        "install/vantry",
        [&](benchmark::State& state) {
            for (auto _ : state) {
                state.PauseTiming();
                fs::remove_all(ours_root);
                auto installation = installation_in(ours_root, service.base_url());
                settle();
                state.ResumeTiming();
                auto start = std::chrono::steady_clock::now();
                install_once(installation, big.product);
                timing.ours =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
        })
        ->Iterations(2)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(
        "install/curl+openssl+bsdtar",
        [&](benchmark::State& state) {
            for (auto _ : state) {
                state.PauseTiming();
                settle();
                state.ResumeTiming();
                auto start = std::chrono::steady_clock::now();
                tools_once(root, service.url(build.file), build);
                timing.tools =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
        })
        ->Iterations(2)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    fmt::print(
        "\nwhole install of a {} MiB archive (last run): vantry {:.2f} s, tools {:.2f} s, "
        "ratio vantry/tools {:.2f}\n",
        bytes >> 20, timing.ours, timing.tools, timing.ours / timing.tools);

    fs::remove_all(ours_root);
    fs::remove_all(root / "tools");
    auto small = publish(service, root, 64ull << 20, "small");
    auto small_kib = install_peak_kib(service.base_url(), root / "peak-small", small.product);
    auto big_kib = install_peak_kib(service.base_url(), root / "peak-big", big.product);
    fmt::print(
        "peak resident memory of the install: {} MiB archive {} KiB, {} MiB archive {} KiB\n", 64,
        small_kib, bytes >> 20, big_kib);

    fs::remove_all(root);
    benchmark::Shutdown();
    return 0;
}
