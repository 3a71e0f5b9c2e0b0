/*
 * A Platform for tests that logs each request in a public vector before it decides the outcome, so
 * failed and refused calls are logged too. An outcome comes from a handler the test sets when one
 * is there. Otherwise it comes from a default: success, the stored registry map, or the real file
 * functions of platform/files.hpp. File operations first go through file_step, which logs a text
 * line and lets on_file_step fail or interrupt the operation before it touches the disk.
 */
#include "support/fake_platform.hpp"

#include "platform/files.hpp"
#include "support/sandbox.hpp"

namespace vantry::testing {

std::string FakePlatform::line(const platform::Command& command) {
    std::string text = command.program.string();
    // Arguments are joined with single blanks and no quoting, so an argument that contains a blank
    // reads like two.
    for (const auto& a : command.arguments) text += " " + a;
    return text;
}

std::vector<std::string> FakePlatform::run_lines() const {
    std::vector<std::string> lines;
    for (const auto& r : runs) lines.push_back(line(r));
    return lines;
}

std::optional<std::filesystem::path> FakePlatform::known_folder(platform::KnownFolder which) {
    switch (which) {
        case platform::KnownFolder::Profile:
            return profile;
        case platform::KnownFolder::RoamingAppData:
            return roaming_app_data;
        case platform::KnownFolder::LocalAppData:
            return local_app_data;
    }
    // Reached only for a KnownFolder value not listed above, which the fake reports as
    // unavailable.
    return std::nullopt;
}

IoResult<platform::Finished> FakePlatform::run(const platform::Command& command) {
    runs.push_back(command);
    if (on_run) return on_run(command);
    // Finished{} is value-initialised, and it is the outcome of any run without a handler.
    return platform::Finished{};
}

IoResult<void> FakePlatform::start_detached(const platform::Command& command) {
    detached.push_back(command);
    if (on_start_detached) return on_start_detached(command);
    return {};
}

platform::ElevatedRun FakePlatform::run_elevated(const std::filesystem::path& program,
                                                 const std::string& parameters) {
    elevated.emplace_back(program, parameters);
    if (on_elevated) return on_elevated(program, parameters);
    return {};
}

std::optional<std::string> FakePlatform::user_registry_text(const std::string& subkey,
                                                            const std::string& name,
                                                            std::size_t buffer_bytes) {
    // Logged before the lookup, so reads of missing keys and values appear too.
    registry_reads.push_back(subkey + "\\" + name);
    auto key = registry.find(subkey);
    if (key == registry.end()) return std::nullopt;
    auto value = key->second.find(name);
    // Counts two bytes per character plus a terminator. "abc" needs (3 + 1) * 2 = 8 bytes, so a
    // 6-byte buffer gets no value, just as a missing name does.
    if (value == key->second.end() || (value->second.size() + 1) * 2 > buffer_bytes)
        return std::nullopt;
    return value->second;
}

IoResult<void> FakePlatform::set_user_registry_text(const std::string& subkey,
                                                    const std::string& name,
                                                    const std::string& data) {
    registry_writes.push_back(subkey + "\\" + name + "=" + data);
    // operator[] creates the subkey on its first write, so a later user_registry_text finds it.
    registry[subkey][name] = data;
    return {};
}

namespace {

namespace fs = std::filesystem;

IoError access_denied() {
    return IoError::other("Access is denied.");
}

bool read_only_file(const fs::path& path) {
    std::error_code ec;
    auto status = fs::status(path, ec);
    // True only for an existing regular file whose owner-write bit is clear. A missing path or a
    // status error counts as writable.
    return !ec && fs::is_regular_file(status) &&
           (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

}  // namespace

IoResult<void> FakePlatform::file_step(const std::string& step) {
    file_steps.push_back(step);
    if (on_file_step) return on_file_step(step);
    return {};
}

IoResult<void> FakePlatform::remove(const std::filesystem::path& path) {
    // Logged before the step, so a deletion that on_file_step refuses is still listed. on_remove,
    // when set, takes the place of the real deletion.
    removed.push_back(path);
    if (auto go = file_step("remove " + path.generic_string()); !go) return go;
    if (on_remove) return on_remove(path);
    return platform::remove_tree(path);
}

IoResult<void> FakePlatform::create_file(const std::filesystem::path& path) {
    if (auto go = file_step("create " + path.generic_string()); !go) return go;
    // Checked after the step and before opening, so the refusal holds even when the tests run as
    // root.
    if (read_only_file(path)) return std::unexpected(access_denied());
    auto file = platform::OutputFile::create(path);
    if (!file) return std::unexpected(file.error());
    file->close();
    return {};
}

IoResult<void> FakePlatform::copy_file(const std::filesystem::path& from,
                                       const std::filesystem::path& to) {
    if (auto go = file_step("copy " + from.generic_string() + " -> " + to.generic_string()); !go)
        return go;
    return platform::copy_file(from, to);
}

IoResult<void> FakePlatform::flush_file(const std::filesystem::path& path) {
    if (auto go = file_step("flush " + path.generic_string()); !go) return go;
    return platform::flush_file(path);
}

IoResult<void> FakePlatform::rename(const std::filesystem::path& from,
                                    const std::filesystem::path& to) {
    if (auto go = file_step("rename " + from.generic_string() + " -> " + to.generic_string()); !go)
        return go;
    // Only the destination is checked: a program in use can be renamed away but not replaced.
    if (in_use && in_use(to)) return std::unexpected(access_denied());
    return platform::rename_replace(from, to);
}

void FakePlatform::start_detached_thread(std::function<void()> work) {
    ++threads_started;
    // Runs the work on the caller's thread, so its effects are complete when this returns.
    work();
}

Status FakePlatform::download(const std::string& url, const std::filesystem::path& file) {
    downloads.push_back(url + " -> " + file.string());
    if (on_download) return on_download(url, file);
    if (read_only_file(file)) return fail(Error::io(access_denied(), file.string()));
    // Without a handler, the download writes a fixed small body into the file.
    write_file(file, "MZ installer");
    return {};
}

IoResult<void> FakePlatform::verify_publisher(const std::filesystem::path& file,
                                              const std::string&) {
    // The publisher argument is ignored; only the file is recorded, and on_verify decides the
    // outcome.
    verified.push_back(file);
    if (on_verify) return on_verify(file);
    return {};
}

IoResult<std::shared_ptr<void>> FakePlatform::hold_unchanged(const std::filesystem::path& file) {
    held.push_back(file);
    ++holds_alive;
    // The shared_ptr does not own the fake. Its deleter only decrements holds_alive when the last
    // copy goes, so holds must be released before the FakePlatform is destroyed.
    return std::shared_ptr<void>(
        this, [](void* self) { --static_cast<FakePlatform*>(self)->holds_alive; });
}

}  // namespace vantry::testing
