// The real game binary under Xvfb: the version switch, the title on screen, and a window close
// that saves the settings start-up wrote.
#include "support/shell_settings.h"
#include "support/shell_x11.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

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

} // namespace
