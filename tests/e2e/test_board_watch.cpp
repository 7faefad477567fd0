// Watching from the board through the real programs: a verified game on the real service (its seed
// issued to its player, its replay judged by the real verifier) is fetched from the board by another
// player's game in a settings folder of its own, chosen with the pointer under Xvfb, watched to its
// end at the score of its entry, and the board shown again; the bytes the service serves are the
// uploaded file's. A service that trickles a replay is refused while the window goes on drawing. The
// daily challenge from the play menu: without the service it says so, with it a counted game and a
// second one that says it will not count, and the day's board under its title.
#include "game/net/netjob.h"
#include "game/play/game.h"
#include "game/record/replay.h"
#include "ivranet/leaderboard.h"
#include "ivranet/score_code.h"
#include "server/trust.h"
#include "support/net_server.h"
#include "support/ocr.h"
#include "support/shell_settings.h"
#include "support/shell_x11.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr int32_t TICKS = 600; // ten seconds of play
const std::string BOARD =
    std::string("game=vexmoor&version=") + LEADERBOARD_VERSION + "&mode=Eternal&option=" + LEADERBOARD_OPTION;

// A game played by fixed patterns of the Dual Analog sticks on `seed`, with the result the real
// verifier plays it to: the file's bytes, and its score.
bool honest_game(uint64_t seed, std::string *bytes, int32_t *score)
{
    REPLAY r{};
    snprintf(r.game_version, sizeof r.game_version, "%s", GAME_LOGIC_VERSION);
    r.mode = GAME_MODE_ETERNAL;
    r.layout = CONTROLLER_TYPE_ANALOG;
    r.seed = seed;
    r.ticks = TICKS;
    r.input.resize(TICKS);
    for (int t = 0; t < TICKS; t++) {
        const float a = static_cast<float>(t) * 0.05f;
        PLAYER_INPUT &in = r.input[t];
        in.axis[0] = 0.8f * std::sin(a);
        in.axis[1] = 0.8f * std::cos(a * 0.7f);
        in.axis[2] = std::cos(a * 1.3f);
        in.axis[3] = std::sin(a * 1.1f);
    }
    const std::string file = test_env_make_dir("honest") + "/game.vxr";
    if (!replay_save(r, file.c_str()))
        return false;
    SHELL_OUTCOME v =
        shell_run_to_end({test_build_dir() + "/vexmoor-verify", file}, test_env_make_dir("verify"));
    int level = 0, ticks = 0;
    if (sscanf(v.out.c_str(), "score %" SCNd32 " level %d ticks %d", score, &level, &ticks) != 3)
        return false;
    r.score = *score;
    r.level = level;
    r.ticks = ticks;
    std::vector<uint8_t> encoded;
    if (!replay_encode(r, &encoded))
        return false;
    bytes->assign(encoded.begin(), encoded.end());
    return true;
}

// The game of a player with a settings folder of its own, on the shared X server; closed, or at
// last killed, when it goes.
struct PLAYER_GAME {
    PLAYER_GAME() = default;
    PLAYER_GAME(const PLAYER_GAME &) = delete;
    PLAYER_GAME &operator=(const PLAYER_GAME &) = delete;
    ~PLAYER_GAME()
    {
        if (window)
            shell_x11_close_window(window);
        if (pid > 0 && shell_wait(pid, 10.0) != 0)
            kill(pid, SIGKILL);
    }
    int pid = -1;
    unsigned long window = 0;
    std::string home, out;
};

void launch(PLAYER_GAME &g, const std::string &server, const char *name)
{
    g.home = test_env_make_dir("player");
    g.out = g.home + "/out.txt";
    const std::string err = g.home + "/err.txt";
    std::filesystem::create_directories(g.home + "/config/ivra/Vexmoor");
    shell_write_file(g.home + "/config/ivra/Vexmoor/settings.ini",
                     "[Settings]\nFirst Run=false\nPlayed=true\n[Network]\nServer=" + server +
                         "\nID=" + name + "\n");
    const std::vector<std::string> env = shell_environment({{"HOME", g.home},
                                                            {"XDG_CONFIG_HOME", g.home + "/config"},
                                                            {"XDG_DATA_HOME", g.home + "/data"},
                                                            {"XDG_CACHE_HOME", g.home + "/cache"}});
    g.pid = shell_spawn({test_build_dir() + "/vexmoor"}, g.out.c_str(), test_build_dir().c_str(), err.c_str(),
                        &env);
    if (g.pid > 0)
        g.window = shell_x11_find_window("Vexmoor", 10.0, g.pid);
    usleep(500000);
}

