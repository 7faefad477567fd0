// The protocol's answers in CR LF form, the HTML page and the request log line.
#include "server/service.h"

#include "ivranet/score_code.h"
#include "server/daily.h"
#include "server/metrics.h"
#include "server/trust.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>

// Turns a request's path and raw query string into a finished response value. service_handle picks
// the endpoint by exact path. The endpoints parse the query first, so a malformed one gets a 400
// before the store is read or written, then they call the store and build the whole body in
// memory. Store failures go through store_failed, which counts them. Protocol text, HTML and JSON
// each have their own helpers for errors or escaping. The flag below is shared state: the query
// endpoint, the page and two of the JSON endpoints read it on each request to choose which entries
// to list.
bool service_require_verified = true;

namespace
{

// The page shows the boards in this order, and the readiness check reads the first one.
const char *const PAGE_MODES[] = {"Story", "Story-Easy", "Eternal"};
const char TEXT_TYPE[] = "text/plain; charset=utf-8";
const char HTML_TYPE[] = "text/html; charset=utf-8";
const char METRICS_TYPE[] = "text/plain; version=0.0.4; charset=utf-8";

// Incremented only after store_insert reports success, so refused and failed inserts leave it
// unchanged.
METRIC_COUNTER *const inserts_stored = metrics_counter(
    "vexmoor_inserts_total", "Scores acknowledged as stored (repeats of a stored id included).");
METRIC_COUNTER *const store_errors =
    metrics_counter("vexmoor_store_errors_total", "Requests answered 503 because the store failed.");

// Leaves the response's reason field empty; service_outcome recognises these answers by the
// "Error: " at the start of the body.
SERVICE_RESPONSE error_response(int status, const std::string &reason)
{
    return {status, "Error: " + reason, TEXT_TYPE};
}

// Takes the finished answer and hands it back unchanged, so a return statement can wrap either a
// plain or a JSON error while the failure is counted.
SERVICE_RESPONSE store_failed(SERVICE_RESPONSE answer)
{
    store_errors->add();
    return answer;
}

} // namespace

SERVICE_RESPONSE service_insert(STORE *store, std::string_view query)
{
    INSERT_REQUEST request;
    std::string error;
    if (!request_read_insert(query, &request, &error))
        return error_response(400, error);
    // Filled in by the trust check and read only when that check returns a refusal text. A 503
    // counts as a store error; other refusals do not.
    int status = 0;
    std::string refused = trust_check_insert(store, request, &status);
    if (!refused.empty())
        return status == 503 ? store_failed(error_response(503, refused)) : error_response(status, refused);
    if (!store_insert(store, request))
        return store_failed(error_response(503, "could not store the score"));
    // Reached only when both the trust check and the store have accepted the score, so "ack" is
    // never sent for a score that was turned away.
    inserts_stored->add();
    return {200, "ack", TEXT_TYPE};
}

SERVICE_RESPONSE service_query(STORE *store, std::string_view query)
{
    QUERY_REQUEST request;
    std::string error;
    if (!request_read_query(query, &request, &error))
        return error_response(400, error);
    // The hash stays empty when no key was sent. For a key that was sent, an empty hash means the
    // hashing failed, and the request ends there: going on would look to store_top just like a
    // request without a key. The store was not asked, so this 503 is not counted as a store error.
    std::string owner_hash = request.key.empty() ? std::string() : trust_key_hash(request.key);
    if (!request.key.empty() && owner_hash.empty())
        return error_response(503, "could not read the leaderboard");
    std::vector<STORED_ENTRY> entries;
    if (!store_top(store, request.board, request.ascend, request.limit, &entries, service_require_verified,
                   owner_hash))
        return store_failed(error_response(503, "could not read the leaderboard"));
    // The header must not begin with "ack" or "Error", or the client would read a message.
    std::string body = "Leaderboard\r\n\r\n";
    // The largest 64-bit value has 20 digits, so 24 bytes hold any score and its terminator.
    char score[24];
    for (const STORED_ENTRY &entry : entries) {
        snprintf(score, sizeof(score), "%" PRIu64, entry.score);
        // Each entry is a run of " field: value" lines closed by a blank line. A score of 500
        // gives the line " score: 500".
        body += " name: " + entry.name + "\r\n score: " + score + "\r\n extra: " + entry.extra + "\r\n";
        // Only a client that sends its key reads verdicts; the others get the table they always did.
        if (!request.key.empty())
            body += std::string(" verdict: ") + store_verdict_word(entry.verdict) + "\r\n";
        body += "\r\n";
    }
    return {200, std::move(body), TEXT_TYPE};
}

