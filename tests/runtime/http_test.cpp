#include "runtime/http.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

namespace tovrel::test {
namespace {

Bytes bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

constexpr char userAgentLine[] = "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n";

class HttpFetch : public testing::Test {
protected:
    TestServer server;
    HttpClient client{server.options()};
};

TEST_F(HttpFetch, PutsOnlyGetHttp10UserAgentAndAcceptOnTheWire) {
    struct Case {
        std::string address;
        std::string scheme;
        std::string head;
    };
    const Case cases[] = {
        {"http://api.kx6.cc/api.php?url=a%26b&apikey=Hk7pWqM2zcYn5Vb942@kqt", "http",
         "GET /api.php?url=a%26b&apikey=Hk7pWqM2zcYn5Vb942@kqt HTTP/1.0\r\nHost: api.kx6.cc\r\n"},
        {"https://ux2.in/api?key=Pq7rVt3KmW9b&url=x#frag", "https",
         "GET /api?key=Pq7rVt3KmW9b&url=x HTTP/1.0\r\nHost: ux2.in\r\n"},
        {"http://dzw.cc", "http", "GET / HTTP/1.0\r\nHost: dzw.cc\r\n"},
        {"HTTPS://UX2.in/a", "https", "GET /a HTTP/1.0\r\nHost: UX2.in\r\n"},
        {"http://dzw.cc/a/../b/./c?#x", "http", "GET /a/../b/./c? HTTP/1.0\r\nHost: dzw.cc\r\n"},
        {"http://user:secret@dzw.cc/x", "http",
         "GET /x HTTP/1.0\r\nHost: dzw.cc\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n"},
    };
    for (const Case& c : cases) {
        server.clearRequests();
        client.fetch(c.address);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u) << c.address;
        EXPECT_EQ(requests[0].scheme, c.scheme);
        EXPECT_EQ(requests[0].head, c.head + userAgentLine + "Accept: */*\r\n\r\n") << c.address;
    }
}

TEST_F(HttpFetch, ReturnsTheWholeBodyWhateverTheStatusAndLength) {
    const std::string html = "<html><body>Not here</body></html>";
    Response notFound = Response::text(html, 404);
    Response zero = Response::text(std::string("abc\0def", 7));
    Response shortLength = Response::text("http://kx6.cc/abcdef");
    shortLength.headers.emplace_back("Content-Length", "5");
    Response noLength = Response::text("http://kx6.cc/nolength");
    noLength.contentLength = false;
    Response empty = Response::text("", 500);
    server.answer("/missing", notFound);
    server.answer("/zero", zero);
    server.answer("/short", shortLength);
    server.answer("/none", noLength);
    server.answer("/empty", empty);

    for (const char* scheme : {"http", "https"}) {
        const std::string base = std::string(scheme) + "://dzw.cc";
        EXPECT_EQ(client.fetch(base + "/missing"), bytes(html)) << scheme;
        const Bytes withZero = client.fetch(base + "/zero");
        EXPECT_EQ(withZero, bytes(std::string_view("abc\0def", 7))) << scheme;
        EXPECT_EQ(responseText(withZero), "abc");
        EXPECT_EQ(client.fetch(base + "/short"), bytes("http://kx6.cc/abcdef")) << scheme;
        EXPECT_EQ(client.fetch(base + "/none"), bytes("http://kx6.cc/nolength")) << scheme;
        EXPECT_TRUE(client.fetch(base + "/empty").empty()) << scheme;
    }
}

TEST_F(HttpFetch, ConnectionDroppedMidBodyGivesTheBytesBeforeItButNotAsWhole) {
    Response dropped = Response::text("http://kx6.cc/partial and the rest never comes");
    dropped.dropAfter = 21;
    server.answer("/drop", dropped);
    server.answer("/missing", Response::text("gone", 404));
    for (const char* base : {"http://dzw.cc", "https://ux2.in"}) {
        SCOPED_TRACE(base);
        HttpRequest request;
        request.address = std::string(base) + "/drop";
        const HttpAnswer cut = client.exchange(request);
        EXPECT_EQ(cut.body, bytes("http://kx6.cc/partial"));
        EXPECT_FALSE(cut.whole);
        request.address = std::string(base) + "/missing";
        const HttpAnswer missing = client.exchange(request);
        EXPECT_EQ(missing.status, 404);
        EXPECT_EQ(missing.body, bytes("gone"));
        EXPECT_TRUE(missing.whole);
    }
}

TEST_F(HttpFetch, CertificateFromAnUnknownCaGivesNothing) {
    server.answer("/api", Response::text("http://ux2.in/secret"));
    HttpOptions untrusted = server.options();
    untrusted.caFile.clear(); // the system's store, which does not know the test CA
    EXPECT_TRUE(HttpClient(untrusted).fetch("https://ux2.in/api?url=x").empty());
    EXPECT_TRUE(server.requests().empty());

    // Right CA, wrong name: 127.0.0.1 is in the certificate, this name is not.
    HttpOptions otherName = server.options();
    otherName.connectTo.insert(otherName.connectTo.begin(),
                               "unnamed.example:443:127.0.0.1:" + std::to_string(server.httpsPort()));
    EXPECT_TRUE(HttpClient(otherName).fetch("https://unnamed.example/api").empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpFetch, FollowsRedirectsButNeverDownToHttp) {
    server.answer("/old", Response::redirect("https://ux2.in/new"));
    server.answer("/new", Response::text("http://ux2.in/short"));
    server.answer("/down", Response::redirect("http://dzw.cc/new"));
    server.answer("/climb", Response::redirect("https://ux2.in/down"));
    server.answer("/ftp", Response::redirect("ftp://dzw.cc/new"));
    for (int i = 0; i < 11; ++i)
        server.answer("/hop" + std::to_string(i), Response::redirect("/hop" + std::to_string(i + 1), 301));
    server.answer("/hop11", Response::text("the end"));

    EXPECT_EQ(client.fetch("http://dzw.cc/old"), bytes("http://ux2.in/short"));
    EXPECT_EQ(client.fetch("https://ux2.in/old"), bytes("http://ux2.in/short"));
    EXPECT_EQ(client.fetch("http://dzw.cc/hop1"), bytes("the end")); // ten redirects
    server.clearRequests();

    EXPECT_TRUE(client.fetch("https://ux2.in/down").empty());
    EXPECT_TRUE(client.fetch("http://dzw.cc/climb").empty()); // the second hop goes down
    EXPECT_TRUE(client.fetch("http://dzw.cc/ftp").empty());
    EXPECT_TRUE(client.fetch("http://dzw.cc/hop0").empty()); // eleven redirects
    for (const RecordedRequest& request : server.requests())
        EXPECT_TRUE(request.line() != "GET /new HTTP/1.0" && request.line() != "GET /hop11 HTTP/1.0")
            << request.line();
}

TEST_F(HttpFetch, AddressesThatDoNotFitSendNothing) {
    const std::string longHost = std::string(63, 'a') + '.' + std::string(63, 'b') + '.' +
                                 std::string(63, 'c') + '.' + std::string(63, 'd');
    ASSERT_EQ(longHost.size(), 255u);
    const std::string object2047 = "/" + std::string(2040, 'o') + "#" + std::string(5, 'f');
    ASSERT_EQ(object2047.size(), 2047u);
    const std::string user127(127, 'u'), password127(127, 'p');

    const std::string refused[] = {
        "",
        "dzw.cc/x",
        "ftp://dzw.cc/x",
        "file:///etc/passwd",
        "http://",
        "http:/dzw.cc/x",
        "http://" + longHost + "e/x",
        "http://dzw.cc" + object2047 + "f",
        "http://dzw.cc" + object2047.substr(0, 2041) + "?" + std::string(6, 'q'),
        "http://" + user127 + "u:" + password127 + "@dzw.cc/x",
        "http://" + user127 + ":" + password127 + "p@dzw.cc/x",
        "http://dzw.cc/a b",
        "http://dzw.cc/a\tb",
        "http://dzw.cc/a\x7f",
        "http://dzw.cc/\xd6\xd0",
        std::string("http://dzw.cc/a\0b", 17),
        "http://dzw.cc:99999/x",
    };
    for (const std::string& address : refused)
        EXPECT_TRUE(client.fetch(address).empty()) << address;
    EXPECT_TRUE(server.requests().empty());

    // At the limits the request goes out.
    HttpOptions options = server.options();
    // Ahead of the server's last entry, which sends every other host to a closed port.
    options.connectTo.insert(options.connectTo.begin(),
                             longHost + ":80:127.0.0.1:" + std::to_string(server.httpPort()));
    const HttpClient limits(options);
    limits.fetch("http://" + longHost + "/x");
    limits.fetch("http://dzw.cc" + object2047);
    limits.fetch("http://" + user127 + ":" + password127 + "@dzw.cc/x");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].line(), "GET /x HTTP/1.0");
    EXPECT_EQ(requests[1].line(), "GET " + object2047.substr(0, 2041) + " HTTP/1.0");
    EXPECT_NE(requests[2].head.find("Authorization: Basic "), std::string::npos);
}

