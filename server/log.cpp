// The service's log lines and where they go.
#include "server/log.h"

#include "server/service.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace
{

std::mutex lock;
std::string file_path; // empty: standard output
int fd = STDOUT_FILENO;
LOG_FORMAT format = LOG_TEXT;

// Only printable ASCII, at most max bytes: paths and peers come from the network.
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

// The current time in UTC, to the millisecond.
std::string stamp()
{
    auto now = std::chrono::system_clock::now();
    time_t seconds = std::chrono::system_clock::to_time_t(now);
    long millis = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    struct tm utc;
    gmtime_r(&seconds, &utc);
    char text[40];
    size_t n = strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &utc);
    snprintf(text + n, sizeof(text) - n, ".%03ldZ", millis);
    return text;
}

int open_file(const std::string &path)
{
    return open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
}

void write_line(std::string line)
{
    line += '\n';
    std::lock_guard<std::mutex> hold(lock);
    // One write a line, so that other writers of the same file never split one.
    for (size_t at = 0; at < line.size();) {
        ssize_t n = write(fd, line.data() + at, line.size() - at);
        if (n <= 0)
            return;
        at += static_cast<size_t>(n);
    }
}

} // namespace

bool log_setup(const std::string &path, LOG_FORMAT chosen, std::string *error)
{
    int opened = STDOUT_FILENO;
    if (!path.empty() && (opened = open_file(path)) < 0) {
        *error = strerror(errno);
        return false;
    }
    std::lock_guard<std::mutex> hold(lock);
    if (fd != STDOUT_FILENO)
        close(fd);
    fd = opened;
    file_path = path;
    format = chosen;
    return true;
}

bool log_reopen(std::string *error)
{
    std::lock_guard<std::mutex> hold(lock);
    if (file_path.empty())
        return true;
    int opened = open_file(file_path);
    if (opened < 0) {
        *error = strerror(errno);
        return false;
    }
    close(fd);
    fd = opened;
    return true;
}

std::string log_request_line(LOG_FORMAT chosen, const LOG_REQUEST &r)
{
    char milliseconds[32];
    snprintf(milliseconds, sizeof(milliseconds), "%.1f", r.milliseconds);
    std::string peer = printable(r.peer, 64), method = printable(r.method, 16), path = printable(r.path, 100),
                outcome = printable(r.outcome, 120);
    if (chosen == LOG_JSON)
        return "{\"time\":\"" + stamp() + "\",\"peer\":" + service_json_string(peer) +
               ",\"method\":" + service_json_string(method) + ",\"path\":" + service_json_string(path) +
               ",\"status\":" + std::to_string(r.status) + ",\"outcome\":" + service_json_string(outcome) +
               ",\"ms\":" + milliseconds + "}";
    return stamp() + " " + peer + " " + method + " " + path + " " + std::to_string(r.status) + " " + outcome +
           " " + milliseconds + "ms";
}

std::string log_message_line(LOG_FORMAT chosen, std::string_view text)
{
    std::string shown = printable(text, 400);
    if (chosen == LOG_JSON)
        return "{\"time\":\"" + stamp() + "\",\"message\":" + service_json_string(shown) + "}";
    return stamp() + " " + shown;
}

void log_request(const LOG_REQUEST &request)
{
    write_line(log_request_line(format, request));
}

void log_message(std::string_view text)
{
    write_line(log_message_line(format, text));
}
