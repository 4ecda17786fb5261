#include "runtime/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tovrel {

namespace {

// The room of the split, as the address's parts are written.
constexpr std::size_t maxHost = 255;
constexpr std::size_t maxUser = 127;
constexpr std::size_t maxPassword = 127;
constexpr std::size_t maxObject = 2047;

// A hostile server must not exhaust memory.
constexpr std::size_t maxBody = std::size_t{32} << 20;

constexpr int maxRedirects = 10;

constexpr char userAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr char ownAgent[] = "Tovrel/1.0";

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    void operator()(char* text) const { curl_free(text); }
};
using EasyHandle = std::unique_ptr<CURL, CurlDeleter>;
// CURLM and CURL are the same type to the compiler.
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using UrlHandle = std::unique_ptr<CURLU, CurlDeleter>;
using CurlText = std::unique_ptr<char, CurlDeleter>;

// Once per process; a failed initialisation is tried again by the next fetch.
bool curlReady() {
    static std::mutex mutex;
    static bool ready = false;
    const std::lock_guard lock(mutex);
    if (!ready) ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// Every byte must stand on the request line as it is: printable ASCII, no space.
bool requestLineSafe(std::string_view address) {
    return std::all_of(address.begin(), address.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c > 0x20 && c < 0x7F;
    });
}

// Length of a part that may be absent; npos when the split failed.
std::size_t partLength(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    const CURLUcode code = curl_url_get(url, part, &text, 0);
    const CurlText owned(text);
    if (code == CURLUE_OK) return std::string_view(text).size();
    if (code == CURLUE_NO_USER || code == CURLUE_NO_PASSWORD) return 0;
    return std::string_view::npos;
}

struct Split {
    UrlHandle url;
    bool https = false;
};

