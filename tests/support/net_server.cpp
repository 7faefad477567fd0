// Starting and stopping the leaderboard service for tests, and the bare socket helpers.
#include "support/net_server.h"

#include "ivranet/ivranet.h"
#include "support/test_env.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace
{

// Opens a listening socket on a port the system picks, since sin_port stays 0, and reads the
// number back with getsockname(). The caller owns the descriptor; on failure it is -1 and *port is
// unchanged.
int listen_loopback(int *port)
{
    // Close-on-exec keeps the socket out of the service processes started by fork and exec; an
    // inherited copy would hold the port open after the test closed its own.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(addr);
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &length) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

int connect_loopback(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads until the end of a request head; the text read, or what came before the peer left.
std::string read_head(int fd, const std::atomic<bool> &stop)
{
    std::string request;
    char chunk[4096];
    // Searches all the text so far and not just the new piece, so a blank line split between two
    // reads is found. Bytes of a body that came along with the head stay in the result.
    while (request.find("\r\n\r\n") == std::string::npos && !stop) {
        pollfd in = {fd, POLLIN, 0};
        // Waits 20 ms at a time, so a peer that sends nothing cannot keep the thread from seeing
        // stop.
        if (poll(&in, 1, 20) <= 0)
            continue;
        ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
        if (n <= 0)
            break;
        request.append(chunk, static_cast<size_t>(n));
    }
    return request;
}

// A file that cannot be opened reads as empty text, which lets start() poll a log that the child
// has yet to create.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// A null flag means no extra flags; it must not reach std::string, which cannot be built from
// null.
NetServer::NetServer(const std::string &db, const char *flag)
    : NetServer(db, flag ? std::vector<std::string>{flag} : std::vector<std::string>{})
{
}

NetServer::NetServer(const std::string &db, std::vector<std::string> flags)
    : dir_(test_env_make_dir("leaderboard")), db_(db), flags_(std::move(flags))
{
    // Tests of storage and transport see every score they store; a test of what the boards list
    // names the default, --require-verified.
    if (std::find(flags_.begin(), flags_.end(), "--require-verified") == flags_.end())
        flags_.push_back("--list-unverified");
    // The file lies in this object's own folder and the path is kept, so a stop and a new start
    // find the same scores.
    if (db_.empty())
        db_ = dir_ + "/scores.db";
    log_ = dir_ + "/server.log";
    // A log file of its own is where the service says where it listens.
    for (size_t i = 0; i + 1 < flags_.size(); i++)
        if (flags_[i] == "--log")
            log_ = flags_[i + 1];
}

NetServer::~NetServer()
{
    if (running())
        stop();
}

// Forks the service and waits for its log to say that it is ready, for at most ten seconds. True
// means it is listening, or verifying in a --verify-only run; on false no child is left behind.
// Port 0 lets the system choose, so the port can differ after a restart and URLs have to be asked
// for again.
bool NetServer::start()
{
    std::string program = test_build_dir() + "/vexmoor-leaderboard";
    pid_ = fork();
    if (pid_ == 0) {
        // Append mode keeps the lines of earlier starts and lets the two streams share the file
        // without overwriting each other.
        int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(out, 1);
        dup2(out, 2);
        // Tests load the service from a few loopback addresses, far past a player's insert rate;
        // a test of the limit passes its own.
        std::vector<const char *> argv = {program.c_str(), "--port",        "0", "--db",
                                          db_.c_str(),     "--insert-rate", "0"};
        for (const std::string &flag : flags_)
            argv.push_back(flag.c_str());
        argv.push_back(nullptr);
        execv(program.c_str(), const_cast<char *const *>(argv.data()));
        // Reached only when execv() failed. _exit() ends the child without running the test
        // process's exit handlers, which would act on things the parent still uses.
        _exit(127);
    }
    if (pid_ < 0)
        return false;
    // The log grows with every start; the port of this one is in the last "listening on" line. A
    // process that only verifies listens nowhere and says so.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool verify_only = std::find(flags_.begin(), flags_.end(), "--verify-only") != flags_.end();
    const std::string marker =
        verify_only ? "verifying the replays queued in" : "listening on http://127.0.0.1:";
    size_t seen = read_file(log_).size();
    while (std::chrono::steady_clock::now() < deadline) {
        std::string text = read_file(log_);
        size_t at = text.find(marker, seen > marker.size() ? seen - marker.size() : 0);
        // The line must be complete before the port is read: with half of it written, 54321 could
        // be taken for 54.
        if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
            port_ = verify_only ? 0 : atoi(text.c_str() + at + marker.size());
            return verify_only || port_ > 0;
        }
        int status;
        // Notices a service that gave up at once, without sitting out the ten seconds. The call
        // has collected the child, so pid_ is cleared and no later signal can hit a process that
        // was given the same number.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        usleep(5000);
    }
    kill_hard();
    return false;
}

int NetServer::stop()
{
    if (!running())
        return -1;
    // Asks the service to end in its own way and waits for it without a time limit. The result is
    // its exit code, or -1 if a signal ended it or it was not running.
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void NetServer::kill_hard()
{
    if (!running())
        return;
    // SIGKILL cannot be caught, so the service gets no chance to finish or save anything, as in a
    // crash. The wait afterwards collects the child, so it is gone when this returns.
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string NetServer::base() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string NetServer::query_url() const
{
    return base() + "/ivranet2/leaderboards/query.php";
}

std::string NetServer::insert_url() const
{
    return base() + "/ivranet2/leaderboards/insert.php";
}

std::string NetServer::page_row(const char *name) const
{
    char *page = ivranet_get_raw_data((base() + "/").c_str(), nullptr);
    // A failed download gives null, treated as an empty page; the buffer is this caller's to free.
    std::string html = page ? page : "";
    free(page);
    // The brackets make it a match on the whole cell, so "Ann" does not find "Anna". The result
    // runs from there to the end of the row, so cells before the name are not in it.
    size_t at = html.find(std::string(">") + name + "<");
    return at == std::string::npos ? "" : html.substr(at, html.find("</tr>", at) - at);
}

std::string NetServer::log() const
{
    return read_file(log_);
}

// server_ starts its thread while it is being constructed, and the lambda runs on that thread. The
// members it uses must therefore be constructed before server_, and target_ is shared with the
// test under target_lock_.
NetRawServer::NetRawServer(const std::string &body, bool silent)
    : body_(body), silent_(silent), server_([this](NetStandIn &, int fd, const std::string &request) {
          // The target stands between the first two spaces: in "GET /a?b=1 HTTP/1.1" they are at 3
          // and 10, which gives the six characters "/a?b=1". A request without both leaves the
          // last target as it was.
          size_t space = request.find(' ');
          size_t end = request.find(' ', space + 1);
          if (space != std::string::npos && end != std::string::npos) {
              std::lock_guard<std::mutex> hold(target_lock_);
              target_ = request.substr(space + 1, end - space - 1);
          }
          // False keeps the connection open and unanswered, so the client runs into its own
          // timeout and does not see a close.
          if (silent_)
              return false;
          net_send_all(fd, net_answer(200, body_));
          return true;
      })
{
}

// Returns a copy made under the lock, as another request may replace the text at any moment.
std::string NetRawServer::last_target()
{
    std::lock_guard<std::mutex> hold(target_lock_);
    return target_;
}

NetStandIn::NetStandIn(Reply reply) : reply_(std::move(reply))
{
    // The socket listens before the thread exists, so port_ is set when the constructor returns
    // and early clients wait in the queue. If listening failed, no thread is started.
    listener_ = listen_loopback(&port_);
    if (listener_ >= 0)
        thread_ = std::thread([this] { serve(); });
}

NetStandIn::~NetStandIn()
{
    // The order matters: the thread sees the flag within about 20 ms when idle, is joined, and
    // only then is the listener closed, since the thread still polls it until it ends.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0)
        close(listener_);
}

std::string NetStandIn::base() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

void NetStandIn::serve()
{
    // Connections the reply chose not to finish; they stay open until the loop ends. They are
    // closed here and not by the reply.
    std::vector<int> held;
    while (!stop_) {
        pollfd wait = {listener_, POLLIN, 0};
        if (poll(&wait, 1, 20) <= 0)
            continue;
        int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // One connection is served at a time, so a slow client or reply holds up the next. The
        // count rises before the reply runs, and also for a peer that left without a full request.
        std::string request = read_head(fd, stop_);
        requests_++;
        if (reply_(*this, fd, request))
            close(fd);
        else
            held.push_back(fd);
    }
    for (int fd : held)
        close(fd);
}

bool net_send_all(int fd, const std::string &text)
{
    size_t sent = 0;
    while (sent < text.size()) {
        // send() may take just part of the text, so the loop goes on from what was accepted.
        // MSG_NOSIGNAL turns a peer that has left into an error return; the signal would by
        // default end the test process.
        ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// The length counts bytes of the body, so a client knows where it ends even before the close.
// Status 404 with the body "no" gives "404 Error" and a length of 2.
std::string net_answer(int status, const std::string &body)
{
    return "HTTP/1.1 " + std::to_string(status) + (status < 400 ? " OK" : " Error") +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

int net_connect_from(int host, int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in from = {};
    from.sin_family = AF_INET;
    // host counts from 1, the usual loopback address, and 3 is two addresses further. The sum is
    // done in host byte order and converted afterwards. The service thus sees different clients
    // from one machine.
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + static_cast<uint32_t>(host - 1));
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    // Binding before connecting fixes the source address; its port stays 0, so the system picks
    // one.
    if (bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof(from)) != 0 ||
        connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof(to)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Collects until the peer closes, an error occurs or the time is up, and returns what has come so
// far in each case; the caller cannot tell them apart from the text. The descriptor stays open for
// the caller to close.
std::string net_read_all(int fd, double seconds)
{
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    char chunk[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd in = {fd, POLLIN, 0};
        if (poll(&in, 1, 50) <= 0)
            continue;
        ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
        if (n <= 0)
            break;
        text.append(chunk, static_cast<size_t>(n));
    }
    return text;
}

// One connection for one exchange. An empty result can mean no connection, a failed send or a peer
// that said nothing.
std::string net_exchange(int port, const std::string &text, int host, double seconds)
{
    int fd = net_connect_from(host, port);
    if (fd < 0)
        return "";
    std::string answer = net_send_all(fd, text) ? net_read_all(fd, seconds) : "";
    close(fd);
    return answer;
}

NetResponse net_get(int port, const std::string &target)
{
    NetResponse response = {0, ""};
    int fd = connect_loopback(port);
    if (fd < 0)
        return response;
    // The ten seconds apply to each recv() and not to the whole answer; when they run out, the
    // loop ends with what has arrived.
    timeval timeout = {10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    std::string raw;
    if (net_send_all(fd, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")) {
        char chunk[4096];
        ssize_t n;
        // Stop at the end of the body: the service may keep the connection open a while.
        while ((n = recv(fd, chunk, sizeof(chunk), 0)) > 0) {
            raw.append(chunk, static_cast<size_t>(n));
            // Content-Length counts only if it stands before the blank line, so the same words in
            // a body are not mistaken for it; 16 is the length of the name with its colon and
            // space. With the blank line at 60 and a length of 5, reading stops at 60 + 4 + 5 = 69
            // bytes.
            size_t split = raw.find("\r\n\r\n");
            size_t length = raw.find("Content-Length: ");
            if (split != std::string::npos && length != std::string::npos && length < split &&
                raw.size() >= split + 4 + strtoul(raw.c_str() + length + 16, nullptr, 10))
                break;
        }
    }
    close(fd);
    size_t split = raw.find("\r\n\r\n");
    // Status stays 0 for anything without a complete head. The prefix is nine characters, so the
    // code begins at offset 9.
    if (raw.compare(0, 9, "HTTP/1.1 ") != 0 || split == std::string::npos)
        return response;
    response.status = atoi(raw.c_str() + 9);
    response.body = raw.substr(split + 4);
    return response;
}

// Lets the system pick a port and closes the socket at once, so nothing is listening there on
// return. The port is not reserved, so it should be used soon; 0 means none was found.
int net_free_port()
{
    int port = 0;
    int fd = listen_loopback(&port);
    if (fd >= 0)
        close(fd);
    return port;
}

bool net_begins_with_log_time(const std::string &text)
{
    static const char shape[] = "dddd-dd-ddTdd:dd:dd.dddZ";
    // sizeof counts the terminating zero, so 24 characters are needed and compared; text after
    // them is ignored. Only the form is tested, digit for each d and the rest literally, so a
    // month of 99 passes.
    if (text.size() < sizeof(shape) - 1)
        return false;
    for (size_t i = 0; i + 1 < sizeof(shape); i++) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == 'd' ? !digit : text[i] != shape[i])
            return false;
    }
    return true;
}
