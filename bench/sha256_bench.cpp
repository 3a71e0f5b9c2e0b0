// file_sha256 of a 256 MiB file, against libsodium's SHA-256 of the same bytes in memory.

#include <benchmark/benchmark.h>
#include <sodium.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "index/digest.hpp"

namespace {

// 256 << 20 is 268,435,456 bytes.
constexpr std::size_t file_size = 256u << 20;

// The bytes and the file holding them; the file lives in its own folder under $TMPDIR and is
// removed at exit.
struct BigFile {
    std::vector<unsigned char> bytes;
    std::filesystem::path folder;
    std::filesystem::path path;

    // sodium_init must succeed before randombytes_buf; random bytes give the hash no easy pattern.
    BigFile() : bytes(file_size) {
        if (sodium_init() < 0) std::abort();
        randombytes_buf(bytes.data(), bytes.size());
        std::string templ = (std::filesystem::temp_directory_path() / "qel-sha256-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, which is why the template is a writable
        // string.
        if (!::mkdtemp(templ.data())) std::abort();
        folder = templ;
        path = folder / "archive.bin";
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // A failed write aborts, so no benchmark ever hashes a partial file.
        if (!out) std::abort();
    }
    // The error_code overload keeps a failed removal from throwing during static destruction at
    // exit.
    ~BigFile() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

BigFile& big_file() {
    // A static local builds the file once, on first use, and destroys it at program exit.
    static BigFile file;
    return file;
}

void BM_file_sha256(benchmark::State& state) {
    BigFile& f = big_file();
    for (auto _ : state) {
        // Each iteration reads the whole file from disk again, unlike the in-memory baseline
        // below.
        auto digest = vantry::file_sha256(f.path);
        if (!digest) state.SkipWithError(digest.error().text().c_str());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
}
BENCHMARK(BM_file_sha256)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_sodium_sha256_in_memory(benchmark::State& state) {
    BigFile& f = big_file();
    unsigned char out[crypto_hash_sha256_BYTES];
    for (auto _ : state) {
        // Hashes the same bytes already in memory, with no file reads.
        crypto_hash_sha256(out, f.bytes.data(), f.bytes.size());
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
}
BENCHMARK(BM_sodium_sha256_in_memory)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