// A press of the pointer's button at (x, y) of the 640 x 480 window, held long enough for a tick.
void click(const PLAYER_GAME &g, int x, int y)
{
    int wx, wy, w, h;
    ASSERT_TRUE(shell_x11_window_geometry(g.window, &wx, &wy, &w, &h));
    EXPECT_EQ(shell_run({"xdotool", "mousemove", std::to_string(wx + x), std::to_string(wy + y)}), 0);
    usleep(150000);
    EXPECT_EQ(shell_run({"xdotool", "mousedown", "1"}), 0);
    usleep(100000);
    EXPECT_EQ(shell_run({"xdotool", "mouseup", "1"}), 0);
    usleep(600000);
}

// Waits up to `seconds` for a line of the game's output that holds `text`; the line, or empty.
std::string wait_line(const PLAYER_GAME &g, const std::string &text, double seconds)
{
    const Clock::time_point start = Clock::now();
    do {
        const std::string out = shell_read_file(g.out);
        const size_t at = out.find(text);
        const size_t eol = at == std::string::npos ? at : out.find('\n', at);
        if (eol != std::string::npos)
            return out.substr(out.rfind('\n', at) + 1, eol - out.rfind('\n', at) - 1);
        usleep(100000);
    } while (std::chrono::duration<double>(Clock::now() - start).count() < seconds);
    return "";
}

// Waits up to `seconds` until the game's output holds `text` `times` times; whether it did.
bool wait_count(const PLAYER_GAME &g, const std::string &text, int times, double seconds)
{
    const Clock::time_point start = Clock::now();
    do {
        const std::string out = shell_read_file(g.out);
        int n = 0;
        for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
            n++;
        if (n >= times)
            return true;
        usleep(100000);
    } while (std::chrono::duration<double>(Clock::now() - start).count() < seconds);
    return false;
}

// A key held for a tenth of a second, as a player's press lasts: several ticks see it down.
void press_key(const char *name)
{
    EXPECT_EQ(shell_run({"xdotool", "keydown", name}), 0);
    usleep(100000);
    EXPECT_EQ(shell_run({"xdotool", "keyup", name}), 0);
    usleep(200000);
}

std::vector<unsigned char> snapshot(const PLAYER_GAME &g)
{
    std::vector<unsigned char> rgb;
    int w = 0, h = 0;
    EXPECT_TRUE(shell_x11_snapshot(g.window, &rgb, &w, &h));
    return rgb;
}

// Bright white pixels where the board's names and scores stand.
int white_in_table(const PLAYER_GAME &g)
{
    std::vector<unsigned char> rgb = snapshot(g);
    int n = 0;
    for (int y = 115; y < 230 && !rgb.empty(); y++)
        for (int x = 170; x < 480; x++) {
            const unsigned char *p = &rgb[(static_cast<size_t>(y) * 640 + x) * 3];
            n += p[0] > 220 && p[1] > 220 && p[2] > 220;
        }
    return n;
}

// Whether the board's rows show names and scores within `seconds` (its download may take a while).
bool board_shown(const PLAYER_GAME &g, double seconds = 5.0)
{
    const Clock::time_point start = Clock::now();
    do {
        if (white_in_table(g) > 50)
            return true;
        usleep(200000);
    } while (std::chrono::duration<double>(Clock::now() - start).count() < seconds);
    return false;
}

