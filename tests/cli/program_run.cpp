#include "cli/program_run.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

extern char** environ;

namespace vantry::testing {
namespace fs = std::filesystem;

World::World() {
    const fs::path r = dir_.path();
    env = {
        {"HOME", (r / "home").string()},
        {"XDG_CONFIG_HOME", (r / "home/.config").string()},
        {"XDG_DATA_HOME", (r / "home/.local/share").string()},
        {"XDG_CACHE_HOME", (r / "home/.cache").string()},
        {"XDG_STATE_HOME", (r / "home/.local/state").string()},
        {"TMPDIR", (r / "tmp").string()},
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

ProgramRun World::run(const std::vector<std::string>& arguments) const {
    return run_copy(QEL_VANTRY_EXE, arguments);
}

ProgramRun World::run_copy(const fs::path& program,
                           const std::vector<std::string>& arguments) const {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (auto it = vars.begin(); it != vars.end();) {  // nothing of the test's own sandbox leaks
        it = it->first.starts_with("QEL_VANTRY_") ? vars.erase(it) : std::next(it);
    }
    for (const auto& [name, value] : env) {
        if (value)
            vars[name] = *value;
        else
            vars.erase(name);
    }
    std::vector<std::string> env_texts;
    for (const auto& [name, value] : vars) env_texts.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& t : env_texts) envp.push_back(t.data());
    envp.push_back(nullptr);

    std::vector<std::string> args{program.string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Files of their own for each run, so that runs may go on side by side.
    static std::atomic<int> runs{0};
    const int number = ++runs;
    const fs::path out_file = dir_.path() / ("run" + std::to_string(number) + ".out");
    const fs::path err_file = dir_.path() / ("run" + std::to_string(number) + ".err");
    int closed_pipe[2] = {-1, -1};
    if (output_closed) {
        if (::pipe(closed_pipe) != 0) return {};
        ::close(closed_pipe[0]);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = output_closed
                            ? closed_pipe[1]
                            : ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0) ::_exit(125);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::signal(SIGPIPE, SIG_DFL);  // as from a shell, whatever the test process ignores
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(126);
    }
    if (output_closed) ::close(closed_pipe[1]);
    ProgramRun run;
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!output_closed) run.out = read_file(out_file);
    run.err = read_file(err_file);
    fs::remove(out_file);
    fs::remove(err_file);
    return run;
}

SampleCatalogue::SampleCatalogue() {
    const std::string command = std::string(QEL_VANTRY_DEMO_CATALOGUE) + " '" +
                                (dir_.path() / "catalogue").string() + "' --program '" +
                                QEL_VANTRY_EXE + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

void SampleCatalogue::publish(LoopbackService& service, bool next) const {
    const fs::path root = dir_.path() / "catalogue";
    for (const auto& entry : fs::directory_iterator(root / "archives"))
        service.put_file("archives/" + entry.path().filename().string(), entry.path());
    const fs::path index = next ? root / "next" : root;
    service.put("index.json", read_file(index / "index.json"));
    service.put("index.sig", read_file(index / "index.sig"));
}

std::string SampleCatalogue::index_json(bool next) const {
    return read_file(dir_.path() / "catalogue" / (next ? "next/index.json" : "index.json"));
}

}  // namespace vantry::testing
