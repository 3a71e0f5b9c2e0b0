/*
 * Saves a JSON file through the AtomicWriteSteps callbacks. It writes a temporary file, keeps the
 * file being replaced as a .previous copy, then renames the temporary file into place.
 */
#include "atomic_file.hpp"

#include "path_text.hpp"

namespace vantry {
namespace fs = std::filesystem;

// The suffix is appended to the full name, so "feedback.json" gives "feedback.json.previous".
fs::path previous_copy(const fs::path& target) {
    auto previous = target;
    previous += ".previous";
    return previous;
}

Status save_json_atomically(const fs::path& target, std::string_view bytes,
                            const AtomicWriteSteps& steps) {
    fs::path partial = platform::temporary_path(target);
    fs::path previous = previous_copy(target);

    {
        // The temporary file is fully written and flushed before any rename, so the target is only
        // ever replaced by complete text.
        auto file = steps.create(partial);
        if (!file) return fail(Error::io(file.error(), path_text(partial)));
        if (auto written = steps.write(*file, bytes); !written)
            return fail(Error::io(written.error(), path_text(partial)));
        if (auto flushed = steps.flush(*file); !flushed)
            return fail(Error::io(flushed.error(), path_text(partial)));
        file->close();
    }
    // Only a target whose presence can be confirmed is rotated.
    if (auto present = steps.exists(target); present && *present) {
        if (auto moved = steps.rename(target, previous); !moved)
            return fail(Error::io(moved.error(), path_text(previous)));
    }
    // If this rename fails after the rotation, the old text still sits in the .previous copy.
    if (auto moved = steps.rename(partial, target); !moved)
        return fail(Error::io(moved.error(), path_text(target)));
    return {};
}

}  // namespace vantry
