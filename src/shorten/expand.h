#pragma once

#include "runtime/http.h"

#include <QString>

#include <string>
#include <vector>

namespace tovrel {

// One address asked on the way, with its answer's status.
struct LinkHop {
    std::string address;
    long status = 0;
};

// Where a link leads, found hop by hop without visiting the destination's body.
struct LinkTrace {
    enum class Stop {
        Arrived,     // an answer that sends nowhere else: `final` is where the link leads
        NotALink,    // not an http or https address the client can send to
        NoAnswer,    // an address on the way gave no answer
        OutOfTime,   // the whole limit passed
        Downgrade,   // a hop from https to http, reported in `next` and not followed
        TooManyHops, // more redirects than the client follows
        BadLocation, // a redirect to something that is no http or https address, in `next`
    };
    Stop stop = Stop::NotALink;
    std::vector<LinkHop> hops;
    std::string final;
    std::string next;
};

// Follows the redirects of an address one request at a time: HEAD, or GET with the body left unread where
// a server refuses HEAD; no cookies, at most as many redirects and as long as the client's own fetch.
LinkTrace traceLink(const HttpClient& client, const std::string& address);

// Why a trace did not arrive, in the user's words; empty when it did.
QString traceProblem(const LinkTrace& trace);

} // namespace tovrel