// Replaces both kinds of quote as well, so the result fits inside quoted attributes as well as
// between tags. Apply it once per output layer: a second pass turns "&lt;" into "&amp;lt;". Bytes
// of multi-byte UTF-8 characters never equal one of the five ASCII characters, so they pass
// through whole.
std::string service_html_escape(std::string_view text)
{
    std::string out;
    // Only a lower bound: each replaced character makes the output longer, and the string then
    // grows by itself.
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

namespace
{

// Leaves the body element open; service_page closes it. The class names "verified" and "refuted"
// in the style must match the words from store_verdict_word, which score_cells uses as classes.
const char PAGE_HEAD[] =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<title>Vexmoor leaderboards</title>\n<style>\n"
    "body { background: #101418; color: #d8dee4; font-family: sans-serif; margin: 2em; }\n"
    "table { border-collapse: collapse; margin-bottom: 2em; min-width: 24em; }\n"
    "td, th { padding: 0.2em 0.8em; text-align: left; }\n"
    "td.score, td.rank { text-align: right; }\n"
    "td.verified { color: #7fd67f; } td.refuted { color: #e07070; }\n</style>\n</head>\n<body>\n"
    "<h1>Vexmoor leaderboards</h1>\n";

// The page passes one of its modes. The API endpoints pass an empty mode and hand the result to
// their request parsers.
BOARD_KEY page_board(const char *mode)
{
    return {SERVICE_PAGE_GAME, SERVICE_PAGE_VERSION, mode, SERVICE_PAGE_OPTION};
}

std::string decimal(uint64_t value)
{
    char text[24];
    snprintf(text, sizeof(text), "%" PRIu64, value);
    return text;
}

// Text as a query string's value: every byte but letters, digits and "-._~" as %XX.
std::string url_escape(std::string_view text)
{
    std::string out;
    // The bytes must be unsigned: isalnum is undefined for negative values other than EOF, and a
    // negative value would index outside the digit strings. Byte 0xE9 splits into 14 and 9 and
    // becomes "%E9"; a space becomes "%20".
    for (unsigned char c : text) {
        if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += "0123456789ABCDEF"[c >> 4];
            out += "0123456789ABCDEF"[c & 15];
        }
    }
    return out;
}

// The cells after the name: the score as the game shows it, the replay check's verdict, and the
// link to the entry's replay when it is kept.
std::string score_cells(const BOARD_KEY &board, const STORED_ENTRY &entry)
{
    // Used as both the CSS class and the visible text. It needs no escaping because it comes from
    // a fixed table of plain words.
    const char *verdict = store_verdict_word(entry.verdict);
    std::string cells = "<td class=\"score\">" + decimal(ivranet_decode_score(entry.score)) +
                        "</td><td class=\"" + verdict + "\">" + verdict + "</td><td class=\"file\">";
    // Two layers of escaping, in this order: each value is escaped for the URL, then the whole URL
    // for the attribute. An "&" inside a name becomes "%26", while the "&" between parameters
    // becomes "&amp;", which the browser reads back as "&".
    if (entry.replay)
        cells +=
            "<a href=\"" +
            service_html_escape(std::string(SERVICE_API_REPLAY_PATH) + "?game=" + url_escape(board.game) +
                                "&version=" + url_escape(board.version) + "&mode=" + url_escape(board.mode) +
                                "&option=" + url_escape(board.option) + "&name=" + url_escape(entry.name)) +
            "\">download</a>";
    return cells + "</td>";
}

// A name in its own direction, so right-to-left text cannot reorder the cells around it.
std::string name_cell(const std::string &name)
{
    return "<td class=\"name\"><bdi>" + service_html_escape(name) + "</bdi></td>";
}

// The boards the page shows, with the names it shows them by: the modes, then today's challenge.
struct PAGE_BOARD {
    // The player table shows this title; the board headings further down the page use the mode or
    // daily_heading instead.
    std::string title;
    BOARD_KEY board;
};
// Built anew on each call, so the daily board follows the date in a process that runs for days.
std::vector<PAGE_BOARD> page_boards()
{
    std::vector<PAGE_BOARD> boards;
    for (const char *mode : PAGE_MODES)
        boards.push_back({mode, page_board(mode)});
    // The date is the daily board's option, so each day has a board of its own.
    const std::string today = daily_today();
    boards.push_back({"Daily Challenge", {SERVICE_PAGE_GAME, SERVICE_PAGE_VERSION, DAILY_MODE, today}});
    return boards;
}

// The daily board's heading: its date, and the time left until the next day's challenge.
std::string daily_heading(const BOARD_KEY &board)
{
    // Whole minutes, rounded down: 5025 seconds give 5025 / 3600 = 1 hour and 5025 / 60 % 60 = 23
    // minutes, shown as "1 h 23 min".
    int64_t left = daily_seconds_left();
    char text[160];
    // The precisions cut the date out of the option: "20250131" prints as 2025-01-31. The option
    // must have at least six characters, or the offsets would point past its end.
    snprintf(text, sizeof text,
             "<h2>Daily Challenge, %.4s-%.2s-%.2s</h2>\n<p class=\"daily\">The next challenge begins in %d h "
             "%02d min (midnight UTC).</p>\n",
             board.option.c_str(), board.option.c_str() + 4, board.option.c_str() + 6,
             static_cast<int>(left / 3600), static_cast<int>(left / 60 % 60));
    return text;
}

// Appends to the page as it goes and returns false at the first board the store cannot read. The
// text is then incomplete, so the caller must drop it.
bool player_section(STORE *store, const std::string &name, std::string *html)
{
    *html += "<h2>Best of <bdi>" + service_html_escape(name) +
             "</bdi></h2>\n<table "
             "id=\"player\">\n<tr><th>Mode</th><th>#</th><th>Score</th><th>Replay</th><th>File</th></tr>\n";
    for (const PAGE_BOARD &shown : page_boards()) {
        // Needs no initial value: store_player_best clears it before asking the backend.
        bool found;
        STORED_ENTRY best;
        uint64_t rank = 0;
        if (!store_player_best(store, shown.board, name, &found, &best, &rank, service_require_verified))
            return false;
        *html += "<tr><td>" + service_html_escape(shown.title) + "</td>";
        // A found entry fills four cells after the mode: the rank, then the three from
        // score_cells. The other branch spans the same four columns, so a change to score_cells
        // must change the header and the colspan too.
        if (found)
            *html +=
                "<td class=\"rank\">" + decimal(rank) + ".</td>" + score_cells(shown.board, best) + "</tr>\n";
        else
            *html += "<td class=\"none\" colspan=\"4\">No score yet.</td></tr>\n";
    }
    *html += "</table>\n";
    return true;
}

} // namespace