TEST_F(HttpFetch, BodyAbove32MiBGivesNothing) {
    Response block;
    block.body = std::string(1 << 20, 'x');
    block.repeat = 32;
    server.answer("/32", block);
    block.repeat = 33;
    block.contentLength = false;
    server.answer("/33", block);
    EXPECT_EQ(client.fetch("http://dzw.cc/32").size(), std::size_t{32} << 20);
    EXPECT_TRUE(client.fetch("http://dzw.cc/33").empty());
}

TEST_F(HttpFetch, ACookieGoesNeitherToTheNextHopNorToTheNextFetch) {
    // The handle is reused hop after hop and fetch after fetch: nothing one server set may ride along.
    Response cookie = Response::text("set");
    cookie.headers.emplace_back("Set-Cookie", "session=1; Path=/");
    server.answer("/set", cookie);
    Response bounce = Response::redirect("/after");
    bounce.headers.emplace_back("Set-Cookie", "hop=1; Path=/");
    server.answer("/bounce", bounce);
    client.fetch("http://dzw.cc/set");
    client.fetch("http://dzw.cc/bounce");
    client.fetch("http://dzw.cc/after");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    for (const RecordedRequest& request : requests)
        EXPECT_EQ(request.head.find("Cookie"), std::string::npos) << request.head;
}

