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

// A server's Location as it may be shown: control characters percent-encoded.
std::string shown(const std::string& location) {
    std::string text;
    for (const char c : location) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            static constexpr char hex[] = "0123456789ABCDEF";
            text += {'%', hex[byte >> 4], hex[byte & 0x0F]};
        } else {
            text += c;
        }
    }
    return text;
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
        trace.next = next.empty() ? shown(report.location) : next;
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

QString traceProblem(const LinkTrace& trace) {
    const QString next = QString::fromStdString(trace.next);
    switch (trace.stop) {
    case LinkTrace::Stop::Arrived:
        return {};
    case LinkTrace::Stop::NotALink:
        return QStringLiteral("请在网址前添加http://或https://");
    case LinkTrace::Stop::NoAnswer:
        return QStringLiteral("没有回答");
    case LinkTrace::Stop::OutOfTime:
        return QStringLiteral("超过 60 秒的时间限制");
    case LinkTrace::Stop::Downgrade:
        return QStringLiteral("从 https 跳转到 http，未跟随：%1").arg(next);
    case LinkTrace::Stop::TooManyHops:
        return QStringLiteral("跳转超过 10 次");
    case LinkTrace::Stop::BadLocation:
        return QStringLiteral("跳转到的不是 http 或 https 地址：%1").arg(next);
    }
    return {};
}

} // namespace tovrel
