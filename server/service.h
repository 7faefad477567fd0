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
constexpr char SERVICE_API_REPLAY_PATH[] = "/api/v1/replay";
// For operators: 200 while the process serves (the store untouched), 200 only while the store
// answers, and the metrics in the Prometheus text format.
constexpr char SERVICE_HEALTH_PATH[] = "/healthz";
constexpr char SERVICE_READY_PATH[] = "/readyz";
constexpr char SERVICE_METRICS_PATH[] = "/metrics";

// Queries, the page and the API list verified scores only (the default; --list-unverified lists
// every score, each with its verdict).
extern bool service_require_verified;

struct SERVICE_RESPONSE {
    int status;
    std::string body;
    const char *content_type;
    std::string reason = {};      // a JSON error's "Error: ..." text, for the log
    bool cacheable = false;       // a public answer that clients and caches may keep a few seconds
    std::string etag = {};        // its entity tag, quoted, in place of one made from the body
    std::string disposition = {}; // a file's Content-Disposition
};

// "ack" once the score is stored, or "Error: ..." with nothing stored.
SERVICE_RESPONSE service_insert(STORE *store, std::string_view query);
// The table of entries with fields "name", "score" and "extra", or "Error: ...". With the player's
// "key", the table also lists that player's own entries not yet verified, and every entry has a
// "verdict".
SERVICE_RESPONSE service_query(STORE *store, std::string_view query);
// Read-only HTML of the top rows of each of the game's modes; with "name=...", that player's best
// and rank in each mode first.
SERVICE_RESPONSE service_page(STORE *store, std::string_view query);
// JSON of a board's top entries, and of one player's best entry and rank on a board; errors are
// {"error": "..."} with a 4xx status (503 when the store fails).
SERVICE_RESPONSE service_api_leaderboard(STORE *store, std::string_view query);
SERVICE_RESPONSE service_api_player(STORE *store, std::string_view query);
// The kept replay of a player's best verified entry on a board, as uploaded, tagged with its
// SHA-256; 404 in JSON when there is none.
SERVICE_RESPONSE service_api_replay(STORE *store, std::string_view query);
// The answer to a request no endpoint takes (unknown path, method or an over-long request); JSON
// when the path is under /api/.
SERVICE_RESPONSE service_refusal(int status, std::string_view path = "");
// True for a path of the JSON API, whose every answer is JSON.
bool service_is_api(std::string_view path);
// True for the paths whose answers never touch the store, so they need no worker: /healthz.
bool service_answers_at_once(std::string_view path);
// Dispatches on the path; the query string is the raw text after "?".
SERVICE_RESPONSE service_handle(STORE *store, std::string_view path, std::string_view query);

// Text with &, <, >, " and ' replaced by entities.
std::string service_html_escape(std::string_view text);
// A JSON string literal of UTF-8 text; <, > and & are escaped too, so it is safe inside HTML.
std::string service_json_string(std::string_view text);
// What the log says of an answer: "ack", the refusal's "Error: ..." text, or the size of a table or
// page (never its content, which holds players' names).
std::string service_outcome(const SERVICE_RESPONSE &answer);
