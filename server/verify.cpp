// The verifier's child process: the replay in a private directory, a fresh environment, resource
// limits, a network namespace of its own when one can be made, and a deadline after which it is
// killed; its one line of output and its exit status make the verdict.
#include "server/verify.h"

#include "game/record/replay_format.h"

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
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
#include <vector>

namespace
{

constexpr size_t MAX_OUTPUT = 4096;
// The launcher's descriptors: its output, and where it says whether it got a network of its own.
constexpr int OUTPUT_FD = 1;
constexpr int ISOLATION_FD = 3;
// Exit statuses of a launcher that could not make the child: not a verdict on the replay.
constexpr int LAUNCH_NO_NETWORK = 125;
constexpr int LAUNCH_FAILED = 126;
constexpr int LAUNCH_NO_PROGRAM = 127;
// Who the verifier runs as when the service was started as root.
constexpr char UNPRIVILEGED_USER[] = "nobody";

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The verifier may leave anything in its home, unreadable folders too: made readable, then removed.
int open_up(const char *path, const struct stat *, int type, FTW *)
{
    if (type == FTW_D || type == FTW_DNR)
        chmod(path, 0700);
    return 0;
}

int remove_one(const char *path, const struct stat *, int type, FTW *)
{
    if (type == FTW_DP)
        rmdir(path);
    else
        unlink(path);
    return 0;
}

// A directory only this process can enter, removed whole with what it holds.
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
        // Never across into another file system, never through a link.
        nftw(path.c_str(), open_up, 16, FTW_PHYS | FTW_MOUNT);
        nftw(path.c_str(), remove_one, 16, FTW_PHYS | FTW_MOUNT | FTW_DEPTH);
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

// Started as root: the verifier becomes an unprivileged user, who is given the private directory.
bool drop_root(const char *dir, const char *file)
{
    if (geteuid() != 0)
        return true;
    const passwd *user = getpwnam(UNPRIVILEGED_USER);
    if (!user || user->pw_uid == 0)
        return false;
    return chown(dir, user->pw_uid, user->pw_gid) == 0 && chown(file, user->pw_uid, user->pw_gid) == 0 &&
           setgroups(0, nullptr) == 0 && setgid(user->pw_gid) == 0 && setuid(user->pw_uid) == 0 &&
           setuid(0) != 0;
}

// The lines "score S level L ticks T" and "bot A of T", and nothing after them.
bool parse_score(const std::string &out, VERIFY_RESULT *result)
{
    unsigned long long s;
    int level, ticks, agreed, compared, used = 0;
    if (sscanf(out.c_str(), "score %llu level %d ticks %d\nbot %d of %d\n%n", &s, &level, &ticks, &agreed,
               &compared, &used) != 5 ||
        static_cast<size_t>(used) != out.size() || agreed < 0 || compared < agreed)
        return false;
    result->score = s;
    result->bot_agreed = agreed;
    result->bot_ticks = compared;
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
    return VERIFY_LIMITS{program, "/proc/self/exe", 2.0, 50e-6, VERIFY_ADDRESS_SPACE, false};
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

double verify_deadline(const VERIFY_LIMITS &limits, uint32_t ticks)
{
    return limits.base_seconds + limits.seconds_per_tick * ticks;
}

// argv: the flag, the private directory, the replay file, the verifier, the CPU seconds, the
// address space, whether a network namespace is required, and the service's process id.
int verify_launcher_main(int argc, char **argv)
{
    if (argc != 9)
        return LAUNCH_FAILED;
    const char *dir = argv[2], *file = argv[3], *program = argv[4];
    rlim_t cpu = strtoull(argv[5], nullptr, 10), address_space = strtoull(argv[6], nullptr, 10);
    bool require_isolated = strcmp(argv[7], "1") == 0;
    pid_t service = static_cast<pid_t>(atol(argv[8]));
    // Nothing of the service's (its database, its sockets) stays open past here.
    closefrom(ISOLATION_FD + 1);
    char isolated = unshare(CLONE_NEWNET) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 ? 1 : 0;
    if (write(ISOLATION_FD, &isolated, 1) != 1)
        return LAUNCH_FAILED;
    close(ISOLATION_FD);
    if (!isolated && require_isolated)
        return LAUNCH_NO_NETWORK;
    if (!drop_root(dir, file))
        return LAUNCH_FAILED;
    // Set after the change of user, which clears it; a service gone already is a stop too.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != service)
        return LAUNCH_FAILED;
    const rlimit cpu_limit{cpu, cpu + 1};
    const rlimit memory{address_space, address_space};
    const rlimit files{16u << 20, 16u << 20};
    const rlimit none{0, 0};
    const rlimit descriptors{64, 64};
    // No core files and no processes or threads of its own: the verifier plays on one thread.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || setrlimit(RLIMIT_CPU, &cpu_limit) ||
        setrlimit(RLIMIT_AS, &memory) || setrlimit(RLIMIT_FSIZE, &files) || setrlimit(RLIMIT_CORE, &none) ||
        setrlimit(RLIMIT_NOFILE, &descriptors) || setrlimit(RLIMIT_NPROC, &none))
        _exit(LAUNCH_FAILED);
    // From here the process may start no thread, which a sanitizer's exit-time checks need: it
    // leaves by _exit whatever happens.
    if (chdir(dir) != 0)
        _exit(LAUNCH_FAILED);
    char agreement[] = "--bot-agreement";
    char *child_argv[] = {const_cast<char *>(program), agreement, const_cast<char *>(file), nullptr};
    execve(program, child_argv, environ);
    _exit(LAUNCH_NO_PROGRAM);
}

namespace
{

// Starts the launcher in a process group of its own with default signals and nothing blocked;
// its output goes to out_fd and its word on the network to isolation_fd. -1 when it failed.
pid_t spawn_launcher(const VERIFY_LIMITS &limits, const PRIVATE_DIR &dir, double seconds, int out_fd,
                     int isolation_fd, char *const *env)
{
    std::string cpu = std::to_string(static_cast<unsigned long long>(std::ceil(seconds)));
    std::string memory = std::to_string(limits.address_space);
    std::string service = std::to_string(getpid());
    std::vector<std::string> args = {limits.launcher, VERIFY_LAUNCHER_FLAG,
                                     dir.path,        dir.file,
                                     limits.program,  cpu,
                                     memory,          limits.require_isolated_net ? "1" : "0",
                                     service};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, OUTPUT_FD);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, isolation_fd, ISOLATION_FD);
    // The service blocks its stop signals and ignores SIGPIPE; the verifier starts with neither.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    pid_t pid = -1;
    if (posix_spawn(&pid, limits.launcher.c_str(), &actions, &attr, argv.data(), env) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return pid;
}

void kill_child(pid_t pid)
{
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
}

} // namespace

