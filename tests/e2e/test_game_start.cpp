// The real game binary under Xvfb: the version switch, the title on screen, and a window close
// that saves the settings start-up wrote.
#include "ivranet/leaderboard.h"
#include "ivranet/score_code.h"
#include "support/net_server.h"
#include "support/shell_settings.h"
#include "support/shell_x11.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

class GameStart : public testing::Test
{
  protected:
    std::string game = test_build_dir() + "/vexmoor";
    std::string settings = shell_settings_file("Vexmoor");

    // Starts the game, waits for its window and for start-up to finish.
    void launch()
    {
        pid = shell_spawn({game});
        ASSERT_GT(pid, 0);
        window = shell_x11_find_window("Vexmoor", 10.0, pid);
        ASSERT_NE(window, 0u);
        usleep(500000);
    }
    // Closes the window as a window manager does; the settings file afterwards.
    std::string close()
    {
        EXPECT_TRUE(shell_x11_close_window(window));
        EXPECT_EQ(shell_wait(pid, 10.0), 0);
        return shell_read_file(settings);
    }
    // Lit points of a 32 x 24 grid over the window, as the X server shows it.
    int lit_points()
    {
        int lit = 0;
        for (int y = 10; y < 480; y += 20)
            for (int x = 10; x < 640; x += 20) {
                unsigned char r, g, b;
                if (shell_x11_pixel(window, x, y, &r, &g, &b) && r + g + b > 60)
                    lit++;
            }
        return lit;
    }

    // The window as the X server shows it, 8-bit RGB row by row.
    std::string snapshot()
    {
        std::string path = test_env_home() + "/snapshot.rgb";
        EXPECT_EQ(shell_run({"import", "-window", std::to_string(window), "-depth", "8", "rgb:" + path}), 0);
        std::string rgb = shell_read_file(path);
        EXPECT_EQ(rgb.size(), 640u * 480u * 3u);
        rgb.resize(640 * 480 * 3);
        return rgb;
    }
    static bool pixel_is(const std::string &rgb, int x, int y, bool (*match)(int r, int g, int b))
    {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(rgb.data()) + (y * 640 + x) * 3;
        return match(p[0], p[1], p[2]);
    }
    // Menu items: red, or the selected item's pale light (255, 242, 219), paler than the logo's eyes.
    static bool item(int r, int g, int b)
    {
        return (r > 120 && g < 60 && b < 60) || (r > 243 && std::abs(g - 242) < 8 && std::abs(b - 219) < 10);
    }
    static bool white(int r, int g, int b) { return r > 220 && g > 220 && b > 220; }
    // The vertical centres of the menu items in the middle of the window, top to bottom.
    std::vector<int> item_rows()
    {
        std::string rgb = snapshot();
        std::vector<int> centres;
        int first = -1, last = -10;
        for (int y = 0; y < 480; y++) {
            bool found = false;
            for (int x = 200; x < 440 && !found; x++)
                found = pixel_is(rgb, x, y, item);
            if (!found)
                continue;
            if (y - last > 6) {
                if (first >= 0)
                    centres.push_back((first + last) / 2);
                first = y;
            }
            last = y;
        }
        if (first >= 0)
            centres.push_back((first + last) / 2);
        return centres;
    }
    // A press held long enough for a logic tick to see it.
    void click(int x, int y)
    {
        int wx, wy, w, h;
        ASSERT_TRUE(shell_x11_window_geometry(window, &wx, &wy, &w, &h));
        EXPECT_EQ(shell_run({"xdotool", "mousemove", std::to_string(wx + x), std::to_string(wy + y)}), 0);
        usleep(100000);
        EXPECT_EQ(shell_run({"xdotool", "mousedown", "1"}), 0);
        usleep(100000);
        EXPECT_EQ(shell_run({"xdotool", "mouseup", "1"}), 0);
        usleep(600000);
    }
    // White pixels where the leaderboard's names and scores stand.
    int white_in_table()
    {
        std::string rgb = snapshot();
        int n = 0;
        for (int y = 130; y < 230; y++)
            for (int x = 170; x < 480; x++)
                n += pixel_is(rgb, x, y, white);
        return n;
    }

    int pid = -1;
    unsigned long window = 0;
};

TEST_F(GameStart, TheVersionSwitchAnywhereEndsBeforeAWindowOpens)
{
    shell_remove_settings("Vexmoor");
    for (const char *first : {"-v", "--window"}) {
        SCOPED_TRACE(first);
        std::string out = test_env_home() + "/banner.txt";
        int child = shell_spawn({game, first, "-v"}, out.c_str());
        ASSERT_GT(child, 0);
        EXPECT_EQ(shell_wait(child, 5.0), 0);
        EXPECT_EQ(shell_read_file(out), "Vexmoor 1.2\n");
        EXPECT_EQ(shell_read_file(settings), "") << "nothing was started";
    }
}

TEST_F(GameStart, AFirstStartShowsTheTitleAndSavesWhatItWroteOnClose)
{
    shell_remove_settings("Vexmoor");
    launch();
    // The fade-in shows a black screen first; any key goes straight to the title menu.
    int x, y, w, h;
    ASSERT_TRUE(shell_x11_window_geometry(window, &x, &y, &w, &h));
    // Keyboard focus follows the pointer on a server without a window manager.
    EXPECT_EQ(shell_run({"xdotool", "mousemove", std::to_string(x + 320), std::to_string(y + 240)}), 0);
    EXPECT_EQ(shell_run({"xdotool", "key", "space"}), 0);
    usleep(500000);
    EXPECT_GT(lit_points(), 200);
    std::string saved = close();
    EXPECT_NE(saved.find("First Run=false"), std::string::npos) << saved;
    // Under Xvfb there is a mouse and no gamepad: mouse aiming.
    EXPECT_NE(saved.find("[Controls]\nType=1\n"), std::string::npos) << saved;
}

