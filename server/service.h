// The leaderboard service's answers, independent of the HTTP server that carries them: the two
// protocol endpoints, the HTML page, and the one log line written per request.
#pragma once

#include "server/store.h"

#include <string>
#include <string_view>

constexpr char SERVICE_QUERY_PATH[] = "/ivranet2/leaderboards/query.php";
constexpr char SERVICE_INSERT_PATH[] = "/ivranet2/leaderboards/insert.php";
// The boards the page at "/" shows: the game's modes of its current version.
constexpr char SERVICE_PAGE_GAME[] = "vexmoor";
constexpr char SERVICE_PAGE_VERSION[] = "1.1";
constexpr char SERVICE_PAGE_OPTION[] = "0";
constexpr int SERVICE_PAGE_ROWS = 100;
// The read-only JSON API for other clients.
constexpr char SERVICE_API_LEADERBOARD_PATH[] = "/api/v1/leaderboard";
constexpr char SERVICE_API_PLAYER_PATH[] = "/api/v1/player";

// Queries and the page list verified scores only (--require-verified).
extern bool service_require_verified;

struct SERVICE_RESPONSE {
    int status;
    std::string body;
    const char *content_type;
};

// "ack" once the score is stored, or "Error: ..." with nothing stored.
SERVICE_RESPONSE service_insert(STORE *store, std::string_view query);
// The table of entries with fields "name", "score" and "extra", or "Error: ...".
SERVICE_RESPONSE service_query(STORE *store, std::string_view query);
// Read-only HTML of the top rows of each of the game's modes; with "name=...", that player's best
// and rank in each mode first.
SERVICE_RESPONSE service_page(STORE *store, std::string_view query);
// JSON of a board's top entries, and of one player's best entry and rank on a board; errors are
// {"error": "..."} with a 4xx status (503 when the store fails).
SERVICE_RESPONSE service_api_leaderboard(STORE *store, std::string_view query);
SERVICE_RESPONSE service_api_player(STORE *store, std::string_view query);
// The answer to a request no endpoint takes (unknown path, method or an over-long request).
SERVICE_RESPONSE service_refusal(int status);
// Dispatches on the path; the query string is the raw text after "?".
SERVICE_RESPONSE service_handle(STORE *store, std::string_view path, std::string_view query);

// Text with &, <, >, " and ' replaced by entities.
std::string service_html_escape(std::string_view text);
// A JSON string literal of UTF-8 text; <, > and & are escaped too, so it is safe inside HTML.
std::string service_json_string(std::string_view text);
// One line for the log: time, peer, method, path (made printable), status, outcome and duration.
// Nothing the player sent beyond the path goes into it.
std::string service_log_line(std::string_view peer, std::string_view method, std::string_view path,
                             int status, std::string_view body, double milliseconds);
