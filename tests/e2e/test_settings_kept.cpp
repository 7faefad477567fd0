// What a player sets through the menus is in the settings file at once: each change made with real
// keys in the real game, then the game ended by SIGTERM (a logout) or SIGKILL (a power cut, as far as
// the file is concerned), and the change is there; a start after that keeps it. Two starts on one
// settings folder: the second says so in one line and ends, the first plays on.
#include "support/shell_settings.h"
#include "support/shell_x11.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <allegro5/allegro.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr char OFFLINE[] = "[Network]\nServer=http://127.0.0.1:9\n";

struct GAME {
    int pid = -1;
    unsigned long window = 0;
    std::string out;
};

GAME start_game()
{
    GAME g;
    g.out = test_env_make_dir("out") + "/out.txt";
    g.pid = shell_spawn({test_build_dir() + "/vexmoor"}, g.out.c_str(), test_build_dir().c_str());
    g.window = shell_x11_find_window("Vexmoor", 15.0, g.pid);
    EXPECT_NE(g.window, 0u) << shell_read_file(g.out);
    if (g.window)
        shell_run({"xdotool", "windowfocus", "--sync", std::to_string(g.window)});
    // Past the window's first frames.
    usleep(1500000);
    return g;
}

void keys(const std::vector<std::string> &names)
{
    for (const std::string &k : names) {
        shell_run({"xdotool", "key", k});
        usleep(300000);
    }
}

// The value in the settings file as it is on disk now.
std::string on_disk(const char *section, const char *key)
{
    ALLEGRO_CONFIG *c = al_load_config_file(shell_settings_file("Vexmoor").c_str());
    const char *v = c ? al_get_config_value(c, section, key) : nullptr;
    std::string value = v ? v : "(none)";
    al_destroy_config(c);
    return value;
}

const std::vector<std::string> TO_SETTINGS = {"space", "Return", "Down", "Down", "Down", "Return"};

std::vector<std::string> then(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct CHANGE {
    const char *name;
    std::string settings; // the file before the game starts
    std::vector<std::string> keys;
    const char *typed; // typed fast after the keys, if not null, and ended with Return
    struct {
        const char *section, *key, *value;
    } expect[2];
};

const CHANGE changes[] = {
    {"the first-run answer",
     "",
     {"space", "Down", "Return"},
     nullptr,
     {{"Network", "Upload", "false"}, {"Settings", "First Run", "false"}}},
    // Twelve quick backspaces empty "Anonymous"; twenty characters typed 5 ms apart all arrive.
    {"the Network ID",
     std::string("[Settings]\nFirst Run=false\n") + OFFLINE,
     then(TO_SETTINGS, {"Down", "Return", "Down", "Down", "Return", "BackSpace", "BackSpace", "BackSpace",
                        "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace",
                        "BackSpace", "BackSpace", "BackSpace"}),
     "TesterOfTheMoor12345",
     {{"Network", "ID", "TesterOfTheMoor12345"}, {"Settings", "First Run", "false"}}},
    {"the music volume",
     std::string("[Settings]\nFirst Run=false\n") + OFFLINE,
     then(TO_SETTINGS, {"Down", "Down", "Down", "Return", "Return"}),
     nullptr,
     {{"Sound", "Music Volume", "90"}, {"Sound", "Effects Volume", "100"}}},
    // Captured and not yet left with Done.
    {"a binding",
     std::string("[Settings]\nFirst Run=false\n[Controls]\nType=1\n") + OFFLINE,
     then(TO_SETTINGS, {"Return", "Return", "Down", "Down", "Down", "Return", "Return", "i"}),
     nullptr,
     {{"Normal Controls", "Binding 0 Button", "9"}, {"Controls", "Type", "0"}}},
    {"the display type",
     std::string("[Settings]\nFirst Run=false\n") + OFFLINE,
     then(TO_SETTINGS, {"Down", "Down", "Return", "Down", "Return"}),
     nullptr,
     {{"Display", "Type", "1"}, {"Settings", "First Run", "false"}}},
};

void each_change_survives(int signal)
{
    for (const CHANGE &c : changes) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(std::filesystem::path(shell_settings_file("Vexmoor")).parent_path());
        if (!c.settings.empty())
            shell_write_settings("Vexmoor", c.settings);
        GAME g = start_game();
        if (!g.window) {
            kill(g.pid, SIGKILL);
            shell_wait(g.pid, 5.0);
            continue;
        }
        keys(c.keys);
        if (c.typed) {
            shell_run({"xdotool", "type", "--delay", "5", c.typed});
            usleep(300000);
            keys({"Return"});
        }
        // A few ticks for the change to reach the disk, then the signal.
        usleep(200000);
        kill(g.pid, signal);
        int status = shell_wait(g.pid, 10.0);
        if (signal == SIGTERM) {
            EXPECT_EQ(status, 0) << shell_read_file(g.out);
        }
        for (const auto &e : c.expect)
            EXPECT_EQ(on_disk(e.section, e.key), e.value) << e.section << "/" << e.key;
        // The next start reads it and keeps it.
        GAME again = start_game();
        kill(again.pid, SIGTERM);
        EXPECT_EQ(shell_wait(again.pid, 10.0), 0) << shell_read_file(again.out);
        for (const auto &e : c.expect)
            EXPECT_EQ(on_disk(e.section, e.key), e.value) << "after a start: " << e.section << "/" << e.key;
    }
}

} // namespace