SERVICE_RESPONSE service_page(STORE *store, std::string_view query)
{
    std::string name, error;
    if (!request_read_page(query, &name, &error))
        return error_response(400, error);
    // Nothing is sent while the page is being built, so a store failure on the last board can
    // still replace everything with a 503.
    std::string html = PAGE_HEAD;
    // A plain form: finding a player needs no script.
    html +=
        "<form method=\"get\" action=\"/\"><label>Player <input name=\"name\" maxlength=\"255\" value=\"" +
        service_html_escape(name) + "\"></label> <button type=\"submit\">Find</button></form>\n";
    if (!name.empty() && !player_section(store, name, &html))
        return store_failed(error_response(503, "could not read the leaderboard"));
    std::vector<STORED_ENTRY> entries;
    for (const PAGE_BOARD &shown : page_boards()) {
        const std::string &mode = shown.board.mode;
        html += daily_is(shown.board) ? daily_heading(shown.board)
                                      : "<h2>" + service_html_escape(mode) + "</h2>\n";
        // The vector is reused from board to board; store_top empties it first, so rows of the
        // previous board cannot show up here.
        if (!store_top(store, shown.board, false, SERVICE_PAGE_ROWS, &entries, service_require_verified))
            return store_failed(error_response(503, "could not read the leaderboard"));
        // An empty board keeps its heading but gets a sentence in place of a table.
        if (entries.empty()) {
            html += "<p class=\"empty\">No scores yet.</p>\n";
            continue;
        }
        html += "<table id=\"" + service_html_escape(mode) +
                "\">\n<tr><th>#</th><th>Name</th><th>Score</th><th>Replay</th><th>File</th></tr>\n";
        // The rank is simply the position in the store's ordered list, counted from 1.
        for (size_t i = 0; i < entries.size(); i++)
            html += "<tr><td class=\"rank\">" + std::to_string(i + 1) + ".</td>" +
                    name_cell(entries[i].name) + score_cells(shown.board, entries[i]) + "</tr>\n";
        html += "</table>\n";
    }
    html += "</body>\n</html>\n";
    return {200, std::move(html), HTML_TYPE};
}

