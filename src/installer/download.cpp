#include "installer/download.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <system_error>

#include "index/digest.hpp"
#include "installation.hpp"
#include "installer/buffer_fan_out.hpp"
#include "installer/own_name.hpp"
#include "installer/place.hpp"
#include "path_text.hpp"
#include "platform/files.hpp"
#include "service/calls.hpp"

namespace vantry {
namespace fs = std::filesystem;

namespace {

// The size of each write() of the body into the file. The page cache is filled in pieces as
// large as the write; with other programs writing, 512 KiB and 1 MiB writes made installs slower
// and less steady (1 MiB: 0.6 to 1.0 of the standard tools' time, where 256 KiB took 0.45 to 0.7),
// while 64 to 256 KiB stayed alike. The digest is taken from the same buffers,
// so the file is never read back for it.
constexpr std::size_t write_bytes = std::size_t{256} << 10;
// 4 MiB in flight, so that a reader faster than the disk rarely waits, whatever the archive's size.
constexpr std::size_t buffers_in_flight = (std::size_t{4} << 20) / write_bytes;

// The path the archive is kept under in the downloads folder: its own name, unless the system
// would refuse it or read it as something else (a device such as NUL or COM1, which the download
// would write into); then one of the program's own with the same ending, so that it is unpacked
// alike.
fs::path kept_path(const fs::path& folder, const std::string& name) {
    std::string fallback = "archive.zip";
    for (std::string ending : {".tar.gz", ".tgz"})
        if (name.ends_with(ending)) fallback = "archive" + ending;
    // The ending of the partial file the download is written to first.
    auto partial_ending = path_text(platform::temporary_path("a").filename()).substr(1);
    return own_place(folder, name, fallback, {"", partial_ending});
}

}  // namespace

Result<fs::path> download_archive(Installation& installation, const ArchiveRef& archive) {
    auto folder = installation.paths.home / "downloads";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(io_error_at(folder, io_error_of(ec)));

    auto slash = archive.file.rfind('/');
    auto name = slash == std::string::npos ? archive.file : archive.file.substr(slash + 1);
    auto accepted = kept_path(folder, name);
    auto partial = platform::temporary_path(accepted);

    auto body = get(installation.client, archive.file);
    if (!body) return fail(body.error());

    // While the next piece of the body arrives, one thread writes the last to the partial file
    // and another digests it, so the file is never read again; it is accepted (and only then
    // handed on) once length and digest are those of the index.
    auto out = platform::OutputFile::create(partial);
    if (!out) return fail(io_error_at(partial, out.error()));
    std::optional<IoError> write_error;
    Sha256 sha;
    std::uint64_t length = 0;
    {
        BufferFanOut pieces(
            {[&](std::span<const char> bytes) {
                 auto written = out->write({bytes.data(), bytes.size()});
                 if (!written) write_error = written.error();
                 return written.has_value();
             },
             [&](std::span<const char> bytes) { return sha.update(std::as_bytes(bytes)); }},
            write_bytes, buffers_in_flight);
        // A body longer than the index's size is refused below anyway; stop copying it once it
        // is, so that an endless body cannot fill the disk.
        bool ended = false;
        while (!ended && length <= archive.size && !pieces.failed()) {
            std::span<char> buffer = pieces.buffer();
            std::size_t filled = 0;
            while (filled < buffer.size()) {
                auto n = body->read(buffer.data() + filled, buffer.size() - filled);
                if (!n) return fail(Error::unreachable(n.error().text()));
                if (*n == 0) {
                    ended = true;
                    break;
                }
                filled += *n;
            }
            pieces.hand_over(filled);
            length += filled;
        }
        pieces.finish();
    }
    out->close();
    // A write that fails (a full disk) is this computer's problem, not the service's: the file
    // is named and the partial bytes are not left to take up the space.
    if (write_error) {
        remove_path(partial);
        return fail(io_error_at(partial, *write_error));
    }
    auto digest = sha.finish();
    if (!digest) return fail(io_error_at(partial, digest.error()));

    if (length != archive.size || *digest != archive.sha256) {
        remove_path(partial);
        return fail(Error::archive(name + " isn't the file the index names (size or SHA-256)"));
    }
    if (auto moved = platform::rename_replace(partial, accepted); !moved)
        return fail(io_error_at(accepted, moved.error()));
    return accepted;
}

}  // namespace vantry
