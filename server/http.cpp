// The leaderboard service's HTTP transport over libmicrohttpd. A few epoll threads read and write
// every connection within the per-connection memory limit; each request is suspended while a
// worker runs the service's answer, then resumed to send it. A watchdog closes connections whose
// request takes longer than the total time allowed, which the library's inactivity timer alone
// would let a byte-a-second client stretch without end.
#include "server/http.h"

#include "server/client_address.h"
#include "server/log.h"
#include "server/metrics.h"
#include "server/rate_limit.h"
#include "server/replay_upload.h"
#include "server/request.h"
#include "server/service.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// Event threads, each with its own epoll set: one alone tops out near 15,000 requests a second.
constexpr unsigned EVENT_THREADS = 4;
// Workers for queries and the page, apart from the inserts', so that inserts waiting on a commit
// never queue ahead of a read.
constexpr int READ_WORKERS = 8;
// Connections short of its share of the library's at which an event thread closes one of its own
// to admit another.
constexpr size_t THREAD_MARGIN = 16;
constexpr auto WATCHDOG_PERIOD = std::chrono::milliseconds(100);
// How long a stop waits for answers still being sent after their store work is done.
constexpr auto STOP_GRACE = std::chrono::seconds(2);
// The library zeroes a connection's whole memory before every request, so it is kept small: room
// for the longest line and header block plus a fixed reserve. It keeps about 56 bytes per query
// argument there and stops reading, without an answer, when they do not fit; lines with more
// arguments than the reserve holds are refused before it splits them; the service takes at most 16.
constexpr size_t POOL_RESERVE = 16 * 1024;
constexpr size_t MAX_ARGUMENTS = 64;
constexpr char PAGE_POLICY[] = "default-src 'none'; style-src 'unsafe-inline'";

// The endpoints the metrics tell apart; the last takes every other path.
const char *const ENDPOINTS[] = {
    SERVICE_QUERY_PATH,           SERVICE_INSERT_PATH,     SERVICE_REPLAY_PATH,     "/",
    SERVICE_API_LEADERBOARD_PATH, SERVICE_API_PLAYER_PATH, SERVICE_API_REPLAY_PATH, SERVICE_HEALTH_PATH,
    SERVICE_READY_PATH,           SERVICE_METRICS_PATH};
const char *const ENDPOINT_NAMES[] = {"query",           "insert",     "replay",     "page",
                                      "api_leaderboard", "api_player", "api_replay", "healthz",
                                      "readyz",          "metrics",    "other"};
constexpr size_t ENDPOINT_COUNT = sizeof ENDPOINT_NAMES / sizeof ENDPOINT_NAMES[0];
static_assert(sizeof ENDPOINTS / sizeof ENDPOINTS[0] + 1 == ENDPOINT_COUNT,
              "one name an endpoint, and other");
// Statuses are HTTP's three digits, or 0 for a request whose answer never reached its client.
constexpr int STATUS_SLOTS = 600;

size_t endpoint_of(std::string_view path)
{
    size_t at = 0;
    while (at + 1 < ENDPOINT_COUNT && path != ENDPOINTS[at])
        at++;
    return at;
}

// Where a connection is, in the low bits of its state word.
enum PHASE : uint64_t {
    READY = 0,      // waiting for a request's head
    IN_REQUEST = 1, // the head (and any body) is in; the request is the service's now
    REFUSED = 2,    // answered and shut down by us, outside the library
    IN_BODY = 3,    // the head is in and the body arriving, still against the request's deadline
};
constexpr uint64_t PHASE_MASK = 3;

// One TCP connection; lives from the library's start to its close notification.
struct CONNECTION {
    int fd = -1;
    std::string peer;
    // The address counted against --max-per-address for this connection (empty: none), under
    // connections_lock: the peer's, or for a trusted proxy the client its last request named.
    std::string counted;
    std::thread::id thread; // the event thread that serves it
    // The phase, and above it the time it became ready (accepted, or the previous answer
    // finished). One word, changed by compare-and-swap, so that every request's start and end
    // never wait for the watchdog, and its check of a deadline and its refusal cannot straddle a
    // request that starts or ends meanwhile.
    std::atomic<uint64_t> state{0};
};

uint64_t ready_state(Clock::time_point since)
{
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since.time_since_epoch());
    return static_cast<uint64_t>(nanoseconds.count()) << 2 | READY;
}

uint64_t phase_of(uint64_t state)
{
    return state & PHASE_MASK;
}

Clock::time_point ready_since(uint64_t state)
{
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
        std::chrono::nanoseconds(static_cast<int64_t>(state >> 2))));
}

// True while the library reads a request and writes nothing, so that an answer may be written
// straight to the socket.
bool arriving(uint64_t state)
{
    return phase_of(state) == READY || phase_of(state) == IN_BODY;
}

// True when this call moved a connection whose request is still arriving, in state `seen`, to
// refused.
bool claim_refusal(CONNECTION *owner, uint64_t seen)
{
    return arriving(seen) && owner->state.compare_exchange_strong(seen, (seen & ~PHASE_MASK) | REFUSED);
}