// The address without its fragment, split; nothing when it does not fit or is not http(s).
std::optional<Split> splitAddress(std::string_view address) {
    if (address.empty() || !requestLineSafe(address)) return std::nullopt;

    // The object is everything after the authority, its "#" part included.
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos || address.substr(colon + 1, 2) != "//") return std::nullopt;
    const std::size_t objectStart = address.find_first_of("/?#", colon + 3);
    if (objectStart != std::string_view::npos && address.size() - objectStart > maxObject)
        return std::nullopt;

    Split split{UrlHandle(curl_url()), false};
    if (!split.url) return std::nullopt;
    const std::string withoutFragment(address.substr(0, address.find('#')));
    if (curl_url_set(split.url.get(), CURLUPART_URL, withoutFragment.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK)
        return std::nullopt;

    char* scheme = nullptr;
    if (curl_url_get(split.url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return std::nullopt;
    const CurlText ownedScheme(scheme);
    const std::string_view schemeName(scheme);
    if (schemeName != "http" && schemeName != "https") return std::nullopt;
    split.https = schemeName == "https";

    const std::size_t host = partLength(split.url.get(), CURLUPART_HOST);
    const std::size_t user = partLength(split.url.get(), CURLUPART_USER);
    const std::size_t password = partLength(split.url.get(), CURLUPART_PASSWORD);
    if (host == 0 || host > maxHost || user > maxUser || password > maxPassword) return std::nullopt;
    return split;
}

using Clock = std::chrono::steady_clock;

// What one hop of a fetch gathers.
struct Sink {
    CURL* curl = nullptr;
    Bytes body;
    bool tooLarge = false;
    std::string location;
    bool redirect = false;
    bool headOnly = false;
    Clock::time_point lastByte;
    CURLcode result = CURLE_OK;
    std::optional<std::size_t> announcedLength; // what the head's Content-Length said
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* userData) {
    auto& sink = *static_cast<Sink*>(userData);
    const std::size_t length = size * count;
    sink.lastByte = Clock::now();
    if (length > maxBody - sink.body.size()) {
        sink.tooLarge = true;
        return 0; // anything but length aborts the transfer
    }
    sink.body.insert(sink.body.end(), data, data + length);
    return length;
}

bool startsWithNoCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() &&
           std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// Notes a redirect's Location; its body is never read: the hop ends with the blank line after its head.
std::size_t watchHead(char* data, std::size_t size, std::size_t count, void* userData) {
    auto& sink = *static_cast<Sink*>(userData);
    const std::size_t length = size * count;
    sink.lastByte = Clock::now();
    std::string_view line(data, length);
    if (startsWithNoCase(line, "HTTP/")) {
        sink.location.clear(); // a new head after an interim one
        sink.announcedLength.reset();
    } else if (startsWithNoCase(line, "Content-Length:")) {
        std::size_t announced = 0;
        const std::string_view digits = line.substr(15);
        const std::size_t first = std::min(digits.find_first_not_of(" \t"), digits.size());
        if (std::from_chars(digits.data() + first, digits.data() + digits.size(), announced).ec ==
            std::errc())
            sink.announcedLength = announced;
    } else if (startsWithNoCase(line, "Location:") && sink.location.empty()) {
        line.remove_prefix(9);
        const std::size_t first = line.find_first_not_of(" \t");
        const std::size_t last = line.find_last_not_of(" \t\r\n");
        if (first != std::string_view::npos && last != std::string_view::npos && last >= first)
            sink.location = line.substr(first, last - first + 1);
    } else if ((line == "\r\n" || line == "\n") && sink.headOnly) {
        // The head is all that is wanted; a proxy's answer to CONNECT comes before it, with no status yet.
        long status = 0;
        curl_easy_getinfo(sink.curl, CURLINFO_RESPONSE_CODE, &status);
        if (status != 0) return 0;
    } else if ((line == "\r\n" || line == "\n") && !sink.location.empty()) {
        long status = 0;
        curl_easy_getinfo(sink.curl, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 300 && status <= 399) {
            sink.redirect = true;
            return 0;
        }
    }
    return length;
}

curl_slist* append(curl_slist* list, const char* line) {
    curl_slist* longer = curl_slist_append(list, line);
    if (!longer) curl_slist_free_all(list);
    return longer;
}

bool namesHeader(const HttpRequest& request, const char* name) {
    return std::any_of(request.headers.begin(), request.headers.end(),
                       [name](const auto& header) { return curl_strequal(header.first.c_str(), name) != 0; });
}

// A configured request's method, body and headers; a header without a value is sent empty.
bool addRequestParts(CURL* curl, const HttpRequest& request,
                     std::unique_ptr<curl_slist, CurlDeleter>& headers) {
    if (request.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    } else if (request.method != "GET") {
        return false;
    }
    curl_slist* list = nullptr;
    for (const auto& [name, value] : request.headers) {
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        if (!(list = append(list, line.c_str()))) return false;
    }
    // An HTTP/1.1 POST would otherwise wait for "100 Continue" before its body.
    if (request.protocol == HttpRequest::Protocol::Current && !namesHeader(request, "Expect"))
        if (!(list = append(list, "Expect:"))) return false;
    // A POST without a type of its own would otherwise claim a form.
    if (!namesHeader(request, "Content-Type") && request.method == "POST") {
        const std::string line =
            request.contentType.empty() ? "Content-Type:" : "Content-Type: " + request.contentType;
        if (!(list = append(list, line.c_str()))) return false;
    }
    headers.reset(list);
    if (list) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    return true;
}

// The host of an address as the wire carries it (an international name in punycode), lowered; empty
// when it has none.
std::string hostOf(CURLU* url) {
    char* host = nullptr;
    if (curl_url_get(url, CURLUPART_HOST, &host, CURLU_PUNYCODE) != CURLUE_OK) return {};
    std::string lowered = CurlText(host).get();
    for (char& ch : lowered)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return lowered;
}

// An easy handle with the multi handle that drives it, so that a wait can be woken from another thread.
struct Transfer {
    MultiHandle multi;
    EasyHandle easy;
};

enum class HopEnd { Finished, Silent, OutOfTime, Abandoned };

} // namespace

// The flag, and the waits it wakes when raised.
struct HttpCancel::State {
    std::mutex mutex;
    std::atomic<bool> cancelled{false};
    std::vector<CURLM*> waiting;

    void attach(CURLM* multi) {
        const std::lock_guard lock(mutex);
        waiting.push_back(multi);
    }
    void detach(CURLM* multi) {
        const std::lock_guard lock(mutex);
        waiting.erase(std::find(waiting.begin(), waiting.end(), multi));
    }
};

HttpCancel::HttpCancel() : m_state(std::make_unique<State>()) {}

HttpCancel::~HttpCancel() = default;

void HttpCancel::cancel() {
    const std::lock_guard lock(m_state->mutex);
    m_state->cancelled = true;
    for (CURLM* multi : m_state->waiting)
        curl_multi_wakeup(multi);
}

bool HttpCancel::cancelled() const {
    return m_state->cancelled;
}

// The client's idle transfers, which keep their DNS and TLS session caches for the next fetch, and the
// running ones, which an abandon wakes.
struct HttpClient::Session {
    std::mutex mutex;
    std::atomic<bool> abandoned{false};
    std::vector<std::unique_ptr<Transfer>> idle;
    std::vector<CURLM*> running;
    std::unique_ptr<curl_slist, CurlDeleter> connectTo;
    std::unique_ptr<curl_slist, CurlDeleter> proxyHeaders;
    bool ready = false;

    // Called with the mutex held.
    bool prepare(const HttpOptions& options) {
        if (ready) return true;
        curl_slist* list = nullptr;
        for (const std::string& entry : options.connectTo)
            if (!(list = append(list, entry.c_str()))) return false;
        connectTo.reset(list);
        // Only a proxy sees these: no answer from its cache, and no keep-alive it would add otherwise.
        list = append(nullptr, "Pragma: no-cache");
        if (list) list = append(list, "Proxy-Connection:");
        proxyHeaders.reset(list);
        return ready = list != nullptr;
    }

    // An idle transfer or a new one, counted as running; none once abandoned.
    std::unique_ptr<Transfer> take(const HttpOptions& options) {
        const std::lock_guard lock(mutex);
        if (abandoned || !prepare(options)) return nullptr;
        std::unique_ptr<Transfer> transfer;
        if (!idle.empty()) {
            transfer = std::move(idle.back());
            idle.pop_back();
        } else {
            transfer = std::make_unique<Transfer>(
                Transfer{MultiHandle(curl_multi_init()), EasyHandle(curl_easy_init())});
            if (!transfer->multi || !transfer->easy) return nullptr;
        }
        running.push_back(transfer->multi.get());
        return transfer;
    }

    void giveBack(std::unique_ptr<Transfer> transfer) {
        const std::lock_guard lock(mutex);
        running.erase(std::find(running.begin(), running.end(), transfer->multi.get()));
        idle.push_back(std::move(transfer));
    }

    void abandon() {
        const std::lock_guard lock(mutex);
        abandoned = true;
        for (CURLM* multi : running)
            curl_multi_wakeup(multi);
    }

    // Drives one hop to its end, a limit, an abandon or a cancel.
    HopEnd run(Transfer& transfer, Sink& sink, Clock::time_point deadline, Clock::duration silence,
               const HttpCancel* cancel) {
        CURLM* multi = transfer.multi.get();
        if (curl_multi_add_handle(multi, transfer.easy.get()) != CURLM_OK) return HopEnd::Finished;
        HopEnd end = HopEnd::Finished;
        for (;;) {
            int active = 0;
            if (curl_multi_perform(multi, &active) != CURLM_OK || active == 0) break;
            const Clock::time_point now = Clock::now();
            const Clock::time_point quiet = sink.lastByte + silence;
            if (abandoned || (cancel != nullptr && cancel->cancelled())) {
                end = HopEnd::Abandoned;
                break;
            }
            if (now >= deadline) {
                end = HopEnd::OutOfTime;
                break;
            }
            if (now >= quiet) {
                end = HopEnd::Silent;
                break;
            }
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::min(deadline, quiet) - now);
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::min<long long>(wait.count(), 1000)),
                            nullptr);
        }
        int queued = 0;
        while (const CURLMsg* message = curl_multi_info_read(multi, &queued))
            if (message->msg == CURLMSG_DONE) sink.result = message->data.result;
        curl_multi_remove_handle(multi, transfer.easy.get());
        return end;
    }
};

