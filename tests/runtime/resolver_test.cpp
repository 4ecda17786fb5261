#include "runtime/http.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

namespace tovrel {
namespace {

using std::chrono::milliseconds;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The resolver this test runs under: port 53 of 127.0.0.1, held here, where every query is swallowed.
class SilentResolver final {
public:
    SilentResolver() : m_socket(::socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_bound =
            m_socket >= 0 && ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~SilentResolver() {
        if (m_socket >= 0) ::close(m_socket);
    }
    SilentResolver(const SilentResolver&) = delete;
    SilentResolver& operator=(const SilentResolver&) = delete;

    bool bound() const { return m_bound; }
    // Whether a query has arrived since the last look.
    bool asked() const {
        char buffer[512];
        bool any = false;
        while (::recv(m_socket, buffer, sizeof buffer, MSG_DONTWAIT) > 0)
            any = true;
        return any;
    }

private:
    int m_socket;
    bool m_bound = false;
};

constexpr char unresolvable[] = "http://never.answers.example/x";

class PendingLookup : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_resolver.bound()) << "port 53 of 127.0.0.1 is not ours"; }
    // Whatever ended the fetch, the lookup had been asked for and was still pending.
    void TearDown() override { EXPECT_TRUE(m_resolver.asked()) << "no lookup reached the silent resolver"; }

    SilentResolver m_resolver;
};

TEST_F(PendingLookup, EveryLimitHolds) {
    struct Case {
        const char* what;
        milliseconds connect, whole;
    };
    const Case cases[] = {
        {"connect limit", milliseconds(300), milliseconds(60000)},
        {"whole limit", milliseconds(10000), milliseconds(300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpOptions options;
        options.connectLimit = c.connect;
        options.wholeLimit = c.whole;
        const HttpClient client(options);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(client.fetch(unresolvable).empty());
        // The lookup itself would take 30 s.
        EXPECT_LT(secondsSince(start), 2.0);
    }
}

TEST_F(PendingLookup, AbandonAndCancelHold) {
    const HttpClient client{HttpOptions{}};
    HttpCancel cancel;
    struct Way {
        const char* what;
        std::function<void()> end;
        const HttpCancel* cancel;
    };
    const Way ways[] = {
        {"cancel", [&] { cancel.cancel(); }, &cancel},
        {"abandon", [&] { client.abandon(); }, nullptr},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        auto fetch = std::async(std::launch::async, [&] { return client.fetch(unresolvable, way.cancel); });
        std::this_thread::sleep_for(milliseconds(300));
        const auto start = std::chrono::steady_clock::now();
        way.end();
        EXPECT_TRUE(fetch.get().empty());
        EXPECT_LT(secondsSince(start), 1.0);
    }
}

} // namespace
} // namespace tovrel