TEST_F(HttpFetch, ProxyFromTheEnvironmentIsAskedNotToAnswerFromItsCache) {
    // The server stands in for the proxy: it sees the whole address on the request line.
    const std::string proxy = "http://127.0.0.1:" + std::to_string(server.httpPort());
    setenv("http_proxy", proxy.c_str(), 1);
    const Bytes body = HttpClient(HttpOptions{}).fetch("http://dzw.cc/x?y=1#z");
    unsetenv("http_proxy");
    EXPECT_FALSE(body.empty());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].head, std::string("GET http://dzw.cc/x?y=1 HTTP/1.0\r\nHost: dzw.cc\r\n") +
                                    userAgentLine + "Accept: */*\r\nPragma: no-cache\r\n\r\n");
}

using std::chrono::milliseconds;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The production limits scaled down so that each ends a fetch within about a second.
HttpOptions quickLimits(const TestServer& server) {
    HttpOptions options = server.options();
    options.connectLimit = milliseconds(300);
    options.silenceLimit = milliseconds(600);
    options.wholeLimit = milliseconds(1000);
    return options;
}

Response trickle(std::string body, std::size_t bytes, int everyMs) {
    Response response = Response::text(std::move(body));
    response.trickleBytes = bytes;
    response.trickleEveryMs = everyMs;
    return response;
}

TEST_F(HttpFetch, EveryLimitEndsTheFetchWithItsResult) {
    struct Case {
        const char* what;
        std::string address;
        Bytes expected;
        double atMostSeconds;
    };
    // A byte every 100 ms is never silent long enough; only the whole limit ends it.
    server.answer("/endless", trickle(std::string(100000, 'x'), 1, 100));
    server.answer("/quick", trickle("http://kx6.cc/whole", 4, 50));
    server.answer("/stalls", trickle("http://kx6.cc/partial and the rest much later", 21, 5000));
    Response mute = Response::text("never");
    mute.delaySeconds = 5;
    server.answer("/mute", mute);
    // Five hops, each answered just inside the silence limit.
    for (int i = 0; i < 5; ++i) {
        Response hop = Response::redirect("/slow" + std::to_string(i + 1));
        hop.delaySeconds = 0.35;
        server.answer("/slow" + std::to_string(i), hop);
    }
    server.answer("/slow5", Response::text("too late"));

    const Case cases[] = {
        {"a trickle that never ends", "http://dzw.cc/endless", {}, 2.0},
        {"a trickle that ends in time", "https://ux2.in/quick", bytes("http://kx6.cc/whole"), 2.0},
        {"silence after part of the body", "http://dzw.cc/stalls", bytes("http://kx6.cc/partial"), 2.0},
        {"silence before the head", "https://ux2.in/mute", {}, 2.0},
        {"redirects that each take long", "http://dzw.cc/slow0", {}, 2.0},
    };
    const HttpClient limited(quickLimits(server));
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(limited.fetch(c.address), c.expected) << c.what;
        EXPECT_LT(secondsSince(start), c.atMostSeconds) << c.what;
    }
}

