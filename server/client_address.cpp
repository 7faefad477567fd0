// Client addresses, and the hops of X-Forwarded-For read from the right.
#include "server/client_address.h"

#include <arpa/inet.h>

#include <algorithm>

bool client_address_normal(std::string_view text, std::string *out)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    // INET6_ADDRSTRLEN counts the terminating NUL, so text of that length or more cannot be an
    // address.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN)
        return false;
    std::string copy(text);
    unsigned char bytes[16];
    char shown[INET6_ADDRSTRLEN];
    // A colon means IPv6, so an IPv4 address followed by a port is parsed as IPv6 and refused.
    int family = copy.find(':') == std::string::npos ? AF_INET : AF_INET6;
    // Parsing and printing again gives equal addresses one spelling, such as lower-case IPv6
    // digits; out is untouched on failure.
    if (inet_pton(family, copy.c_str(), bytes) != 1 || !inet_ntop(family, bytes, shown, sizeof(shown)))
        return false;
    *out = shown;
    return true;
}

std::string client_address_of(const std::string &peer, std::string_view forwarded,
                              const std::vector<std::string> &trusted)
{
    auto is_trusted = [&](const std::string &address) {
        return std::find(trusted.begin(), trusted.end(), address) != trusted.end();
    };
    std::string client = peer;
    // With peer P, forwarded "A, B" and P and B trusted, client goes from P to B to A, and stops
    // there if A is untrusted. Trust is an exact text match, so entries in trusted must be in
    // canonical form.
    while (is_trusted(client) && !forwarded.empty()) {
        size_t comma = forwarded.rfind(',');
        std::string_view hop = comma == std::string_view::npos ? forwarded : forwarded.substr(comma + 1);
        forwarded = comma == std::string_view::npos ? std::string_view() : forwarded.substr(0, comma);
        std::string address;
        if (!client_address_normal(hop, &address))
            break;
        client = address;
    }
    return client;
}
