// Leaderboard test helpers: the real vexmoor-leaderboard on a free loopback port with a temporary
// database, a bare socket server that answers with a fixed body (or never answers), and a raw GET.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>

class NetServer
{
  public:
    // An empty db means a fresh database in a new temporary folder.
    explicit NetServer(const std::string &db = "");
    ~NetServer();
    NetServer(const NetServer &) = delete;
    NetServer &operator=(const NetServer &) = delete;

    // Starts the service and waits until it listens; false when it did not come up.
    bool start();
    // SIGTERM and wait; the exit status, or -1 when it did not exit normally.
    int stop();
    // SIGKILL and wait.
    void kill_hard();

    bool running() const { return pid_ > 0; }
    int port() const { return port_; }
    const std::string &db() const { return db_; }
    std::string base() const;
    std::string query_url() const;
    std::string insert_url() const;
    // Everything the service wrote to standard output and error so far.
    std::string log() const;

  private:
    std::string dir_;
    std::string db_;
    std::string log_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// Accepts connections on a free loopback port; answers each request with body, or, when silent,
// reads the request and then holds the connection open until destroyed.
class NetRawServer
{
  public:
    NetRawServer(const std::string &body, bool silent);
    ~NetRawServer();
    NetRawServer(const NetRawServer &) = delete;
    NetRawServer &operator=(const NetRawServer &) = delete;

    int port() const { return port_; }
    std::string base() const;
    // The request target (path and query) of the last request read.
    std::string last_target();

  private:
    void serve();

    std::string body_;
    bool silent_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::string target_;
    std::atomic<int> targets_{0};
};

struct NetResponse {
    int status; // 0 when no HTTP answer came
    std::string body;
};

// One GET of the raw target (sent as given) to 127.0.0.1:port.
NetResponse net_get(int port, const std::string &target);
// A loopback port nothing listens on right now.
int net_free_port();