VERIFY_RESULT verify_replay(const VERIFY_LIMITS &limits, std::string_view replay,
                            const std::atomic<bool> *cancel)
{
    VERIFY_RESULT result{true, false, 0, "", false, false, 0, 0};
    uint32_t ticks = 0;
    if (!verify_claimed_ticks(replay, &ticks)) {
        result.outcome = "no replay within the limits";
        return result;
    }
    result.played = false;
    PRIVATE_DIR dir;
    if (!dir.write(replay)) {
        result.outcome = "could not store the replay for the verifier";
        return result;
    }
    double seconds = verify_deadline(limits, ticks);
    // The child's whole environment: its home in the private directory, no display.
    std::string home = "HOME=" + dir.path, config = "XDG_CONFIG_HOME=" + dir.path,
                data = "XDG_DATA_HOME=" + dir.path, cache = "XDG_CACHE_HOME=" + dir.path;
    char path_env[] = "PATH=/usr/bin:/bin";
    char *env[] = {home.data(), config.data(), data.data(), cache.data(), path_env, nullptr};

    int pipe_fd[2], ns_pipe[2];
    if (pipe2(pipe_fd, O_CLOEXEC) != 0) {
        result.outcome = "could not start the verifier";
        return result;
    }
    if (pipe2(ns_pipe, O_CLOEXEC) != 0) {
        close(pipe_fd[0]);
        close(pipe_fd[1]);
        result.outcome = "could not start the verifier";
        return result;
    }
    pid_t pid = spawn_launcher(limits, dir, seconds, pipe_fd[1], ns_pipe[1], env);
    close(pipe_fd[1]);
    close(ns_pipe[1]);
    if (pid < 0) {
        close(pipe_fd[0]);
        close(ns_pipe[0]);
        result.outcome = "could not start the verifier";
        return result;
    }
    char isolated = 0;
    if (read(ns_pipe[0], &isolated, 1) == 1)
        result.network_isolated = isolated == 1;
    close(ns_pipe[0]);

    std::string out;
    bool timed_out = false, cancelled = false;
    double deadline = now() + seconds;
    for (;;) {
        double left = deadline - now();
        if (left <= 0.0) {
            timed_out = true;
            break;
        }
        if (cancel && *cancel) {
            cancelled = true;
            break;
        }
        pollfd p{pipe_fd[0], POLLIN, 0};
        // Short waits, so that a cancel is seen soon.
        int r = poll(&p, 1, static_cast<int>(std::min(left, 0.1) * 1000.0) + 1);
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
    if (timed_out || cancelled)
        kill_child(pid);
    // A child that closed its output may still be running: it gets the same deadline.
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, timed_out || cancelled ? 0 : WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        if (done == 0 && (now() >= deadline || (cancel && *cancel))) {
            timed_out = now() >= deadline;
            cancelled = !timed_out;
            kill_child(pid);
        } else if (done == 0) {
            usleep(2000);
        }
    }
    // Whatever the child left running in its group goes with it.
    kill(-pid, SIGKILL);
    result.played = true;
    if (cancelled) {
        result.played = false;
        result.outcome = "cancelled";
    } else if (timed_out) {
        // Past its time but within its CPU limit, the verifier was starved by a busy machine, not
        // made endless by the replay (the CPU limit catches that): no verdict; the queue gives the
        // replay another attempt, and a few in a row give it up.
        result.played = false;
        result.outcome = "timed out";
    } else if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        result.outcome = sig == SIGXCPU || sig == SIGKILL ? "exceeded its CPU time" : "crashed";
    } else if (WEXITSTATUS(status) == LAUNCH_NO_NETWORK) {
        result.played = false;
        result.outcome = "no network namespace could be made";
    } else if (WEXITSTATUS(status) == LAUNCH_FAILED || WEXITSTATUS(status) == LAUNCH_NO_PROGRAM) {
        result.played = false;
        result.outcome = "the verifier could not be started";
    } else if (WEXITSTATUS(status) == 0) {
        // The game it played and its agreement with the bot; anything else from a verifier that
        // exits 0 is a fault.
        result.reproduced = parse_score(out, &result);
        result.outcome = result.reproduced ? "reproduced" : "unreadable verifier output";
    } else if (WEXITSTATUS(status) == 1) {
        result.outcome = "mismatch";
    } else if (WEXITSTATUS(status) == 2) {
        result.outcome = "damaged";
    } else if (WEXITSTATUS(status) == 4) {
        result.other_version = true;
        result.outcome = "of another logic version";
    } else {
        result.outcome = "verifier failed";
    }
    return result;
}
