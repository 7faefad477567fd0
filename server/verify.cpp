// The verifier's child process: the replay in a private directory, a fresh environment, resource
// limits, a network namespace of its own when one can be made, and a deadline after which it is
// killed; its one line of output and its exit status make the verdict.
#include "server/verify.h"

#include "game/record/replay_format.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace
{

constexpr size_t MAX_OUTPUT = 4096;

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A directory only this process can enter, removed with what it holds.
struct PRIVATE_DIR {
    std::string path;
    std::string file;
    PRIVATE_DIR()
    {
        const char *tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/vexmoor-verify-XXXXXX";
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~PRIVATE_DIR()
    {
        if (path.empty())
            return;
        if (!file.empty())
            unlink(file.c_str());
        rmdir(path.c_str());
    }
    PRIVATE_DIR(const PRIVATE_DIR &) = delete;
    PRIVATE_DIR &operator=(const PRIVATE_DIR &) = delete;

    bool write(std::string_view bytes)
    {
        if (path.empty())
            return false;
        file = path + "/replay.vxr";
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        return close(fd) == 0 && done == bytes.size();
    }
};

// Only async-signal-safe calls from here on: the child of a threaded service.
[[noreturn]] void run_child(const VERIFY_LIMITS &limits, const std::string &dir, const std::string &file,
                            int out_fd, double seconds, char *const *env)
{
    setpgid(0, 0);
    // The service blocks its stop signals and ignores SIGPIPE; the verifier starts with neither.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    int null = open("/dev/null", O_RDWR);
    if (null < 0)
        _exit(126);
    dup2(null, STDIN_FILENO);
    dup2(out_fd, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    // Nothing of the service's (its database, its sockets) stays open in the child.
    for (int fd = 3; fd < 1024; fd++)
        close(fd);
    rlim_t cpu = static_cast<rlim_t>(std::ceil(seconds));
    const rlimit cpu_limit{cpu, cpu + 1};
    const rlimit memory{limits.address_space, limits.address_space};
    const rlimit files{16u << 20, 16u << 20};
    const rlimit no_core{0, 0};
    const rlimit descriptors{64, 64};
    if (setrlimit(RLIMIT_CPU, &cpu_limit) || setrlimit(RLIMIT_AS, &memory) ||
        setrlimit(RLIMIT_FSIZE, &files) || setrlimit(RLIMIT_CORE, &no_core) ||
        setrlimit(RLIMIT_NOFILE, &descriptors))
        _exit(126);
    if (chdir(dir.c_str()) != 0)
        _exit(126);
    char *argv[] = {const_cast<char *>(limits.program.c_str()), const_cast<char *>(file.c_str()), nullptr};
    execve(argv[0], argv, env);
    _exit(127);
}

// The line "score S level L ticks T" and nothing after it but a newline.
bool parse_score(const std::string &out, uint64_t *score)
{
    unsigned long long s;
    int level, ticks, used = 0;
    if (sscanf(out.c_str(), "score %llu level %d ticks %d\n%n", &s, &level, &ticks, &used) != 3 ||
        static_cast<size_t>(used) != out.size())
        return false;
    *score = s;
    return true;
}

} // namespace

// A sanitizer build's verifier reserves terabytes of shadow address space as it starts, so a
// limit would refute every replay; those builds run tests, never a service.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint64_t VERIFY_ADDRESS_SPACE = RLIM_INFINITY;
#else
constexpr uint64_t VERIFY_ADDRESS_SPACE = uint64_t{1} << 30;
#endif

VERIFY_LIMITS verify_default_limits(const std::string &program)
{
    return VERIFY_LIMITS{program, 2.0, 50e-6, VERIFY_ADDRESS_SPACE, false};
}

bool verify_claimed_ticks(std::string_view replay, uint32_t *ticks)
{
    if (replay.size() < REPLAY_HEADER_SIZE || replay.size() > VERIFY_MAX_REPLAY_SIZE ||
        replay.substr(REPLAY_MAGIC_AT, sizeof REPLAY_MAGIC) !=
            std::string_view(REPLAY_MAGIC, sizeof REPLAY_MAGIC))
        return false;
    const auto *b = reinterpret_cast<const unsigned char *>(replay.data()) + REPLAY_TICKS_AT;
    *ticks = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    return *ticks <= VERIFY_MAX_TICKS;
}

VERIFY_RESULT verify_replay(const VERIFY_LIMITS &limits, std::string_view replay)
{
    VERIFY_RESULT result{false, 0, "", false};
    uint32_t ticks = 0;
    if (!verify_claimed_ticks(replay, &ticks)) {
        result.outcome = "no replay within the limits";
        return result;
    }
    PRIVATE_DIR dir;
    if (!dir.write(replay)) {
        result.outcome = "could not store the replay for the verifier";
        return result;
    }
    double seconds = limits.base_seconds + limits.seconds_per_tick * ticks;
    // The child's whole environment: its home in the private directory, no display.
    std::string home = "HOME=" + dir.path, config = "XDG_CONFIG_HOME=" + dir.path,
                data = "XDG_DATA_HOME=" + dir.path, cache = "XDG_CACHE_HOME=" + dir.path;
    char path_env[] = "PATH=/usr/bin:/bin";
    char *env[] = {home.data(), config.data(), data.data(), cache.data(), path_env, nullptr};

    int pipe_fd[2];
    if (pipe2(pipe_fd, O_CLOEXEC) != 0) {
        result.outcome = "could not start the verifier";
        return result;
    }
    // The child makes its own network namespace and tells the parent whether it could.
    int ns_pipe[2];
    if (pipe2(ns_pipe, O_CLOEXEC) != 0) {
        close(pipe_fd[0]);
        close(pipe_fd[1]);
        result.outcome = "could not start the verifier";
        return result;
    }
    pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {pipe_fd[0], pipe_fd[1], ns_pipe[0], ns_pipe[1]})
            close(fd);
        result.outcome = "could not start the verifier";
        return result;
    }
    if (pid == 0) {
        char isolated = unshare(CLONE_NEWNET) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 ? 1 : 0;
        if (::write(ns_pipe[1], &isolated, 1) != 1)
            _exit(126);
        if (!isolated && limits.require_isolated_net)
            _exit(125);
        run_child(limits, dir.path, dir.file, pipe_fd[1], seconds, env);
    }
    close(pipe_fd[1]);
    close(ns_pipe[1]);
    char isolated = 0;
    if (read(ns_pipe[0], &isolated, 1) == 1)
        result.network_isolated = isolated == 1;
    close(ns_pipe[0]);

    std::string out;
    bool timed_out = false;
    double deadline = now() + seconds;
    for (;;) {
        double left = deadline - now();
        if (left <= 0.0) {
            timed_out = true;
            break;
        }
        pollfd p{pipe_fd[0], POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left * 1000.0) + 1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            continue;
        char buffer[512];
        ssize_t n = read(pipe_fd[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.append(buffer,
                   static_cast<size_t>(std::min<ssize_t>(n, MAX_OUTPUT - std::min(out.size(), MAX_OUTPUT))));
    }
    close(pipe_fd[0]);
    if (timed_out) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
    }
    // A child that closed its output may still be running: it gets the same deadline.
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, timed_out ? 0 : WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        if (done == 0 && now() >= deadline) {
            timed_out = true;
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
        } else if (done == 0) {
            usleep(2000);
        }
    }
    if (timed_out) {
        result.outcome = "timed out";
    } else if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        result.outcome = sig == SIGXCPU || sig == SIGKILL ? "exceeded its CPU time" : "crashed";
    } else if (WEXITSTATUS(status) == 125) {
        result.outcome = "no network namespace could be made";
    } else if (WEXITSTATUS(status) == 0) {
        // The first line is the game it played; anything else from a verifier that exits 0 is a fault.
        size_t end = out.find('\n');
        std::string line = end == std::string::npos ? out : out.substr(0, end + 1);
        result.reproduced = line.size() == out.size() && parse_score(line, &result.score);
        result.outcome = result.reproduced ? "reproduced" : "unreadable verifier output";
    } else if (WEXITSTATUS(status) == 1) {
        result.outcome = "mismatch";
    } else if (WEXITSTATUS(status) == 2) {
        result.outcome = "damaged";
    } else {
        result.outcome = "verifier failed";
    }
    return result;
}
