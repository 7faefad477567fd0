// The verifier's child process: the real verifier on real and tampered replays, and stand-in
// verifiers that hang, spin, crash, lie or look around, none of which can make a score verified;
// then the replay endpoint over a real store: verified, refuted and unchecked scores.
#include "game/record/replay.h"
#include "ivranet/score_code.h"
#include "server/replay_upload.h"
#include "server/store.h"
#include "server/verify.h"
#include "server/verify_queue.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

// These tests store unchecked scores and read them back, so every score is listed unless a test
// asks for the verified alone.
const bool listing_everything = [] {
    service_require_verified = false;
    return true;
}();

// Plays one headless bot game in a child process and returns the bytes of its recording, with the
// first line the game prints in *line. A game that fails to start leaves *line as it was, and an
// unreadable file gives an empty string, so callers see the failure through their own checks.
std::string bot_replay(const char *mode, int seed, std::string *line)
{
    std::string file = test_env_make_dir("bot") + "/game.vxr";
    std::string command = test_build_dir() + "/vexmoor --bot --headless --mode " + mode + " --seed " +
                          std::to_string(seed) + " --record " + file;
    FILE *p = popen(command.c_str(), "r");
    char buffer[256] = "";
    // One fgets call takes the first line alone, up to 255 characters, and keeps its newline.
    if (p && fgets(buffer, sizeof buffer, p))
        *line = buffer;
    // pclose waits for the game to exit, so the recording is finished before it is opened below.
    if (p)
        pclose(p);
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An executable shell script standing in for the verifier.
std::string stand_in(const char *body)
{
    // Started as root, the child runs as an unprivileged user, who must be able to reach it.
    std::string dir = test_env_make_dir("stand-in"), path = dir + "/verifier";
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(test_env_home().c_str(), 0711);
    chmod(dir.c_str(), 0711);
    chmod(path.c_str(), 0755);
    return path;
}

// Default limits with a base time of one second, so scripts that never end hold a test up only
// briefly. The time allowed for the replay's ticks comes on top of it.
VERIFY_LIMITS quick(const std::string &program)
{
    VERIFY_LIMITS limits = verify_default_limits(program);
    limits.base_seconds = 1.0;
    return limits;
}

} // namespace

TEST(Verify, TheRealVerifierReproducesABotGameAndRefutesItsForgeries)
{
    std::string line;
    std::string good = bot_replay("story-easy", 4242, &line);
    ASSERT_GT(good.size(), 52u);
    // The child's private folders go, whatever the verifier left in them.
    const std::string tmp = test_env_make_dir("tmp");
    // As root, the child is an unprivileged user, who must reach its folder.
    chmod(test_env_home().c_str(), 0711);
    chmod(tmp.c_str(), 0711);
    setenv("TMPDIR", tmp.c_str(), 1);
    const VERIFY_LIMITS limits = verify_default_limits(test_build_dir() + "/vexmoor-verify");
    VERIFY_RESULT r = verify_replay(limits, good);
    EXPECT_TRUE(r.reproduced) << r.outcome;
    EXPECT_EQ(line, "score " + std::to_string(r.score) + line.substr(line.find(" level")));
    EXPECT_GT(r.score, 0u);
    EXPECT_TRUE(r.network_isolated);

    REPLAY replay;
    ASSERT_TRUE(replay_decode(reinterpret_cast<const uint8_t *>(good.data()), good.size(), &replay, nullptr));
    replay.score += 1;
    std::vector<uint8_t> forged;
    ASSERT_TRUE(replay_encode(replay, &forged));
    r = verify_replay(limits, std::string(forged.begin(), forged.end()));
    EXPECT_FALSE(r.reproduced);
    EXPECT_EQ(r.outcome, "mismatch");

    std::string damaged = good;
    damaged[damaged.size() / 2] ^= 0x20;
    r = verify_replay(limits, damaged);
    EXPECT_FALSE(r.reproduced);
    EXPECT_EQ(r.outcome, "damaged");
    unsetenv("TMPDIR");
    DIR *left = opendir(tmp.c_str());
    ASSERT_NE(left, nullptr);
    int entries = 0;
    while (const dirent *e = readdir(left))
        entries += strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0;
    closedir(left);
    EXPECT_EQ(entries, 0);
}

