#include "installer/download.hpp"

#include <cstdint>
#include <span>
#include <system_error>

#include "installation.hpp"
#include "installer/background_digest.hpp"
#include "installer/place.hpp"
#include "path_text.hpp"
#include "platform/files.hpp"
#include "service/calls.hpp"

namespace vantry {
namespace fs = std::filesystem;

Result<fs::path> download_archive(Installation& installation, const ArchiveRef& archive) {
    auto folder = installation.paths.home / "downloads";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(io_error_at(folder, io_error_of(ec)));

    auto slash = archive.file.rfind('/');
    auto name = slash == std::string::npos ? archive.file : archive.file.substr(slash + 1);
    auto accepted = folder / path_from_text(name);
    auto partial = folder / path_from_text(name + ".partial");

    auto body = get(installation.client, archive.file);
    if (!body) return fail(body.error());

    // The body goes to the partial file while a second thread digests the same bytes, so the
    // file is never read again; it is accepted (and only then handed on) once length and digest
    // are those of the index.
    std::uint64_t length = 0;
    IoResult<std::string> digest;
    {
        auto out = platform::OutputFile::create(partial);
        if (!out) return fail(io_error_at(partial, out.error()));
        BackgroundDigest digester;
        // A body longer than the index's size is refused below anyway; stop copying it once it
        // is, so that an endless body cannot fill the disk.
        bool ended = false;
        while (!ended && length <= archive.size) {
            std::span<char> buffer = digester.buffer();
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
            // A write that fails (a full disk) is this computer's problem, not the service's:
            // the file is named and the partial bytes are not left to take up the space.
            if (auto written = out->write({buffer.data(), filled}); !written) {
                out->close();
                remove_path(partial);
                return fail(io_error_at(partial, written.error()));
            }
            digester.hand_over(filled);
            length += filled;
        }
        out->close();
        digest = digester.finish();
    }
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
