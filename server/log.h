// The service's log: one line per event, each beginning with its RFC 3339 time, as text or as one
// JSON object a line, to standard output or to a file that log_reopen opens again (for rotation).
// Safe to call from any thread; lines never interleave.
#pragma once

#include <string>
#include <string_view>

enum LOG_FORMAT { LOG_TEXT, LOG_JSON };

// What one request's line says. outcome is "ack", the refusal's "Error: ..." text or a size; it never
// quotes anything the client sent.
struct LOG_REQUEST {
    std::string_view peer;
    std::string_view method;
    std::string_view path;
    int status; // 0 when no answer reached the client
    std::string_view outcome;
    double milliseconds;
};

// Where lines go from now on: path, appended to, or standard output when path is empty. False with
// *error set when the file cannot be opened.
bool log_setup(const std::string &path, LOG_FORMAT format, std::string *error);
// Opens the log file again by its name, so that a rotated file is let go; standard output is kept.
// False with *error set when it cannot, and lines then keep going to the file open before.
bool log_reopen(std::string *error);
void log_request(const LOG_REQUEST &request);
// A line about the service rather than a request: start, stop, refused connections.
void log_message(std::string_view text);
// The line log_request or log_message would write, without its end of line.
std::string log_request_line(LOG_FORMAT format, const LOG_REQUEST &request);
std::string log_message_line(LOG_FORMAT format, std::string_view text);
