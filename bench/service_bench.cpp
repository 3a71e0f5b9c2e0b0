// Streaming a large answer body through get(): throughput over loopback HTTP and HTTPS, and the
// growth of the process's peak memory while 1 GiB passes through (it should stay flat).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <vector>

#include "service/calls.hpp"
#include "support/loopback_service.hpp"
#include "support/test_ca.hpp"

namespace {

using vantry::testing::Answer;
using vantry::testing::LoopbackService;

// ru_maxrss is the process's high-water mark in KiB on Linux, so it can only grow between calls.
long peak_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Scripts the path "big" to serve a generated 1 GiB body, reads it through get() in 256 KiB
// chunks, and reports how far the peak rose over all iterations.
void stream(benchmark::State& state, LoopbackService& service, vantry::Client& client) {
    const std::uint64_t size = std::uint64_t{1} << 30;
    Answer big;
    big.generated_size = size;
    service.script("big", big);
    std::vector<char> chunk(256 * 1024);
    long before = peak_kib();
    for (auto _ : state) {
        auto body = vantry::get(client, "big");
        // A failed request skips the benchmark and returns before any throughput or memory figure
        // is set.
        if (!body) {
            state.SkipWithError(body.error().message().c_str());
            return;
        }
        std::uint64_t total = 0;
        for (;;) {
            auto n = body->read(chunk.data(), chunk.size());
            // The loop stops on a read error or a zero-length read; either way a short total is
            // reported next.
            if (!n || *n == 0) break;
            total += *n;
        }
        if (total != size) state.SkipWithError("short body");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    // Because the peak only rises, the difference is the growth caused by streaming; dividing KiB
    // by 1024 gives MiB.
    state.counters["peak_growth_MiB"] = static_cast<double>(peak_kib() - before) / 1024.0;
}

void BM_GetStreamHttp(benchmark::State& state) {
    LoopbackService service;
    vantry::Client client = vantry::make_client(service.base_url());
    stream(state, service, client);
}
// Two iterations move 2 GiB in all, timed by wall clock.
BENCHMARK(BM_GetStreamHttp)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_GetStreamHttps(benchmark::State& state) {
    vantry::testing::TestCa ca;
    LoopbackService service(ca);
    vantry::Client client = vantry::make_client(service.base_url());
    // The client trusts the test CA's file, so the TLS handshake with the loopback service can
    // verify.
    client.agent.test_ca_file = ca.ca_file();
    stream(state, service, client);
}
BENCHMARK(BM_GetStreamHttps)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
