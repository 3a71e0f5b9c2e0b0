#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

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
// Every folder an entry's path passes through counts as an entry of the archive: a file and a
// folder that would be one entry fail as two files would, before the second is written.
//
// An archive that is deleted once unpacked (`AfterReading::discarded`, as every download is) gives
// back what has been unpacked of it while the unpack goes on. `unpacked`, when given, gains the
// path of each file and folder entry unpacked, relative to the target, so that where they go can
// be judged without listing the target.
Status unpack_archive(const std::filesystem::path& archive, const std::filesystem::path& target,
                      platform::AfterReading after = platform::AfterReading::kept,
                      std::vector<std::filesystem::path>* unpacked = nullptr);

// The Archive error carrying the archive reader's message.
Error archive_error(std::string_view message);

}  // namespace vantry
