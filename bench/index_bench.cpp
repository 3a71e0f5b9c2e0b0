// read_index of a large signed index, against a plain nlohmann parse of the same bytes.

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <array>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "index/read_index.hpp"

namespace {

// Holds the index text, its signature record as compact JSON, and the trusted keys passed to
// read_index; all three come from one key pair, so the signature check can succeed.
struct Signed {
    std::string index;
    std::string signature;
    std::vector<std::string> trusted;
};

// sodium_base64_ENCODED_LEN counts the closing NUL, so the string is one byte too long until
// pop_back drops it; for a 32-byte key that is 45 bytes trimmed to 44 characters.
std::string base64(const unsigned char* bytes, std::size_t n) {
    std::string out(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, n, sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();
    return out;
}

// 10,000 products with 5 versions of 2 builds each, written as a publisher would (indented).
const Signed& large_index() {
    // The lambda runs once, on first call, so both benchmarks read the same bytes and the building
    // is never timed; sodium_init must succeed before any key or signature call.
    static const Signed made = [] {
        if (sodium_init() < 0) std::abort();
        const std::string digest(64, 'c');
        nlohmann::ordered_json products = nlohmann::ordered_json::array();
        // 10,000 products of 5 versions with 2 builds each make 100,000 build records.
        for (int p = 0; p < 10000; ++p) {
            std::string id = "zz.qel.product-" + std::to_string(p);
            nlohmann::ordered_json versions = nlohmann::ordered_json::array();
            for (int v = 0; v < 5; ++v) {
                std::string version = "1." + std::to_string(v) + ".0";
                nlohmann::ordered_json builds = nlohmann::ordered_json::array();
                for (const char* platform : {"windows-x64", "any"}) {
                    builds.push_back({{"platform", platform},
                                      {"file", id + "/" + version + "/" + platform + ".zip"},
                                      {"size", 1000000 + p},
                                      {"sha256", digest},
                                      {"commit", "0123456789abcdef"},
                                      {"formats", {"clap", "vst3"}},
                                      {"installed", 5000000}});
                }
                // Only the last version (v == 4) is on the beta channel; the other four are
                // release.
                versions.push_back({{"version", version},
                                    {"channel", v == 4 ? "beta" : "release"},
                                    {"released", 1700000000 + v},
                                    {"builds", builds}});
            }
            products.push_back({{"id", id},
                                {"name", "Product " + std::to_string(p)},
                                {"kind", "plugin"},
                                {"versions", versions},
                                {"category", "effect"},
                                {"summary", "A plug-in made for the benchmark."}});
        }
        // ordered_json keeps keys in insertion order, and dump(2) indents by two spaces, so the
        // signed text comes out the same on every run.
        nlohmann::ordered_json doc = {{"format", 1}, {"sequence", 42}, {"products", products}};
        Signed s;
        s.index = doc.dump(2);
        std::array<unsigned char, 32> pk{}, seed{};
        std::array<unsigned char, 64> sk{}, sig{};
        // A fixed seed gives the same key pair, and so the same signature, each time.
        seed.fill(9);
        crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data());
        // The detached signature covers exactly the bytes of s.index, so any later change to that
        // string would make verification fail.
        crypto_sign_detached(sig.data(), nullptr,
                             reinterpret_cast<const unsigned char*>(s.index.data()), s.index.size(),
                             sk.data());
        std::string key = base64(pk.data(), pk.size());
        s.signature =
            nlohmann::json{{"key", key}, {"signature", base64(sig.data(), sig.size())}}.dump();
        // The trusted list holds the same base64 public key that the signature record names.
        s.trusted = {key};
        return s;
    }();
    return made;
}

void BM_read_index(benchmark::State& state) {
    const Signed& s = large_index();
    for (auto _ : state) {
        auto index = vantry::read_index(s.index, s.signature, s.trusted, 41);
        // A failed read ends the benchmark with the error's message instead of timing failures.
        if (!index) state.SkipWithError(index.error().message().c_str());
        benchmark::DoNotOptimize(index);
    }
    // Both benchmarks count the same index bytes, so their throughputs compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.index.size()));
    state.counters["index_bytes"] = static_cast<double>(s.index.size());
}
BENCHMARK(BM_read_index)->Unit(benchmark::kMillisecond);

void BM_nlohmann_parse(benchmark::State& state) {
    const Signed& s = large_index();
    for (auto _ : state) {
        // This is the baseline: a parse of the same text with no signature check.
        auto doc = nlohmann::json::parse(s.index);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.index.size()));
}
BENCHMARK(BM_nlohmann_parse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
