// The real game binary under Xvfb with the real service and verifier: a Story-Easy game played
// by X input on the seed the network worker fetched is judged verified and listed with the score
// its replay holds; the same kind of game played while the service is gone (its address answered
// by a listener that never replies) goes up at the next start as unchecked and is not listed; the
// window keeps being drawn meanwhile. A game is quit only once OCR reads a score on its HUD: the
// game sends no score of 0.
#include "game/record/replay.h"
#include "ivranet/ivranet.h"
#include "support/net_server.h"
#include "support/ocr.h"
#include "support/shell_settings.h"
#include "support/shell_x11.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

void xdotool(std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    EXPECT_EQ(shell_run(args), 0);
}

void key(const char *name)
{
    xdotool({"key", name});
    usleep(400000);
}

// Watches the window for `seconds`: the longest time its picture stayed the same, and how often
// it changed. The screens watched here keep moving (the game's field, the title's background),
// so a game that stops drawing to wait shows as a picture that stays still.
struct STILLNESS {
    double longest = 1e9;
    int changes = 0;
};
STILLNESS watch(unsigned long window, double seconds)
{
    using Clock = std::chrono::steady_clock;
    STILLNESS s;
    std::vector<unsigned char> last, now;
    int w, h;
    if (!shell_x11_snapshot(window, &last, &w, &h))
        return s;
    s.longest = 0;
    Clock::time_point begin = Clock::now(), changed = begin;
    while (std::chrono::duration<double>(Clock::now() - begin).count() < seconds) {
        if (!shell_x11_snapshot(window, &now, &w, &h))
            return STILLNESS();
        Clock::time_point at = Clock::now();
        if (now != last) {
            s.longest = std::max(s.longest, std::chrono::duration<double>(at - changed).count());
            s.changes++;
            changed = at;
            last.swap(now);
        }
    }
    s.longest = std::max(s.longest, std::chrono::duration<double>(Clock::now() - changed).count());
    return s;
}

// Bounds loose enough for a loaded machine; a request on the main thread stalls for seconds.
void expect_drawn_on(unsigned long window, double seconds, const char *what)
{
    STILLNESS s = watch(window, seconds);
    printf("%s: %d changes in %.1f s, longest still %.0f ms\n", what, s.changes, seconds, s.longest * 1000);
    EXPECT_GT(s.changes, 2) << what;
    EXPECT_LT(s.longest, 0.5) << what;
}

// The window as a PNG file of that name below the test's home.
std::string screenshot(unsigned long window, const std::string &name)
{
    std::string png = test_env_home() + "/" + name + ".png";
    EXPECT_EQ(shell_run({"import", "-window", std::to_string(window), png}), 0);
    return png;
}

// Everything OCR reads in a screenshot, for messages.
std::string read_out(const std::string &png, int top = 0, int bottom = 0)
{
    std::string text;
    for (const std::string &w : ocr_words(png, top, bottom))
        text += w + " ";
    return text + "(" + png + ")";
}

// Whether OCR read a word holding `part` in a screenshot.
bool reads(const std::string &png, const char *part)
{
    for (const std::string &w : ocr_words(png))
        if (w.find(part) != std::string::npos)
            return true;
    return false;
}

// The score the HUD shows in the top left of a screenshot, as OCR reads it; -1 when unread.
long hud_score(const std::string &png)
{
    std::vector<std::string> words = ocr_words(png, 0, 30);
    // The first "Score:" is the player's; the high score's comes after it.
    auto at = std::find(words.begin(), words.end(), "Score:");
    if (at == words.end() || at + 1 == words.end() || at != words.begin() ||
        (at + 1)->find_first_not_of("0123456789") != std::string::npos || (at + 1)->size() != 6)
        return -1;
    return std::stol(*(at + 1));
}