TEST(SettingsKept, EachChangeIsOnDiskWhenALogoutEndsTheGame)
{
    each_change_survives(SIGTERM);
}

TEST(SettingsKept, EachChangeIsOnDiskWhenTheGameIsKilled)
{
    each_change_survives(SIGKILL);
}

TEST(SettingsKept, ASecondCopyOnTheSameSettingsSaysSoAndEndsWhileTheFirstPlaysOn)
{
    shell_write_settings("Vexmoor", std::string("[Settings]\nFirst Run=false\n") + OFFLINE);
    GAME first = start_game();
    ASSERT_NE(first.window, 0u);
    std::string out = test_env_make_dir("second") + "/out.txt";
    auto t0 = std::chrono::steady_clock::now();
    int second = shell_spawn({test_build_dir() + "/vexmoor"}, out.c_str(), test_build_dir().c_str());
    EXPECT_EQ(shell_wait(second, 5.0), 1);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(seconds, 1.0);
    std::string said = shell_read_file(out);
    EXPECT_EQ(said.rfind("Vexmoor is already running", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // The first is untouched: still running, its window still there.
    EXPECT_EQ(waitpid(first.pid, nullptr, WNOHANG), 0);
    EXPECT_EQ(shell_x11_find_window("Vexmoor", 1.0, first.pid), first.window);
    // Watching a replay or verifying one is not held by it.
    int verify = shell_spawn({test_build_dir() + "/vexmoor-verify", "--help"},
                             (test_env_home() + "/verify.txt").c_str());
    EXPECT_EQ(shell_wait(verify, 10.0), 0);
    // Killed, the first leaves its lock file behind; the kernel's lock went with it. A damaged file
    // in its place is no obstacle either.
    kill(first.pid, SIGKILL);
    shell_wait(first.pid, 5.0);
    for (const char *what : {"left by a killed game", "damaged"}) {
        SCOPED_TRACE(what);
        if (std::string(what) == "damaged") {
            const char *runtime = getenv("XDG_RUNTIME_DIR");
            std::string folder =
                runtime && *runtime
                    ? runtime
                    : std::filesystem::path(shell_settings_file("Vexmoor")).parent_path().string();
            for (const auto &entry : std::filesystem::directory_iterator(folder))
                if (entry.path().filename().string().rfind("vexmoor-", 0) == 0)
                    shell_write_file(entry.path().string(), std::string("\xff\x00garbage", 9));
        }
        GAME next = start_game();
        EXPECT_NE(next.window, 0u) << shell_read_file(next.out);
        kill(next.pid, SIGTERM);
        EXPECT_EQ(shell_wait(next.pid, 10.0), 0);
    }
}
