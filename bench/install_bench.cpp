// What a user waits for: `qel-vantry install <product>` as a process (start, index fetch,
// download, digest, unpack, placing) of a large archive of about 1 MiB incompressible files from
// a loopback service, against the same archive fetched, digested and unpacked by the standard
// tools run one after another as processes (curl -o, openssl dgst -sha256, bsdtar -xf). Before
// each run a third program writes 1 GiB to a file that is removed after the run, so that every
// run meets a page cache busy with someone else's writes, as on a user's machine. Rounds are
// interleaved (which side goes first alternates), results are removed between runs, and every
// round is printed with the load, then the medians and the median and worst per-round ratio;
// last the program's peak memory for a small and the large archive, which must be the same.
//
//   bench_install_bench                            # 5 rounds, tar.gz and ZIP, 1 GiB
//   QEL_BENCH_ROUNDS=9 QEL_BENCH_FORMATS=zip bench_install_bench
//   QEL_BENCH_MIB=256 QEL_BENCH_NOISE_MIB=256 bench_install_bench   # a quick look
//   QEL_BENCH_PROGRAMS="a=/tmp/qel-vantry-a b=/tmp/qel-vantry-b" bench_install_bench
//
// QEL_BENCH_PROGRAMS sets the programs to compare (label=path, blank-separated), each run once a
// round against the same tools' run; the default is the program this build made. Everything is
// written below one folder in $TMPDIR (else /tmp), which a watcher process removes when the
// benchmark ends in any way, Ctrl-C and kill included.

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "index/records.hpp"
#include "support/archives.hpp"
#include "support/catalogue.hpp"
#include "support/loopback_service.hpp"
#include "support/sandbox.hpp"

