#include "installer/download.hpp"

#include <cstdint>
#include <system_error>
#include <vector>

#include "index/digest.hpp"
#include "installation.hpp"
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

    {
        auto out = platform::OutputFile::create(partial);
        if (!out) return fail(io_error_at(partial, out.error()));
        std::vector<char> buffer(1 << 20);
        std::uint64_t total = 0;
        // A body longer than the index's size is refused below anyway; stop copying it once it
        // is, so that an endless body cannot fill the disk.
        while (total <= archive.size) {
            auto n = body->read(buffer.data(), buffer.size());
            if (!n) return fail(Error::unreachable(n.error().text()));
            if (*n == 0) break;
            if (auto written = out->write({buffer.data(), *n}); !written)
                return fail(Error::unreachable(written.error().text()));
            total += *n;
        }
        out->close();
    }

    auto length = fs::file_size(partial, ec);
    if (ec) return fail(io_error_at(partial, io_error_of(ec)));
    auto digest = file_sha256(partial);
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
