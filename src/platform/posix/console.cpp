/*
 * Prepares and uses the process's standard streams on POSIX: arguments come without the program
 * name, closed standard descriptors are filled before use, and each write is flushed at once. The
 * console queries answer fixed values here.
 */
#include "platform/console.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace vantry::platform {

std::vector<std::string> process_arguments(int argc, char** argv) {
    // With argc 0 the range is argv to argv, so empty; otherwise argv[0], the program name, is
    // skipped.
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

void prepare_standard_streams() {
    // Ignoring SIGPIPE turns a write to a closed reader into an EPIPE error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1) continue;
        const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // When fd was closed, open normally returns that lowest free number itself, so the
        // descriptor is already in place; only a higher one is moved down.
        if (null > fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

void write_standard(StandardStream stream, std::string_view text) {
    if (text.empty()) return;
    std::FILE* file = stream == StandardStream::error ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fflush(file);
}

bool has_standard_output() {
    return ::fcntl(STDOUT_FILENO, F_GETFD) != -1;
}

bool has_console() {
    return true;
}

bool attach_parent_console() {
    return false;
}

}  // namespace vantry::platform
