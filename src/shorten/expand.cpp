#include "shorten/expand.h"

#include "services/built_in.h"

#include <curl/curl.h>

#include <memory>

#include <strings.h>

namespace tovrel {

namespace {

// The client follows this many redirects; a trace shows as many.
constexpr int maxRedirects = 10;

// A Location resolved against the address that sent it; empty when it cannot be.
std::string resolve(const std::string& base, const std::string& location) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, location.c_str(),
                     CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_PATH_AS_IS) != CURLUE_OK)
        return {};
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return {};
    std::string resolved(text);
    curl_free(text);
    return resolved;
}

bool isHttps(const std::string& address) {
    return strncasecmp(address.c_str(), "https:", 6) == 0;
}

} // namespace

LinkTrace traceLink(const HttpClient& client, const std::string& address) {
    LinkTrace trace;
    if (!passesSchemeTest(address)) return trace;
    const auto until = std::chrono::steady_clock::now() + client.options().wholeLimit;
    std::string current = address;
    for (int redirects = 0;; ++redirects) {
        HttpRequest request;
        request.address = current;
        request.method = "HEAD";
        request.headOnly = true;
        request.until = until;
        HttpReport report;
        client.send(request, &report);
        // Some servers refuse HEAD, or answer it differently: the same hop once more as a GET.
        if (report.end == HttpReport::End::Answered && report.status >= 400) {
            request.method = "GET";
            client.send(request, &report);
        }
        switch (report.end) {
        case HttpReport::End::NotSent:
            trace.stop = trace.hops.empty() ? LinkTrace::Stop::NotALink : LinkTrace::Stop::BadLocation;
            if (!trace.hops.empty()) trace.next = current;
            return trace;
        case HttpReport::End::OutOfTime:
            trace.stop = LinkTrace::Stop::OutOfTime;
            return trace;
        case HttpReport::End::Answered:
        case HttpReport::End::Silent:
        case HttpReport::End::Broken:
            break;
        default:
            trace.stop = LinkTrace::Stop::NoAnswer;
            return trace;
        }
        trace.hops.push_back({current, report.status});
        const bool redirect = report.status >= 300 && report.status <= 399 && !report.location.empty();
        if (!redirect) {
            trace.stop = LinkTrace::Stop::Arrived;
            trace.final = current;
            return trace;
        }
        const std::string next = resolve(current, report.location);
        trace.next = next.empty() ? report.location : next;
        if (next.empty() || !passesSchemeTest(next)) {
            trace.stop = LinkTrace::Stop::BadLocation;
            return trace;
        }
        if (isHttps(current) && !isHttps(next)) {
            trace.stop = LinkTrace::Stop::Downgrade;
            return trace;
        }
        if (redirects == maxRedirects) {
            trace.stop = LinkTrace::Stop::TooManyHops;
            return trace;
        }
        trace.next.clear();
        current = next;
    }
}

} // namespace tovrel
