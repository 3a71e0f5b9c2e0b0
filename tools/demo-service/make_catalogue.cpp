// Builds the demo service's signed sample catalogue: the product archives (ZIP and gzip-compressed
// tar), index.json listing them with their sizes and SHA-256 digests, and index.sig, the Ed25519
// signature of index.json made with the demo key (the test key the `test` preset trusts).
//
//   demo-catalogue <folder> [--program <file>]   the sample catalogue: <folder>/index.json (first
//                                                publication) and <folder>/next/index.json (a later
//                                                one with newer versions)
//   demo-catalogue <folder> --many <count>       <count> plug-ins sharing one archive (for timing)
//   demo-catalogue <folder> --named <name> ...   one plug-in per name given, each its own archive
#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>
#include <sodium.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Seed for crypto_sign_seed_keypair: the same seed gives the same key pair on every run, so every
// index.sig carries one fixed public key.
constexpr char demo_key_seed[] = "qel-vantry test index key seed!!";
// Used as every archive entry's mtime and as each version's default released time.
constexpr std::int64_t release_time = 1'780'000'000;  // a fixed time keeps the output repeatable

// One archive entry. A path ending in "/" is written as a folder and its bytes are ignored.
struct Entry {
    std::string path;   // relative; a folder ends in "/"
    std::string bytes;  // file contents
    bool executable = false;
};

// The caller must supply the trailing "/", since that alone marks the entry as a folder.
Entry folder(std::string path) {
    return {std::move(path), {}, false};
}

// size is the archive's bytes on disk. installed is the total of its file contents before
// compression.
struct Built {
    std::string file;  // relative to the catalogue folder
    std::uint64_t size = 0;
    std::string sha256;
    std::uint64_t installed = 0;
};

// Exits with 1 after the message. Every failure ends here, so what was already written stays on
// disk.
[[noreturn]] void die(const std::string& text) {
    std::cerr << "demo-catalogue: " << text << "\n";
    std::exit(1);
}

std::string read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) die("can't read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_whole(const fs::path& path, const std::string& bytes) {
    // Parent folders are created first, so callers can write into next/ without preparing it.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) die("can't write " + path.string());
}

// The 32-byte digest becomes 64 lowercase hex characters, two per byte.
std::string sha256_hex(const std::string& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    std::string out;
    for (unsigned char b : digest) out += fmt::format("{:02x}", b);
    return out;
}

std::string base64(const unsigned char* bytes, std::size_t length) {
    // ENCODED_LEN counts the closing null: 32 key bytes need 44 characters plus one, 45; 64
    // signature bytes need 88 plus one. The resize cuts at that null so it doesn't reach the JSON.
    std::string out(sodium_base64_ENCODED_LEN(length, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, length, sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

// Sample bytes of a given length that do not compress to nothing.
std::string noise(std::size_t length, std::uint32_t seed) {
    std::string out(length, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xFF);
    }
    return out;
}

// Writes a ZIP or a gzip-compressed tar archive holding the entries, in order.
Built write_archive(const fs::path& root, const std::string& file,
                    const std::vector<Entry>& entries) {
    struct archive* a = archive_write_new();
    // The format follows the suffix: ".zip" gives ZIP, and any other name is written as pax tar
    // with gzip, so callers name those ".tar.gz".
    const bool zip = file.ends_with(".zip");
    if (zip) {
        archive_write_set_format_zip(a);
    } else {
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
    }
    const fs::path target = root / file;
    fs::create_directories(target.parent_path());
#ifdef _WIN32
    // On Windows the path's native form is wchar_t, so the wide-name call keeps non-ASCII folder
    // names intact.
    const int opened = archive_write_open_filename_w(a, target.c_str());
#else
    const int opened = archive_write_open_filename(a, target.c_str());
#endif
    if (opened != ARCHIVE_OK)
        die(fmt::format("can't write {}: {}", target.string(), archive_error_string(a)));
    // Sum of file sizes, with folders adding nothing. For the Tape Echo presets archive, "init\n"
    // is 5 bytes and "glass pad\n" 10, so installed is 15.
    std::uint64_t installed = 0;
    for (const Entry& e : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_mtime(entry, release_time, 0);
        if (e.path.ends_with("/")) {
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, e.executable ? 0755 : 0644);
            // The size must be in the header before the data is written.
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.bytes.size()));
            installed += e.bytes.size();
        }
        if (archive_write_header(a, entry) != ARCHIVE_OK)
            die(fmt::format("can't add {}: {}", e.path, archive_error_string(a)));
        // An empty file needs only its header, so the data call is skipped.
        if (!e.bytes.empty() && archive_write_data(a, e.bytes.data(), e.bytes.size()) !=
                                    static_cast<la_ssize_t>(e.bytes.size()))
            die(fmt::format("can't add {}: {}", e.path, archive_error_string(a)));
        archive_entry_free(entry);
    }
    if (archive_write_close(a) != ARCHIVE_OK) die(archive_error_string(a));
    archive_write_free(a);
    // Size and digest come from the file read back after close, so they describe the finished
    // compressed bytes, trailer included.
    const std::string bytes = read_whole(target);
    return {file, bytes.size(), sha256_hex(bytes), installed};
}

