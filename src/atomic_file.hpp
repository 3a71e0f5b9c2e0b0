#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "error.hpp"
#include "platform/files.hpp"

namespace vantry {

// The file operations a JSON save goes through, so that tests can make any one of them fail.
struct AtomicWriteSteps {
    std::function<IoResult<platform::OutputFile>(const std::filesystem::path&)> create =
        platform::OutputFile::create;
    std::function<IoResult<void>(platform::OutputFile&, std::string_view)> write =
        [](platform::OutputFile& f, std::string_view bytes) { return f.write(bytes); };
    std::function<IoResult<void>(platform::OutputFile&)> flush = [](platform::OutputFile& f) {
        return f.flush_to_disk();
    };
    std::function<IoResult<bool>(const std::filesystem::path&)> exists = platform::exists;
    std::function<IoResult<void>(const std::filesystem::path&, const std::filesystem::path&)>
        rename = platform::rename_replace;
};

// The copy a save keeps of the file it replaces: "<name>.json.previous".
std::filesystem::path previous_copy(const std::filesystem::path& target);

// Writes a JSON file so that a failure or a stop at any point leaves either the old file or
// its ".json.previous" copy readable: the text goes to this run's own temporary file
// ("<name>.json.<pid>.partial"), is flushed to disk, the existing file becomes
// "<name>.json.previous", and the temporary file takes its place.
Status save_json_atomically(const std::filesystem::path& target, std::string_view bytes,
                            const AtomicWriteSteps& steps = {});

}  // namespace vantry