// Starts the game on the service its settings name and plays Story-Easy from the menus for `seconds`
// firing round the player (and on until the HUD shows a score), then quits from the pause menu. What
// the HUD showed at the end, and the window (0 when it did not open); *pid is the game's.
struct PLAYED {
    long shown = -1;    // the score on the paused game's HUD, as OCR reads it
    int32_t score = -1; // the score of the game's own replay, once it is closed
    unsigned long window = 0;
};
PLAYED play_a_game(double seconds, const std::string &out, int *pid)
{
    PLAYED played;
    *pid = shell_spawn({test_build_dir() + "/vexmoor"}, out.c_str());
    EXPECT_GT(*pid, 0);
    played.window = shell_x11_find_window("Vexmoor", 10.0, *pid);
    EXPECT_NE(played.window, 0u);
    const unsigned long window = played.window;
    if (!window)
        return played;
    // The worker asks for the seeds at start-up, during the fade-in.
    expect_drawn_on(window, 1.0, "start-up");
    xdotool({"mousemove", "--window", std::to_string(window), "320", "240"});
    key("space");  // past the fade-in
    key("Return"); // the title's item, selected
    key("Return"); // chosen
    key("Return"); // Play Game
    key("Return"); // Story
    key("Return"); // Easy
    auto started = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    xdotool({"mousedown", "1"});
    // Aim sweeps round the player, who starts in the middle, so that enemies from every side are hit.
    double checked = 0;
    for (int step = 0; elapsed() < 40; step++) {
        // Two reads in a row, since OCR now and then takes a 0 of the moving picture for a 6.
        if (elapsed() >= seconds && elapsed() - checked > 1.5) {
            checked = elapsed();
            if (hud_score(screenshot(window, "playing")) > 0 && hud_score(screenshot(window, "playing")) > 0)
                break;
        }
        double angle = step * 0.5;
        // Walks left and right in turns, as a player does, not as the bot would.
        if (step % 10 == 0) {
            xdotool({"keyup", step % 20 ? "d" : "a"});
            xdotool({"keydown", step % 20 ? "a" : "d"});
        }
        xdotool({"mousemove", "--window", std::to_string(window),
                 std::to_string(320 + int(150 * std::cos(angle))),
                 std::to_string(240 + int(150 * std::sin(angle)))});
        usleep(100000);
    }
    xdotool({"mouseup", "1"});
    xdotool({"keyup", "a"});
    xdotool({"keyup", "d"});
    key("Escape"); // the pause menu
    // The paused game's score is the one the game will send.
    std::string paused = screenshot(window, "paused");
    EXPECT_TRUE(reads(paused, "Resume")) << "not paused: " << read_out(paused);
    played.shown = hud_score(paused);
    EXPECT_GT(played.shown, 0) << "nothing scored in " << elapsed() << " s: " << read_out(paused);
    // Its "Quit", chosen with the pointer as a player of this layout would.
    xdotool({"mousemove", "--window", std::to_string(window), "320", "287"});
    usleep(200000);
    xdotool({"mousedown", "1"});
    usleep(150000);
    xdotool({"mouseup", "1"});
    usleep(300000);
    std::string board = screenshot(window, "board");
    EXPECT_TRUE(reads(board, "(Easy)")) << "not the board: " << read_out(board);
    // The score goes up (or fails to) and the next game's seed is asked for behind the board.
    expect_drawn_on(window, 2.0, "after the game");
    return played;
}

// Closes the game's window, waits for it to exit and reads the score of the game's last replay.
void close_window(PLAYED *played, int pid)
{
    if (played->window) {
        EXPECT_TRUE(shell_x11_close_window(played->window));
    }
    EXPECT_EQ(shell_wait(pid, 15.0), 0);
    REPLAY last;
    std::string reason;
    const std::string file =
        std::string(getenv("XDG_DATA_HOME")) + "/" + SHELL_ORGANIZATION + "/Vexmoor/last.vxr";
    EXPECT_TRUE(replay_load(file.c_str(), &last, &reason)) << file << ": " << reason;
    played->score = last.score;
}

// The game's settings for that service and player, keeping the key an earlier start made.
void write_settings(const std::string &service, const char *name)
{
    std::string saved = shell_read_file(shell_settings_file("Vexmoor")), key;
    size_t at = saved.find("\nKey=");
    if (at != std::string::npos)
        key = saved.substr(at + 1, saved.find('\n', at + 1) - at);
    shell_write_settings("Vexmoor", "[Settings]\nFirst Run=false\n[Network]\nUpload=true\nID=" +
                                        std::string(name) + "\nServer=" + service + "\n" + key);
}