TEST(Verify, AVerifierThatMisbehavesRefutesTheScoreAndIsStopped)
{
    std::string line;
    const std::string replay = bot_replay("story", 1, &line);
    struct {
        const char *name;
        const char *script;
        const char *outcome;
    } cases[] = {
        {"hangs", "exec sleep 100", "timed out"},
        {"hangs after closing its output", "exec >&-; exec sleep 100", "timed out"},
        {"spins", "while :; do :; done", nullptr},
        {"crashes", "kill -SEGV $$", "crashed"},
        {"claims a score and says more", "echo 'score 99 level 1 ticks 1'; echo 'score 100 level 1 ticks 1'",
         "unreadable verifier output"},
        {"prints nothing", "exit 0", "unreadable verifier output"},
        {"fails otherwise", "exit 7", "verifier failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto start = std::chrono::steady_clock::now();
        VERIFY_RESULT r = verify_replay(quick(stand_in(c.script)), replay);
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_FALSE(r.reproduced);
        // A wall-clock time-out alone judges nothing: the machine may have been busy.
        EXPECT_EQ(r.played, r.outcome != "timed out") << r.outcome;
        if (c.outcome)
            EXPECT_EQ(r.outcome, c.outcome);
        else
            EXPECT_TRUE(r.outcome == "timed out" || r.outcome == "exceeded its CPU time") << r.outcome;
        // One second and the replay's ticks at 50 microseconds each, with a little slack.
        EXPECT_LT(took, 1.0 + 50e-6 * 20200 + 1.0);
    }
}

// The stand-ins here use the shell's own commands only: the child may start no process.
TEST(Verify, TheChildSeesNoNetworkNoneOfTheServicesEnvironmentAndCanGainNothing)
{
    std::string line;
    const std::string replay = bot_replay("story", 2, &line);
    // Interfaces in the child's network namespace (the file's lines after its two of headings): the
    // loopback alone.
    VERIFY_RESULT net =
        verify_replay(quick(stand_in("n=0; while read l; do n=$((n+1)); done </proc/net/dev; "
                                     "echo \"score $((n-2)) level 1 ticks 1\"; echo 'bot 0 of 1'")),
                      replay);
    ASSERT_TRUE(net.reproduced) << net.outcome;
    EXPECT_TRUE(net.network_isolated);
    EXPECT_EQ(net.score, 1u);
    setenv("VEXMOOR_SERVICE_SECRET", "x", 1);
    VERIFY_RESULT env = verify_replay(
        quick(
            stand_in("export -p >e; n=0; while read l; do case $l in *PWD=*) ;;"
                     " *) n=$((n+1));; esac; done <e; echo \"score $n level 1 ticks 1\"; echo 'bot 0 of 1'")),
        replay);
    unsetenv("VEXMOOR_SERVICE_SECRET");
    ASSERT_TRUE(env.reproduced) << env.outcome;
    EXPECT_EQ(env.score, 5u); // HOME, the three XDG directories and PATH
    // Its user (an unprivileged one when the test runs as root) and no way to gain privileges.
    VERIFY_RESULT who = verify_replay(
        quick(stand_in(
            "while read k v r; do case $k in Uid:) u=$v;; NoNewPrivs:) p=$v;;"
            " esac; done </proc/self/status; echo \"score $u$p level 1 ticks 1\"; echo 'bot 0 of 1'")),
        replay);
    ASSERT_TRUE(who.reproduced) << who.outcome;
    uint64_t uid = getuid() == 0 ? 65534 : getuid();
    EXPECT_EQ(who.score, uid * 10 + 1);
    // A subshell is a new process, which the child may not start.
    VERIFY_RESULT fork =
        verify_replay(quick(stand_in("(exit 0); echo 'score 1 level 1 ticks 1'; echo 'bot 0 of 1'")), replay);
    EXPECT_FALSE(fork.reproduced) << fork.outcome;
    EXPECT_TRUE(fork.played);
}

TEST(Verify, ReplaysBeyondTheLimitsAreRefusedWithoutRunningAnything)
{
    const VERIFY_LIMITS limits = quick("/nonexistent/verifier");
    std::string header = "VXRP" + std::string(REPLAY_HEADER_SIZE - 4, '\0');
    uint32_t ticks = 0;
    EXPECT_TRUE(verify_claimed_ticks(header, &ticks));
    std::string too_long = header;
    too_long[32] = '\x01';
    too_long[34] = '\x07'; // 458,753 ticks
    std::string cases[] = {"", "VXRP", "XXXX" + std::string(48, '\0'), too_long,
                           header + std::string(VERIFY_MAX_REPLAY_SIZE, '\0')};
    for (const std::string &c : cases) {
        VERIFY_RESULT r = verify_replay(limits, c);
        EXPECT_FALSE(r.reproduced);
        EXPECT_EQ(r.outcome, "no replay within the limits") << c.size();
    }
    // Within the limits, a verifier that cannot be started is no verdict: the replay waits for another.
    VERIFY_RESULT missing = verify_replay(limits, header);
    EXPECT_FALSE(missing.played);
    EXPECT_EQ(missing.outcome, "the verifier could not be started");
}

namespace
{

constexpr char ID_A[] = "0123456789abcdef0123456789abcdef";
constexpr char ID_B[] = "fedcba9876543210fedcba9876543210";
constexpr char ID_C[] = "00000000000000000000000000000abc";
// Must name the same board as the text in board_query, or the endpoint would look for the inserted
// scores elsewhere.
const BOARD_KEY EASY{"vexmoor", "1.1", "Story-Easy", "0"};

std::string board_query(const char *mode, const char *id)
{
    return std::string("game=vexmoor&version=1.1&mode=") + mode + "&option=0&id=" + id;
}

// The entry's verdict, or -1 when the board does not list it.
int verdict_of(STORE *store, const std::string &name, bool verified_only)
{
    std::vector<STORED_ENTRY> top;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns int.
    EXPECT_TRUE(store_top(store, EASY, false, 100, &top, verified_only));
    for (const STORED_ENTRY &e : top) {
        if (e.name == name)
            return e.verdict;
    }
    return -1;
}

void insert(STORE *store, const char *name, uint64_t score, const char *id)
{
    INSERT_REQUEST r{EASY, name, score, "", id, "", ""};
    ASSERT_TRUE(store_insert(store, r));
}

} // namespace

TEST(ReplayUpload, TheBotsGenuineReplayIsJudgedTheBotsAndForgeriesAreRefutedOrLeftUnchecked)
{
    std::string line;
    const std::string replay = bot_replay("story-easy", 77, &line);
    uint64_t played = 0;
    ASSERT_EQ(sscanf(line.c_str(), "score %" SCNu64, &played), 1) << line;
    std::string error;
    STORE *store = store_open(":memory:", &error);
    ASSERT_NE(store, nullptr) << error;
    const VERIFY_LIMITS limits = verify_default_limits(test_build_dir() + "/vexmoor-verify");
    std::mutex lock;
    std::vector<std::string> lines;
    VERIFY_QUEUE *queue = verify_queue_start(store, limits, 2, [&](const std::string &line) {
        std::lock_guard<std::mutex> hold(lock);
        lines.push_back(line);
    });
    service_replay_setup(limits, queue);
    insert(store, "honest", ivranet_encode_score(played), ID_A);
    insert(store, "forger", UINT64_MAX, ID_B);
    insert(store, "silent", UINT64_MAX - 1, "");
    insert(store, "mixer", ivranet_encode_score(played), ID_C);

    // Each upload is acknowledged at once and judged later.
    SERVICE_RESPONSE r = service_replay(store, board_query("Story-Easy", ID_A), replay);
    EXPECT_EQ(r.body, "ack");
    EXPECT_EQ(verdict_of(store, "honest", false), STORE_UNCHECKED);
    // Another game's replay does not make the forged score true.
    r = service_replay(store, board_query("Story-Easy", ID_B), replay);
    EXPECT_EQ(r.body, "ack");
    // Nor does a replay of another mode than the score's board.
    std::string story = replay;
    story[6] = 0;
    EXPECT_EQ(service_replay(store, board_query("Story-Easy", ID_C), story).body, "ack");
    for (int i = 0; i < 300 && verdict_of(store, "mixer", false) == STORE_UNCHECKED; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 0; i < 300 && lines.size() < 3; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    verify_queue_stop(queue);
    service_replay_setup(limits, nullptr);
    ASSERT_EQ(lines.size(), 3u);
    const std::string forged = "replay of entry 2: refuted (the replay's score is not the one stored";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string &l) { return l.rfind(forged, 0) == 0; }))
        << lines[0] << "\n"
        << lines[1] << "\n"
        << lines[2];
    EXPECT_EQ(verdict_of(store, "mixer", false), STORE_REFUTED);
    // A judged score keeps its verdict: the same upload again is refused and changes nothing.
    EXPECT_EQ(service_replay(store, board_query("Story-Easy", ID_B), replay).body, "Error: already judged");
    uint64_t depth;
    double oldest;
    ASSERT_TRUE(store_queue_stats(store, &depth, &oldest));
    EXPECT_EQ(depth, 0u);

    // The game reproduces, but the shipped bot played it.
    EXPECT_EQ(verdict_of(store, "honest", false), STORE_BOT);
    EXPECT_EQ(verdict_of(store, "forger", false), STORE_REFUTED); // kept, and marked
    EXPECT_EQ(verdict_of(store, "silent", false), STORE_UNCHECKED);
    EXPECT_EQ(verdict_of(store, "honest", true), -1);
    EXPECT_EQ(verdict_of(store, "forger", true), -1);
    EXPECT_EQ(verdict_of(store, "silent", true), -1);

    // The page marks each score by what its replay showed.
    SERVICE_RESPONSE all = service_page(store, "");
    size_t honest = all.body.find(">honest<"), forger = all.body.find(">forger<");
    ASSERT_NE(honest, std::string::npos);
    ASSERT_NE(forger, std::string::npos);
    EXPECT_NE(all.body.find(">bot<", honest), std::string::npos);
    EXPECT_NE(all.body.find(">refuted<", forger), std::string::npos);

    service_require_verified = true;
    SERVICE_RESPONSE page = service_page(store, "");
    SERVICE_RESPONSE query =
        service_query(store, "game=vexmoor&version=1.1&mode=Story-Easy&option=0&limit=10");
    service_require_verified = false;
    EXPECT_EQ(query.body.find("honest"), std::string::npos) << query.body;
    EXPECT_EQ(query.body.find("forger"), std::string::npos) << query.body;
    EXPECT_EQ(query.body.find("silent"), std::string::npos) << query.body;
    EXPECT_EQ(page.body.find("forger"), std::string::npos);
    EXPECT_EQ(page.body.find("silent"), std::string::npos);
    store_close(store);
}