// From the fade-in to the Eternal board: the title's item, Leaderboards, then the mode's ">" twice.
void open_eternal_board(const PLAYER_GAME &g)
{
    click(g, 320, 240);
    // The title's one item, then the main menu's third, Leaderboards.
    click(g, 320, 372);
    click(g, 320, 235);
    for (int i = 0; i < 2; i++)
        click(g, 575, 77);
    usleep(500000);
}

TEST(BoardWatch, AVerifiedGameFromTheBoardIsWatchedInAnotherPlayersGameToItsEntrysScore)
{
    NetServer server("", {"--verifiers", "1", "--require-verified"});
    ASSERT_TRUE(server.start()) << server.log();
    const int port = server.port();

    // Ada's game: issued, played, sent after its length, judged.
    const std::string key(64, 'a');
    NetResponse issued = net_get(port, "/ivranet2/leaderboards/seed.php?" + BOARD + "&name=Ada&key=" + key);
    const Clock::time_point issued_at = Clock::now();
    uint64_t seed = 0;
    char token[40] = "";
    const char *s = strstr(issued.body.c_str(), " seed: "), *t = strstr(issued.body.c_str(), " token: ");
    ASSERT_TRUE(s && t && sscanf(s, " seed: %" SCNu64, &seed) == 1 && sscanf(t, " token: %39s", token) == 1)
        << issued.body;
    std::string file;
    int32_t score = 0;
    ASSERT_TRUE(honest_game(seed, &file, &score));
    ASSERT_GT(score, 0);
    std::this_thread::sleep_until(issued_at + std::chrono::milliseconds(TICKS * 1000 / 60 + 500));
    const std::string id(32, '1');
    NetResponse inserted = net_get(port, "/ivranet2/leaderboards/insert.php?" + BOARD + "&name=Ada&score=" +
                                             std::to_string(ivranet_encode_score(score)) + "&id=" + id +
                                             "&key=" + key + "&token=" + token);
    ASSERT_EQ(inserted.body, "ack");
    ASSERT_EQ(ivranet_send_replay((server.base() + IVRANET_REPLAY_PATH).c_str(), "vexmoor",
                                  LEADERBOARD_VERSION, "Eternal", LEADERBOARD_OPTION, id.c_str(), file.data(),
                                  file.size()),
              IVRANET_UPLOAD_STORED);
    NetResponse kept{};
    for (int i = 0; i < 600 && kept.status != 200; i++) {
        usleep(100000);
        kept = net_get(port, "/api/v1/replay?game=vexmoor&mode=Eternal&name=Ada");
    }
    ASSERT_EQ(kept.status, 200) << kept.body << server.log();
    EXPECT_EQ(trust_key_hash(kept.body), trust_key_hash(file));

    // Bryn's game, on the same machine with settings of its own, watches it from the board.
    PLAYER_GAME bryn;
    launch(bryn, server.base(), "Bryn");
    ASSERT_NE(bryn.window, 0u);
    open_eternal_board(bryn);
    ASSERT_TRUE(board_shown(bryn)) << "the Eternal board with Ada's entry";
    click(bryn, 300, 128);
    const std::string watched = wait_line(bryn, "replay of place 1 on the Eternal board", 15.0);
    EXPECT_EQ(watched, "replay of place 1 on the Eternal board: watched") << shell_read_file(bryn.out);
    // At 8x the ten seconds take little more than one.
    EXPECT_EQ(shell_run({"xdotool", "key", "4"}), 0);
    const std::string result = wait_line(bryn, ": played to score ", 30.0);
    EXPECT_NE(result.find(": played to score " + std::to_string(score) + " "), std::string::npos)
        << shell_read_file(bryn.out);
    usleep(800000);
    EXPECT_TRUE(board_shown(bryn)) << "the same board again";

    // By keys: the pointer off the rows, Up to Done, Up into the rows, Enter; Escape leaves the
    // watched game for the board.
    int wx, wy, w, h;
    ASSERT_TRUE(shell_x11_window_geometry(bryn.window, &wx, &wy, &w, &h));
    EXPECT_EQ(shell_run({"xdotool", "mousemove", std::to_string(wx + 20), std::to_string(wy + 460)}), 0);
    usleep(300000);
    for (const char *k : {"Up", "Up", "Return"})
        press_key(k);
    EXPECT_TRUE(wait_count(bryn, "replay of place 1 on the Eternal board: watched", 2, 15.0))
        << shell_read_file(bryn.out);
    usleep(500000);
    press_key("Escape");
    usleep(800000);
    EXPECT_TRUE(board_shown(bryn)) << "the board after Escape";
    // The test's own request and the game's two were the only ones served.
    const std::string log = server.log();
    int served = 0;
    for (size_t at = log.find("GET /api/v1/replay 200"); at != std::string::npos;
         at = log.find("GET /api/v1/replay 200", at + 1))
        served++;
    EXPECT_EQ(served, 3) << log;
    EXPECT_EQ(server.stop(), 0);
}

