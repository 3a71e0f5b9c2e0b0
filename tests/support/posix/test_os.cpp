/*
 * Carries out the tests' requests of the operating system on POSIX systems. The environment
 * helpers use setenv, unsetenv and environ, so programs started afterwards inherit the changes.
 * start_child forks and execs a program with an argument vector and an environment built only from
 * the ChildRun, and points its standard streams at files, /dev/null or a pipe with no reader. The
 * process id it returns is then reaped by wait_child or child_ended, or ended by kill_child.
 */
#include "support/test_os.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

extern char** environ;

namespace vantry::testing {
namespace fs = std::filesystem;

bool permissions_restrict_reading() {
    // Root bypasses permission bits, so only an effective user id other than 0 is kept out of an
    // unreadable file.
    return ::geteuid() != 0;
}

std::optional<fs::path> wine_host_spelling(const fs::path&) {
    return std::nullopt;
}
std::optional<fs::path> short_spelling(const fs::path&) {
    return std::nullopt;
}

void make_read_only(const fs::path& path) {
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

void set_env(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

void unset_env(const std::string& name) {
    ::unsetenv(name.c_str());
}

std::map<std::string, std::string> environment() {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        const auto eq = entry.find('=');
        // Entries without '=' are skipped; "A=b=c" splits at its first '=', giving the name "A"
        // and the value "b=c".
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    return vars;
}

fs::path make_unique_folder(const fs::path& parent, const std::string& prefix) {
    std::string templ = (parent / (prefix + "XXXXXX")).string();
    // mkdtemp replaces the six X's in place and creates the folder with mode 0700; on failure the
    // empty path is returned, which main tests for.
    const char* made = ::mkdtemp(templ.data());
    return made == nullptr ? fs::path() : fs::path(made);
}

ChildId start_child(const ChildRun& run) {
    std::vector<std::string> env_texts;
    for (const auto& [name, value] : run.environment) env_texts.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& t : env_texts) envp.push_back(t.data());
    envp.push_back(nullptr);

    std::vector<std::string> args{run.program.string()};
    args.insert(args.end(), run.arguments.begin(), run.arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int closed_pipe[2] = {-1, -1};
    if (run.output_closed) {
        // The read end is closed at once, so the child's writes to standard output fail with a
        // broken pipe.
        if (::pipe(closed_pipe) != 0) return -1;
        ::close(closed_pipe[0]);
    }
    const pid_t pid = ::fork();
    if (pid == 0 && run.no_streams) {
        for (int fd : {0, 1, 2}) ::close(fd);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(126);
    }
    if (pid == 0) {
        const int out = run.output_closed
                            ? closed_pipe[1]
                            : ::open(run.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(run.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        // Exit code 125 marks a stream file that could not be opened; 126 marks a failed execve.
        if (out < 0 || err < 0 || in < 0) ::_exit(125);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::signal(SIGPIPE, SIG_DFL);  // as from a shell, whatever the test process ignores
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(126);
    }
    // The parent drops its copy of the write end, so the child holds the only one.
    if (run.output_closed) ::close(closed_pipe[1]);
    return pid < 0 ? -1 : pid;
}

namespace {
int exit_code_of(int status) {
    // A child ended by a signal, such as SIGPIPE or kill_child's SIGKILL, gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

int wait_child(ChildId child) {
    int status = 0;
    // Once reaped, the id is no longer this process's child, so waiting on it again returns -1.
    if (child < 0 || ::waitpid(pid_t(child), &status, 0) != pid_t(child)) return -1;
    return exit_code_of(status);
}

bool child_ended(ChildId child, int& code) {
    int status = 0;
    if (child < 0 || ::waitpid(pid_t(child), &status, WNOHANG) != pid_t(child)) return false;
    code = exit_code_of(status);
    return true;
}

bool kill_child(ChildId child) {
    return child >= 0 && ::kill(pid_t(child), SIGKILL) == 0;
}

}  // namespace vantry::testing