TEST_F(HttpFetch, TheReportSaysHowARequestEnded) {
    using End = HttpReport::End;
    struct Case {
        const char* what;
        std::string address;
        End end;
        long status;
        std::string location;
    };
    server.answer("/gone", Response::text("<html>gone</html>", 404));
    Response cut = Response::text("http://kx6.cc/cut-in-the-middle");
    cut.dropAfter = 10;
    server.answer("/cut", cut);
    server.answer("/down", Response::redirect("http://dzw.cc/plain"));
    server.answer("/loop", Response::redirect("/loop", 301));
    server.answer("/endless", trickle(std::string(100000, 'x'), 1, 100));
    server.answer("/stalls", trickle("http://kx6.cc/partial and the rest much later", 21, 5000));
    const Case cases[] = {
        {"an answer", "http://dzw.cc/gone", End::Answered, 404, ""},
        {"a connection broken mid-body", "http://dzw.cc/cut", End::Broken, 200, ""},
        {"no server", "http://nowhere.example/", End::NoAnswer, 0, ""},
        {"not an address", "ftp://dzw.cc/x", End::NotSent, 0, ""},
        {"https down to http", "https://ux2.in/down", End::Downgrade, 302, "http://dzw.cc/plain"},
        {"redirects without end", "http://dzw.cc/loop", End::TooManyRedirects, 301, "/loop"},
        {"silence after part of the body", "http://dzw.cc/stalls", End::Silent, 200, ""},
        {"the whole limit", "http://dzw.cc/endless", End::OutOfTime, 200, ""},
    };
    const HttpClient limited(quickLimits(server));
    for (const Case& c : cases) {
        HttpRequest request;
        request.address = c.address;
        HttpReport report;
        limited.send(request, &report);
        EXPECT_EQ(report.end, c.end) << c.what;
        EXPECT_EQ(report.status, c.status) << c.what;
        EXPECT_EQ(report.location, c.location) << c.what;
    }
}

TEST_F(HttpFetch, AHeadOnlyRequestStopsAtTheFirstHead) {
    server.answer("/r", Response::redirect("/b", 301));
    server.answer("/b", Response::text("the destination"));
    for (const std::string method : {"HEAD", "GET"}) {
        server.clearRequests();
        HttpRequest request;
        request.address = "https://ux2.in/r";
        request.method = method;
        request.headOnly = true;
        HttpReport report;
        EXPECT_TRUE(client.send(request, &report).empty());
        EXPECT_EQ(report.end, HttpReport::End::Answered);
        EXPECT_EQ(report.status, 301);
        EXPECT_EQ(report.location, "/b");
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].line(), method + " /r HTTP/1.0");
    }
}

// A current request ends where the head's length or the last chunk says, though the server keeps the
// connection open; a body cut short of either is not whole. The whole limit is below the silence limit, so a
// client that waited for the connection's end would come back empty.
TEST_F(HttpFetch, ACurrentRequestReadsTheBodyByItsLengthOrItsChunks) {
    const std::string link = "https://ux2.in/a-short-link";
    Response lengthKeptOpen = Response::text(link);
    lengthKeptOpen.version = "HTTP/1.1";
    lengthKeptOpen.keepOpen = true;
    Response chunksKeptOpen = lengthKeptOpen;
    chunksKeptOpen.chunked = true;
    chunksKeptOpen.trickleBytes = 5;
    chunksKeptOpen.trickleEveryMs = 1;
    Response chunksCut = chunksKeptOpen;
    chunksCut.closeAfter = 12;
    Response lengthCut = lengthKeptOpen;
    lengthCut.closeAfter = 12;
    Response toTheEnd = Response::text(link);
    toTheEnd.contentLength = false;
    const struct {
        const char* path;
        Response response;
        std::string body;
        bool whole;
    } cases[] = {
        {"/length", lengthKeptOpen, link, true},
        {"/chunks", chunksKeptOpen, link, true},
        {"/chunks-cut", chunksCut, link.substr(0, 12), false},
        {"/length-cut", lengthCut, link.substr(0, 12), false},
        {"/to-the-end", toTheEnd, link, true},
    };
    HttpOptions options = server.options();
    options.silenceLimit = std::chrono::seconds(5);
    options.wholeLimit = std::chrono::seconds(3);
    const HttpClient current(options);
    for (const auto& c : cases)
        server.answer(c.path, c.response);
    for (const char* base : {"http://dzw.cc", "https://ux2.in"})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(base) + c.path);
            HttpRequest request;
            request.address = base + std::string(c.path);
            request.protocol = HttpRequest::Protocol::Current;
            const HttpAnswer answer = current.exchange(request);
            EXPECT_EQ(answer.status, 200);
            EXPECT_EQ(answer.body, bytes(c.body));
            EXPECT_EQ(answer.whole, c.whole);
        }
}