// Every file below dir whose name ends in .vxr.
int replay_files(const std::string &dir)
{
    int n = 0;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        n += it->path().extension() == ".vxr";
    return n;
}

TEST(BoardWatch, AReplayThatTricklesIsRefusedWithALineWhileTheWindowDrawsOnAndNothingIsKept)
{
    // An Eternal board of one entry whose replay comes one byte a second.
    NetStandIn service([](NetStandIn &server, int fd, const std::string &request) {
        if (request.find("GET /ivranet2/leaderboards/query.php") == 0)
            return net_send_all(fd, net_answer(200, "Leaderboard\r\n\r\n name: Ada\r\n score: " +
                                                        std::to_string(ivranet_encode_score(235)) +
                                                        "\r\n extra: \r\n\r\n"));
        if (request.find("GET /api/v1/replay") != 0)
            return net_send_all(fd, net_answer(400, "Error: not here"));
        if (!net_send_all(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\nETag: \"" + std::string(64, '0') +
                                  "\"\r\n\r\n"))
            return true;
        for (int i = 0; i < 40 && !server.stopping(); i++) {
            if (!net_send_all(fd, "V"))
                return true;
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        return true;
    });
    PLAYER_GAME dilys;
    launch(dilys, service.base(), "Dilys");
    ASSERT_NE(dilys.window, 0u);
    open_eternal_board(dilys);
    ASSERT_TRUE(board_shown(dilys));
    click(dilys, 300, 128);
    // The title background moves on while the download trickles: the window is drawn.
    const std::vector<unsigned char> before = snapshot(dilys);
    usleep(500000);
    const std::vector<unsigned char> after = snapshot(dilys);
    ASSERT_EQ(before.size(), after.size());
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); i++)
        changed += before[i] != after[i];
    EXPECT_GT(changed, 1000u);
    EXPECT_EQ(wait_line(dilys, "replay of place 1 on the Eternal board", 20.0),
              "replay of place 1 on the Eternal board: Replay refused: it came too slowly")
        << shell_read_file(dilys.out);
    usleep(500000);
    EXPECT_TRUE(board_shown(dilys)) << "the board again";
    EXPECT_EQ(replay_files(dilys.home), 0);
}

// The window as the X server shows it, saved as a PNG file below the test's home; its path.
std::string screenshot(const PLAYER_GAME &g, const char *name)
{
    const std::string path = g.home + "/" + name + ".png";
    EXPECT_EQ(shell_run({"import", "-window", std::to_string(g.window), path}), 0);
    if (getenv("BOARD_DEBUG"))
        shell_run({"cp", path, std::string("/tmp/board_") + name + ".png"});
    return path;
}

std::string words(const std::string &png, int top = 0, int bottom = 0)
{
    std::string text;
    for (const std::string &w : ocr_words(png, top, bottom))
        text += w + " ";
    return text;
}

// From the main menu: Play Game, then the play menu's third item, Daily Challenge.
void choose_daily(const PLAYER_GAME &g)
{
    click(g, 320, 70);
    click(g, 320, 250);
}