// The board of every verdict, as the JSON API gives it.
std::string all_entries(const NetServer &server)
{
    return net_get(server.port(), "/api/v1/leaderboard?game=vexmoor&mode=Story-Easy&include=all").body;
}

// The API's entry of that name (every verdict), or empty.
std::string entry_of(const NetServer &server, const char *name)
{
    std::string entries = all_entries(server);
    size_t at = entries.find(std::string("\"name\":\"") + name + "\"");
    return at == std::string::npos ? "" : entries.substr(at, entries.find('}', at) - at);
}

} // namespace

TEST(TrustedGame, AnIssuedGameIsVerifiedAndListedAndOnePlayedOfflineGoesUpUncheckedAndUnlisted)
{
    shell_remove_settings("Vexmoor");
    NetServer server("", "--require-verified");
    ASSERT_TRUE(server.start()) << server.log();
    write_settings(server.base(), "Trusty");
    const std::string first_out = test_env_home() + "/first.txt";
    int pid = 0;
    PLAYED first = play_a_game(6.0, first_out, &pid);
    // Judged while the game still runs, as a player would see it on the page.
    for (int i = 0; i < 200 && server.page_row("Trusty").find(">verified<") == std::string::npos; i++)
        usleep(100000);
    close_window(&first, pid);
    EXPECT_GT(first.score, 0);
    EXPECT_EQ(first.shown, first.score);
    EXPECT_NE(server.log().find("seed.php"), std::string::npos) << server.log();
    std::string row = server.page_row("Trusty");
    ASSERT_NE(row.find(">verified<"), std::string::npos) << row << "\n"
                                                         << shell_read_file(first_out) << "\n"
                                                         << server.log();
    EXPECT_NE(entry_of(server, "Trusty").find("\"points\":\"" + std::to_string(first.score) + "\""),
              std::string::npos)
        << entry_of(server, "Trusty") << " against the replay's " << first.score;
    std::string db = server.db();
    EXPECT_EQ(server.stop(), 0);
    const std::string second_out = test_env_home() + "/second.txt";
    PLAYED second;

    // The service is gone for the second game, and whatever takes its address never answers: no
    // seed is issued, the window goes on being drawn, and its score waits in the queue.
    {
        NetRawServer silent("", true);
        write_settings(silent.base(), "Offline");
        second = play_a_game(6.0, second_out, &pid);
        close_window(&second, pid);
        EXPECT_GT(second.score, 0);
        EXPECT_EQ(second.shown, second.score);
    }

    NetServer back(db, "--require-verified");
    ASSERT_TRUE(back.start()) << back.log();
    write_settings(back.base(), "Offline");
    std::string out = test_env_home() + "/later.txt";
    pid = shell_spawn({test_build_dir() + "/vexmoor"}, out.c_str());
    ASSERT_GT(pid, 0);
    PLAYED later;
    later.window = shell_x11_find_window("Vexmoor", 10.0, pid);
    EXPECT_NE(later.window, 0u);
    std::string entry;
    for (int i = 0; i < 200 && (entry = entry_of(back, "Offline")).empty(); i++)
        usleep(100000);
    if (later.window) {
        EXPECT_TRUE(shell_x11_close_window(later.window));
    }
    EXPECT_EQ(shell_wait(pid, 15.0), 0);
    ASSERT_NE(entry, "") << shell_read_file(second_out) << "\n" << shell_read_file(out) << "\n" << back.log();
    EXPECT_NE(entry.find("\"verdict\":\"unchecked\""), std::string::npos) << entry;
    EXPECT_NE(entry.find("\"points\":\"" + std::to_string(second.score) + "\""), std::string::npos)
        << entry << " against the replay's " << second.score;
    EXPECT_EQ(back.page_row("Offline"), "");
    EXPECT_NE(back.page_row("Trusty").find(">verified<"), std::string::npos);
    EXPECT_EQ(back.stop(), 0);
}
