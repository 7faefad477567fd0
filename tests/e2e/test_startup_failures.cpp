// The real game binary when start-up cannot succeed: each failing step says in one line what failed
// and where, and the game ends with an error status at once instead of crashing or hanging.
#include "support/shell_settings.h"
#include "support/shell_x11.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace
{

namespace fs = std::filesystem;

// A copy of the game's data in a directory of its own, with one file taken away or damaged.
std::string data_without(const std::string &file, bool damaged)
{
    std::string dir = test_env_make_dir("data");
    fs::copy(test_build_dir() + "/data", dir + "/data", fs::copy_options::recursive);
    if (damaged)
        shell_write_file(dir + "/data/" + file, "not what it should be\n");
    else
        fs::remove(dir + "/data/" + file);
    return dir;
}

// The game alone in a directory, with no data beside it.
std::string lone_game()
{
    std::string dir = test_env_make_dir("bin");
    fs::copy_file(test_build_dir() + "/vexmoor", dir + "/vexmoor");
    fs::permissions(dir + "/vexmoor", fs::perms::owner_all);
    return dir + "/vexmoor";
}

TEST(StartupFailures, EachFailingStepSaysInOneLineWhatFailedAndTheGameEndsAtOnce)
{
    const std::string game = test_build_dir() + "/vexmoor";
    const struct {
        const char *what;
        std::string program;
        std::map<std::string, std::string> env;
        std::string line;
    } cases[] = {
        {"no display",
         game,
         {{"DISPLAY", ""}},
         "Failed to create display! No display could be opened: DISPLAY is not set."},
        {"no X server",
         game,
         {{"DISPLAY", ":97"}},
         "Failed to create display! No display could be opened on \":97\"."},
        {"no data anywhere",
         lone_game(),
         {{"VEXMOOR_DATA", ""}},
         "vexmoor: no game data found: looked for data/ovx.dat in "},
        {"font missing",
         game,
         {{"VEXMOOR_DATA", data_without("fonts/moor_text.otf", false)}},
         "is incomplete: fonts/moor_text.otf is missing"},
        {"font damaged",
         game,
         {{"VEXMOOR_DATA", data_without("fonts/moor_text.otf", true)}},
         "vexmoor: start-up failed: the font data/fonts/moor_text.otf could not be loaded at size 60"},
        {"cursor missing",
         game,
         {{"VEXMOOR_DATA", data_without("graphics/cursor.png", false)}},
         "is incomplete: graphics/cursor.png is missing"},
        {"cursor damaged",
         game,
         {{"VEXMOOR_DATA", data_without("graphics/cursor.png", true)}},
         "vexmoor: start-up failed: the cursor data/graphics/cursor.png could not be loaded"},
        {"sprite missing",
         game,
         {{"VEXMOOR_DATA", data_without("graphics/player.png", false)}},
         "is incomplete: graphics/player.png is missing"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        shell_remove_settings("Vexmoor");
        SHELL_OUTCOME o = shell_run_to_end({c.program}, test_env_make_dir("empty"), c.env, 5.0);
        // -1 would be a death by signal or a hang.
        EXPECT_EQ(o.status, 255) << o.out << o.err;
        EXPECT_LT(o.seconds, 2.0);
        ASSERT_FALSE(o.out.empty());
        EXPECT_EQ(o.out.find('\n'), o.out.size() - 1) << "more than one line: " << o.out;
        EXPECT_NE(o.out.find(c.line), std::string::npos) << o.out;
        EXPECT_EQ(o.err, "");
    }
}

} // namespace