std::string service_json_string(std::string_view text)
{
    std::string out = "\"";
    char escape[8];
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            snprintf(escape, sizeof(escape), "\\u%04x", c);
            out += escape;
        } else if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) & 0xfe) == 0xa8) {
            // U+2028 and U+2029 end a line in older JavaScript.
            out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
            // Skips the two continuation bytes; the loop's own increment passes the first byte.
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

namespace
{

const char JSON_TYPE[] = "application/json; charset=utf-8";

// Carries the reason twice: as JSON for the client, and in the "Error: ..." form for
// service_outcome, which could not recognise the JSON body as an error.
SERVICE_RESPONSE json_error(int status, const std::string &reason)
{
    return {status, "{\"error\":" + service_json_string(reason) + "}\n", JSON_TYPE, "Error: " + reason};
}

// Returns bare members without braces, so each caller can put them in its own object and add more
// after them.
std::string json_board(const BOARD_KEY &board)
{
    return "\"game\":" + service_json_string(board.game) +
           ",\"version\":" + service_json_string(board.version) +
           ",\"mode\":" + service_json_string(board.mode) +
           ",\"option\":" + service_json_string(board.option);
}

// The stored score as a string (it may pass what a JSON number holds exactly) and, on the game's
// own boards, the points the game shows.
std::string json_entry(const BOARD_KEY &board, uint64_t rank, const STORED_ENTRY &entry, bool with_name)
{
    std::string json = "{\"rank\":" + decimal(rank);
    // The player endpoint leaves the name out here because its outer object already holds it.
    if (with_name)
        json += ",\"name\":" + service_json_string(entry.name);
    // Many JSON readers keep numbers as doubles, which are exact only up to 2^53: 9007199254740993
    // would come back as 9007199254740992.
    json += ",\"score\":\"" + decimal(entry.score) + "\"";
    // A stored score the game's code cannot have made has no points; the code's unsigned
    // arithmetic would wrap a score below the addend round to itself.
    if (board.game == SERVICE_PAGE_GAME && entry.score >= IVRANET_SCORE_ADDEND &&
        (entry.score - IVRANET_SCORE_ADDEND) % IVRANET_SCORE_MULTIPLIER == 0)
        json += ",\"points\":\"" + decimal(ivranet_decode_score(entry.score)) + "\"";
    json += ",\"extra\":" + service_json_string(entry.extra) + ",\"verified\":";
    // Three states: null while there is no verdict yet, true for verified, and false for every
    // other verdict. The "verdict" member gives the exact word.
    json += entry.verdict == STORE_UNCHECKED || entry.verdict == STORE_PENDING ? "null"
            : entry.verdict == STORE_VERIFIED                                  ? "true"
                                                                               : "false";
    return json + ",\"verdict\":\"" + store_verdict_word(entry.verdict) +
           "\",\"replay\":" + (entry.replay ? "true" : "false") + "}";
}

} // namespace

SERVICE_RESPONSE service_api_leaderboard(STORE *store, std::string_view query)
{
    QUERY_REQUEST request;
    std::string error;
    bool all = false;
    if (!request_read_api_board(query, page_board(""), &request, &error, &all))
        return json_error(400, error);
    std::vector<STORED_ENTRY> entries;
    // Unverified entries appear if either the service-wide flag is off or the request set "all"; a
    // request cannot narrow a service that lists everything.
    if (!store_top(store, request.board, request.ascend, request.limit, &entries,
                   service_require_verified && !all))
        return store_failed(json_error(503, "could not read the leaderboard"));
    std::string json = "{" + json_board(request.board) +
                       ",\"ascend\":" + (request.ascend ? "true" : "false") + ",\"entries\":[";
    // The comma goes before every entry but the first, so an empty board gives a valid "[]".
    for (size_t i = 0; i < entries.size(); i++)
        json += (i ? "," : "") + json_entry(request.board, i + 1, entries[i], true);
    // The last value marks the answer as cacheable. Errors keep the default of false, so a passing
    // failure is not offered to caches.
    return {200, json + "]}\n", JSON_TYPE, "", true};
}

SERVICE_RESPONSE service_api_player(STORE *store, std::string_view query)
{
    PLAYER_REQUEST request;
    std::string error;
    bool all = false;
    if (!request_read_api_player(query, page_board(""), &request, &error, &all))
        return json_error(400, error);
    // Cleared by store_player_best. A player without an entry is no error: the answer is still
    // 200, with "best" set to null.
    bool found;
    STORED_ENTRY best;
    uint64_t rank = 0;
    if (!store_player_best(store, request.board, request.name, &found, &best, &rank,
                           service_require_verified && !all))
        return store_failed(json_error(503, "could not read the leaderboard"));
    std::string json = "{" + json_board(request.board) + ",\"name\":" + service_json_string(request.name) +
                       ",\"best\":" + (found ? json_entry(request.board, rank, best, false) : "null");
    return {200, json + "}\n", JSON_TYPE, "", true};
}

namespace
{

// A download's file name: the board and the player in letters, digits, "_" and "-" only, then ".vxr".
std::string replay_file_name(const PLAYER_REQUEST &request)
{
    // Applies before the extension is added, so a file name has at most 124 characters.
    constexpr size_t MOST = 120;
    std::string name;
    // The version is not part of the name, so replays of the same player and board from two game
    // versions download under the same file name.
    for (const std::string *part :
         {&request.board.game, &request.board.mode, &request.board.option, &request.name}) {
        if (!name.empty())
            name += '-';
        // Works byte by byte, so in the C locale an accented letter of two UTF-8 bytes becomes
        // "__". No quote, slash or line break can remain, which the quoted file name in the
        // Content-Disposition header relies on.
        for (unsigned char c : *part)
            name += isalnum(c) || c == '-' ? static_cast<char>(c) : '_';
    }
    // The minimum keeps resize from padding a short name with zero bytes.
    name.resize(std::min(name.size(), MOST));
    return name + ".vxr";
}

} // namespace

SERVICE_RESPONSE service_api_replay(STORE *store, std::string_view query)
{
    PLAYER_REQUEST request;
    std::string error;
    // Unlike the other two JSON endpoints, this one passes no "all" flag.
    if (!request_read_api_player(query, page_board(""), &request, &error, nullptr))
        return json_error(400, error);
    bool found;
    STORE_REPLAY replay;
    if (!store_player_replay(store, request.board, request.name, &found, &replay))
        return store_failed(json_error(503, "could not read the replay"));
    // The read succeeded but there is nothing to serve, so this is a 404 and does not count as a
    // store error.
    if (!found)
        return json_error(404, "no replay of that player's best verified entry");
    SERVICE_RESPONSE answer{200, std::move(replay.bytes), "application/octet-stream", "", true};
    // The hash identifies the bytes themselves, so the tag changes whenever the replay does. The
    // bytes were moved out above, but the hash is a separate member and still intact.
    answer.etag = "\"" + replay.sha256 + "\"";
    answer.disposition = "attachment; filename=\"" + replay_file_name(request) + "\"";
    return answer;
}

// The trailing slash is part of the test, so "/api" alone is not an API path. A shorter path only
// gives a shorter substring.
bool service_is_api(std::string_view path)
{
    return path.substr(0, 5) == "/api/";
}

// The listed statuses keep their number and get a text of their own. Any other 4xx keeps its
// number with "bad request", and everything else becomes 400: 418 stays 418, while 302 or 500
// turns into 400.
SERVICE_RESPONSE service_refusal(int status, std::string_view path)
{
    int shown = status;
    const char *reason = "bad request";
    switch (status) {
    case 404:
        reason = "no such page";
        break;
    case 405:
        reason = "only GET is served";
        break;
    case 408:
        reason = "the request took too long";
        break;
    case 411:
        reason = "a replay needs its length";
        break;
    case 413:
    case 414:
    case 431:
        reason = "request too large";
        break;
    case 503:
        reason = "service unavailable";
        break;
    default:
        shown = status < 400 || status >= 500 ? 400 : status;
    }
    return service_is_api(path) ? json_error(shown, reason) : error_response(shown, reason);
}

// Must agree with service_handle: a path may be added here only if its branch there never uses the
// store.
bool service_answers_at_once(std::string_view path)
{
    // The metrics read the replay queue's depth from the store.
    return path == SERVICE_HEALTH_PATH;
}

SERVICE_RESPONSE service_handle(STORE *store, std::string_view path, std::string_view query)
{
    if (path == SERVICE_HEALTH_PATH)
        return {200, "ok\n", TEXT_TYPE};
    if (path == SERVICE_METRICS_PATH)
        return {200, metrics_text(), METRICS_TYPE};
    if (path == SERVICE_READY_PATH) {
        // Any read the store answers will do: it shows a connection that works.
        std::vector<STORED_ENTRY> entries;
        // Only the success of the read counts, so an empty board is ready too.
        if (!store_top(store, page_board(PAGE_MODES[0]), false, 1, &entries))
            return store_failed(error_response(503, "the store does not answer"));
        return {200, "ready\n", TEXT_TYPE};
    }
    if (path == SERVICE_QUERY_PATH)
        return service_query(store, query);
    if (path == SERVICE_INSERT_PATH)
        return service_insert(store, query);
    if (path == SERVICE_SEED_PATH)
        return service_seed(store, query);
    if (path == "/")
        return service_page(store, query);
    if (path == SERVICE_API_LEADERBOARD_PATH)
        return service_api_leaderboard(store, query);
    if (path == SERVICE_API_PLAYER_PATH)
        return service_api_player(store, query);
    if (path == SERVICE_API_REPLAY_PATH)
        return service_api_replay(store, query);
    // Paths must match exactly: "/readyz/" with a trailing slash ends up here.
    return service_refusal(404, path);
}

// Checks the reason first, because JSON errors carry their log text there, then the plain "ack"
// and "Error: " bodies. Anything else is logged by size alone, for example "5321 bytes".
std::string service_outcome(const SERVICE_RESPONSE &answer)
{
    if (!answer.reason.empty())
        return answer.reason;
    if (answer.body == "ack" || answer.body.substr(0, 7) == "Error: ")
        return answer.body;
    return std::to_string(answer.body.size()) + " bytes";
}
