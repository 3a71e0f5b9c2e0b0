/*
 * Tests the HTTP calls a Client makes against a LoopbackService on the local machine. make_client
 * normalises the base address, and get requests a path below it and returns a body that is read
 * later. get_whole reads that body into memory up to a byte limit. Errors are checked by kind and
 * exact text: answers outside 2xx are BadAnswer, failures of the exchange itself are Unreachable,
 * and faults in the body show up only when it is read. Each test scripts the service's answers
 * first and then inspects what the service received.
 */
#include "service/calls.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/loopback_service.hpp"
#include "support/sandbox.hpp"
#include "support/test_ca.hpp"

namespace vantry {
namespace {

using testing::Answer;
using testing::LoopbackService;

// Folds both stages into one string: failures of get get the prefix "error: " and failures while
// reading the body get "read error: ", so a test can tell which stage failed.
std::string get_text(Client& client, std::string_view path) {
    auto body = get(client, path);
    if (!body) return "error: " + body.error().message();
    auto bytes = body->read_all();
    if (!bytes) return "read error: " + bytes.error().text();
    return *bytes;
}

// A port that was just free: a listener is opened on it and closed again.
int closed_port() {
    LoopbackService probe;
    return probe.port();
}

// A slash is added only when the base lacks one, so paths are always appended after exactly one
// slash. An empty base becomes "/", and the user agent is a fixed text.
TEST(MakeClient, BaseAlwaysEndsInOneSlash) {
    EXPECT_EQ(make_client("https://a.example/x").base, "https://a.example/x/");
    EXPECT_EQ(make_client("https://a.example/x/").base, "https://a.example/x/");
    EXPECT_EQ(make_client("").base, "/");
    EXPECT_EQ(make_client("").agent.user_agent, "QEL-Vantry/0.1.8");
}

TEST(Get, SendsUserAgentToTheBaseAddressPlusPath) {
    LoopbackService service;
    service.put("sub/index.json", "{}");
    // The base ends in "sub" without a slash, so the request path "sub/index.json" also shows the
    // slash being added.
    Client client = make_client(service.base_url() + "sub");
    EXPECT_EQ(get_text(client, "index.json"), "{}");
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "sub/index.json");
    EXPECT_EQ(requests[0].header("User-Agent"), "QEL-Vantry/0.1.8");
    // Only checks that gzip is offered, not the whole header value.
    EXPECT_NE(requests[0].header("Accept-Encoding").find("gzip"), std::string::npos);
}

TEST(Get, StatusOutsideSuccessIsBadAnswerWithAddressAndStatusText) {
    LoopbackService service;
    Client client = make_client(service.base_url());
    struct Case {
        int status;
        std::string text;
    };
    // 304 is included because only 2xx counts as success: a 3xx that is not followed is a wrong
    // answer too. Each message names the full address and the status code with its phrase.
    for (const Case& c : {Case{404, "404 Not Found"}, Case{500, "500 Internal Server Error"},
                          Case{429, "429 Too Many Requests"}, Case{304, "304 Not Modified"}}) {
        service.script("x", Answer::with_status(c.status, "body"));
        auto body = get(client, "x");
        ASSERT_FALSE(body) << c.status;
        EXPECT_TRUE(body.error().is<Error::BadAnswer>());
        EXPECT_EQ(body.error().message(),
                  "the vantry's service answered wrongly: " + service.url("x") + ": " + c.text);
    }
}

TEST(StatusText, CodeWithoutStandardPhrase) {
    // A code with no standard phrase still shows its number, followed by a fixed placeholder.
    EXPECT_EQ(status_text(599), "599 <unknown status code>");
}

TEST(Get, FollowsRedirectsAndGivesUpAfterTen) {
    LoopbackService service;
    Client client = make_client(service.base_url());
    // a redirects to b with 301, and b redirects to c with the service's default status, so two
    // hops are followed before the body arrives.
    service.redirect("a", "b", 301);
    service.redirect("b", "c");
    service.put("c", "final");
    EXPECT_EQ(get_text(client, "a"), "final");

    service.redirect("loop", "loop");
    auto body = get(client, "loop");
    ASSERT_FALSE(body);
    EXPECT_TRUE(body.error().is<Error::Unreachable>());
    EXPECT_EQ(body.error().message(), "the vantry's service can't be reached: too many redirects");
    // The service sees 11 requests, the first plus ten followed redirects, after which the client
    // stops asking.
    EXPECT_EQ(service.count("loop"), 11u);  // the first request and ten redirects
}

TEST(Get, ExchangeFailuresAreUnreachableWithTheClientsText) {
    // Covers failures before any answer arrives: a refused connection, a host name that does not
    // resolve, and three bases that are not usable http addresses (no scheme, a file scheme, an
    // unclosed bracket).
    Client refused = make_client("http://127.0.0.1:" + std::to_string(closed_port()) + "/");
    Client unknown_host = make_client(testing::unresolvable_base());
    Client no_scheme = make_client("127.0.0.1:1/");
    Client bad_scheme = make_client("file:///etc/");
    Client malformed = make_client("http://[::1/");
    struct Case {
        Client* client;
        std::string starts_with;
    };
    for (const Case& c : {Case{&refused, "io: Connection refused (os error 111)"},
                          Case{&unknown_host, "host not found"}, Case{&no_scheme, "bad uri: "},
                          Case{&bad_scheme, "bad uri: "}, Case{&malformed, "bad uri: "}}) {
        auto body = get(*c.client, "index.json");
        ASSERT_FALSE(body) << c.client->base;
        ASSERT_TRUE(body.error().is<Error::Unreachable>()) << body.error().message();
        // rfind(prefix, 0) == 0 is a starts-with test. Only the start of the client's text is
        // fixed.
        EXPECT_EQ(body.error().get<Error::Unreachable>()->why.rfind(c.starts_with, 0), 0u)
            << c.client->base << " gave " << body.error().message();
    }
}

TEST(Get, ProxyAddressThatCannotBeUsedIsAnInvalidProxyUrl) {
    // Every other proxy variable is cleared first, so only ALL_PROXY, set per case, can choose the
    // proxy.
    testing::ScopedEnv env;
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy",
                             "NO_PROXY", "all_proxy"}) {
        env.unset(name);
    }
    LoopbackService service;
    Client client = make_client(service.base_url());
    // A malformed scheme, an unclosed IPv6 bracket and an unknown proxy scheme all give the same
    // fixed message.
    for (const char* proxy : {"ht!tp://bad", "http://[::1", "socks9://127.0.0.1:1"}) {
        env.set("ALL_PROXY", proxy);
        auto body = get(client, "index.json");
        ASSERT_FALSE(body) << proxy;
        EXPECT_EQ(body.error().message(),
                  "the vantry's service can't be reached: invalid proxy url")
            << proxy;
    }
    // No request reached the service, so the bad proxy is refused before the request is sent.
    EXPECT_EQ(service.count("index.json"), 0u);
}

