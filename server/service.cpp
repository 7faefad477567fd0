// The protocol's answers in CR LF form, the HTML page and the request log line.
#include "server/service.h"

#include "ivranet/score_code.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

bool service_require_verified = false;

namespace
{

const char *const PAGE_MODES[] = {"Story", "Story-Easy", "Eternal"};
const char TEXT_TYPE[] = "text/plain; charset=utf-8";
const char HTML_TYPE[] = "text/html; charset=utf-8";

SERVICE_RESPONSE error_response(int status, const std::string &reason)
{
    return {status, "Error: " + reason, TEXT_TYPE};
}

std::string printable(std::string_view text, size_t max)
{
    if (text.empty())
        return "-";
    std::string out;
    for (size_t i = 0; i < text.size() && i < max; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        out += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    }
    if (text.size() > max)
        out += "...";
    return out;
}

} // namespace

SERVICE_RESPONSE service_insert(STORE *store, std::string_view query)
{
    INSERT_REQUEST request;
    std::string error;
    if (!request_read_insert(query, &request, &error))
        return error_response(400, error);
    if (!store_insert(store, request))
        return error_response(503, "could not store the score");
    return {200, "ack", TEXT_TYPE};
}

SERVICE_RESPONSE service_query(STORE *store, std::string_view query)
{
    QUERY_REQUEST request;
    std::string error;
    if (!request_read_query(query, &request, &error))
        return error_response(400, error);
    std::vector<STORED_ENTRY> entries;
    if (!store_top(store, request.board, request.ascend, request.limit, &entries, service_require_verified))
        return error_response(503, "could not read the leaderboard");
    // The header must not begin with "ack" or "Error", or the client would read a message.
    std::string body = "Leaderboard\r\n\r\n";
    char score[24];
    for (const STORED_ENTRY &entry : entries) {
        snprintf(score, sizeof(score), "%" PRIu64, entry.score);
        body += " name: " + entry.name + "\r\n score: " + score + "\r\n extra: " + entry.extra + "\r\n\r\n";
    }
    return {200, std::move(body), TEXT_TYPE};
}

std::string service_html_escape(std::string_view text)
{
    std::string out;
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

SERVICE_RESPONSE service_page(STORE *store)
{
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>Vexmoor leaderboards</title>\n<style>\n"
                       "body { background: #101418; color: #d8dee4; font-family: sans-serif; margin: 2em; }\n"
                       "table { border-collapse: collapse; margin-bottom: 2em; min-width: 24em; }\n"
                       "td, th { padding: 0.2em 0.8em; text-align: left; }\n"
                       "td.score { text-align: right; }\n</style>\n</head>\n<body>\n"
                       "<h1>Vexmoor leaderboards</h1>\n";
    BOARD_KEY board = {SERVICE_PAGE_GAME, SERVICE_PAGE_VERSION, "", SERVICE_PAGE_OPTION};
    std::vector<STORED_ENTRY> entries;
    char number[24];
    for (const char *mode : PAGE_MODES) {
        board.mode = mode;
        html += "<h2>" + service_html_escape(mode) + "</h2>\n";
        if (!store_top(store, board, false, SERVICE_PAGE_ROWS, &entries, service_require_verified))
            return error_response(503, "could not read the leaderboard");
        if (entries.empty()) {
            html += "<p class=\"empty\">No scores yet.</p>\n";
            continue;
        }
        html += "<table id=\"" + service_html_escape(mode) +
                "\">\n<tr><th>#</th><th>Name</th><th>Score</th></tr>\n";
        for (size_t i = 0; i < entries.size(); i++) {
            snprintf(number, sizeof(number), "%" PRIu64, ivranet_decode_score(entries[i].score));
            html += "<tr><td>" + std::to_string(i + 1) + ".</td><td class=\"name\">" +
                    service_html_escape(entries[i].name) + "</td><td class=\"score\">" + number +
                    "</td></tr>\n";
        }
        html += "</table>\n";
    }
    html += "</body>\n</html>\n";
    return {200, std::move(html), HTML_TYPE};
}

SERVICE_RESPONSE service_refusal(int status)
{
    switch (status) {
    case 404:
        return error_response(404, "no such page");
    case 405:
        return error_response(405, "only GET is served");
    case 413:
    case 414:
    case 431:
        return error_response(status, "request too large");
    case 503:
        return error_response(503, "service unavailable");
    default:
        return error_response(status < 400 || status >= 500 ? 400 : status, "bad request");
    }
}

SERVICE_RESPONSE service_handle(STORE *store, std::string_view path, std::string_view query)
{
    if (path == SERVICE_QUERY_PATH)
        return service_query(store, query);
    if (path == SERVICE_INSERT_PATH)
        return service_insert(store, query);
    if (path == "/")
        return service_page(store);
    return service_refusal(404);
}

std::string service_log_line(std::string_view peer, std::string_view method, std::string_view path,
                             int status, std::string_view body, double milliseconds)
{
    char stamp[32];
    time_t now = time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    strftime(stamp, sizeof(stamp), "%Y-%m-%dT%H:%M:%SZ", &utc);
    // The outcome: "ack", the error text (which never quotes a value), or the size of a table or page.
    std::string outcome;
    if (body == "ack" || body.substr(0, 7) == "Error: ")
        outcome = printable(body, 80);
    else
        outcome = std::to_string(body.size()) + " bytes";
    char line[512];
    snprintf(line, sizeof(line), "%s %s %s %s %d %s %.1fms", stamp, printable(peer, 64).c_str(),
             printable(method, 16).c_str(), printable(path, 100).c_str(), status, outcome.c_str(),
             milliseconds);
    return line;
}