TEST(ReplayUpload, RequestsThatCannotCarryAReplayOfTheScoreAreRefused)
{
    std::string line;
    const std::string replay = bot_replay("story-easy", 78, &line);
    service_replay_setup(verify_default_limits(test_build_dir() + "/vexmoor-verify"), nullptr);
    std::string error;
    STORE *store = store_open(":memory:", &error);
    ASSERT_NE(store, nullptr) << error;
    insert(store, "player", 1000, ID_A);
    struct {
        std::string query;
        std::string body;
        const char *answer;
    } cases[] = {
        {"game=vexmoor&version=1.1&mode=Story-Easy&option=0", replay, "Error: missing argument id"},
        {board_query("Story-Easy", "xyz"), replay, "Error: bad argument id"},
        {board_query("Story-Easy", ID_A) + "&score=5", replay, nullptr},
        {board_query("Story-Easy", ID_A), "", "Error: not a replay within the limits"},
        {board_query("Story-Easy", ID_A), std::string(VERIFY_MAX_REPLAY_SIZE + 1, 'V'),
         "Error: replay too large"},
        {board_query("Story-Easy", ID_B), replay, "Error: no score with that id"},
        // The id names a score of another board.
        {board_query("Story", ID_A), replay, "Error: no score with that id"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        SERVICE_RESPONSE r = service_replay(store, c.query, c.body);
        EXPECT_NE(r.status, 200);
        if (c.answer)
            EXPECT_EQ(r.body, c.answer);
        else
            EXPECT_EQ(r.body.rfind("Error: ", 0), 0u) << r.body;
    }
    store_close(store);
}