// Moves a connection from one phase to another unless it was refused meanwhile; false then.
bool move_phase(CONNECTION *owner, PHASE from, PHASE to)
{
    uint64_t state = owner->state.load();
    while (phase_of(state) == from &&
           !owner->state.compare_exchange_weak(state, (state & ~PHASE_MASK) | to)) {
    }
    return phase_of(state) != REFUSED;
}

// A replay's body in memory of its own, mapped at its declared length: pages are taken only as
// bytes arrive, and all of it goes back to the system when the request ends, which the heap's
// reuse of freed blocks would not promise.
class BODY
{
  public:
    BODY() = default;
    BODY(const BODY &) = delete;
    BODY &operator=(const BODY &) = delete;
    ~BODY() { release(); }

    bool reserve(size_t length)
    {
        release();
        if (length == 0)
            return true;
        void *mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return false;
        data_ = static_cast<char *>(mapped);
        capacity_ = length;
        return true;
    }
    // False when the bytes would run past the reserved length.
    bool append(const char *bytes, size_t count)
    {
        if (count > capacity_ - size_)
            return false;
        memcpy(data_ + size_, bytes, count);
        size_ += count;
        return true;
    }
    std::string_view view() const { return {data_ ? data_ : "", size_}; }
    void release()
    {
        if (data_)
            munmap(data_, capacity_);
        data_ = nullptr;
        size_ = capacity_ = 0;
    }

  private:
    char *data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// One request from its request line to the end of its answer.
struct REQUEST {
    MHD_Connection *connection = nullptr;
    CONNECTION *owner = nullptr;
    std::string target; // as sent: path and query, still percent-encoded
    std::string method;
    std::string path;          // decoded by the library
    BODY body;                 // a replay upload's, the only request that has one
    size_t body_allowance = 0; // its part of --max-body-memory, held until the request ends
    std::string client;        // the address the request is counted and logged as
    std::string if_none_match;
    int retry_after = 0; // seconds, for a 429
    Clock::time_point start;
    bool started = false;
    bool submitted = false; // handed to a worker
    bool answered = false;  // given to the library to send
    bool made = false;      // the worker's answer is in `answer`
    SERVICE_RESPONSE answer{0, "", ""};
};

// Requests waiting for a worker, and the workers that take them.
struct JOBS {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<REQUEST *> waiting;
    bool closed = false;
    std::vector<std::thread> workers;
};

} // namespace

// The transport's metrics; requests by endpoint and status are made as each pair is first seen.
struct HTTP_METRICS {
    std::atomic<METRIC_COUNTER *> requests[ENDPOINT_COUNT][STATUS_SLOTS] = {};
    METRIC_HISTOGRAM *seconds[ENDPOINT_COUNT];
    METRIC_GAUGE *open = metrics_gauge("vexmoor_http_connections_open", "Connections open now.");
    METRIC_COUNTER *timeouts = metrics_counter("vexmoor_http_request_timeouts_total",
                                               "Requests refused with 408 for not arriving in time.");
    METRIC_COUNTER *refused_per_address = metrics_counter(
        "vexmoor_http_connections_refused_total", "Connections refused with 503.", "reason=\"per_address\"");
    METRIC_COUNTER *refused_busy = metrics_counter("vexmoor_http_connections_refused_total",
                                                   "Connections refused with 503.", "reason=\"all_busy\"");
    METRIC_COUNTER *evicted =
        metrics_counter("vexmoor_http_connections_evicted_total",
                        "Idle connections closed to admit a new one when every slot was taken.");
    METRIC_COUNTER *limited_address = metrics_counter(
        "vexmoor_inserts_limited_total", "Inserts refused with 429 by a rate limit.", "by=\"address\"");
    METRIC_COUNTER *limited_name = metrics_counter(
        "vexmoor_inserts_limited_total", "Inserts refused with 429 by a rate limit.", "by=\"name\"");
    METRIC_COUNTER *bodies_refused =
        metrics_counter("vexmoor_http_bodies_refused_total",
                        "Replay uploads refused with 503 because --max-body-memory was taken.");
    METRIC_GAUGE *body_bytes =
        metrics_gauge("vexmoor_http_body_bytes", "Bytes set aside for replay bodies being received.");

    HTTP_METRICS()
    {
        for (size_t i = 0; i < ENDPOINT_COUNT; i++)
            seconds[i] = metrics_histogram("vexmoor_http_request_duration_seconds",
                                           "Time from a request's head to the end of its answer.",
                                           std::string("endpoint=\"") + ENDPOINT_NAMES[i] + "\"",
                                           metric_seconds_bounds());
    }

    void count(size_t endpoint, int status, double seconds_taken)
    {
        size_t slot = status > 0 && status < STATUS_SLOTS ? static_cast<size_t>(status) : 0;
        METRIC_COUNTER *counter = requests[endpoint][slot].load(std::memory_order_acquire);
        if (!counter) {
            counter =
                metrics_counter("vexmoor_http_requests_total", "Requests answered, by endpoint and status.",
                                std::string("endpoint=\"") + ENDPOINT_NAMES[endpoint] + "\",status=\"" +
                                    std::to_string(slot) + "\"");
            requests[endpoint][slot].store(counter, std::memory_order_release);
        }
        counter->add();
        seconds[endpoint]->observe(seconds_taken);
    }
};