TEST(Get, HeaderBlockOver64KiBIsUnreachable) {
    LoopbackService service;
    Client client = make_client(service.base_url());
    Answer answer = Answer::bytes("x");
    // 70000 bytes of padding in one header push the header block past 65536 bytes. The message
    // starts with a fixed text and ends with the limit.
    answer.headers.emplace_back("X-Padding", std::string(70000, 'p'));
    service.script("big-header", answer);
    auto body = get(client, "big-header");
    ASSERT_FALSE(body);
    ASSERT_TRUE(body.error().is<Error::Unreachable>()) << body.error().message();
    EXPECT_EQ(body.error().get<Error::Unreachable>()->why.rfind("response header is too big: ", 0),
              0u);
    EXPECT_TRUE(body.error().get<Error::Unreachable>()->why.ends_with(" > 65536"));
}

TEST(Get, DecodesGzipAndReportsBadGzipWhileReading) {
    LoopbackService service;
    Client client = make_client(service.base_url());
    Answer packed = Answer::bytes(std::string(100000, 'z'));
    // gzip = true makes the service compress the body, and the client must hand back the 100000
    // original bytes.
    packed.gzip = true;
    service.script("packed", packed);
    EXPECT_EQ(get_text(client, "packed"), std::string(100000, 'z'));

    Answer broken = Answer::bytes("this is not gzip data at all");
    // The header claims gzip but the body is plain text. get itself succeeds, and decoding fails
    // only when the body is read.
    broken.headers.emplace_back("Content-Encoding", "gzip");
    service.script("broken", broken);
    std::string got = get_text(client, "broken");
    EXPECT_EQ(got.rfind("read error: gzip decompression failed: ", 0), 0u) << got;
}

TEST(Get, BodyCutShortIsAReadFailure) {
    LoopbackService service;
    Client client = make_client(service.base_url());
    Answer cut = Answer::bytes(std::string(50000, 'c'));
    // The service stops after 1000 of 50000 bytes, and the short body surfaces as an io failure
    // while reading.
    cut.cut_after = 1000;
    service.script("cut", cut);
    std::string got = get_text(client, "cut");
    EXPECT_EQ(got.rfind("read error: io: ", 0), 0u) << got;
}

