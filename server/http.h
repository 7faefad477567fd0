// The leaderboard service's HTTP transport: a few event threads multiplex every connection and
// enforce the limits below, and a pool of worker threads runs the service's answers, so a slow
// store commit never holds up another connection.
#pragma once

#include "server/store.h"

#include <string>
#include <vector>

struct HTTP_LIMITS {
    int request_seconds = 10; // from accept (or the previous answer) to the request's last byte
    int idle_seconds = 5;     // a connection with nothing arriving for this long is closed
    int max_connections = 4096;
    int max_per_address = 64;    // 0: no limit
    int max_header_bytes = 8192; // the request line, and the header fields, each
    int workers = 64;            // inserts in flight at once; reads have workers of their own
    int backlog = 1024;
    size_t max_body_bytes = size_t{64} << 20; // replay bodies being received, all together
    // Peers whose X-Forwarded-For names the client (canonical address text).
    std::vector<std::string> trusted_proxies;
    double insert_rate = 1;   // inserts a second from one client address, and for one name; 0: no limit
    double insert_burst = 10; // inserts at once before the rate applies
};

// Connections the HTTP library may hold at once: the limit, and room for those being closed to
// make way for new ones. Each is a descriptor.
int http_connection_ceiling(const HTTP_LIMITS &limits);

struct HTTP_SERVER;

// Listens on bind:port (0 for any free port) and serves the service's endpoints from store, one log
// line a request; null with *error set when it cannot listen. Pair with http_stop.
HTTP_SERVER *http_start(const std::string &bind, int port, const HTTP_LIMITS &limits, STORE *store,
                        std::string *error);
// The port actually listened on.
int http_port(const HTTP_SERVER *server);
// Stops accepting, lets the requests in progress finish and answer, then closes everything. The
// store is not used once it returns.
void http_stop(HTTP_SERVER *server);