struct HTTP_SERVER {
    HTTP_LIMITS limits;
    STORE *store;
    HTTP_METRICS metrics;
    MHD_Daemon *daemon = nullptr;
    int port = 0;
    // Set when the service stops: connections that arrive after it are closed as they are accepted.
    std::atomic<bool> closing{false};

    // Held by the event threads only as connections open and close, and by the watchdog.
    std::mutex connections_lock;
    std::unordered_set<CONNECTION *> connections;
    std::condition_variable watchdog_wake;
    bool watchdog_stop = false;
    std::thread watchdog;
    std::atomic<int> requests_open{0}; // presented to the service and not yet finished
    std::mutex requests_lock;          // for requests_done alone
    std::condition_variable requests_done;

    JOBS inserts;
    JOBS reads;

    std::atomic<size_t> body_bytes{0};                // set aside for bodies arriving
    std::unordered_map<std::string, int> per_address; // connections counted, under connections_lock
    RATE_BUCKETS *by_address = nullptr;
    RATE_BUCKETS *by_name = nullptr;
};

namespace
{

void log_refusal(const CONNECTION *owner, const SERVICE_RESPONSE &refusal, double milliseconds)
{
    std::string outcome = service_outcome(refusal);
    log_request({owner->peer, "-", "-", refusal.status, outcome, milliseconds});
}

std::string peer_text(const sockaddr *address)
{
    char text[INET6_ADDRSTRLEN] = "-";
    if (address && address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(address)->sin_addr, text, sizeof(text));
    else if (address && address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr, text, sizeof(text));
    return text;
}

double milliseconds_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool is_page(const SERVICE_RESPONSE &answer)
{
    return strncmp(answer.content_type, "text/html", 9) == 0;
}

// An answer written straight to a connection's socket, outside the library, which then closes it;
// true when all of it was taken. A HEAD request's has its head only.
bool send_directly(const CONNECTION *owner, const SERVICE_RESPONSE &answer, const char *reason,
                   bool head_only = false)
{
    if (owner->fd < 0)
        return false;
    std::string text =
        "HTTP/1.1 " + std::to_string(answer.status) + " " + reason +
        "\r\nContent-Type: " + answer.content_type +
        "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n" +
        (is_page(answer) ? std::string("Content-Security-Policy: ") + PAGE_POLICY + "\r\n" : "") +
        "Content-Length: " + std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n" +
        (head_only ? "" : answer.body);
    ssize_t sent = send(owner->fd, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    return sent == static_cast<ssize_t>(text.size());
}

// Answers with status and closes a connection claimed for refusal, from outside the library; only
// safe while the request is still arriving, when the library writes nothing, and while the
// descriptor is the connection's: on its own event thread, or with connections_lock held.
void send_refusal(const CONNECTION *owner, const SERVICE_RESPONSE &refusal)
{
    send_directly(owner, refusal, MHD_get_reason_phrase_for(static_cast<unsigned>(refusal.status)));
    // The library's next read sees the end and closes the connection.
    if (owner->fd >= 0)
        shutdown(owner->fd, SHUT_RDWR);
}

// A refusal on the connection's own event thread, before the library has split the request.
void refuse_arriving(HTTP_SERVER *server, CONNECTION *owner, const SERVICE_RESPONSE &refusal)
{
    if (!claim_refusal(owner, owner->state.load()))
        return;
    send_refusal(owner, refusal);
    server->metrics.count(ENDPOINT_COUNT - 1, refusal.status, 0);
    log_refusal(owner, refusal, 0);
}

// Stands in for quiescing the daemon, which races with the library's own event threads and can
// abort the process with an epoll thread pool.
MHD_Result admit(void *cls, const sockaddr *, socklen_t)
{
    return static_cast<HTTP_SERVER *>(cls)->closing ? MHD_NO : MHD_YES;
}

bool trusted_proxy(const HTTP_SERVER *server, const std::string &address)
{
    const std::vector<std::string> &trusted = server->limits.trusted_proxies;
    return std::find(trusted.begin(), trusted.end(), address) != trusted.end();
}

// Counts owner against address's limit, or says it is over; with connections_lock held.
bool count_address(HTTP_SERVER *server, CONNECTION *owner, const std::string &address)
{
    int &count = server->per_address[address];
    if (server->limits.max_per_address > 0 && count >= server->limits.max_per_address) {
        if (count == 0)
            server->per_address.erase(address);
        return false;
    }
    count++;
    owner->counted = address;
    return true;
}

void uncount_address(HTTP_SERVER *server, CONNECTION *owner)
{
    if (owner->counted.empty())
        return;
    auto found = server->per_address.find(owner->counted);
    if (found != server->per_address.end() && --found->second <= 0)
        server->per_address.erase(found);
    owner->counted.clear();
}

// The connection that has waited longest for a request, claimed for closing; null when every one
// is in a request. The library gives each event thread an equal share of its connections and
// resets what a full thread accepts, so a thread near its share gives up one of its own instead.
CONNECTION *claim_idlest(HTTP_SERVER *server, const CONNECTION *admitted)
{
    CONNECTION *idlest[2] = {nullptr, nullptr}; // anywhere, and on the new connection's thread
    uint64_t idlest_state[2] = {0, 0};
    size_t on_thread = 0;
    for (CONNECTION *owner : server->connections) {
        bool same = owner->thread == admitted->thread;
        on_thread += same;
        uint64_t state = owner->state.load();
        if (owner == admitted || phase_of(state) != READY)
            continue;
        for (int which = 0; which < 2; which++) {
            if ((which == 1 && !same) ||
                (idlest[which] && ready_since(state) >= ready_since(idlest_state[which])))
                continue;
            idlest[which] = owner;
            idlest_state[which] = state;
        }
    }
    size_t share = static_cast<size_t>(http_connection_ceiling(server->limits)) / EVENT_THREADS;
    int which = on_thread + THREAD_MARGIN >= share && idlest[1] ? 1 : 0;
    return idlest[which] && claim_refusal(idlest[which], idlest_state[which]) ? idlest[which] : nullptr;
}

// Counts a new connection, and makes room for it when every slot is taken. A connection that
// cannot be admitted is answered 503 and closed rather than reset, and the log says why.
void admit_connection(HTTP_SERVER *server, CONNECTION *owner)
{
    std::string refused, evicted;
    double idle_milliseconds = 0;
    {
        std::lock_guard<std::mutex> hold(server->connections_lock);
        server->connections.insert(owner);
        server->metrics.open->add(1);
        // A trusted proxy's connections are counted by the clients their requests name.
        if (!trusted_proxy(server, owner->peer) && !count_address(server, owner, owner->peer)) {
            refused = "too many connections from this address";
            server->metrics.refused_per_address->add();
        } else if (server->connections.size() > static_cast<size_t>(server->limits.max_connections)) {
            if (CONNECTION *idlest = claim_idlest(server, owner)) {
                idle_milliseconds = milliseconds_since(ready_since(idlest->state.load()));
                evicted = idlest->peer;
                // The library's next read sees the end and closes it.
                shutdown(idlest->fd, SHUT_RDWR);
                server->metrics.evicted->add();
            } else {
                refused = "every connection is busy";
                server->metrics.refused_busy->add();
            }
        }
        if (!refused.empty() && claim_refusal(owner, owner->state.load()))
            send_refusal(owner,
                         SERVICE_RESPONSE{503, "Error: " + refused, service_refusal(503).content_type});
    }
    if (!refused.empty())
        log_request({owner->peer, "-", "-", 503, "Error: " + refused, 0});
    if (!evicted.empty())
        log_message("closed the connection of " + evicted + ", idle " +
                    std::to_string(std::lround(idle_milliseconds)) + " ms, to admit one from " + owner->peer +
                    ": every connection slot was taken");
}

void notify_connection(void *cls, MHD_Connection *connection, void **socket_context,
                       MHD_ConnectionNotificationCode code)
{
    auto *server = static_cast<HTTP_SERVER *>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        const MHD_ConnectionInfo *fd = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        const MHD_ConnectionInfo *address =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        auto *owner = new CONNECTION;
        owner->fd = fd ? fd->connect_fd : -1;
        owner->peer = peer_text(address ? address->client_addr : nullptr);
        owner->thread = std::this_thread::get_id();
        owner->state = ready_state(Clock::now());
        *socket_context = owner;
        admit_connection(server, owner);
        return;
    }
    auto *owner = static_cast<CONNECTION *>(*socket_context);
    if (!owner)
        return;
    {
        // The library closes the socket only after this returns, so the watchdog never touches a
        // reused descriptor.
        std::lock_guard<std::mutex> hold(server->connections_lock);
        server->connections.erase(owner);
        uncount_address(server, owner);
        server->metrics.open->add(-1);
    }
    delete owner;
}

void *request_begins(void *cls, const char *uri, MHD_Connection *connection)
{
    auto *server = static_cast<HTTP_SERVER *>(cls);
    const MHD_ConnectionInfo *context =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    auto *request = new REQUEST;
    request->connection = connection;
    request->owner = context ? static_cast<CONNECTION *>(context->socket_context) : nullptr;
    request->target = uri ? uri : "";
    if (!request->owner)
        return request;
    std::string_view path = std::string_view(request->target).substr(0, request->target.find('?'));
    // Refused here, before the library splits its arguments into the connection's memory.
    if (request->target.size() > static_cast<size_t>(server->limits.max_header_bytes)) {
        refuse_arriving(server, request->owner, service_refusal(414, path));
    } else if (path.find("%00") != std::string_view::npos) {
        // The library would decode it and end the path there.
        refuse_arriving(server, request->owner, service_refusal(400, path));
    } else if (std::count(request->target.begin(), request->target.end(), '&') >=
               static_cast<std::ptrdiff_t>(MAX_ARGUMENTS)) {
        // Far more than the service takes, so it gets the service's own verdict on the query.
        size_t mark = request->target.find('?');
        std::vector<QUERY_ARGUMENT> arguments;
        std::string error = "bad request";
        request_parse_query(mark == std::string::npos ? ""
                                                      : std::string_view(request->target).substr(mark + 1),
                            &arguments, &error);
        SERVICE_RESPONSE refusal = service_refusal(400, path);
        if (service_is_api(path))
            refusal = SERVICE_RESPONSE{400, "{\"error\":" + service_json_string(error) + "}\n",
                                       refusal.content_type, "Error: " + error};
        else
            refusal.body = "Error: " + error;
        refuse_arriving(server, request->owner, refusal);
    }
    return request;
}

void request_finished(void *cls, MHD_Connection *connection, void **request_context,
                      MHD_RequestTerminationCode code)
{
    auto *server = static_cast<HTTP_SERVER *>(cls);
    auto *request = static_cast<REQUEST *>(*request_context);
    *request_context = nullptr;
    if (!request)
        return;
    bool refused = false;
    if (request->owner) {
        uint64_t state = request->owner->state.load();
        while (phase_of(state) != REFUSED &&
               !request->owner->state.compare_exchange_weak(state, ready_state(Clock::now()))) {
        }
        refused = phase_of(state) == REFUSED;
    }
    if (request->body_allowance) {
        server->body_bytes.fetch_sub(request->body_allowance);
        server->metrics.body_bytes->add(-static_cast<double>(request->body_allowance));
        request->body.release();
    }
    if (request->started && --server->requests_open == 0) {
        std::lock_guard<std::mutex> hold(server->requests_lock);
        server->requests_done.notify_all();
    }
    // The library ends a resumed request whose client has shut down its sending side without asking
    // for the answer its worker made, although the client still reads: it gets the answer here.
    bool sent_directly =
        !refused && !request->answered && request->made && request->owner &&
        send_directly(request->owner, request->answer,
                      MHD_get_reason_phrase_for(static_cast<unsigned>(request->answer.status)),
                      request->method == "HEAD");
    // A refusal made outside the library has been logged already.
    if (!refused) {
        int status = 0;
        std::string outcome = "-";
        if (request->answered || sent_directly) {
            status = request->answer.status;
            outcome = service_outcome(request->answer);
        } else if (const MHD_ConnectionInfo *sent =
                       MHD_get_connection_info(connection, MHD_CONNECTION_INFO_HTTP_STATUS)) {
            // A refusal the library made itself: a head too large for the connection's memory.
            status = static_cast<int>(sent->http_status);
        }
        // Status 0 says that no answer reached the client.
        if (code != MHD_REQUEST_TERMINATED_COMPLETED_OK && !sent_directly)
            status = 0;
        if (status != 0 || request->started) {
            std::string peer = !request->client.empty() ? request->client
                               : request->owner         ? request->owner->peer
                                                        : "-";
            std::string_view path = request->path.empty() ? request->target : request->path;
            double milliseconds = request->started ? milliseconds_since(request->start) : 0;
            server->metrics.count(endpoint_of(path), status, milliseconds / 1000);
            log_request(
                {peer, request->method.empty() ? "-" : request->method, path, status, outcome, milliseconds});
        }
    }
    delete request;
}

// A strong entity tag of an answer's body: 64 bits of FNV-1a, which tell one board's state from
// the next; nothing secret rests on it.
std::string entity_tag(const std::string &body)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : body) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char text[24];
    snprintf(text, sizeof(text), "\"%016llx\"", static_cast<unsigned long long>(hash));
    return text;
}

