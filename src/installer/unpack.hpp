#pragma once

#include <filesystem>
#include <string_view>

#include "error.hpp"
#include "platform/files.hpp"

namespace vantry {

// Unpacks an archive file into the target folder, creating it. A name ending in ".tar.gz" or
// ".tgz" is read as gzip-compressed tar, every other name as ZIP. Only regular files and folders
// are ever created: links, devices and fifos are skipped in both formats, so that no entry can
// write outside the target through a link. A ZIP entry whose name leaves the folder fails the
// unpack; a tar entry with a ".." component is skipped and a leading root or drive dropped.
// Entry names are read as the archive gives them, the same on every system and code page (names
// that carry no character set as UTF-8); a name that cannot be read fails the unpack naming the
// entry's position, and a name the system refuses, or would read as another entry's, naming it.
//
// An archive that is deleted once unpacked (`AfterReading::discarded`, as every download is) gives
// back what has been unpacked of it while the unpack goes on.
Status unpack_archive(const std::filesystem::path& archive, const std::filesystem::path& target,
                      platform::AfterReading after = platform::AfterReading::kept);

// The Archive error carrying the archive reader's message.
Error archive_error(std::string_view message);

}  // namespace vantry
