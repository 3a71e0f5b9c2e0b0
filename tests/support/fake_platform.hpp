#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace vantry::testing {

// A recording Platform: it starts nothing and touches no registry. Every request is recorded in
// order, and each outcome comes from a field or a handler the test sets. Detached threads run at
// once on the caller's thread, so what they do is over when the call returns.
class FakePlatform : public Platform {
  public:
    // The known folders and the running program; none means the system can't give them.
    std::optional<std::filesystem::path> profile;
    std::optional<std::filesystem::path> roaming_app_data;
    std::optional<std::filesystem::path> local_app_data;
    std::filesystem::path temp;
    std::optional<std::filesystem::path> own;
    std::uint32_t pid = 4242;
    bool console = true;  // whether this process has a console
    bool vc_runtime_needed = true;

    // How a started program ends: exit code 0 and no output unless the handler says otherwise.
    std::function<IoResult<platform::Finished>(const platform::Command&)> on_run;
    std::function<IoResult<void>(const platform::Command&)> on_start_detached;
    std::function<platform::ElevatedRun(const std::filesystem::path&, const std::string&)>
        on_elevated;
    std::function<Status(const std::string&, const std::filesystem::path&)> on_download;
    std::function<IoResult<void>(const std::filesystem::path&)> on_verify;
    // How a deletion ends: by default the file system's own (platform::remove_tree).
    std::function<IoResult<void>(const std::filesystem::path&)> on_remove;
    // Runs before each file operation (see `file_steps`); an error fails the operation without
    // doing it, and a throw stops the caller there as a killed process would stop.
    std::function<IoResult<void>(const std::string& step)> on_file_step;
    // Whether a rename onto the path is refused, as Windows refuses to replace a running program
    // (renaming it away is allowed).
    std::function<bool(const std::filesystem::path&)> in_use;

    // The registry below HKEY_CURRENT_USER: subkey, then value name, then data.
    std::map<std::string, std::map<std::string, std::string>> registry;

    // What was asked, in order.
    std::vector<platform::Command> runs;
    std::vector<platform::Command> detached;
    std::vector<std::pair<std::filesystem::path, std::string>> elevated;
    std::vector<std::string> registry_reads;   // "subkey\name"
    std::vector<std::string> registry_writes;  // "subkey\name=data"
    std::vector<std::string> downloads;        // "url -> file"
    std::vector<std::filesystem::path> verified;
    std::vector<std::filesystem::path> held;
    std::vector<std::filesystem::path> removed;  // every deletion asked for, also failed ones
    // Every deletion, creation, copy, flush and rename asked for, in order, also failed ones:
    // "remove a", "create a", "copy a -> b", "flush a", "rename a -> b" (the paths' generic form).
    std::vector<std::string> file_steps;
    int holds_alive = 0;  // holds not yet released
    std::vector<std::chrono::milliseconds> sleeps;
    int threads_started = 0;

    // A started program as one line: the program and its arguments joined by blanks.
    static std::string line(const platform::Command& command);
    std::vector<std::string> run_lines() const;

    std::optional<std::filesystem::path> known_folder(platform::KnownFolder which) override;
    std::filesystem::path temp_folder() override { return temp; }
    std::optional<std::filesystem::path> own_executable() override { return own; }
    std::uint32_t process_id() override { return pid; }
    bool has_console() override { return console; }
    IoResult<platform::Finished> run(const platform::Command& command) override;
    IoResult<void> start_detached(const platform::Command& command) override;
    platform::ElevatedRun run_elevated(const std::filesystem::path& program,
                                       const std::string& parameters) override;
    std::optional<std::string> user_registry_text(const std::string& subkey,
                                                  const std::string& name,
                                                  std::size_t buffer_bytes) override;
    IoResult<void> set_user_registry_text(const std::string& subkey, const std::string& name,
                                          const std::string& data) override;
    IoResult<void> remove(const std::filesystem::path& path) override;
    // The file system's own, except that an existing file marked read-only is never opened for
    // writing: Windows refuses that to every user, while root here (and under Wine) may.
    IoResult<void> create_file(const std::filesystem::path& path) override;
    IoResult<void> copy_file(const std::filesystem::path& from,
                             const std::filesystem::path& to) override;
    IoResult<void> flush_file(const std::filesystem::path& path) override;
    IoResult<void> rename(const std::filesystem::path& from,
                          const std::filesystem::path& to) override;
    void start_detached_thread(std::function<void()> work) override;
    void sleep(std::chrono::milliseconds duration) override { sleeps.push_back(duration); }
    bool needs_vc_runtime() override { return vc_runtime_needed; }
    // Writes a small file unless the handler says otherwise; a read-only file in the way fails
    // it, as create_file says.
    Status download(const std::string& url, const std::filesystem::path& file) override;
    IoResult<void> verify_publisher(const std::filesystem::path& file,
                                    const std::string& publisher) override;
    IoResult<std::shared_ptr<void>> hold_unchanged(const std::filesystem::path& file) override;

  private:
    IoResult<void> file_step(const std::string& step);
};

}  // namespace vantry::testing