// True when an If-None-Match list names tag (weakly compared) or is "*".
bool tag_matches(std::string_view list, const std::string &tag)
{
    while (!list.empty()) {
        size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.remove_suffix(1);
        if (item.substr(0, 2) == "W/")
            item.remove_prefix(2);
        if (item == "*" || item == tag)
            return true;
    }
    return false;
}

MHD_Result send_answer(MHD_Connection *connection, REQUEST *request, SERVICE_RESPONSE answer)
{
    request->answer = std::move(answer);
    request->answered = true;
    SERVICE_RESPONSE &sent = request->answer;
    const bool cached = sent.cacheable && sent.status == 200;
    std::string tag;
    if (cached) {
        tag = sent.etag.empty() ? entity_tag(sent.body) : sent.etag;
        if (tag_matches(request->if_none_match, tag)) {
            sent.status = 304;
            sent.body.clear();
        }
    }
    // The request outlives its answer's transmission, so the body need not be copied.
    MHD_Response *response = MHD_create_response_from_buffer(
        sent.body.size(), const_cast<char *>(sent.body.data()), MHD_RESPMEM_PERSISTENT);
    if (!response)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, sent.content_type);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL,
                            cached ? "public, max-age=5" : "no-store");
    if (cached)
        MHD_add_response_header(response, MHD_HTTP_HEADER_ETAG, tag.c_str());
    if (!sent.disposition.empty() && sent.status == 200)
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_DISPOSITION, sent.disposition.c_str());
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    if (is_page(sent))
        MHD_add_response_header(response, "Content-Security-Policy", PAGE_POLICY);
    // A public read-only API: any page may read it, errors included.
    if (service_is_api(request->path) && request->method != "POST")
        MHD_add_response_header(response, MHD_HTTP_HEADER_ACCESS_CONTROL_ALLOW_ORIGIN, "*");
    if (request->retry_after > 0)
        MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER,
                                std::to_string(request->retry_after).c_str());
    if (sent.status == 405)
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW,
                                request->path == SERVICE_REPLAY_PATH ? "POST" : "GET, HEAD");
    MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(sent.status), response);
    MHD_destroy_response(response);
    return queued;
}