// One build of a version. parts defaults to an empty array, as for every product but Tape Echo.
Json build_json(const Built& b, std::vector<std::string> formats, Json parts = Json::array()) {
    Json j;
    j["platform"] = "any";
    j["file"] = b.file;
    j["size"] = b.size;
    j["sha256"] = b.sha256;
    j["commit"] = "demo";
    j["formats"] = std::move(formats);
    j["parts"] = std::move(parts);
    j["installed"] = b.installed;
    return j;
}

// A null format marks a part tied to no plug-in format, such as Tape Echo's presets archive.
Json part_json(const Built& b, std::optional<std::string> format) {
    Json j;
    j["format"] = format ? Json(*format) : Json(nullptr);
    j["file"] = b.file;
    j["size"] = b.size;
    j["sha256"] = b.sha256;
    j["installed"] = b.installed;
    return j;
}

// Each version carries exactly one build.
Json version_json(const std::string& version, Json build, std::int64_t released = release_time) {
    Json j;
    j["version"] = version;
    j["channel"] = "release";
    j["released"] = released;
    j["builds"] = Json::array({std::move(build)});
    return j;
}

Json product_json(const std::string& id, const std::string& name, const std::string& kind,
                  Json versions) {
    Json j;
    j["id"] = id;
    j["name"] = name;
    j["kind"] = kind;
    j["versions"] = std::move(versions);
    return j;
}

// Writes index.json and its signature index.sig into the folder.
void publish(const fs::path& folder, std::uint64_t sequence, Json products) {
    Json index;
    index["format"] = 1;
    index["sequence"] = sequence;
    index["products"] = std::move(products);
    // The signature covers these exact bytes, two-space indent and final newline included.
    // index.json is written from the same string, so the file on disk is what was signed.
    const std::string bytes = index.dump(2) + "\n";
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    // The keys are derived anew from the seed on each call, so both publications carry the same
    // public key.
    crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char*>(demo_key_seed));
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()),
                         bytes.size(), sk);
    Json signature;
    // index.sig holds the public key and the detached signature, each in padded standard Base64.
    signature["key"] = base64(pk, sizeof pk);
    signature["signature"] = base64(sig, sizeof sig);
    write_whole(folder / "index.json", bytes);
    write_whole(folder / "index.sig", signature.dump(2) + "\n");
}

