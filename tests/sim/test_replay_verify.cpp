// Recorded games play again to the same end: bot games recorded and verified through the real
// command-line programs, tampered replays refused, and the world after a game played with the
// renderer on equal byte for byte to the same inputs played headless.
#include "game/front/state.h"
#include "game/play/game.h"
#include "game/play/particle.h"
#include "game/record/agreement.h"
#include "game/record/bot.h"
#include "game/record/headless.h"
#include "game/record/replay.h"
#include "game/settings.h"
#include "ovx/ovx.h"
#include "support/play_sim.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The status is the program's exit code, or 128 plus the signal number if a signal ended it, so a
// crash by signal 11 reads as 139. It stays -1 when popen fails.
struct RUN {
    int status;
    std::string out;
};

RUN run(const std::string &command)
{
    RUN r{-1, ""};
    // The shell applies 2>&1 to the last command of an && chain only, which is the program itself
    // in the callers that change directory first.
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buffer[512];
    // Reading to the end before pclose keeps a talkative program from blocking on a full pipe.
    while (fgets(buffer, sizeof buffer, p))
        r.out += buffer;
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::string program(const char *name)
{
    return test_build_dir() + "/" + name;
}

// Plays one bot game in a process of its own and returns what it printed, which the callers
// compare with the verifier's output. A failed game is reported here, but its output is still
// returned, so the caller goes on.
std::string record_bot_game(const char *mode, int seed, const std::string &file)
{
    RUN r = run(program("vexmoor") + " --bot --headless --mode " + mode + " --seed " + std::to_string(seed) +
                " --record " + file);
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
}

std::vector<uint8_t> read_bytes(const std::string &file)
{
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty vector,
    // not an error.
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string &file, const std::vector<uint8_t> &bytes)
{
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before a verifier is started on it. Opening it also empties the file, which lets one name
    // serve for several cases.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every field of every entity but its hit box's address, and the game's globals.
std::vector<uint8_t> world_bytes()
{
    std::vector<uint8_t> w;
    // Fields are copied one by one rather than as whole structs, because padding bytes and
    // pointers may differ between two processes whose worlds are equal.
    auto add = [&w](const void *p, size_t n) {
        const uint8_t *b = static_cast<const uint8_t *>(p);
        w.insert(w.end(), b, b + n);
    };
    auto entities = [&](const ENTITY *array, int n) {
        for (int i = 0; i < n; i++) {
            const ENTITY &e = array[i];
            add(&e.type, sizeof e.type);
            // This reads seven floats starting at x, so the members from x to angle must stay
            // adjacent and in number. The next line relies in the same way on three 32-bit
            // integers starting at tick.
            add(&e.x, sizeof(float) * 7); // x to angle
            add(&e.tick, sizeof(int32_t) * 3);
            add(&e.active, sizeof e.active);
        }
    };
    entities(player, MAX_PLAYERS);
    entities(enemy, MAX_ENEMIES);
    entities(player_shot, MAX_PLAYER_SHOTS);
    entities(enemy_shot, MAX_ENEMY_SHOTS);
    entities(powerup, MAX_POWERUPS);
    entities(particle, MAX_PARTICLES);
    for (const TEXT_PARTICLE &t : text_particle) {
        // Only the text before its terminator counts, since the rest of the buffer may hold
        // remains of a longer, earlier text.
        add(t.text, strnlen(t.text, sizeof t.text));
        add(&t.x, sizeof t.x);
        add(&t.y, sizeof t.y);
        add(&t.active, sizeof t.active);
    }
    for (int32_t v :
         {session.score, session.multiplier, session.multiplier_tick, session.lives, session.weapon,
          session.current_level, session.game_state, session.death_time, session.state_ticks,
          session.level.enemy_rate, session.level.archdemon_rate, session.level.archdemon_fire_rate})
        add(&v, sizeof v);
    add(&session.level.enemy_speed, sizeof session.level.enemy_speed);
    add(&session.fire_angle, sizeof session.fire_angle);
    add(&session.rng_state, sizeof session.rng_state);
    return w;
}

// Runs `body` in a child process whose bytes written to `fd` come back; the framework can be
// brought up only once per process, and each run needs its own.
std::vector<uint8_t> in_child(const std::function<void(int fd)> &body)
{
    int pipe_fd[2];
    // Without a pipe the result is empty, which the callers notice as a wrong number of messages.
    if (pipe(pipe_fd) != 0)
        return {};
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fd[0]);
        body(pipe_fd[1]);
        close(pipe_fd[1]);
        // _exit skips the exit handlers and the test framework's own ending, which belong to the
        // parent. A failed EXPECT inside the child would not reach the parent's results, so the
        // bodies report trouble by exit status: 2 for start-up, 3 for sending, 4 for a missing or
        // unusable recording.
        _exit(0);
    }
    // The parent has to give up its copy of the writing end, or the read below would never see the
    // end of the data and would wait forever.
    close(pipe_fd[1]);
    std::vector<uint8_t> got;
    uint8_t buffer[65536];
    ssize_t n;
    // The pipe is drained before waitpid. In the other order a child with more to send than the
    // pipe holds would block in write while the parent waited for its exit.
    while ((n = read(pipe_fd[0], buffer, sizeof buffer)) > 0)
        got.insert(got.end(), buffer, buffer + n);
    close(pipe_fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return got;
}

// Writes one message: its length as four bytes in the machine's own byte order, then the bytes. It
// is meant for the child only, as a failed write ends the process.
void send(int fd, const std::vector<uint8_t> &bytes)
{
    uint32_t n = static_cast<uint32_t>(bytes.size());
    if (write(fd, &n, sizeof n) != sizeof n)
        _exit(3);
    // A pipe may take fewer bytes than offered, so the loop goes on from where the last write
    // stopped.
    for (size_t done = 0; done < bytes.size();) {
        ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
        if (w <= 0)
            _exit(3);
        done += static_cast<size_t>(w);
    }
}

// Splits what a child sent with `send` back into its messages.
std::vector<std::vector<uint8_t>> messages(const std::vector<uint8_t> &got)
{
    std::vector<std::vector<uint8_t>> out;
    // A three-byte message takes seven bytes, so the position goes from 0 to 4 after the length
    // and to 7 after the content. A message cut short is dropped, and the callers' checks of the
    // message count then fail.
    for (size_t at = 0; at + 4 <= got.size();) {
        uint32_t n;
        // The length may lie at any offset, so it is copied out instead of being read through a
        // possibly misaligned pointer.
        memcpy(&n, &got[at], 4);
        at += 4;
        if (at + n > got.size())
            break;
        out.emplace_back(got.begin() + static_cast<std::ptrdiff_t>(at),
                         got.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }
    return out;
}

void draw_frame()
{
    ovx_render(true);
}

} // namespace

// Several threads each take the next game number, record that game in one process and verify it in
// another. With the mode chosen by the number modulo 3, the 50 games split into 17 story, 17
// story-easy and 16 eternal.
TEST(ReplayVerify, FiftyBotGamesOfEveryModeReproduceWhenVerified)
{
    const char *modes[] = {"story", "story-easy", "eternal"};
    const std::string dir = test_env_make_dir("replays");
    constexpr int GAMES = 50;
    std::atomic<int> next{0}, reproduced{0};
    // Sized in advance so that each game writes to its own element and the threads need no lock.
    std::vector<std::string> failures(GAMES);
    auto worker = [&] {
        // The atomic increment gives each number to one worker only. Each worker stops at its
        // first number of 50 or more, so the counter ends above 50.
        for (int g; (g = next++) < GAMES;) {
            std::string file = dir + "/game" + std::to_string(g) + ".vxr";
            const char *mode = modes[g % 3];
            // The seed depends on the game number alone, not on the thread that takes it: game 0
            // has seed 1000, game 1 has 8919 and game 49 has 389031. A failure can therefore be
            // repeated by hand.
            std::string played = record_bot_game(mode, 1000 + g * 7919, file);
            RUN verified = run(program("vexmoor-verify") + " " + file);
            // Equal output alone would not do, as two programs could fail with the same text. The
            // exit status and the leading score must be right as well.
            if (verified.status == 0 && verified.out == played && played.rfind("score ", 0) == 0)
                reproduced++;
            else
                failures[g] = std::string(mode) + ": played '" + played + "', verified (" +
                              std::to_string(verified.status) + ") '" + verified.out + "'";
        }
    };
    std::vector<std::thread> pool;
    // hardware_concurrency may return 0 when the number is unknown, which gives 2 threads here; a
    // machine with 16 gets 8.
    unsigned threads = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    for (unsigned i = 0; i < threads; i++)
        pool.emplace_back(worker);
    for (std::thread &t : pool)
        t.join();
    for (const std::string &f : failures)
        EXPECT_TRUE(f.empty()) << f;
    EXPECT_EQ(reproduced.load(), GAMES);
}

// Replays are altered in two ways. Those changed after decoding and encoded again are well-formed
// files whose fault shows only when the game is played, so the verifier exits with 1. Those whose
// bytes are changed directly already fail as files, with exit status 2.
TEST(ReplayVerify, TamperedReplaysAreMismatchedOrDamagedNeverPlayedAsClaimed)
{
    const std::string dir = test_env_make_dir("tamper");
    const std::string original = dir + "/original.vxr";
    std::string played = record_bot_game("story-easy", 31337, original);
    // The untouched file must pass first, so that each refusal below is due to the change made to
    // it.
    ASSERT_EQ(run(program("vexmoor-verify") + " " + original).status, 0);
    const std::vector<uint8_t> good = read_bytes(original);
    REPLAY decoded;
    std::string reason;
    ASSERT_TRUE(replay_decode(good.data(), good.size(), &decoded, &reason)) << reason;
    ASSERT_GT(decoded.input.size(), 1000u);

    // Each change is made to a fresh copy of the decoded game, so the cases do not add up.
    auto reencoded = [&](const std::function<void(REPLAY &)> &change) {
        REPLAY r = decoded;
        change(r);
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(replay_encode(r, &bytes));
        return bytes;
    };
    auto raw = [&](const std::function<void(std::vector<uint8_t> &)> &change) {
        std::vector<uint8_t> bytes = good;
        change(bytes);
        return bytes;
    };
    struct {
        const char *name;
        std::vector<uint8_t> bytes;
        int status;
        const char *says;
    } cases[] = {
        {"score raised by one", reencoded([](REPLAY &r) { r.score++; }), 1, "mismatch: "},
        {"one tick's move reversed mid-game", reencoded([](REPLAY &r) {
             PLAYER_INPUT &in = r.input[r.input.size() / 2];
             // Up becomes down and left becomes right, or a resting player moves up.
             uint8_t moved = static_cast<uint8_t>(((in.held & 5) << 1) | ((in.held & 10) >> 1));
             // The expression above swaps the bits 1 with 2 and 4 with 8. With held at 0x15, the
             // low part 5 becomes 10 and the high part stays, giving 0x1A. With held at 0x10
             // nothing moves, so bit 1 is set and the result is 0x11; otherwise the input would
             // not have changed.
             in.held = static_cast<uint8_t>((in.held & 0xF0) | (moved ? moved : 1));
         }),
         1, "mismatch: "},
        {"mode changed", reencoded([](REPLAY &r) { r.mode = GAME_MODE_STORY; }), 1, "mismatch: "},
        {"truncated", raw([](std::vector<uint8_t> &b) { b.resize(b.size() * 2 / 3); }), 2, "damaged: "},
        {"a byte flipped", raw([](std::vector<uint8_t> &b) { b[b.size() / 2] ^= 0x40; }), 2, "damaged: "},
        {"header only", raw([](std::vector<uint8_t> &b) { b.resize(52); }), 2, "damaged: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = dir + "/tampered.vxr";
        write_bytes(file, c.bytes);
        RUN r = run(program("vexmoor-verify") + " " + file);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
}

// Status 2 stands for arguments or a replay that cannot be used, and 1 for a well-formed command
// whose recording cannot be written. The seed 18446744073709551616 is 2 to the power 64, one more
// than 64 bits hold, and /dev/zero is a file without an end, which the verifier must give up
// reading.
TEST(ReplayVerify, TheCommandLinesRefuseWhatTheyCannotPlay)
{
    struct {
        std::string args;
        int status;
    } cases[] = {
        {"vexmoor --bot --headless --mode hard --seed 1", 2},
        {"vexmoor --bot --headless --mode story --seed -1", 2},
        {"vexmoor --bot --headless --mode story --seed 18446744073709551616", 2},
        {"vexmoor --bot --mode story", 2},
        {"vexmoor --bot --mode story --seed 1 --record r.vxr", 2},
        {"vexmoor --bot --mode story --seed 1 --speed 0", 2},
        {"vexmoor --bot --mode story --seed 1 --speed 21", 2},
        {"vexmoor --bot --headless --mode story --seed 1 --speed 2", 2},
        {"vexmoor --speed 2", 2},
        {"vexmoor --headless --mode story --seed", 2},
        {"vexmoor --bot --headless --mode story --seed 1 --record /nonexistent/dir/r.vxr", 1},
        {"vexmoor --replay /nonexistent.vxr", 2},
        {"vexmoor-verify", 2},
        {"vexmoor-verify a b", 2},
        {"vexmoor-verify /dev/zero", 2},
        {"vexmoor-verify " + test_build_dir() + "/vexmoor", 2},
    };
    for (const auto &c : cases) {
        RUN r = run(test_build_dir() + "/" + c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    }
    RUN help = run(program("vexmoor-verify") + " --help");
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(help.out.rfind("Usage: vexmoor-verify [--bot-agreement] FILE", 0), 0u) << help.out;
}

// Start-up moves into the data's directory; a replay path given relative to where the command
// was run still means that place, for the recorder as for the verifier.
TEST(ReplayVerify, ARelativeRecordPathIsTheWorkingDirectorysAndTheVerifierReadsItThere)
{
    const std::string dir = test_env_make_dir("relative");
    // The directory is changed inside the shell that popen starts, so the test process itself
    // stays where it is.
    RUN played = run("cd " + dir + " && " + program("vexmoor") +
                     " --bot --headless --mode eternal --seed 3 --record game.vxr");
    ASSERT_EQ(played.status, 0) << played.out;
    RUN replayed = run("cd " + dir + " && " + program("vexmoor-verify") + " game.vxr");
    EXPECT_EQ(replayed.status, 0) << replayed.out;
    EXPECT_EQ(replayed.out, played.out);
    // A non-zero result means there is no such file in the build directory.
    EXPECT_NE(access((test_build_dir() + "/game.vxr").c_str(), F_OK), 0) << "written beside the data";
}

TEST(ReplayVerify, TheWorldWithTheRendererOnEqualsTheSameInputsPlayedHeadless)
{
    // The first child plays with a display and sends its world and its encoded replay; the second
    // plays that replay without drawing and sends its world. Two processes are needed, as each
    // start-up differs.
    constexpr int TICKS = 1500;
    std::vector<std::vector<uint8_t>> drawn = messages(in_child([](int fd) {
        if (!play_sim_start_display())
            _exit(2);
        replay_keep_files = false;
        player_input_source = bot_input;
        HEADLESS_RESULT r = headless_play(GAME_MODE_ETERNAL, 99, CONTROLLER_TYPE_MOUSE, TICKS, draw_frame);
        const REPLAY *replay = nullptr;
        std::vector<uint8_t> bytes;
        // The game must have lasted for all its ticks, or the comparison would cover less play
        // than intended.
        if (r.ticks != TICKS || !replay_recorded(&replay) || !replay_encode(*replay, &bytes))
            _exit(4);
        send(fd, world_bytes());
        send(fd, bytes);
    }));
    ASSERT_EQ(drawn.size(), 2u);
    const std::vector<uint8_t> recorded = drawn[1];
    // The fork gives the child a copy of the parent's memory, so the recorded bytes are at hand
    // there without being sent.
    std::vector<std::vector<uint8_t>> headless = messages(in_child([&recorded](int fd) {
        REPLAY replay;
        if (!play_sim_start() || !replay_decode(recorded.data(), recorded.size(), &replay, nullptr))
            _exit(2);
        replay_keep_files = false;
        headless_play_replay(replay);
        send(fd, world_bytes());
    }));
    ASSERT_EQ(headless.size(), 1u);
    // Two nearly empty worlds would also be equal, so the size is checked before the comparison.
    ASSERT_GT(drawn[0].size(), 1000u);
    EXPECT_TRUE(drawn[0] == headless[0]) << "the worlds differ";
    // The game was lively enough for that to mean something.
    REPLAY replay;
    ASSERT_TRUE(replay_decode(recorded.data(), recorded.size(), &replay, nullptr));
    EXPECT_EQ(replay.ticks, TICKS);
    EXPECT_GT(replay.score, 0);
}

// This test starts the game in the test's own process, so the globals it sets are put back at the
// end.
TEST(ReplayVerify, AFinishedGameKeepsTheLastReplayAndTheBestOfItsMode)
{
    ASSERT_TRUE(play_sim_start());
    replay_keep_files = true;
    player_input_source = bot_input;
    std::string last = std::string(al_path_cstr(ovx_data_path, '/')) + "last.vxr";
    std::string best = std::string(al_path_cstr(ovx_data_path, '/')) + "best-story-easy.vxr";
    // Starting below zero lets even a first score of 0 become the best.
    int32_t best_score = -1;
    for (uint64_t seed : {5u, 6u, 7u}) {
        HEADLESS_RESULT r = headless_play(GAME_MODE_STORY_EASY, seed, CONTROLLER_TYPE_MOUSE, 3000);
        REPLAY kept, top;
        std::string reason;
        ASSERT_TRUE(replay_load(last.c_str(), &kept, &reason)) << reason;
        EXPECT_EQ(kept.seed, seed);
        EXPECT_EQ(kept.score, r.score);
        best_score = std::max(best_score, r.score);
        ASSERT_TRUE(replay_load(best.c_str(), &top, &reason)) << reason;
        // The best replay follows the highest score so far while the last one follows each game.
        // Scores of 500, 300 and 900 would leave 500, 500 and 900 here.
        EXPECT_EQ(top.score, best_score);
    }
    // The replay waiting for its score's upload: kept until dropped, and only under an id of hex digits.
    ASSERT_TRUE(replay_keep_pending("00ff"));
    EXPECT_FALSE(replay_keep_pending("../escape"));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(replay_read_pending("00ff", &bytes));
    REPLAY pending;
    ASSERT_TRUE(replay_decode(bytes.data(), bytes.size(), &pending, nullptr));
    // Seed 7 was the last one played, so the pending replay is that of the latest game. The second
    // read that follows shows that reading does not remove it.
    EXPECT_EQ(pending.seed, 7u);
    EXPECT_TRUE(replay_read_pending("00ff", &bytes));
    replay_drop_pending("00ff");
    EXPECT_FALSE(replay_read_pending("00ff", &bytes));
    player_input_source = nullptr;
    replay_keep_files = false;
}

// A player's second game of a session is checked by a verifier that played nothing before it.
TEST(ReplayVerify, AGameAfterOthersInOneSessionReproducesInAFreshVerifier)
{
    std::vector<std::vector<uint8_t>> played = messages(in_child([](int fd) {
        if (!play_sim_start())
            _exit(2);
        replay_keep_files = false;
        headless_play_bot(GAME_MODE_ETERNAL, 1);
        headless_play_bot(GAME_MODE_STORY_EASY, 7);
        // The recording taken below is that of this third game; the two before it, in different
        // modes, are there only to leave their traces in the process.
        headless_play_bot(GAME_MODE_ETERNAL, 314188);
        const REPLAY *replay = nullptr;
        std::vector<uint8_t> bytes;
        if (!replay_recorded(&replay) || !replay_encode(*replay, &bytes))
            _exit(4);
        send(fd, bytes);
    }));
    ASSERT_EQ(played.size(), 1u);
    std::string file = test_env_make_dir("session") + "/third.vxr";
    write_bytes(file, played[0]);
    RUN verified = run(program("vexmoor-verify") + " " + file);
    EXPECT_EQ(verified.status, 0) << verified.out;
}

TEST(ReplayVerify, TheBotsGameAgreesWithTheBotAndAReplayOfOtherRulesIsNotPlayed)
{
    const std::string dir = test_env_make_dir("agreement");
    const std::string bot = dir + "/bot.vxr";
    std::string played = record_bot_game("eternal", 31, bot);
    RUN judged = run(program("vexmoor-verify") + " --bot-agreement " + bot);
    EXPECT_EQ(judged.status, 0);
    int agreed = -1, ticks = -1;
    // The output has to begin with exactly what the game printed, which makes the length of that
    // text the place where the agreement is read.
    ASSERT_EQ(judged.out.rfind(played, 0), 0u) << judged.out;
    ASSERT_EQ(sscanf(judged.out.c_str() + played.size(), "bot %d of %d", &agreed, &ticks), 2) << judged.out;
    EXPECT_GT(ticks, 1000);
    EXPECT_GE(agreed, ticks * AGREEMENT_BOT_THRESHOLD);
    // The same game with the hands at rest agrees only where the bot too would rest.
    REPLAY idle;
    std::vector<uint8_t> bytes = read_bytes(bot);
    ASSERT_TRUE(replay_decode(bytes.data(), bytes.size(), &idle, nullptr));
    // Only the inputs are cleared, while the score in the replay stays. The exit status of this
    // run is therefore not checked, only its agreement.
    for (PLAYER_INPUT &in : idle.input)
        in = PLAYER_INPUT{};
    ASSERT_TRUE(replay_save(idle, (dir + "/idle.vxr").c_str()));
    RUN rest = run(program("vexmoor-verify") + " --bot-agreement " + dir + "/idle.vxr");
    // The first line is not known in advance here, so the agreement is found by the line break
    // before it, which the + 1 below steps over.
    size_t at = rest.out.find("\nbot ");
    ASSERT_NE(at, std::string::npos) << rest.out;
    ASSERT_EQ(sscanf(rest.out.c_str() + at + 1, "bot %d of %d", &agreed, &ticks), 2) << rest.out;
    EXPECT_GT(ticks, 0);
    EXPECT_LT(agreed, ticks * AGREEMENT_BOT_THRESHOLD);

    // Other rules: the version in the header is the logic's, and a verifier of other rules says so.
    bytes = read_bytes(bot);
    ASSERT_GT(bytes.size(), 24u);
    // Four bytes are copied, the three characters and their terminator, so nothing of the former
    // version is read after them. The size check above ensures that they exist.
    memcpy(&bytes[8], "0.9\0", 4);
    write_bytes(dir + "/old.vxr", bytes);
    RUN old = run(program("vexmoor-verify") + " " + dir + "/old.vxr");
    // The file is patched without being encoded again, yet the answer must be 4 for another
    // version and not the 2 of a damaged file.
    EXPECT_EQ(old.status, 4);
    EXPECT_EQ(old.out.rfind("other-version: recorded by logic version 0.9", 0), 0u) << old.out;
}

// A player who stands in the middle and points at the nearest enemy, fire held, does what the bot
// does there; a short game of it is still a player's.
void still_aiming(PLAYER_INPUT *input)
{
    const ENTITY &p = player[0];
    *input = PLAYER_INPUT{};
    input->button = true;
    // This aim, 100 to the right of the player's own offset point, holds when no enemy is active.
    input->x = p.x + 116.0f;
    input->y = p.y + 16.0f;
    float nearest = 1e9f;
    for (const ENTITY &e : enemy) {
        // The same offset of 16 is added for player and enemy, so the distance between their
        // positions is also that between the aimed points. With the player at 300, 200 and an
        // enemy at 340, 230 the distance is 50 and the aim is 356, 246. Of two equally near
        // enemies the first in the array is kept.
        float d = std::hypot(e.x - p.x, e.y - p.y);
        if (e.active && d < nearest) {
            nearest = d;
            input->x = e.x + 16.0f;
            input->y = e.y + 16.0f;
        }
    }
}

TEST(ReplayVerify, APlayerShootingStraightAtWhatComesIsNotTakenForTheBot)
{
    std::vector<std::vector<uint8_t>> played = messages(in_child([](int fd) {
        if (!play_sim_start())
            _exit(2);
        replay_keep_files = false;
        player_input_source = still_aiming;
        // All three games are played in one child after a single start-up, and each is sent before
        // the next one begins.
        for (uint64_t seed : {1u, 104730u, 209459u}) {
            headless_play(GAME_MODE_STORY_EASY, seed, CONTROLLER_TYPE_MOUSE, 360);
            const REPLAY *replay = nullptr;
            std::vector<uint8_t> bytes;
            if (!replay_recorded(&replay) || !replay_encode(*replay, &bytes))
                _exit(4);
            send(fd, bytes);
        }
    }));
    ASSERT_EQ(played.size(), 3u);
    const std::string dir = test_env_make_dir("straight");
    for (size_t i = 0; i < played.size(); i++) {
        std::string file = dir + "/" + std::to_string(i) + ".vxr";
        write_bytes(file, played[i]);
        RUN judged = run(program("vexmoor-verify") + " --bot-agreement " + file);
        EXPECT_EQ(judged.status, 0) << judged.out;
        size_t at = judged.out.find("\nbot ");
        int agreed = -1, ticks = -1;
        ASSERT_NE(at, std::string::npos) << judged.out;
        ASSERT_EQ(sscanf(judged.out.c_str() + at + 1, "bot %d of %d", &agreed, &ticks), 2) << judged.out;
        // The struct takes the ticks first, while the printed line gives the agreed ticks first.
        EXPECT_FALSE(agreement_is_bot(BOT_AGREEMENT{ticks, agreed})) << file << ": " << judged.out;
    }
}

TEST(ReplayVerify, AReplayPlayedAfterAnotherGameReachesTheWorldItReachesFirst)
{
    // The game before is quit in full play: its enemies, shots, spirits, texts and the player's
    // cooldown are all still there when the replay's game starts.
    auto played = [](bool game_before) {
        return messages(in_child([game_before](int fd) {
            if (!play_sim_start())
                _exit(2);
            replay_keep_files = false;
            player_input_source = bot_input;
            headless_play(GAME_MODE_ETERNAL, 41, CONTROLLER_TYPE_MOUSE, 1200);
            const REPLAY *recorded = nullptr;
            if (!replay_recorded(&recorded))
                _exit(4);
            // The replay is copied before another game is played, so it remains the first game's
            // whatever is recorded afterwards.
            const REPLAY replay = *recorded;
            // This is the only difference between the two runs. Both have already played the game
            // being recorded, so even the run without this step does not replay in an untouched
            // process.
            if (game_before)
                headless_play(GAME_MODE_STORY, 42, CONTROLLER_TYPE_MOUSE, 2000);
            player_input_source = nullptr;
            const std::string line = headless_result_line(headless_play_replay(replay));
            send(fd, world_bytes());
            send(fd, std::vector<uint8_t>(line.begin(), line.end()));
        }));
    };
    std::vector<std::vector<uint8_t>> first = played(false), after = played(true);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(after.size(), 2u);
    // Compared as strings so that a failure shows both result lines. The worlds below are compared
    // to a plain bool, which avoids printing their bytes.
    EXPECT_EQ(std::string(first[1].begin(), first[1].end()), std::string(after[1].begin(), after[1].end()));
    EXPECT_TRUE(first[0] == after[0]) << "the worlds differ";
}