// How many times the head names each field that frames a request.
struct FRAMING {
    int lengths = 0;
    int encodings = 0;
    int hosts = 0;
};

MHD_Result count_framing(void *cls, MHD_ValueKind, const char *key, const char *)
{
    auto *framing = static_cast<FRAMING *>(cls);
    framing->lengths += strcasecmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0;
    framing->encodings += strcasecmp(key, MHD_HTTP_HEADER_TRANSFER_ENCODING) == 0;
    framing->hosts += strcasecmp(key, MHD_HTTP_HEADER_HOST) == 0;
    return MHD_YES;
}

// True when the request line held a NUL, which ends the target the library reports early. The
// library keeps the line whole in the connection's buffer, the target directly before the space
// ahead of the version; anything else is taken for no NUL.
bool target_cut_short(const REQUEST &request, const char *url, const char *version)
{
    auto start = reinterpret_cast<uintptr_t>(url), end = reinterpret_cast<uintptr_t>(version);
    return end > start + request.target.size() + 1 && end - start <= request.target.size() + 1 + 65536 &&
           memchr(url, '\0', end - 1 - start) != nullptr;
}

// The status a request is refused with before the service sees it, or 0.
int transport_refusal(HTTP_SERVER *server, MHD_Connection *connection, const REQUEST &request,
                      const char *url, const char *version)
{
    // Framings that two readers of the same bytes could take apart differently.
    FRAMING framing;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, count_framing, &framing);
    const char *length =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    if (framing.lengths > 1 || framing.hosts > 1 || (framing.lengths && framing.encodings) ||
        (length && (!*length || strspn(length, "0123456789") != strlen(length))) ||
        target_cut_short(request, url, version))
        return 400;
    bool replay = request.method == "POST" && request.path == SERVICE_REPLAY_PATH;
    if (request.method != "GET" && request.method != "HEAD" && !replay)
        return 405;
    size_t line = request.method.size() + 1 + request.target.size() + 1 + strlen(version) + 2;
    const MHD_ConnectionInfo *head =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
    if (head && head->header_size > line + static_cast<size_t>(server->limits.max_header_bytes))
        return 431;
    // The protocol's requests carry no body; reading one would be unbounded work. A replay's is
    // declared and bounded before any of it is read.
    if (replay) {
        if (!length || framing.encodings)
            return 411;
        return strtoull(length, nullptr, 10) > VERIFY_MAX_REPLAY_SIZE || strlen(length) > 20 ? 413 : 0;
    }
    if ((length && strspn(length, "0") != strlen(length)) || framing.encodings)
        return 413;
    return 0;
}

