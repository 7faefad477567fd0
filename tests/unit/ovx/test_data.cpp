// The data-directory search: the override, the working directory, the marker's list of files, and
// the one line that says where it looked or what is missing.
#include "ovx/data.h"
#include "support/shell_settings.h"
#include "support/test_env.h"

#include <allegro5/allegro.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using testing::MatchesRegex;
using testing::StartsWith;

class DataSearchTest : public testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(al_init()); }
    void SetUp() override { ASSERT_NE(getcwd(original, sizeof original), nullptr); }
    void TearDown() override
    {
        unsetenv("VEXMOOR_DATA");
        ASSERT_EQ(chdir(original), 0);
    }
    static std::string cwd()
    {
        char now[4096];
        return getcwd(now, sizeof now) ? now : "";
    }
    // A directory holding data/ with the marker text and the named files.
    static std::string tree(const char *name, const std::string &marker,
                            std::initializer_list<const char *> files)
    {
        std::string root = test_env_make_dir(name);
        EXPECT_EQ(mkdir((root + "/data").c_str(), 0700), 0);
        for (const char *dir : {"/data/graphics", "/data/sounds"})
            EXPECT_EQ(mkdir((root + dir).c_str(), 0700), 0);
        for (const char *file : files)
            shell_write_file(root + "/data/" + file, "x");
        shell_write_file(root + "/data/ovx.dat", marker);
        return root;
    }
    std::string error() const { return ovx_data_error() ? ovx_data_error() : "(none)"; }
    char original[4096];
};

constexpr const char *LISTING = "Vexmoor data\ngraphics/a.png\ngraphics/b.png\nsounds/c.ogg\n";

TEST_F(DataSearchTest, TheFirstPlaceWithTheMarkerBecomesTheWorkingDirectory)
{
    std::string complete = tree("complete", LISTING, {"graphics/a.png", "graphics/b.png", "sounds/c.ogg"});
    std::string elsewhere = test_env_make_dir("elsewhere");

    ASSERT_EQ(chdir(complete.c_str()), 0);
    EXPECT_TRUE(ovx_find_data_directory("vexmoor")) << error();
    EXPECT_EQ(ovx_data_error(), nullptr);
    EXPECT_EQ(cwd(), complete);

    // The override is taken from anywhere and moves the working directory there.
    ASSERT_EQ(chdir(elsewhere.c_str()), 0);
    setenv("VEXMOOR_DATA", complete.c_str(), 1);
    EXPECT_TRUE(ovx_find_data_directory("vexmoor")) << error();
    EXPECT_EQ(cwd(), complete);

    // An empty override counts as unset; a marker without a list holds whatever it holds.
    std::string bare = tree("bare", "", {});
    ASSERT_EQ(chdir(bare.c_str()), 0);
    setenv("VEXMOOR_DATA", "", 1);
    EXPECT_TRUE(ovx_find_data_directory("vexmoor")) << error();
    EXPECT_EQ(cwd(), bare);
}

TEST_F(DataSearchTest, AnOverrideWithoutDataIsTheOnlyPlaceTried)
{
    std::string complete = tree("complete", LISTING, {"graphics/a.png", "graphics/b.png", "sounds/c.ogg"});
    const std::string missing = test_env_home() + "/no/such/dir";
    const std::string empty = test_env_make_dir("empty");
    for (const std::string &dir : {missing, empty}) {
        SCOPED_TRACE(dir);
        // Data in the working directory does not stand in for the one asked for.
        ASSERT_EQ(chdir(complete.c_str()), 0);
        setenv("VEXMOOR_DATA", dir.c_str(), 1);
        EXPECT_FALSE(ovx_find_data_directory("vexmoor"));
        EXPECT_EQ(error(),
                  "vexmoor: no game data in VEXMOOR_DATA=" + dir + " (" + dir + "/data/ovx.dat not found)");
        EXPECT_EQ(cwd(), complete);
    }
}