// Plays on for `seconds`, firing and circling the pointer, then quits from the pause menu.
void play_and_quit(const PLAYER_GAME &g, double seconds)
{
    int wx, wy, w, h;
    ASSERT_TRUE(shell_x11_window_geometry(g.window, &wx, &wy, &w, &h));
    EXPECT_EQ(shell_run({"xdotool", "mousedown", "1"}), 0);
    const Clock::time_point start = Clock::now();
    for (int i = 0; std::chrono::duration<double>(Clock::now() - start).count() < seconds; i++) {
        const double a = i * 0.3;
        shell_run({"xdotool", "mousemove", std::to_string(wx + 320 + static_cast<int>(150 * std::cos(a))),
                   std::to_string(wy + 240 + static_cast<int>(150 * std::sin(a)))});
        usleep(50000);
        if (i == 100 && getenv("BOARD_DEBUG"))
            screenshot(g, "daily-playing");
    }
    EXPECT_EQ(shell_run({"xdotool", "mouseup", "1"}), 0);
    press_key("Escape");
    usleep(700000);
    // The pause menu's Quit.
    click(g, 320, 285);
}

TEST(DailyChallenge, WithoutTheServiceTheItemSaysSoAndWithItACountedGameAndOneThatDoesNotCount)
{
    {
        PLAYER_GAME offline;
        launch(offline, "http://127.0.0.1:" + std::to_string(net_free_port()), "Elin");
        ASSERT_NE(offline.window, 0u);
        click(offline, 320, 240);
        click(offline, 320, 372);
        choose_daily(offline);
        usleep(1000000);
        const std::vector<std::string> missing = ocr_missing({"Daily:", "service", "How to Play"},
                                                             ocr_words(screenshot(offline, "daily-offline")));
        EXPECT_TRUE(missing.empty()) << missing.front();
        EXPECT_EQ(shell_read_file(offline.out).find("daily challenge of"), std::string::npos);
    }

    NetServer server("", {"--verifiers", "0", "--list-unverified"});
    ASSERT_TRUE(server.start()) << server.log();
    PLAYER_GAME elin;
    launch(elin, server.base(), "Elin");
    ASSERT_NE(elin.window, 0u);
    click(elin, 320, 240);
    click(elin, 320, 372);
    choose_daily(elin);
    EXPECT_NE(wait_line(elin, "daily challenge of ", 10.0).find(": the counted attempt"), std::string::npos)
        << shell_read_file(elin.out);
    usleep(500000);
    std::string shown = words(screenshot(elin, "daily-counted"));
    EXPECT_NE(shown.find("this attempt counts"), std::string::npos) << shown;
    play_and_quit(elin, 8.0);
    usleep(1000000);
    char date[16];
    const time_t now = time(nullptr);
    tm utc{};
    gmtime_r(&now, &utc);
    strftime(date, sizeof date, "%Y-%m-%d", &utc);
    // The score is sent, and the day's board shown with it.
    for (int i = 0; i < 50 && server.log().find("insert.php") == std::string::npos; i++)
        usleep(100000);
    usleep(1000000);
    shown = words(screenshot(elin, "daily-board"));
    EXPECT_NE(shown.find(std::string("Daily ") + date), std::string::npos) << shown;
    EXPECT_NE(shown.find("Elin"), std::string::npos) << shown;

    // Back to the main menu, and the day's game again: it says it will not count and sends nothing.
    press_key("Escape");
    usleep(500000);
    choose_daily(elin);
    EXPECT_TRUE(wait_count(elin, "daily challenge of ", 2, 10.0)) << shell_read_file(elin.out);
    EXPECT_NE(shell_read_file(elin.out).find("played before, this one will not count"), std::string::npos);
    usleep(500000);
    shown = words(screenshot(elin, "daily-not-counted"));
    EXPECT_NE(shown.find("will not count"), std::string::npos) << shown;
    play_and_quit(elin, 3.0);
    usleep(1500000);
    const std::string log = server.log();
    int inserts = 0;
    for (size_t at = log.find("GET /ivranet2/leaderboards/insert.php"); at != std::string::npos;
         at = log.find("GET /ivranet2/leaderboards/insert.php", at + 1))
        inserts++;
    EXPECT_EQ(inserts, 1) << log;
}

} // namespace