bool push_job(HTTP_SERVER *server, REQUEST *request)
{
    JOBS &jobs = request->path == SERVICE_INSERT_PATH ? server->inserts : server->reads;
    std::lock_guard<std::mutex> hold(jobs.lock);
    if (jobs.closed)
        return false;
    jobs.waiting.push_back(request);
    jobs.ready.notify_one();
    return true;
}

MHD_Result join_forwarded(void *cls, MHD_ValueKind, const char *key, const char *value)
{
    auto *joined = static_cast<std::string *>(cls);
    if (strcasecmp(key, "X-Forwarded-For") == 0 && value)
        *joined += (joined->empty() ? "" : ",") + std::string(value);
    return MHD_YES;
}

// The address the request is counted and logged as; false when it is one address too many.
bool place_client(HTTP_SERVER *server, MHD_Connection *connection, REQUEST *request)
{
    CONNECTION *owner = request->owner;
    request->client = owner->peer;
    if (!trusted_proxy(server, owner->peer))
        return true;
    std::string forwarded;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, join_forwarded, &forwarded);
    request->client = client_address_of(owner->peer, forwarded, server->limits.trusted_proxies);
    std::lock_guard<std::mutex> hold(server->connections_lock);
    if (owner->counted == request->client)
        return true;
    uncount_address(server, owner);
    return trusted_proxy(server, request->client) || count_address(server, owner, request->client);
}

std::string_view query_of(const REQUEST &request)
{
    size_t question = request.target.find('?');
    return question == std::string::npos ? std::string_view()
                                         : std::string_view(request.target).substr(question + 1);
}

// 429 when the insert's client address or name has used its tokens, with the seconds until one is
// back; 0 when it may go on. Malformed inserts are left to the service's refusal.
int insert_limited(HTTP_SERVER *server, REQUEST *request, std::string *why)
{
    INSERT_REQUEST insert;
    std::string error;
    if (!request_read_insert(query_of(*request), &insert, &error))
        return 0;
    double wait = 0;
    Clock::time_point now = Clock::now();
    if (!rate_take(server->by_address, request->client, now, &wait)) {
        server->metrics.limited_address->add();
        *why = "too many scores from this address; try again later";
    } else if (!rate_take(server->by_name, insert.name, now, &wait)) {
        server->metrics.limited_name->add();
        *why = "too many scores for this name; try again later";
    } else {
        return 0;
    }
    request->retry_after = std::max(1, static_cast<int>(std::ceil(wait)));
    return 429;
}

