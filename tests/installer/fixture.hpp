#pragma once

// A ready Installation for installer tests: every folder inside a TempDir, an index held in
// memory (no refresh needed), and a loopback service that serves the archives the tests put.

#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "hex.hpp"
#include "installation.hpp"
#include "platform/files.hpp"
#include "service/client.hpp"
#include "support/archives.hpp"
#include "support/loopback_service.hpp"
#include "support/sandbox.hpp"

namespace vantry::testing {

inline std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return to_hex(std::span<const unsigned char>(digest, length));
}

inline Paths paths_in(const std::filesystem::path& root) {
    return Paths{root / "home", root / "clap",    root / "vst3", root / "presets",
                 root / "apps", root / "content", std::nullopt};
}

// Every entry below the folder, at any depth, through the program's own listing (which reaches
// paths of any length on Windows).
inline void entries_below(const std::filesystem::path& folder,
                          std::vector<std::filesystem::path>& found) {
    auto entries = platform::list_folder(folder);
    if (!entries) return;
    for (const auto& entry : *entries) {
        found.push_back(entry);
        std::error_code ec;
        if (std::filesystem::is_directory(std::filesystem::symlink_status(entry, ec)))
            entries_below(entry, found);
    }
}

// Every entry below the folders the products go to, sorted: for "nothing was placed".
inline std::vector<std::filesystem::path> placed_entries(const Paths& paths) {
    std::vector<std::filesystem::path> found;
    for (const auto& folder : {paths.clap, paths.vst3, paths.presets, paths.apps, paths.content})
        entries_below(folder, found);
    std::sort(found.begin(), found.end());
    return found;
}

class InstallerFixture : public ::testing::Test {
  protected:
    // The platform word the tests install for, whatever this machine is.
    static constexpr std::string_view win = "windows-x64";

    InstallerFixture() {
        installation.paths = paths_in(dir.path());
        installation.client = make_client(service.base_url());
        installation.index = Index{1, 1, {}};
        installation.state.install_id = "0123456789abcdef0123456789abcdef";
        std::filesystem::create_directories(installation.paths.home);
    }

    // Publishes an archive and returns a build that names it.
    Build publish(const std::string& file, const std::string& bytes,
                  const std::string& platform = "windows-x64") {
        service.put(file, bytes);
        Build build;
        build.platform = platform;
        build.file = file;
        build.size = bytes.size();
        build.sha256 = sha256_hex(bytes);
        build.commit = "abc";
        return build;
    }
    Build publish_zip(const std::string& file, const std::vector<ArchiveEntry>& entries) {
        return publish(file, build_archive(ArchiveFormat::zip, entries));
    }

    Product& add_product(std::string id, std::string name, Kind kind) {
        Product p;
        p.id = std::move(id);
        p.name = std::move(name);
        p.kind = kind;
        return installation.index->products.emplace_back(std::move(p));
    }
    static Version& add_version(Product& product, std::string version, Build build,
                                Channel channel = Channel::release) {
        Version v;
        v.version = std::move(version);
        v.channel = channel;
        v.builds.push_back(std::move(build));
        return product.versions.emplace_back(std::move(v));
    }
    Product& product(const std::string& id) {
        for (auto& p : installation.index->products)
            if (p.id == id) return p;
        throw std::runtime_error("no product " + id);
    }

    std::filesystem::path state_file() const { return installation.paths.home / "state.json"; }
    std::optional<State> saved_state() const { return read_state_file(state_file()); }

    TempDir dir;
    LoopbackService service;
    Installation installation;
};

}  // namespace vantry::testing
