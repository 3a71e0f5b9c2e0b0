#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/loopback_service.hpp"
#include "support/sandbox.hpp"
#include "support/test_os.hpp"

namespace vantry::testing {

// What one run of the real program printed and how it ended.
struct ProgramRun {
    std::string out;
    std::string err;
    int code = -1;
};

// A machine of its own for the real program: home, XDG folders and every folder the program
// writes to lie in a temporary folder; the service address is handed over by QEL_VANTRY_SERVICE.
class World {
  public:
    World();

    // Runs qel-vantry (or another copy of it) with the arguments and waits for it. Several runs
    // may go on at once from different threads.
    ProgramRun run(const std::vector<std::string>& arguments) const;
    ProgramRun run_copy(const std::filesystem::path& program,
                        const std::vector<std::string>& arguments) const;
    // Runs qel-vantry and kills it (SIGKILL) `after` the moment `ready` first holds (polled),
    // unless it ended before; `killed` tells whether it was.
    ProgramRun run_killed(const std::vector<std::string>& arguments,
                          const std::function<bool()>& ready, std::chrono::microseconds after,
                          bool& killed) const;

    // Where "setup" puts the program's copy for this user.
    std::filesystem::path registered_copy() const;

    std::filesystem::path operator/(const std::filesystem::path& p) const { return dir_ / p; }
    const std::filesystem::path& root() const { return dir_.path(); }

    // Environment for the program; an empty optional unsets the variable.
    std::map<std::string, std::optional<std::string>> env;
    // Standard output is a pipe nobody reads (its reader went away before the start).
    bool output_closed = false;
    // No standard stream at all and no console, as Windows starts the uninstall entry.
    bool no_streams = false;

  private:
    ChildRun child_run(const std::filesystem::path& program,
                       const std::vector<std::string>& arguments) const;
    ProgramRun finish(const ChildRun& child, int code) const;

    TempDir dir_;
};

// A text that comes from a file, the index or the system (a path, a name) as the text answers and
// error lines show it: each backslash written twice, so that a Windows path reads C:\\Users\\….
inline std::string shown(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// Whether the program under test trusts the test key: a build configured with another index key
// cannot accept the catalogues tests sign. The require_ form skips the running test (called from
// its SetUp) when it does not.
bool program_trusts_test_key();
void require_program_trusting_test_key();

// The sample catalogue made by the demo tooling: the first publication (sequence 1) and the next
// one (sequence 2, newer versions and QEL Vantry 0.2.0, whose program is this build's), signed
// with the test key.
class SampleCatalogue {
  public:
    SampleCatalogue();
    // Serves the archives and the publication's index.json and index.sig.
    void publish(LoopbackService& service, bool next) const;
    std::string index_json(bool next) const;

  private:
    TempDir dir_;
};

}  // namespace vantry::testing