TEST_F(HttpFetch, SlowHandshakesEndWithinTheLimits) {
    server.answer("/api", Response::text("http://ux2.in/x"));
    for (int i = 0; i < 5; ++i)
        server.answer("/hop" + std::to_string(i), Response::redirect("/hop" + std::to_string(i + 1)));
    server.answer("/hop5", Response::text("too late"));
    const HttpClient limited(quickLimits(server));

    // Longer than the connect limit.
    server.setHandshakeDelay(2);
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(limited.fetch("https://ux2.in/api").empty());
    EXPECT_LT(secondsSince(start), 1.0);

    // Each inside the connect limit, together beyond the whole limit.
    server.setHandshakeDelay(0.25);
    EXPECT_EQ(limited.fetch("https://ux2.in/api"), bytes("http://ux2.in/x"));
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(limited.fetch("https://ux2.in/hop0").empty());
    EXPECT_LT(secondsSince(start), 2.0);
    server.setHandshakeDelay(0);
}

TEST_F(HttpFetch, FetchesOfOneClientRunSideBySide) {
    Response held = Response::text("http://kx6.cc/held");
    held.delaySeconds = 0.6;
    server.answer("/held", held);
    const auto start = std::chrono::steady_clock::now();
    auto first = std::async(std::launch::async, [&] { return client.fetch("https://ux2.in/held"); });
    auto second = std::async(std::launch::async, [&] { return client.fetch("http://dzw.cc/held"); });
    EXPECT_EQ(first.get(), bytes("http://kx6.cc/held"));
    EXPECT_EQ(second.get(), bytes("http://kx6.cc/held"));
    EXPECT_LT(secondsSince(start), 1.1);
}

TEST_F(HttpFetch, AbandonEndsRunningFetchesAtOnceAndSendsNoMore) {
    server.answer("/endless", trickle(std::string(100000, 'x'), 1, 100));
    Response mute = Response::text("never");
    mute.delaySeconds = 30;
    server.answer("/mute", mute);
    auto trickling = std::async(std::launch::async, [&] { return client.fetch("http://dzw.cc/endless"); });
    auto waiting = std::async(std::launch::async, [&] { return client.fetch("https://ux2.in/mute"); });
    std::this_thread::sleep_for(milliseconds(400));
    const auto start = std::chrono::steady_clock::now();
    client.abandon();
    EXPECT_TRUE(trickling.get().empty());
    EXPECT_TRUE(waiting.get().empty());
    EXPECT_LT(secondsSince(start), 0.3);

    server.clearRequests();
    EXPECT_TRUE(client.fetch("http://dzw.cc/endless").empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpFetch, ACancelEndsItsOwnRequestAloneAndTheClientServesOn) {
    Response held = Response::text("http://kx6.cc/held");
    held.delaySeconds = 0.8;
    server.answer("/held", held);
    server.answer("/endless", trickle(std::string(100000, 'x'), 1, 100));
    HttpCancel cancel;
    auto cancelled =
        std::async(std::launch::async, [&] { return client.fetch("http://dzw.cc/endless", &cancel); });
    auto other = std::async(std::launch::async, [&] { return client.fetch("https://ux2.in/held"); });
    std::this_thread::sleep_for(milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    cancel.cancel();
    EXPECT_TRUE(cancelled.get().empty());
    EXPECT_LT(secondsSince(start), 0.3);
    EXPECT_EQ(other.get(), bytes("http://kx6.cc/held"));

    // Cancelled before it starts: no request; the client itself goes on.
    server.clearRequests();
    EXPECT_TRUE(client.fetch("http://dzw.cc/held", &cancel).empty());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(client.fetch("http://dzw.cc/held"), bytes("http://kx6.cc/held"));
}

} // namespace
} // namespace tovrel::test
