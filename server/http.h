// The leaderboard service's HTTP transport: a few event threads multiplex every connection and
// enforce the limits below, and a pool of worker threads runs the service's answers, so a slow
// store commit never holds up another connection.
#pragma once

#include "server/store.h"

#include <string>

struct HTTP_LIMITS {
    int request_seconds = 10; // from accept (or the previous answer) to the request's last header byte
    int idle_seconds = 5;     // a connection with nothing arriving for this long is closed
    int max_connections = 4096;
    int max_per_address = 64;    // 0: no limit
    int max_header_bytes = 8192; // the request line, and the header fields, each
    int workers = 64;            // inserts in flight at once; reads have workers of their own
    int backlog = 1024;
};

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