// The flags choose what goes in: a .clap file with its control map, a .vst3 bundle folder tree, a
// presets folder. The VST3 binary uses seed + 1, so its bytes differ from the CLAP file made from
// the same seed.
std::vector<Entry> plugin_entries(const std::string& name, std::uint32_t seed, bool clap, bool vst3,
                                  bool presets) {
    std::vector<Entry> e;
    if (clap) {
        e.push_back({name + ".clap", noise(180'000, seed)});
        e.push_back({name + ".control-map.json", "{\"controls\": []}\n"});
    }
    if (vst3) {
        e.push_back(folder(name + ".vst3/"));
        e.push_back(folder(name + ".vst3/Contents/"));
        e.push_back(folder(name + ".vst3/Contents/x86_64-win/"));
        e.push_back(
            {name + ".vst3/Contents/x86_64-win/" + name + ".vst3", noise(210'000, seed + 1)});
        e.push_back({name + ".vst3/Contents/moduleinfo.json", "{\"Name\": \"" + name + "\"}\n"});
    }
    if (presets) {
        e.push_back(folder(name + ".presets/"));
        e.push_back({name + ".presets/Init.qpreset", "init\n"});
        e.push_back({name + ".presets/Glass Pad.qpreset", "glass pad\n"});
    }
    return e;
}

void sample_catalogue(const fs::path& out, const std::optional<fs::path>& program) {
    auto plugin = [&](const std::string& name, const std::string& version, std::uint32_t seed) {
        std::string stem = name;
        // Lowercased, with spaces turned to hyphens: "Aurora Synth" with "1.0.0" gives
        // archives/aurora-synth-1.0.0.zip.
        for (auto& c : stem) c = c == ' ' ? '-' : static_cast<char>(std::tolower(c));
        return write_archive(out, fmt::format("archives/{}-{}.zip", stem, version),
                             plugin_entries(name, seed, true, true, true));
    };
    // Each version has its own seed, so every archive has different bytes and its own digest.
    const Built aurora_1 = plugin("Aurora Synth", "1.0.0", 1);
    const Built aurora_2 = plugin("Aurora Synth", "1.1.0", 2);
    const Built forge_1 = plugin("Drum Forge", "1.0.0", 3);
    const Built forge_2 = plugin("Drum Forge", "1.2.0", 4);
    const Built forge_3 = plugin("Drum Forge", "1.3.0", 5);
    // Tape Echo ships one archive per format and one for every format: only the chosen are fetched.
    const Built echo_clap = write_archive(out, "archives/tape-echo-2.0.0-clap.tar.gz",
                                          plugin_entries("Tape Echo", 6, true, false, false));
    const Built echo_vst3 = write_archive(out, "archives/tape-echo-2.0.0-vst3.tar.gz",
                                          plugin_entries("Tape Echo", 7, false, true, false));
    const Built echo_presets = write_archive(out, "archives/tape-echo-2.0.0-presets.tar.gz",
                                             plugin_entries("Tape Echo", 8, false, false, true));
    const Built library_1 =
        write_archive(out, "archives/aurora-factory-library-1.0.0.tar.gz",
                      {folder("Samples/"),
                       {"Samples/Pad C3.wav", noise(400'000, 9)},
                       {"Samples/Pad C4.wav", noise(400'000, 10)},
                       folder("Patches/"),
                       {"Patches/read me.txt", "Load the pads from Aurora Synth.\n"}});
    // Reuses seeds 9 and 10, so C3 and C4 carry the same bytes as in 1.0.0. C5 and Credits.txt are
    // new, and Patches is gone.
    const Built library_2 = write_archive(out, "archives/aurora-factory-library-1.1.0.tar.gz",
                                          {folder("Samples/"),
                                           {"Samples/Pad C3.wav", noise(400'000, 9)},
                                           {"Samples/Pad C4.wav", noise(400'000, 10)},
                                           {"Samples/Pad C5.wav", noise(400'000, 11)},
                                           {"Credits.txt", "Recorded by QEL.\n"}});
    // The launcher script is the only entry marked executable, so it alone gets mode 0755 among
    // the files.
    const Built manager = write_archive(
        out, "archives/sample-manager-1.0.0.zip",
        {folder("Sample Manager/"),
         {"Sample Manager/Sample Manager", "#!/bin/sh\necho 'QEL Sample Manager'\n", true},
         {"Sample Manager/resources.bin", noise(300'000, 12)},
         {"Sample Manager/Sample Manager.desktop",
          "[Desktop Entry]\r\nType=Application\r\nName=Sample "
          "Manager\r\nExec=sample-manager\r\n"}});

    // Tape Echo's build names the presets archive as its file, while parts list all three archives
    // with their formats.
    const Json echo_parts = Json::array({part_json(echo_clap, "clap"), part_json(echo_vst3, "vst3"),
                                         part_json(echo_presets, std::nullopt)});
    // With next false this builds the first publication. True adds Aurora Synth 1.1.0, Drum Forge
    // 1.3.0 and library 1.1.0, plus the program when --program was given.
    auto products = [&](bool next) {
        Json list = Json::array();
        Json aurora_versions =
            Json::array({version_json("1.0.0", build_json(aurora_1, {"clap", "vst3"}))});
        if (next)
            aurora_versions.push_back(
                version_json("1.1.0", build_json(aurora_2, {"clap", "vst3"})));
        Json p = product_json("zz.qel.aurora-synth", "Aurora Synth", "plugin", aurora_versions);
        p["category"] = "synth";
        p["summary"] = "A warm polyphonic synthesizer.";
        list.push_back(p);

        Json forge_versions =
            Json::array({version_json("1.0.0", build_json(forge_1, {"clap", "vst3"})),
                         version_json("1.2.0", build_json(forge_2, {"clap", "vst3"}))});
        if (next)
            forge_versions.push_back(version_json("1.3.0", build_json(forge_3, {"clap", "vst3"})));
        p = product_json("zz.qel.drum-forge", "Drum Forge", "plugin", forge_versions);
        p["category"] = "drums";
        list.push_back(p);

        p = product_json("zz.qel.tape-echo", "Tape Echo", "plugin",
                         Json::array({version_json(
                             "2.0.0", build_json(echo_presets, {"clap", "vst3"}, echo_parts))}));
        p["category"] = "effect";
        list.push_back(p);

        // Content and app builds list no plug-in formats.
        Json library_versions = Json::array({version_json("1.0.0", build_json(library_1, {}))});
        if (next) library_versions.push_back(version_json("1.1.0", build_json(library_2, {})));
        p = product_json("zz.qel.aurora-factory-library", "Aurora Factory Library", "content",
                         library_versions);
        p["folder"] = "aurora-factory-library";
        p["serves"] = Json::array({"zz.qel.aurora-synth"});
        list.push_back(p);

        list.push_back(product_json("zz.qel.sample-manager", "Sample Manager", "app",
                                    Json::array({version_json("1.0.0", build_json(manager, {}))})));

        // Only the call with next true writes this archive, once per run, so the program appears
        // only in the later publication.
        if (next && program) {
            // The archive holds the program under its own file name (qel-vantry.exe on
            // Windows), the name self-update looks for beside the running program.
            const Built own =
                write_archive(out, "archives/qel-vantry-0.2.0.zip",
                              {{program->filename().string(), read_whole(*program), true}});
            list.push_back(product_json("zz.qel.qel-vantry", "QEL Vantry", "vantry",
                                        Json::array({version_json("0.2.0", build_json(own, {}))})));
        }
        return list;
    };
    // Sequence 1 and 2 order the two publications; next/ gets the higher one.
    publish(out, 1, products(false));
    publish(out / "next", 2, products(true));
}

void many_catalogue(const fs::path& out, int count) {
    // All products share this one archive, so writing stays quick whatever the count.
    const Built shared = write_archive(out, "archives/demo-plugin.zip",
                                       plugin_entries("Demo Plugin", 1, true, true, true));
    Json list = Json::array();
    // Numbers are zero-padded to four digits: i = 7 gives zz.qel.demo-plugin-0007, and from 10000
    // on they take five digits.
    for (int i = 1; i <= count; ++i) {
        Json p = product_json(
            fmt::format("zz.qel.demo-plugin-{:04}", i), fmt::format("Demo Plugin {:04}", i),
            "plugin",
            Json::array({version_json("1.0.0", build_json(shared, {"clap", "vst3"})),
                         version_json("1.1.0", build_json(shared, {"clap", "vst3"}))}));
        p["summary"] = "One of many.";
        list.push_back(p);
    }
    publish(out, 1, list);
}

// The plug-ins named, as zz.qel.named-1, zz.qel.named-2 and so on (names of any length), each
// with an archive of its own whose files bear its name, so that all of them can be installed.
void named_catalogue(const fs::path& out, const std::vector<std::string>& names) {
    Json list = Json::array();
    // Names are numbered and seeded from 1 upward, so each plug-in's archive holds different
    // bytes.
    for (std::size_t i = 0; i < names.size(); ++i) {
        const Built archive = write_archive(
            out, fmt::format("archives/named-{}.zip", i + 1),
            plugin_entries(names[i], static_cast<std::uint32_t>(i + 1), true, true, true));
        Json p = product_json(
            fmt::format("zz.qel.named-{}", i + 1), names[i], "plugin",
            Json::array({version_json("1.0.0", build_json(archive, {"clap", "vst3"}))}));
        p["summary"] = "A plug-in with a name of its own length.";
        list.push_back(p);
    }
    publish(out, 1, list);
}

// Clears what an earlier run wrote into the folder, and only that: the folder may be one the
// caller shares with other files.
void clear_earlier_catalogue(const fs::path& out) {
    // The error_code overload skips names that don't exist without throwing.
    std::error_code ec;
    for (const char* name : {"archives", "next", "index.json", "index.sig"})
        fs::remove_all(out / name, ec);
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* usage =
        "usage: demo-catalogue <folder> [--program <file>] [--many <count>] [--named <name>]...";
    // sodium_init gives -1 on failure; 0 and 1 both mean it is ready.
    if (sodium_init() < 0) die("libsodium can't start");
    std::vector<std::string> args(argv + 1, argv + argc);
    // A first word that looks like an option ("--help") is no folder to write into.
    if (args.empty() || args[0].empty() || args[0].starts_with("-")) die(usage);
    const fs::path out = args[0];
    std::optional<fs::path> program;
    std::optional<int> many;
    std::vector<std::string> named;
    // Options come in pairs after the folder; an option left without its value stops the program.
    for (std::size_t i = 1; i < args.size(); i += 2) {
        if (i + 1 == args.size()) die(fmt::format("{} needs a value; {}", args[i], usage));
        if (args[i] == "--program") {
            // A later --program or --many replaces an earlier one, while each --named adds a name.
            program = args[i + 1];
        } else if (args[i] == "--many") {
            int count = 0;
            const std::string& value = args[i + 1];
            const auto [end, ec] =
                std::from_chars(value.data(), value.data() + value.size(), count);
            if (ec != std::errc() || end != value.data() + value.size() || count < 1)
                die("--many needs a positive count, not " + value);
            many = count;
        } else if (args[i] == "--named") {
            named.push_back(args[i + 1]);
        } else {
            die("unknown option " + args[i]);
        }
    }
    // Cleared before writing, so files of an earlier run can't remain beside the new catalogue.
    clear_earlier_catalogue(out);
    // --many wins over --named, and both win over the sample catalogue, the only mode that uses
    // --program.
    if (many)
        many_catalogue(out, *many);
    else if (!named.empty())
        named_catalogue(out, named);
    else
        sample_catalogue(out, program);
    return 0;
}