TEST_F(DataSearchTest, AListedFileThatIsAbsentIsNamed)
{
    const struct {
        std::initializer_list<const char *> present;
        const char *line;
    } cases[] = {
        {{"graphics/a.png", "sounds/c.ogg"}, "graphics/b.png is missing"},
        {{"sounds/c.ogg"}, "graphics/a.png is missing (and 1 more)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        std::string damaged = tree("damaged", LISTING, c.present);
        // A listed name that is a directory is not the file.
        if (c.present.size() == 2) {
            ASSERT_EQ(mkdir((damaged + "/data/graphics/b.png").c_str(), 0700), 0);
        }
        std::string elsewhere = test_env_make_dir("elsewhere");
        ASSERT_EQ(chdir(elsewhere.c_str()), 0);
        setenv("VEXMOOR_DATA", damaged.c_str(), 1);
        EXPECT_FALSE(ovx_find_data_directory("vexmoor"));
        EXPECT_EQ(error(), "vexmoor: the game data in " + damaged + "/data is incomplete: " + c.line);
        EXPECT_EQ(cwd(), elsewhere) << "nothing moves on a failed search";
    }
}

TEST_F(DataSearchTest, WithNoDataAnywhereTheLineNamesEveryPlaceTried)
{
    std::string nowhere = test_env_make_dir("nowhere");
    // A marker that is a FIFO is no marker: opening it would block start-up.
    std::string fifo = test_env_make_dir("fifo");
    ASSERT_EQ(mkdir((fifo + "/data").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((fifo + "/data/ovx.dat").c_str(), 0600), 0);
    for (const std::string &dir : {nowhere, fifo}) {
        SCOPED_TRACE(dir);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        EXPECT_FALSE(ovx_find_data_directory("vexmoor"));
        std::string tests = test_build_dir() + "/tests/";
        // Here, beside the program, the install relative to it, the configured install.
        EXPECT_THAT(error(), StartsWith("vexmoor: no game data found: looked for data/ovx.dat in " + dir +
                                        ", " + tests + ", " + tests + "../"));
        EXPECT_THAT(error(),
                    MatchesRegex(".*, /[^,]*/vexmoor; set VEXMOOR_DATA to the directory that holds data/"));
        EXPECT_EQ(cwd(), dir);
    }
}

// The application's install places stand in for the defaults, and giving none brings them back.
TEST_F(DataSearchTest, TheApplicationsInstallPlacesAreTheLastTwoSearched)
{
    std::string installed = tree("installed", LISTING, {"graphics/a.png", "graphics/b.png", "sounds/c.ogg"});
    std::string nowhere = test_env_make_dir("nowhere");
    std::string tests = test_build_dir() + "/tests/";
    ASSERT_EQ(chdir(nowhere.c_str()), 0);

    ovx_set_data_directories("../games-data/mygame", (nowhere + "/absent").c_str());
    EXPECT_STREQ(ovx_data_relative_directory("mygame"), "../games-data/mygame");
    EXPECT_FALSE(ovx_find_data_directory("mygame"));
    EXPECT_THAT(error(), MatchesRegex("mygame: no game data found: looked for data/ovx.dat in " + nowhere +
                                      ", " + tests + ", " + tests + "\\.\\./games-data/mygame, " + nowhere +
                                      "/absent; set MYGAME_DATA to the directory that holds data/"));

    ovx_set_data_directories(nullptr, installed.c_str());
    EXPECT_TRUE(ovx_find_data_directory("mygame")) << error();
    EXPECT_EQ(cwd(), installed);

    ovx_set_data_directories(nullptr, nullptr);
    EXPECT_STREQ(ovx_data_relative_directory("mygame"), "../share/mygame");
    EXPECT_THAT(ovx_data_install_directory("mygame"), MatchesRegex("/.*/share/mygame"));
}

} // namespace