namespace {
namespace fs = std::filesystem;
using namespace vantry;
using testing::ArchiveFormat;

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

std::string env_text(const char* name, std::string fallback) {
    const char* text = std::getenv(name);
    return text && *text ? text : fallback;
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// A process that outlives this one only to remove its folder: it waits for the end of a pipe
// whose other end only this process holds, so a crash, Ctrl-C or kill cleans up as well.
void remove_at_exit(const fs::path& root) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) std::abort();
    if (::fork() == 0) {
        ::signal(SIGINT, SIG_IGN);
        ::signal(SIGTERM, SIG_IGN);
        ::signal(SIGHUP, SIG_IGN);
        ::close(ends[1]);
        char byte;
        while (::read(ends[0], &byte, 1) != 0) {
        }
        // Runs stopped by the same Ctrl-C may still be writing for a moment.
        for (int attempt = 0; attempt < 50 && fs::exists(root); ++attempt) {
            std::error_code ec;
            fs::remove_all(root, ec);
            if (ec) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        ::_exit(0);
    }
    ::close(ends[0]);  // the write end stays open until this process ends
}

// `sh -c command`; true when it ended with 0. Unlike std::system this leaves Ctrl-C to stop the
// benchmark as well.
bool run_shell(const std::string& command) {
    pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Archive {
    ArchiveFormat format;
    std::string label;    // "tar.gz" or "ZIP"
    std::string product;  // its product id
    std::string file;     // its path on the service
    fs::path path;
    std::uint64_t size = 0;
    std::string sha256;
    std::size_t files = 0;
};

Archive make_archive(const fs::path& folder, ArchiveFormat format, std::uint64_t bytes,
                     const std::string& tag) {
    Archive a;
    a.format = format;
    bool tar = format == ArchiveFormat::tar_gz;
    a.label = tar ? "tar.gz" : "ZIP";
    a.product = fmt::format("zz.qel.{}-{}", tag, tar ? "tar" : "zip");
    a.file = fmt::format("archives/{}-{}.{}", tag, bytes >> 20, tar ? "tar.gz" : "zip");
    a.path = folder / fs::path(a.file).filename();
    a.files = static_cast<unsigned>(std::max<std::uint64_t>(1, bytes >> 20));
    testing::write_large_archive(a.path, format, bytes, static_cast<unsigned>(a.files));
    a.size = fs::file_size(a.path);
    std::string out;
    {
        auto command = fmt::format("openssl dgst -sha256 -r '{}'", a.path.string());
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
        char line[256] = {};
        if (!pipe || !std::fgets(line, sizeof line, pipe.get())) std::abort();
        out.assign(line, 64);
    }
    a.sha256 = out;
    return a;
}

// A signed index with one content product per archive, the archives served from their files.
void publish(testing::LoopbackService& service, const std::vector<Archive>& archives) {
    testing::Catalogue catalogue;
    for (const auto& a : archives) {
        auto name = a.product.substr(a.product.rfind('.') + 1);  // "big-tar"
        catalogue.add_product(a.product, name, Kind::content).folder = name;
        auto& build = catalogue.add_version(a.product, "1.0", "-", {}, "any", a.file).builds[0];
        build.size = a.size;
        build.installed = a.size;
        build.sha256 = a.sha256;
    }
    testing::publish_index(service, catalogue.json());
    for (const auto& a : archives) service.put_file(a.file, a.path);
}

struct Run {
    double seconds = 0;
    long peak_kib = 0;
};

// `qel-vantry install <product>` in a fresh sandbox below `root`; the sandbox stays for the
// caller to check and remove.
Run run_program(const std::string& program, const fs::path& sandbox, const Archive& archive,
                const std::string& service) {
    std::error_code ec;
    fs::remove_all(sandbox, ec);
    testing::sandbox_environment(sandbox);
    ::setenv("QEL_VANTRY_SERVICE", service.c_str(), 1);
    auto log = sandbox / "output.txt";
    auto start = std::chrono::steady_clock::now();
    pid_t child = ::fork();
    if (child == 0) {
        int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execl(program.c_str(), program.c_str(), "install", archive.product.c_str(), nullptr);
        ::_exit(126);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    Run run{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            usage.ru_maxrss};
    auto placed = sandbox / "content" / archive.product.substr(archive.product.rfind('.') + 1);
    std::size_t files = 0;
    for (auto it = fs::directory_iterator(placed, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        ++files;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || files != archive.files) {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        fmt::print(stderr, "the install of {} failed:\n{}\n", archive.product, text.str());
        std::exit(1);
    }
    return run;
}

// The same archive fetched, checked and unpacked by the standard tools, one after another.
Run run_tools(const fs::path& work, const Archive& archive, const std::string& url) {
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::create_directories(work / "out");
    auto script = fmt::format(
        "set -e; cd '{0}'; curl -sS --fail -o archive '{1}'; "
        "test \"$(openssl dgst -sha256 -r archive | cut -c1-64)\" = '{2}'; "
        "bsdtar -xf archive -C out",
        work.string(), url, archive.sha256);
    auto start = std::chrono::steady_clock::now();
    if (!run_shell(script)) {
        fmt::print(stderr, "the tools failed on {}\n", url);
        std::exit(1);
    }
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0};
}

// Someone else's writes: `mib` MiB into a file that stays until the next run has ended.
void write_noise(const fs::path& file, std::uint64_t mib) {
    if (mib == 0) return;
    auto command =
        fmt::format("dd if=/dev/zero of='{}' bs=1M count={} status=none", file.string(), mib);
    if (!run_shell(command)) std::exit(1);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Program {
    std::string label;
    std::string path;
};

std::vector<Program> programs() {
    std::vector<Program> list;
    std::istringstream words(env_text("QEL_BENCH_PROGRAMS", ""));
    for (std::string word; words >> word;) {
        auto eq = word.find('=');
        if (eq == std::string::npos)
            list.push_back({fs::path(word).filename().string(), word});
        else
            list.push_back({word.substr(0, eq), word.substr(eq + 1)});
    }
    if (list.empty()) list.push_back({"vantry", QEL_VANTRY_EXE});
    return list;
}

}  // namespace

int main() {
    const auto bytes = env_number("QEL_BENCH_MIB", 1024) << 20;
    const auto noise_mib = env_number("QEL_BENCH_NOISE_MIB", 1024);
    const auto rounds = std::max(1, static_cast<int>(env_number("QEL_BENCH_ROUNDS", 5)));
    const auto formats = env_text("QEL_BENCH_FORMATS", "tar.gz,zip");
    const auto contenders = programs();

    const char* tmp = std::getenv("TMPDIR");
    auto root =
        fs::path(tmp && *tmp ? tmp : "/tmp") / fmt::format("qel-install-bench-{}", getpid());
    fs::create_directories(root / "served");
    remove_at_exit(root);

    std::vector<Archive> archives;
    std::vector<Archive> small;
    for (auto [format, word] :
         {std::pair{ArchiveFormat::tar_gz, "tar.gz"}, std::pair{ArchiveFormat::zip, "zip"}}) {
        if (formats.find(word) == std::string::npos) continue;
        archives.push_back(make_archive(root / "served", format, bytes, "big"));
        small.push_back(make_archive(root / "served", format, 10ull << 20, "small"));
    }
    auto published = archives;
    published.insert(published.end(), small.begin(), small.end());
    testing::LoopbackService service;
    publish(service, published);
    // The archives just made are the service's files: their writing to disk is over before the
    // first round, which would otherwise pay for it.
    ::sync();

    fmt::print(
        "install of a {} MiB archive of {} files as a process, against curl -o + openssl "
        "dgst -sha256 + bsdtar -xf;\n{} MiB written by dd before each run; {} rounds; "
        "{} cores\n\n",
        bytes >> 20, std::max<std::uint64_t>(1, bytes >> 20), noise_mib, rounds,
        std::thread::hardware_concurrency());
    std::fflush(stdout);

    auto noise = root / "noise";
    auto sandbox = root / "sandbox";
    auto tools_work = root / "tools";
    auto clear = [&] {
        std::error_code ec;
        fs::remove_all(sandbox, ec);
        fs::remove_all(tools_work, ec);
        fs::remove(noise, ec);
    };

    struct Series {
        std::vector<double> tools;
        std::vector<std::vector<double>> ours;
        std::vector<long> peak_kib;  // per program, the largest of its runs
    };
    std::vector<Series> series(archives.size());
    for (auto& s : series) {
        s.ours.resize(contenders.size());
        s.peak_kib.resize(contenders.size());
    }

    for (int round = 1; round <= rounds; ++round) {
        for (std::size_t a = 0; a < archives.size(); ++a) {
            const auto& archive = archives[a];
            auto& s = series[a];
            std::vector<double> ours(contenders.size());
            double tools = 0;
            auto program_runs = [&] {
                for (std::size_t p = 0; p < contenders.size(); ++p) {
                    clear();
                    write_noise(noise, noise_mib);
                    auto run =
                        run_program(contenders[p].path, sandbox, archive, service.base_url());
                    ours[p] = run.seconds;
                    s.peak_kib[p] = std::max(s.peak_kib[p], run.peak_kib);
                }
            };
            auto tools_run = [&] {
                clear();
                write_noise(noise, noise_mib);
                tools = run_tools(tools_work, archive, service.url(archive.file)).seconds;
            };
            // Whoever goes first meets a different page cache: take turns.
            if (round % 2) {
                program_runs();
                tools_run();
            } else {
                tools_run();
                program_runs();
            }
            clear();
            s.tools.push_back(tools);
            std::string line =
                fmt::format("round {} {:<6}  tools {:5.2f} s", round, archive.label, tools);
            for (std::size_t p = 0; p < contenders.size(); ++p) {
                s.ours[p].push_back(ours[p]);
                line += fmt::format("  {} {:5.2f} s ratio {:.2f}", contenders[p].label, ours[p],
                                    ours[p] / tools);
            }
            fmt::print("{}  load {}\n", line, load_average());
            std::fflush(stdout);
        }
    }

    fmt::print("\n");
    bool all_within = true;
    for (std::size_t a = 0; a < archives.size(); ++a) {
        const auto& s = series[a];
        fmt::print("{:<6}  median tools {:.2f} s\n", archives[a].label, median(s.tools));
        for (std::size_t p = 0; p < contenders.size(); ++p) {
            std::vector<double> ratios;
            for (std::size_t r = 0; r < s.tools.size(); ++r)
                ratios.push_back(s.ours[p][r] / s.tools[r]);
            double worst = *std::max_element(ratios.begin(), ratios.end());
            all_within = all_within && worst <= 0.75;
            fmt::print("        median {} {:.2f} s; ratio per round: median {:.2f}, worst {:.2f}\n",
                       contenders[p].label, median(s.ours[p]), median(ratios), worst);
        }
    }
    fmt::print("every round at or under 0.75: {}\n", all_within ? "yes" : "no");

    // Peak memory, without other writes around: the small archive, then the large one's worst.
    for (std::size_t a = 0; a < archives.size(); ++a) {
        for (std::size_t p = 0; p < contenders.size(); ++p) {
            clear();
            auto peak =
                run_program(contenders[p].path, sandbox, small[a], service.base_url()).peak_kib;
            fmt::print(
                "peak resident memory of {} ({}): 10 MiB archive {} KiB, {} MiB archive {} KiB\n",
                contenders[p].label, archives[a].label, peak, bytes >> 20, series[a].peak_kib[p]);
        }
    }
    clear();
    fmt::print("load at the end {}\n", load_average());
    return 0;
}
