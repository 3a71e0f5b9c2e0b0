#include "support/fake_platform.hpp"

#include "platform/files.hpp"
#include "support/sandbox.hpp"

namespace vantry::testing {

std::string FakePlatform::line(const platform::Command& command) {
    std::string text = command.program.string();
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
    return std::nullopt;
}

IoResult<platform::Finished> FakePlatform::run(const platform::Command& command) {
    runs.push_back(command);
    if (on_run) return on_run(command);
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
    registry_reads.push_back(subkey + "\\" + name);
    auto key = registry.find(subkey);
    if (key == registry.end()) return std::nullopt;
    auto value = key->second.find(name);
    if (value == key->second.end() || (value->second.size() + 1) * 2 > buffer_bytes)
        return std::nullopt;
    return value->second;
}

IoResult<void> FakePlatform::set_user_registry_text(const std::string& subkey,
                                                    const std::string& name,
                                                    const std::string& data) {
    registry_writes.push_back(subkey + "\\" + name + "=" + data);
    registry[subkey][name] = data;
    return {};
}

IoResult<void> FakePlatform::remove(const std::filesystem::path& path) {
    removed.push_back(path);
    if (on_remove) return on_remove(path);
    return platform::remove_tree(path);
}

void FakePlatform::start_detached_thread(std::function<void()> work) {
    ++threads_started;
    work();
}

Status FakePlatform::download(const std::string& url, const std::filesystem::path& file) {
    downloads.push_back(url + " -> " + file.string());
    if (on_download) return on_download(url, file);
    write_file(file, "MZ installer");
    return {};
}

IoResult<void> FakePlatform::verify_publisher(const std::filesystem::path& file,
                                              const std::string&) {
    verified.push_back(file);
    if (on_verify) return on_verify(file);
    return {};
}

IoResult<std::shared_ptr<void>> FakePlatform::hold_unchanged(const std::filesystem::path& file) {
    held.push_back(file);
    ++holds_alive;
    return std::shared_ptr<void>(
        this, [](void* self) { --static_cast<FakePlatform*>(self)->holds_alive; });
}

}  // namespace vantry::testing
