// Leaderboard test helpers: the real vexmoor-leaderboard on a free loopback port with a temporary
// database, a bare socket server that answers with a fixed body (or never answers), and a raw GET.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class NetServer
{
  public:
    // An empty db means a fresh database in a new temporary folder; flag, when given, is one more
    // option for the service. Inserts are not rate-limited unless an option sets --insert-rate.
    explicit NetServer(const std::string &db = "", const char *flag = nullptr);
    // With any number of further options.
    NetServer(const std::string &db, std::vector<std::string> flags);
    ~NetServer();
    NetServer(const NetServer &) = delete;
    NetServer &operator=(const NetServer &) = delete;

    // Starts the service and waits until it listens (with --verify-only, until it verifies); false
    // when it did not come up.
    bool start();
    // SIGTERM and wait; the exit status, or -1 when it did not exit normally.
    int stop();
    // SIGKILL and wait.
    void kill_hard();

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    int port() const { return port_; }
    const std::string &db() const { return db_; }
    std::string base() const;
    std::string query_url() const;
    std::string insert_url() const;
    // Everything the service wrote to standard output and error so far.
    std::string log() const;
    // The page's row of that player, from the name to the end of its table row; empty when none.
    std::string page_row(const char *name) const;
    // The temporary folder the service's database and log are in.
    const std::string &dir() const { return dir_; }

  private:
    std::string dir_;
    std::string db_;
    std::string log_;
    std::vector<std::string> flags_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// Accepts connections on a free loopback port, reads each request's head and hands it with the
// connection to reply on the server's thread. The connection is closed when reply returns true, or
// held open until the server is destroyed when it returns false. reply must give up once stopping()
// is true (the destructor sets it), and return within a few seconds by itself.
class NetStandIn
{
  public:
    using Reply = std::function<bool(NetStandIn &server, int fd, const std::string &request)>;
    explicit NetStandIn(Reply reply);
    ~NetStandIn();
    NetStandIn(const NetStandIn &) = delete;
    NetStandIn &operator=(const NetStandIn &) = delete;

    int port() const { return port_; }
    std::string base() const;
    bool stopping() const { return stop_; }
    int requests() const { return requests_; }

  private:
    void serve();

    Reply reply_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

// Answers each request with body, or, when silent, reads the request and then holds the connection
// open until destroyed.
class NetRawServer
{
  public:
    NetRawServer(const std::string &body, bool silent);

    int port() const { return server_.port(); }
    std::string base() const { return server_.base(); }
    // The request target (path and query) of the last request read.
    std::string last_target();

  private:
    std::string body_;
    bool silent_;
    std::mutex target_lock_;
    std::string target_;
    NetStandIn server_; // last: stops before the fields its thread reads go
};

// Sends all of text unless the peer goes away; false then.
bool net_send_all(int fd, const std::string &text);
// An HTTP/1.1 answer with that status, a Content-Length and the body.
std::string net_answer(int status, const std::string &body);

struct NetResponse {
    int status; // 0 when no HTTP answer came
    std::string body;
};

// A connection to 127.0.0.1:port from 127.0.0.host: every 127/8 address is loopback, so tests can
// show many client addresses to the service. -1 when it cannot connect.
int net_connect_from(int host, int port);
// Everything the peer sends on fd until it closes or seconds pass.
std::string net_read_all(int fd, double seconds);
// Sends text as it is from 127.0.0.host and returns all the peer answers before closing (or
// seconds passing).
std::string net_exchange(int port, const std::string &text, int host = 1, double seconds = 5);

// One GET of the raw target (sent as given) to 127.0.0.1:port.
NetResponse net_get(int port, const std::string &target);
// A loopback port nothing listens on right now.
int net_free_port();
// True when text begins with a UTC time as the service logs it: 2027-01-05T00:12:34.567Z.
bool net_begins_with_log_time(const std::string &text);