// Sets aside the declared body's memory, or refuses the upload before any of it is read.
bool take_body(HTTP_SERVER *server, MHD_Connection *connection, REQUEST *request)
{
    size_t declared = static_cast<size_t>(
        strtoull(MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH),
                 nullptr, 10));
    size_t before = server->body_bytes.fetch_add(declared);
    if (before + declared > server->limits.max_body_bytes || !request->body.reserve(declared)) {
        server->body_bytes.fetch_sub(declared);
        server->metrics.bodies_refused->add();
        return false;
    }
    request->body_allowance = declared;
    server->metrics.body_bytes->add(static_cast<double>(declared));
    return !request->owner || move_phase(request->owner, IN_REQUEST, IN_BODY);
}

MHD_Result handle(void *cls, MHD_Connection *connection, const char *url, const char *method,
                  const char *version, const char *upload_data, size_t *upload_data_size,
                  void **request_context)
{
    auto *server = static_cast<HTTP_SERVER *>(cls);
    auto *request = static_cast<REQUEST *>(*request_context);
    if (!request)
        return MHD_NO;
    if (!request->started) {
        request->started = true;
        request->start = Clock::now();
        request->method = method;
        request->path = url;
        server->requests_open++;
        if (request->owner && !move_phase(request->owner, READY, IN_REQUEST))
            return MHD_NO;
        if (const char *tags =
                MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_IF_NONE_MATCH))
            request->if_none_match = tags;
        // Refusals close the connection, which is what an unread body needs.
        if (int refusal = transport_refusal(server, connection, *request, url, version))
            return send_answer(connection, request, service_refusal(refusal, request->path));
        if (request->owner && !place_client(server, connection, request)) {
            server->metrics.refused_per_address->add();
            SERVICE_RESPONSE refusal = service_refusal(503, request->path);
            refusal.body = "Error: too many connections from this address";
            return send_answer(connection, request, refusal);
        }
        if (request->method == "POST" && !take_body(server, connection, request)) {
            SERVICE_RESPONSE refusal = service_refusal(503, request->path);
            refusal.body = "Error: too many replays arriving at once; try again later";
            request->retry_after = 1;
            return send_answer(connection, request, refusal);
        }
        // Answering in this first call would make the library close the connection after it.
        return MHD_YES;
    }
    if (*upload_data_size > 0) {
        // A body past its declared length, or one the watchdog has cut off, ends the request.
        if ((request->owner && phase_of(request->owner->state.load()) == REFUSED) ||
            !request->body.append(upload_data, *upload_data_size))
            return MHD_NO;
        *upload_data_size = 0;
        return MHD_YES;
    }
    if (request->answered)
        return MHD_YES;
    if (!request->submitted) {
        request->submitted = true;
        if (request->owner && !move_phase(request->owner, IN_BODY, IN_REQUEST))
            return MHD_NO;
        if (service_answers_at_once(request->path))
            return send_answer(connection, request, service_handle(server->store, request->path, ""));
        std::string why;
        if (request->path == SERVICE_INSERT_PATH && insert_limited(server, request, &why))
            return send_answer(connection, request,
                               SERVICE_RESPONSE{429, "Error: " + why, service_refusal(400).content_type});
        if (!push_job(server, request))
            return send_answer(connection, request, service_refusal(503, request->path));
        MHD_suspend_connection(connection);
        return MHD_YES;
    }
    return send_answer(connection, request, std::move(request->answer));
}

void work(HTTP_SERVER *server, JOBS *jobs)
{
    for (;;) {
        REQUEST *request;
        {
            std::unique_lock<std::mutex> hold(jobs->lock);
            jobs->ready.wait(hold, [jobs] { return jobs->closed || !jobs->waiting.empty(); });
            if (jobs->waiting.empty())
                return;
            request = jobs->waiting.front();
            jobs->waiting.pop_front();
        }
        std::string_view query = query_of(*request);
        request->answer = request->method == "POST"
                              ? service_replay(server->store, query, request->body.view())
                              : service_handle(server->store, request->path, query);
        request->made = true;
        MHD_resume_connection(request->connection);
    }
}

// Refuses and closes every connection whose request has not fully arrived in time. The lines are
// logged after the lock is let go, so that many refused at once hold up no connection's opening
// or closing.
void watch(HTTP_SERVER *server)
{
    const auto allowed = std::chrono::seconds(server->limits.request_seconds);
    const SERVICE_RESPONSE refusal = service_refusal(408);
    std::vector<std::pair<std::string, double>> lines; // peer, and how long its request took
    std::unique_lock<std::mutex> hold(server->connections_lock);
    while (!server->watchdog_stop) {
        server->watchdog_wake.wait_for(hold, WATCHDOG_PERIOD);
        Clock::time_point now = Clock::now();
        for (CONNECTION *owner : server->connections) {
            uint64_t state = owner->state.load();
            if (!arriving(state) || now - ready_since(state) < allowed || !claim_refusal(owner, state))
                continue;
            send_refusal(owner, refusal);
            server->metrics.timeouts->add();
            server->metrics.count(ENDPOINT_COUNT - 1, refusal.status, 0);
            lines.emplace_back(owner->peer, milliseconds_since(ready_since(state)));
        }
        if (lines.empty())
            continue;
        hold.unlock();
        std::string outcome = service_outcome(refusal);
        for (const auto &line : lines)
            log_request({line.first, "-", "-", refusal.status, outcome, line.second});
        lines.clear();
        hold.lock();
    }
}

