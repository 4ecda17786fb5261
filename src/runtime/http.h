#pragma once

#include "runtime/text.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovrel {

// What the outside world decides about every connection; empty in production.
struct HttpOptions {
    // libcurl connect-to entries, "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT": the named host stays on
    // the request line, in Host and in TLS name checks while the connection goes elsewhere.
    std::vector<std::string> connectTo;
    // A CA bundle to trust instead of the system's; empty: the system's.
    std::string caFile;
    // Each connection, its TLS handshake included, must be made within this.
    std::chrono::milliseconds connectLimit{10000};
    // A server silent this long ends the fetch; what arrived is kept.
    std::chrono::milliseconds silenceLimit{30000};
    // The whole fetch, every redirect included, ends within this; one cut off gives empty bytes.
    std::chrono::milliseconds wholeLimit{60000};
};

// One request of a configured service: a GET, or a POST with one body or none.
struct HttpRequest {
    // Classic: the built-in services' head (HTTP/1.0, the old agent, no ALPN), the body running to the
    // connection's end. Current: HTTP/1.1 with the program's own agent unless a header names one, the body
    // as long as Content-Length or the chunks say, on a connection used for this request alone.
    enum class Protocol { Classic, Current };

    std::string address;
    Protocol protocol = Protocol::Classic;
    std::string method = "GET"; // "GET" or "POST"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string contentType; // empty: no Content-Type of our own
    // Ends at the first answer's head: no redirect followed, no body read. "HEAD" is a method for this.
    bool headOnly = false;
    // When the request must be over at the latest; unset: the client's whole limit from its start.
    std::chrono::steady_clock::time_point until{};
};

// How a request ended, for whoever tells the user why.
struct HttpReport {
    enum class End {
        NotSent,          // not an address the client sends to
        NoAnswer,         // no answer's head arrived: no connection, no TLS, no reply
        Answered,         // an answer, its body whole
        Silent,           // the server fell silent; what arrived is kept
        Broken,           // the connection broke before the answer's end; what arrived is kept
        OutOfTime,        // the whole limit passed
        TooLarge,         // over the size cap
        Downgrade,        // a redirect from https to http, not followed
        TooManyRedirects, // more redirects than the client follows
        Abandoned,
    };
    End end = End::NotSent;
    long status = 0;      // the status of the last answer; 0 without one
    std::string location; // its Location, as sent
};

// Ends the requests it is handed to at once, from any thread, with empty bytes; the client serves the
// others on.
class HttpCancel final {
public:
    HttpCancel();
    ~HttpCancel();
    HttpCancel(const HttpCancel&) = delete;
    HttpCancel& operator=(const HttpCancel&) = delete;

    void cancel();
    bool cancelled() const;

private:
    friend class HttpClient;
    struct State;
    std::unique_ptr<State> m_state;
};

// What a request brought back.
struct HttpAnswer {
    long status = 0; // the last hop's; 0 when no answer came
    Bytes body;
    bool whole = false; // the body ended as the server ended it: no reset, limit or cancel cut it short
};

// A synchronous GET of the whole address; the body whatever the status, empty on any failure.
// Fetches of one client from several threads run side by side.
class HttpClient final {
public:
    explicit HttpClient(HttpOptions options);
    ~HttpClient();

    Bytes fetch(std::string_view address, const HttpCancel* cancel = nullptr) const;
    // The same rules as fetch, for any request it describes.
    Bytes send(const HttpRequest& request, HttpReport* report = nullptr,
               const HttpCancel* cancel = nullptr) const;
    // The same request, with the status and whether the body came whole.
    HttpAnswer exchange(const HttpRequest& request, const HttpCancel* cancel = nullptr) const;

    // Ends every running fetch at once with empty bytes; later fetches give empty bytes without a request.
    void abandon() const;

    const HttpOptions& options() const { return m_options; }

private:
    struct Session;

    HttpOptions m_options;
    std::unique_ptr<Session> m_session;
};

// The bytes up to the first zero byte, unconverted.
Text responseText(const Bytes& bytes);

} // namespace tovrel