HttpClient::HttpClient(HttpOptions options)
    : m_options(std::move(options)), m_session(std::make_unique<Session>()) {}

HttpClient::~HttpClient() = default;

void HttpClient::abandon() const {
    m_session->abandon();
}

Bytes HttpClient::fetch(std::string_view address, const HttpCancel* cancel) const {
    HttpRequest request;
    request.address = address;
    return send(request, nullptr, cancel);
}

HttpAnswer HttpClient::exchange(const HttpRequest& request, const HttpCancel* cancel) const {
    HttpReport report;
    Bytes body = send(request, &report, cancel);
    return {report.status, std::move(body), report.end == HttpReport::End::Answered};
}

Bytes HttpClient::send(const HttpRequest& request, HttpReport* report, const HttpCancel* cancel) const {
    HttpReport unread;
    HttpReport& told = report != nullptr ? *report : unread;
    told = HttpReport();
    Clock::time_point deadline = Clock::now() + m_options.wholeLimit;
    if (request.until != Clock::time_point()) deadline = std::min(deadline, request.until);
    const std::string_view address = request.address;
    if (!curlReady()) return {};
    std::optional<Split> split = splitAddress(address);
    if (!split) return {};

    std::unique_ptr<Transfer> transfer = m_session->take(m_options);
    if (!transfer) return {};
    if (cancel != nullptr) cancel->m_state->attach(transfer->multi.get());
    CURL* curl = transfer->easy.get();
    UrlHandle url = std::move(split->url);
    bool https = split->https;
    const std::string firstHost = hostOf(url.get());
    HttpRequest hop = request;
    Bytes result;
    for (int redirects = 0;; ++redirects) {
        // A clean slate each hop; the handle keeps only its DNS and TLS session caches.
        curl_easy_reset(curl);
        Sink sink;
        sink.curl = curl;
        sink.headOnly = request.headOnly;
        sink.lastByte = Clock::now();
        curl_easy_setopt(curl, CURLOPT_CURLU, url.get());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
        if (hop.protocol == HttpRequest::Protocol::Current) {
            curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
            // One User-Agent on the wire: a configured one replaces ours.
            if (!namesHeader(hop, "User-Agent")) curl_easy_setopt(curl, CURLOPT_USERAGENT, ownAgent);
            // Offers http/1.1 alone.
            curl_easy_setopt(curl, CURLOPT_SSL_ENABLE_ALPN, 1L);
            // A connection the server keeps open must not be waited on later: it ends with the request.
            curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
        } else {
            curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
            curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent);
            // The body runs to the end of the connection, whatever Content-Length says.
            curl_easy_setopt(curl, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
            // Offered alone for an HTTP/1.0 request, "http/1.0" makes some servers reset the handshake.
            curl_easy_setopt(curl, CURLOPT_SSL_ENABLE_ALPN, 0L);
        }
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_options.connectLimit.count()));
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // A name lookup that never answers is left to itself: no limit or cancel waits for it.
        curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
        // A proxy from the environment must not answer from its cache; the origin server sees no extra
        // header.
        curl_easy_setopt(curl, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
        curl_easy_setopt(curl, CURLOPT_PROXYHEADER, m_session->proxyHeaders.get());
        if (m_session->connectTo) curl_easy_setopt(curl, CURLOPT_CONNECT_TO, m_session->connectTo.get());
        if (!m_options.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, m_options.caFile.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, watchHead);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &sink);

        std::unique_ptr<curl_slist, CurlDeleter> headers;
        if (!addRequestParts(curl, hop, headers)) break;

        // A failure after the first body byte leaves the bytes so far; before it, none arrived.
        const HopEnd end = m_session->run(*transfer, sink, deadline, m_options.silenceLimit, cancel);
        curl_easy_setopt(curl, CURLOPT_CURLU, nullptr);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &told.status);
        told.location = sink.location;
        told.end = end == HopEnd::OutOfTime   ? HttpReport::End::OutOfTime
                   : end == HopEnd::Abandoned ? HttpReport::End::Abandoned
                   : sink.tooLarge            ? HttpReport::End::TooLarge
                   : told.status == 0         ? HttpReport::End::NoAnswer
                   : end == HopEnd::Silent    ? HttpReport::End::Silent
                   // Ended on purpose after the head, or broken off by the server; a reset over TLS can
                   // read as a clean end, a body shorter than its head announced cannot.
                   : (sink.result != CURLE_OK || sink.body.size() < sink.announcedLength.value_or(0)) &&
                           !sink.redirect && !sink.headOnly
                       ? HttpReport::End::Broken
                       : HttpReport::End::Answered;
        if (end == HopEnd::OutOfTime || end == HopEnd::Abandoned || sink.tooLarge) break;
        if (!sink.redirect) {
            result = std::move(sink.body);
            break;
        }

        // Each hop is judged by itself: only http(s), never from https down to http, at most ten.
        told.end = HttpReport::End::TooManyRedirects;
        if (redirects == maxRedirects) break;
        told.end = HttpReport::End::NotSent;
        // Resolved against this hop's address, as curl itself would.
        url.reset(curl_url_dup(url.get()));
        if (!url || curl_url_set(url.get(), CURLUPART_URL, sink.location.c_str(),
                                 CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_PATH_AS_IS) != CURLUE_OK)
            break;
        char* scheme = nullptr;
        if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) break;
        const std::string nextScheme = CurlText(scheme).get();
        if (nextScheme == "http" && https) told.end = HttpReport::End::Downgrade;
        if (nextScheme != "https" && (nextScheme != "http" || https)) break;
        https = nextScheme == "https";
        // Only 307 and 308 repeat a POST; the others go on as a GET, as browsers do.
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (status != 307 && status != 308) {
            hop.method = "GET";
            hop.body.clear();
            hop.contentType.clear();
        }
        // A configured header or body may carry a key: it goes to the service's own host alone, and a
        // body that would have to go elsewhere is not sent at all.
        if (hostOf(url.get()) != firstHost) {
            if (!hop.body.empty()) break;
            hop.headers.clear();
        }
    }
    if (cancel != nullptr) cancel->m_state->detach(transfer->multi.get());
    m_session->giveBack(std::move(transfer));
    return result;
}

Text responseText(const Bytes& bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return Text(bytes.begin(), end);
}

} // namespace tovrel