int open_listener(const std::string &bind, int port, int backlog, int *bound_port, std::string *error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo *found = nullptr;
    if (int failed = getaddrinfo(bind.c_str(), std::to_string(port).c_str(), &hints, &found)) {
        *error = gai_strerror(failed);
        return -1;
    }
    int fd = -1;
    *error = "no address";
    for (addrinfo *at = found; at; at = at->ai_next) {
        fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, at->ai_protocol);
        if (fd < 0)
            continue;
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        if (::bind(fd, at->ai_addr, at->ai_addrlen) == 0 && listen(fd, backlog) == 0)
            break;
        *error = strerror(errno);
        close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    if (fd < 0)
        return -1;
    sockaddr_storage address{};
    socklen_t size = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
    *bound_port = ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port
                                                      : reinterpret_cast<sockaddr_in *>(&address)->sin_port);
    return fd;
}

void start_workers(HTTP_SERVER *server, JOBS *jobs, int count)
{
    for (int i = 0; i < count; i++)
        jobs->workers.emplace_back(work, server, jobs);
}

void stop_workers(JOBS *jobs)
{
    {
        std::lock_guard<std::mutex> hold(jobs->lock);
        jobs->closed = true;
        jobs->ready.notify_all();
    }
    // Each worker empties the queue before it ends, so every accepted store call completes.
    for (std::thread &worker : jobs->workers)
        worker.join();
    jobs->workers.clear();
}

void stop_workers(HTTP_SERVER *server)
{
    stop_workers(&server->inserts);
    stop_workers(&server->reads);
}

void destroy(HTTP_SERVER *server)
{
    rate_destroy(server->by_address);
    rate_destroy(server->by_name);
    delete server;
}

void stop_watchdog(HTTP_SERVER *server)
{
    {
        std::lock_guard<std::mutex> hold(server->connections_lock);
        server->watchdog_stop = true;
        server->watchdog_wake.notify_all();
    }
    if (server->watchdog.joinable())
        server->watchdog.join();
}

} // namespace

int http_connection_ceiling(const HTTP_LIMITS &limits)
{
    return limits.max_connections + std::max(16, limits.max_connections / 4);
}

HTTP_SERVER *http_start(const std::string &bind, int port, const HTTP_LIMITS &limits, STORE *store,
                        std::string *error)
{
    auto *server = new HTTP_SERVER;
    server->limits = limits;
    server->store = store;
    server->by_address = rate_create(limits.insert_rate, limits.insert_burst);
    server->by_name = rate_create(limits.insert_rate, limits.insert_burst);
    // The library owns the listening socket once it has started.
    int listener = open_listener(bind, port, limits.backlog, &server->port, error);
    if (listener < 0) {
        destroy(server);
        return nullptr;
    }
    start_workers(server, &server->inserts, limits.workers);
    start_workers(server, &server->reads, READ_WORKERS);
    server->watchdog = std::thread(watch, server);
    size_t pool = 2 * static_cast<size_t>(limits.max_header_bytes) + POOL_RESERVE;
    server->daemon = MHD_start_daemon(
        MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME, 0, admit, server, handle, server,
        MHD_OPTION_LISTEN_SOCKET, listener, MHD_OPTION_THREAD_POOL_SIZE, EVENT_THREADS,
        MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(http_connection_ceiling(limits)),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, pool, MHD_OPTION_CONNECTION_TIMEOUT,
        static_cast<unsigned>(limits.idle_seconds), MHD_OPTION_NOTIFY_CONNECTION, notify_connection, server,
        MHD_OPTION_URI_LOG_CALLBACK, request_begins, server, MHD_OPTION_NOTIFY_COMPLETED, request_finished,
        server, MHD_OPTION_END);
    if (!server->daemon) {
        *error = "the HTTP library did not start";
        stop_workers(server);
        stop_watchdog(server);
        close(listener);
        destroy(server);
        return nullptr;
    }
    return server;
}

int http_port(const HTTP_SERVER *server)
{
    return server->port;
}

void http_stop(HTTP_SERVER *server)
{
    if (!server)
        return;
    server->closing = true;
    {
        std::unique_lock<std::mutex> hold(server->requests_lock);
        server->requests_done.wait_for(hold, STOP_GRACE, [server] { return server->requests_open == 0; });
    }
    stop_workers(server);
    {
        // Answers the last workers made are still to be sent.
        std::unique_lock<std::mutex> hold(server->requests_lock);
        server->requests_done.wait_for(hold, STOP_GRACE, [server] { return server->requests_open == 0; });
    }
    MHD_stop_daemon(server->daemon);
    stop_watchdog(server);
    destroy(server);
}