TEST(Get, LargeBodyIsPulledAsTheCallerReads) {
    LoopbackService service;
    Client client = make_client(service.base_url());
    Answer big;
    // Bytes follow testing::pattern_byte by offset, so content and order can be checked anywhere
    // in the stream.
    big.generated_size = std::uint64_t{1} << 30;  // 1 GiB, made as it is sent
    service.script("big", big);
    auto body = get(client, "big");
    ASSERT_TRUE(body) << body.error().message();
    char chunk[4096];
    auto n = body->read(chunk, sizeof chunk);
    ASSERT_TRUE(n);
    ASSERT_GT(*n, 0u);
    for (std::size_t i = 0; i < *n; ++i) ASSERT_EQ(chunk[i], testing::pattern_byte(i));
    // The client holds back while nobody reads: only socket buffers' worth has been sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The 64 MiB bound leaves room for buffers while staying far below the 1 GiB body.
    EXPECT_LT(service.streamed_bytes(), std::uint64_t{64} << 20);

    // Reading on delivers every byte in order.
    std::uint64_t offset = *n;
    std::uint64_t mismatches = 0;
    // 2000 reads of up to 4096 bytes each check at most about 8 MB. A read may return fewer bytes,
    // so offset advances by what each read gives.
    for (int i = 0; i < 2000; ++i) {
        auto m = body->read(chunk, sizeof chunk);
        ASSERT_TRUE(m);
        for (std::size_t j = 0; j < *m; ++j)
            mismatches += chunk[j] != testing::pattern_byte(offset + j);
        offset += *m;
    }
    EXPECT_EQ(mismatches, 0u);
}

// The decoded bytes count, so a small gzip answer that unpacks to more than the limit is refused;
// a body of exactly the limit is whole.
TEST(GetWhole, ABodyOverItsLimitIsABadAnswerHoweverItIsEncoded) {
    LoopbackService service;
    Client client = make_client(service.base_url());
    // 1 << 20 is 1048576, the number in the expected message.
    constexpr std::size_t limit = 1 << 20;
    Answer plain = Answer::bytes(std::string(limit + 1, 'p'));
    // limit + 1 zero bytes compress to far fewer bytes on the wire, but the decoded size is what
    // is checked against the limit.
    Answer bomb = Answer::bytes(std::string(limit + 1, '\0'));
    bomb.gzip = true;
    service.script("plain", plain);
    service.script("bomb", bomb);
    for (const char* path : {"plain", "bomb"}) {
        auto body = get_whole(client, path, limit);
        ASSERT_FALSE(body) << path;
        EXPECT_EQ(body.error().message(),
                  "the vantry's service answered wrongly: the response body is larger than "
                  "request limit: 1048576")
            << path;
    }
    service.script("exact", Answer::bytes(std::string(limit, 'e')));
    auto exact = get_whole(client, "exact", limit);
    ASSERT_TRUE(exact) << exact.error().message();
    EXPECT_EQ(exact->size(), limit);
}

// A service that stops sending ends the transfer as unreachable after the stall time, whether
// the body is read whole or streamed; one that is slow but keeps sending is waited for.
TEST(GetWhole, AStalledAnswerIsUnreachableASlowOneCompletes) {
    LoopbackService service;
    Client client = make_client(service.base_url());
    // A one-second stall time keeps the test short.
    client.agent.stall_seconds = 1;
    Answer after_headers = Answer::bytes(std::string(1000, 'h'));
    // stall_after 0 stops sending right after the headers, and 100 stops after 100 body bytes.
    // Both must time out, through get_whole and while reading a streamed body.
    after_headers.stall_after = 0;
    Answer midway = Answer::bytes(std::string(1000, 'm'));
    midway.stall_after = 100;
    service.script("after-headers", after_headers);
    service.script("midway", midway);
    for (const char* path : {"after-headers", "midway"}) {
        auto whole = get_whole(client, path, 1 << 20);
        ASSERT_FALSE(whole) << path;
        EXPECT_EQ(whole.error().message(),
                  "the vantry's service can't be reached: body data reading stalled")
            << path;
        EXPECT_EQ(get_text(client, path), "read error: body data reading stalled") << path;
    }
    Answer slow = Answer::bytes("slow!");
    // Each 0.4 s gap stays under the one-second stall time even though the total exceeds it, so
    // the limit applies to the wait between bytes, not to the whole transfer.
    slow.pace = std::chrono::milliseconds(400);  // two seconds in all, a byte every 0.4 s
    service.script("slow", slow);
    auto whole = get_whole(client, "slow", 1 << 20);
    ASSERT_TRUE(whole) << whole.error().message();
    EXPECT_EQ(*whole, "slow!");
}

TEST(Get, HttpsWithTheTestCa) {
    testing::TestCa ca;
    LoopbackService service(ca);
    service.put("index.sig", "signed");
    Client client = make_client(service.base_url());

    // Without the test CA, the service's certificate is not trusted, and the failure is
    // Unreachable with a why starting "tls: ".
    auto untrusted = get(client, "index.sig");
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error().get<Error::Unreachable>()->why.rfind("tls: ", 0), 0u)
        << untrusted.error().message();

    // Setting test_ca_file on the same client is enough for the next request to succeed.
    client.agent.test_ca_file = ca.ca_file();
    EXPECT_EQ(get_text(client, "index.sig"), "signed");
}

}  // namespace
}  // namespace vantry
