#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "error.hpp"
#include "platform/elevation.hpp"
#include "platform/folders.hpp"
#include "platform/io_error.hpp"
#include "platform/process.hpp"

namespace vantry {

// What the set-up, the registration and the removal ask of the operating system, as one
// interface, so that tests can drive those flows through a recording fake and check the
// command lines, registry values and exit codes exactly. The system's own implementation
// forwards to the functions of platform/ (see setup/system_platform.hpp).
class Platform {
  public:
    virtual ~Platform() = default;

    virtual std::optional<std::filesystem::path> known_folder(platform::KnownFolder which) = 0;
    virtual std::filesystem::path temp_folder() = 0;
    virtual std::optional<std::filesystem::path> own_executable() = 0;
    virtual std::uint32_t process_id() = 0;
    // Whether this process has a console, which the programs it starts share (see
    // platform/console.hpp).
    virtual bool has_console() = 0;

    // Starts a program and waits for it; an error when it cannot be started.
    virtual IoResult<platform::Finished> run(const platform::Command& command) = 0;
    // Starts a program without waiting for it.
    virtual IoResult<void> start_detached(const platform::Command& command) = 0;
    // Starts a program with administrator rights and waits for it.
    virtual platform::ElevatedRun run_elevated(const std::filesystem::path& program,
                                               const std::string& parameters) = 0;

    // Text values below HKEY_CURRENT_USER (see platform/registry.hpp).
    virtual std::optional<std::string> user_registry_text(const std::string& subkey,
                                                          const std::string& name,
                                                          std::size_t buffer_bytes) = 0;
    virtual IoResult<void> set_user_registry_text(const std::string& subkey,
                                                  const std::string& name,
                                                  const std::string& data) = 0;

    // Deletes what is at the path, a read-only file too (platform::remove_tree).
    virtual IoResult<void> remove(const std::filesystem::path& path) = 0;
    // Creates an empty file, replacing one that is there (platform::OutputFile::create).
    virtual IoResult<void> create_file(const std::filesystem::path& path) = 0;
    // Copies a file's bytes to a new name, replacing a file there (platform::copy_file).
    virtual IoResult<void> copy_file(const std::filesystem::path& from,
                                     const std::filesystem::path& to) = 0;
    // Makes an existing file's data durable on disk (platform::flush_file).
    virtual IoResult<void> flush_file(const std::filesystem::path& path) = 0;
    // Moves a file to a new name, replacing a file there (platform::rename_replace).
    virtual IoResult<void> rename(const std::filesystem::path& from,
                                  const std::filesystem::path& to) = 0;

    // Runs the work on a thread of its own that nobody waits for.
    virtual void start_detached_thread(std::function<void()> work) = 0;
    virtual void sleep(std::chrono::milliseconds duration) = 0;

    // Whether this system needs Microsoft's Visual C++ runtime (Windows only).
    virtual bool needs_vc_runtime() = 0;
    // Fetches a file over HTTPS with a client of default settings (redirects followed, a failure
    // status counts as a failed request): `Unreachable` with the client's description, or `Io`
    // with the file's text when it cannot be created.
    virtual Status download(const std::string& url, const std::filesystem::path& file) = 0;
    // Whether the file is a program signed by the publisher, and a hold that keeps it unchanged
    // until it has been started (see platform/signature.hpp).
    virtual IoResult<void> verify_publisher(const std::filesystem::path& file,
                                            const std::string& publisher) = 0;
    virtual IoResult<std::shared_ptr<void>> hold_unchanged(const std::filesystem::path& file) = 0;
};

}  // namespace vantry