TEST_F(GameStart, AControlTypeFromTheSettingsIsKeptOrDetected)
{
    const struct {
        const char *type;
        const char *saved;
    } cases[] = {{"7", "1"}, {"-2", "1"}, {"4", "4"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        shell_write_settings("Vexmoor",
                             std::string("[Settings]\nFirst Run=false\n[Controls]\nType=") + c.type + "\n");
        launch();
        std::string saved = close();
        EXPECT_NE(saved.find(std::string("[Controls]\nType=") + c.saved + "\n"), std::string::npos) << saved;
    }
}

TEST_F(GameStart, ASettingsFileThatIsNoPlainFileIsPassedOverAndLeftAlone)
{
    const struct {
        const char *kind;
        std::function<void(const std::string &)> make;
        const char *message;
        bool replaced; // saved over on close, as a missing file would be made
    } cases[] = {
        {"FIFO", [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "not a regular file",
         false},
        {"link to /dev/zero", [](const std::string &p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); },
         "not a regular file", false},
        {"50 MB file",
         [](const std::string &p) {
             shell_write_file(p, "[Settings]\nFirst Run=false\n");
             ASSERT_EQ(truncate(p.c_str(), 50 << 20), 0);
         },
         "larger than 1048576 bytes", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        shell_write_settings("Vexmoor", "");
        shell_remove_settings("Vexmoor");
        c.make(settings);
        std::string out = test_env_home() + "/start.txt";
        auto started = std::chrono::steady_clock::now();
        pid = shell_spawn({game}, out.c_str());
        ASSERT_GT(pid, 0);
        window = shell_x11_find_window("Vexmoor", 10.0, pid);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ASSERT_NE(window, 0u);
        EXPECT_LT(seconds, 2.0);
        usleep(500000);
        EXPECT_TRUE(shell_x11_close_window(window));
        EXPECT_EQ(shell_wait(pid, 10.0), 0);
        std::string said = shell_read_file(out);
        EXPECT_NE(said.find(settings + ": " + c.message), std::string::npos) << said;
        struct stat status;
        ASSERT_EQ(lstat(settings.c_str(), &status), 0);
        if (c.replaced) {
            std::string saved = shell_read_file(settings);
            EXPECT_LT(saved.size(), 4096u);
            EXPECT_NE(saved.find("[Controls]\nType=1\n"), std::string::npos) << saved;
        } else {
            EXPECT_FALSE(S_ISREG(status.st_mode)) << "left as it was";
        }
        unlink(settings.c_str());
    }
}

TEST_F(GameStart, TheLeaderboardsItemShowsTheBoardOfTheConfiguredService)
{
    NetServer server;
    ASSERT_TRUE(server.start()) << server.log();
    for (const char *name : {"Ada", "Morwen", "Bran"})
        ASSERT_TRUE(ivranet_upload_score(server.insert_url().c_str(), "vexmoor", "1.1", "Story", "0", name,
                                         ivranet_encode_score(1000), nullptr));
    shell_write_settings("Vexmoor", "[Settings]\nFirst Run=false\n[Network]\nServer=" + server.base() + "\n");
    launch();
    click(320, 240); // skips the fade-in
    std::vector<int> items = item_rows();
    ASSERT_EQ(items.size(), 1u) << "the title's single item";
    click(320, items[0]);
    items = item_rows();
    ASSERT_EQ(items.size(), 6u) << "the main menu";
    EXPECT_LT(white_in_table(), 50);
    click(320, items[2]);
    EXPECT_GT(white_in_table(), 500);
    EXPECT_NE(server.log().find("/ivranet2/leaderboards/query.php"), std::string::npos) << server.log();
    close();
}

TEST_F(GameStart, TheLeaderboardsItemKeepsDrawingWhileTheServiceNeverAnswersAndEscapeLeavesAtOnce)
{
    NetRawServer silent("", true);
    shell_write_settings("Vexmoor", "[Settings]\nFirst Run=false\n[Network]\nServer=" + silent.base() + "\n");
    launch();
    click(320, 240);
    std::vector<int> items = item_rows();
    ASSERT_EQ(items.size(), 1u) << "the title's single item";
    click(320, items[0]);
    items = item_rows();
    ASSERT_EQ(items.size(), 6u) << "the main menu";
    click(320, items[2]);
    EXPECT_GT(white_in_table(), 100) << "the view says it is loading";
    EXPECT_EQ(item_rows().size(), 1u) << "only Done is offered";
    // The title background keeps moving: the window is being drawn while the request waits.
    std::string before = snapshot();
    usleep(300000);
    std::string after = snapshot();
    int changed = 0;
    for (size_t i = 0; i < before.size(); i++)
        changed += before[i] != after[i];
    EXPECT_GT(changed, 1000);
    EXPECT_EQ(silent.last_target().rfind("/ivranet2/leaderboards/query.php?", 0), 0u) << silent.last_target();

    EXPECT_EQ(shell_run({"xdotool", "key", "Escape"}), 0);
    usleep(200000);
    EXPECT_EQ(item_rows().size(), 6u) << "back on the main menu";
    auto closing = std::chrono::steady_clock::now();
    close();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - closing).count(), 3.0);
}

} // namespace
