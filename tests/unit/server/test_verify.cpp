// The verifier's child process: the real verifier on real and tampered replays, and stand-in
// verifiers that hang, spin, crash, lie or look around, none of which can make a score verified.
#include "game/replay.h"
#include "server/verify.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

std::string bot_replay(const char *mode, int seed, std::string *line)
{
    std::string file = test_env_make_dir("bot") + "/game.vxr";
    std::string command = test_build_dir() + "/vexmoor --bot --headless --mode " + mode + " --seed " +
                          std::to_string(seed) + " --record " + file;
    FILE *p = popen(command.c_str(), "r");
    char buffer[256] = "";
    if (p && fgets(buffer, sizeof buffer, p))
        *line = buffer;
    if (p)
        pclose(p);
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An executable shell script standing in for the verifier.
std::string stand_in(const char *body)
{
    std::string path = test_env_make_dir("stand-in") + "/verifier";
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0700);
    return path;
}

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
        {"leaves a child holding its output", "sleep 100 & echo 'score 5 level 1 ticks 1'", "timed out"},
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
        if (c.outcome)
            EXPECT_EQ(r.outcome, c.outcome);
        else
            EXPECT_TRUE(r.outcome == "timed out" || r.outcome == "exceeded its CPU time") << r.outcome;
        // One second and the replay's ticks at 50 microseconds each, with a little slack.
        EXPECT_LT(took, 1.0 + 50e-6 * 20200 + 1.0);
    }
}

TEST(Verify, TheChildSeesNoNetworkAndNoneOfTheServicesEnvironment)
{
    std::string line;
    const std::string replay = bot_replay("story", 2, &line);
    // Interfaces in the child's network namespace: the loopback alone.
    VERIFY_RESULT net = verify_replay(quick(stand_in("echo \"score $(grep -c : /proc/net/dev) level 1 ticks 1\"")),
                                      replay);
    ASSERT_TRUE(net.reproduced) << net.outcome;
    EXPECT_TRUE(net.network_isolated);
    EXPECT_EQ(net.score, 1u);
    setenv("VEXMOOR_SERVICE_SECRET", "x", 1);
    VERIFY_RESULT env = verify_replay(quick(stand_in("echo \"score $(env | grep -c -v '^PWD=') level 1 ticks 1\"")),
                                      replay);
    unsetenv("VEXMOOR_SERVICE_SECRET");
    ASSERT_TRUE(env.reproduced) << env.outcome;
    EXPECT_EQ(env.score, 5u); // HOME, the three XDG directories and PATH
}

TEST(Verify, ReplaysBeyondTheLimitsAreRefusedWithoutRunningAnything)
{
    const VERIFY_LIMITS limits = quick("/nonexistent/verifier");
    std::string header = "VXRP" + std::string(48, '\0');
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
    // Within the limits, a verifier that cannot be started refutes too.
    EXPECT_EQ(verify_replay(limits, header).outcome, "verifier failed");
}
