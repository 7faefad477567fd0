// Which address a request comes from: its peer's, or, when the peer is a proxy the operator trusts,
// the address that proxy reports in X-Forwarded-For.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// An IPv4 or IPv6 address in its one canonical text form; false when text is not one.
bool client_address_normal(std::string_view text, std::string *out);
// The client of a request from peer carrying X-Forwarded-For forwarded (every such field, joined
// by commas in order; empty for none): peer itself unless it is in trusted, else the rightmost hop
// that is not, or the leftmost when all are. A hop that is not an address ends the walk: what
// stands left of it was never checked by a proxy we trust, so the last trusted hop is used.
std::string client_address_of(const std::string &peer, std::string_view forwarded,
                              const std::vector<std::string> &trusted);
