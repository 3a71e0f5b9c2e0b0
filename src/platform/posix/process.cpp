#include "platform/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string>
#include <system_error>
#include <thread>

#include "platform/posix/windows_tools.hpp"

extern char** environ;

namespace vantry::platform {
namespace {

std::uint32_t exit_code_of(int status) {
    if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
    return 1;
}

// A started child: its id and, when output is captured, the reading end of its output pipe.
struct Started {
    pid_t pid = -1;
    int output = -1;
};

IoResult<Started> spawn(const Command& command, bool new_session) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    int pipe_fds[2] = {-1, -1};
    if (command.output == Output::capture && ::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        int code = errno;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        return std::unexpected(IoError::from_code(code));
    }
    if (command.empty_input)
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (command.output == Output::discard)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (command.output == Output::capture)
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    if (command.discard_errors)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (command.working_folder)
        posix_spawn_file_actions_addchdir_np(&actions, command.working_folder->c_str());
    // A detached child gets a session of its own: no signal of this terminal reaches it, the
    // counterpart of CREATE_NEW_PROCESS_GROUP.
    if (new_session) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    std::vector<std::string> texts;
    texts.push_back(command.program.string());
    for (const auto& a : command.arguments) texts.push_back(a);
    std::vector<char*> argv;
    for (auto& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (pipe_fds[1] >= 0) ::close(pipe_fds[1]);
    if (rc != 0) {
        if (pipe_fds[0] >= 0) ::close(pipe_fds[0]);
        return std::unexpected(IoError::from_code(rc));
    }
    return Started{pid, pipe_fds[0]};
}

}  // namespace

IoResult<Finished> run_process(const Command& command) {
    if (posix::is_windows_tool(command)) return posix::run_windows_tool(command);
    auto started = spawn(command, false);
    if (!started) return std::unexpected(started.error());
    Finished done;
    if (started->output >= 0) {
        char buffer[4096];
        for (;;) {
            ssize_t n = ::read(started->output, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done.output.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(started->output);
    }
    int status = 0;
    while (::waitpid(started->pid, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(IoError::from_code(errno));
    }
    done.exit_code = exit_code_of(status);
    return done;
}

IoResult<void> start_detached(const Command& command) {
    if (posix::is_windows_tool(command)) return posix::start_windows_tool(command);
    Command detached = command;
    if (detached.output == Output::capture) detached.output = Output::discard;
    auto started = spawn(detached, true);
    if (!started) return std::unexpected(started.error());
    // Nobody waits for it, but its exit status must still be collected.
    pid_t pid = started->pid;
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to collect it: the child is still started, and stays a zombie until this
        // process ends.
    }
    return {};
}

std::optional<std::filesystem::path> own_executable() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return path;
}

std::uint32_t current_process_id() {
    return static_cast<std::uint32_t>(::getpid());
}

bool process_running(std::uint32_t id) {
    if (id == 0 || id > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return false;
    // Signal 0 only checks: a process of another user answers EPERM and runs all the same.
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

}  // namespace vantry::platform

namespace vantry::platform::posix {

// The remover's waiter: a shell in a session of its own that polls until the process is gone (or
// only a zombie waiting for its parent) and then deletes the folder. Both are passed as arguments,
// never as part of the script. It holds none of this process's streams, so that a reader of this
// process's output sees its end when this process ends.
IoResult<void> start_waiter(std::uint32_t pid, const std::filesystem::path& folder,
                            const std::optional<std::filesystem::path>& working_folder) {
    Command waiter;
    waiter.program = "/bin/sh";
    waiter.arguments = {"-c",
                        "while kill -0 \"$1\" 2>/dev/null; do "
                        "state=$(sed -n 's/^.*) \\(.\\).*$/\\1/p' \"/proc/$1/stat\" 2>/dev/null); "
                        "[ \"$state\" = Z ] && break; sleep 0.1; done; "
                        "rm -rf -- \"$2\"; exit 0",
                        "qel-vantry-remover", std::to_string(pid), folder.string()};
    waiter.working_folder = working_folder;
    waiter.output = Output::discard;
    waiter.discard_errors = true;
    waiter.empty_input = true;
    return start_detached(waiter);
}

}  // namespace vantry::platform::posix
