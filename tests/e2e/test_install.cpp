// The project as a user gets it: installed with `cmake --install` into a fresh prefix, started
// from elsewhere, its command lines, and the installed desktop entry, metadata, icons, manual
// pages and service unit as the distribution's own checkers see them.
#include "support/shell_settings.h"
#include "support/shell_x11.h"
#include "support/test_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace
{

using testing::HasSubstr;
using testing::MatchesRegex;
using testing::StartsWith;

using Outcome = SHELL_OUTCOME;

class Install : public testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        prefix = test_env_make_dir("prefix");
        std::string log = test_env_home() + "/install.log";
        int pid = shell_spawn({"cmake", "--install", test_build_dir(), "--prefix", prefix}, log.c_str());
        ASSERT_EQ(shell_wait(pid, 60.0), 0) << shell_read_file(log);
    }

    // Runs a program to its end from a directory that has nothing of the game's.
    static Outcome run(const std::vector<std::string> &argv,
                       const std::map<std::string, std::string> &changes = {}, double timeout = 10.0)
    {
        return shell_run_to_end(argv, test_env_make_dir("elsewhere"), changes, timeout);
    }

    static std::string game() { return prefix + "/bin/vexmoor"; }
    static std::string prefix;
};
std::string Install::prefix;

// Every audio back-end refused, whatever the machine has: an unwritable wave file for OpenAL
// Soft, a sound card ALSA cannot find, a PulseAudio server that is not there.
std::map<std::string, std::string> without_sound()
{
    std::string dir = test_env_make_dir("nosound");
    shell_write_file(dir + "/alsoft.conf",
                     "[general]\ndrivers = wave\n[wave]\nfile = " + dir + "/no/such/out.wav\n");
    shell_write_file(dir + "/asound.conf",
                     "pcm.!default { type hw card 99 }\nctl.!default { type hw card 99 }\n");
    return {{"ALSOFT_CONF", dir + "/alsoft.conf"},
            {"ALSA_CONFIG_PATH", dir + "/asound.conf"},
            {"PULSE_SERVER", "unix:" + dir + "/no-pulse"}};
}

TEST_F(Install, TheInstalledGameStartsFromAnyDirectoryAndSaysOnceThatItHasNoSound)
{
    shell_remove_settings("Vexmoor");
    std::string dir = test_env_make_dir("elsewhere"), err = dir + "/err";
    std::vector<std::string> env = shell_environment(without_sound());
    int pid = shell_spawn({game()}, nullptr, dir.c_str(), err.c_str(), &env);
    ASSERT_GT(pid, 0);
    unsigned long window = shell_x11_find_window("Vexmoor", 10.0, pid);
    ASSERT_NE(window, 0u) << "no window titled Vexmoor; stderr: " << shell_read_file(err);
    usleep(500000);
    EXPECT_TRUE(shell_x11_close_window(window));
    EXPECT_EQ(shell_wait(pid, 10.0), 0);
    EXPECT_EQ(shell_read_file(err), "vexmoor: no sound device could be opened; playing without sound\n");
}

// The framework no longer knows the game: the game names its own folders, and they are where they
// always were. Everything a first start writes is listed.
TEST_F(Install, TheGameKeepsItsSettingsAndDataFoldersWhereTheyWere)
{
    const std::string home = test_env_make_dir("first-start"), dir = test_env_make_dir("elsewhere");
    std::map<std::string, std::string> changes = without_sound();
    changes.insert(
        {{"HOME", home}, {"XDG_CONFIG_HOME", home + "/config"}, {"XDG_DATA_HOME", home + "/data"}});
    std::vector<std::string> env = shell_environment(changes);
    int pid = shell_spawn({game()}, nullptr, dir.c_str(), nullptr, &env);
    ASSERT_GT(pid, 0);
    unsigned long window = shell_x11_find_window("Vexmoor", 10.0, pid);
    ASSERT_NE(window, 0u);
    usleep(300000);
    EXPECT_TRUE(shell_x11_close_window(window));
    ASSERT_EQ(shell_wait(pid, 10.0), 0);
    Outcome found = run({"find", home, "-mindepth", "1", "-printf", "%P\\n"});
    std::vector<std::string> written;
    for (size_t at = 0, end; (end = found.out.find('\n', at)) != std::string::npos; at = end + 1)
        written.push_back(found.out.substr(at, end - at));
    EXPECT_THAT(written, testing::UnorderedElementsAre("config", "config/ivra", "config/ivra/Vexmoor",
                                                       "config/ivra/Vexmoor/settings.ini", "data",
                                                       "data/ivra", "data/ivra/Vexmoor"));
    // The data it plays with is the install's.
    Outcome help = run({game(), "--help"});
    EXPECT_THAT(help.out, HasSubstr("../share/vexmoor relative to the program, and /"));
    EXPECT_THAT(help.out, HasSubstr("/share/vexmoor.\n"));
}

TEST_F(Install, WithoutItsDataTheGameSaysInOneLineWhatIsMissing)
{
    const std::string data = prefix + "/share/vexmoor", moved = prefix + "/share/vexmoor-away";
    const std::string empty = test_env_make_dir("empty"), missing = test_env_home() + "/no/such/dir";
    const std::string sound = data + "/data/sounds/hit.ogg";
    const struct {
        const char *what;
        std::string from, to; // renamed for the case, then back
        std::map<std::string, std::string> env;
        std::string line; // a regular expression
    } cases[] = {
        {"data moved away",
         data,
         moved,
         {},
         "vexmoor: no game data found: looked for data/ovx.dat in " + test_env_home() + "/elsewhere-[^,]*, " +
             prefix + "/bin/, " + prefix +
             "/bin/\\.\\./share/vexmoor, /[^,]*; set VEXMOOR_DATA to the directory that holds data/\n"},
        {"VEXMOOR_DATA missing",
         "",
         "",
         {{"VEXMOOR_DATA", missing}},
         "vexmoor: no game data in VEXMOOR_DATA=" + missing + " \\(" + missing +
             "/data/ovx.dat not found\\)\n"},
        {"VEXMOOR_DATA empty",
         "",
         "",
         {{"VEXMOOR_DATA", empty}},
         "vexmoor: no game data in VEXMOOR_DATA=" + empty + " \\(" + empty + "/data/ovx.dat not found\\)\n"},
        {"one sound missing",
         sound,
         sound + ".away",
         {},
         "vexmoor: the game data in " + data + "/data is incomplete: sounds/hit.ogg is missing\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.from.empty()) {
            ASSERT_EQ(rename(c.from.c_str(), c.to.c_str()), 0);
        }
        Outcome o = run({game()}, c.env);
        if (!c.from.empty()) {
            ASSERT_EQ(rename(c.to.c_str(), c.from.c_str()), 0);
        }
        // -1 would be a crash or a hang.
        EXPECT_GT(o.status, 0);
        EXPECT_LT(o.seconds, 2.0);
        EXPECT_THAT(o.out, MatchesRegex(c.line));
        EXPECT_EQ(o.err, "");
    }
}

TEST_F(Install, EveryProgramAnswersHelpAndVersionAtOnceAndRefusesWhatItDoesNotKnow)
{
    std::vector<std::string> programs = {"vexmoor", "vexmoor-leaderboard"};
    if (access((prefix + "/bin/vexmoor-verify").c_str(), X_OK) == 0)
        programs.push_back("vexmoor-verify");
    // No display to open a window on, no service to reach.
    const std::map<std::string, std::string> headless = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    for (const std::string &name : programs) {
        SCOPED_TRACE(name);
        std::string path = prefix + "/bin/" + name;
        Outcome help = run({path, "--help"}, headless);
        EXPECT_EQ(help.status, 0);
        EXPECT_THAT(help.out, StartsWith("Usage: " + name + " "));
        EXPECT_THAT(help.out, HasSubstr("--version"));
        EXPECT_THAT(help.out, HasSubstr("Exit status"));
        EXPECT_EQ(help.err, "");
        EXPECT_LT(help.seconds, 0.1);

        Outcome version = run({path, "--version"}, headless);
        EXPECT_EQ(version.status, 0);
        EXPECT_THAT(version.out, MatchesRegex(name + " [0-9]+\\.[0-9]+\n(.*\n)*"));
        EXPECT_EQ(version.err, "");
        EXPECT_LT(version.seconds, 0.1);

        Outcome unknown = run({path, "--no-such-option"}, headless);
        EXPECT_EQ(unknown.status, 2);
        EXPECT_EQ(unknown.out, "");
        EXPECT_THAT(unknown.err, MatchesRegex(name + ": [^\n]*--no-such-option[^\n]*\n"));
    }
    // Where the game keeps things is part of its help.
    Outcome help = run({game(), "--help"}, headless);
    EXPECT_THAT(help.out, HasSubstr("settings.ini"));
    EXPECT_THAT(help.out, HasSubstr("VEXMOOR_DATA"));
}

TEST_F(Install, TheDistributionsCheckersAcceptTheInstalledFiles)
{
    const std::string share = prefix + "/share", id = "org.ivra.vexmoor";
    Outcome desktop = run({"desktop-file-validate", share + "/applications/" + id + ".desktop"});
    EXPECT_EQ(desktop.status, 0) << desktop.out << desktop.err;
    EXPECT_EQ(desktop.out + desktop.err, "");

    Outcome appstream =
        run({"appstreamcli", "validate", "--no-net", share + "/metainfo/" + id + ".metainfo.xml"});
    EXPECT_EQ(appstream.status, 0) << appstream.out << appstream.err;

    for (const char *page : {"man6/vexmoor.6.gz", "man8/vexmoor-leaderboard.8.gz"}) {
        SCOPED_TRACE(page);
        Outcome man = run({"man", "--warnings", "-l", share + "/man/" + page},
                          {{"MANWIDTH", "80"}, {"MANPAGER", "cat"}});
        EXPECT_EQ(man.status, 0);
        EXPECT_EQ(man.err, "");
        EXPECT_THAT(man.out, HasSubstr("EXIT STATUS"));
    }

    // Each icon's PNG header states the size its folder claims.
    for (int size : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        std::string n = std::to_string(size);
        std::string png = shell_read_file(share + "/icons/hicolor/" + n + "x" + n + "/apps/" + id + ".png");
        ASSERT_GE(png.size(), 24u);
        EXPECT_EQ(png.substr(1, 3), "PNG");
        auto be32 = [&](size_t at) {
            const unsigned char *p = reinterpret_cast<const unsigned char *>(png.data()) + at;
            return int(p[0]) << 24 | int(p[1]) << 16 | int(p[2]) << 8 | int(p[3]);
        };
        EXPECT_EQ(be32(16), size);
        EXPECT_EQ(be32(20), size);
    }

    // The unit names the installed service; systemd looks its manual page up too.
    std::string unit = prefix + "/lib/systemd/system/vexmoor-leaderboard.service";
    EXPECT_THAT(shell_read_file(unit), HasSubstr("ExecStart=" + prefix + "/bin/vexmoor-leaderboard "));
    Outcome verify = run({"systemd-analyze", "verify", unit}, {{"MANPATH", share + "/man"}});
    EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
    EXPECT_EQ(verify.err, "");

    // The licences travel with the program.
    EXPECT_THAT(shell_read_file(share + "/doc/vexmoor/LICENSE"), HasSubstr("MIT License"));
    EXPECT_THAT(shell_read_file(share + "/doc/vexmoor/isle_of_the_dead.LICENSE.txt"),
                HasSubstr("SIL OPEN FONT LICENSE Version 1.1"));
}

TEST_F(Install, ThePackagesCopyrightNamesEveryFontUnderItsLicence)
{
    const std::string fonts = test_build_dir() + "/data/fonts", out = test_env_home() + "/copyright";
    Outcome made = run({"cmake", "-DLICENSE=" + std::string(VEXMOOR_SOURCE_DIR) + "/LICENSE",
                        "-DFONTS=" + fonts, "-DSOURCE=https://example.org", "-DOUT=" + out, "-P",
                        std::string(VEXMOOR_SOURCE_DIR) + "/cmake/DebianCopyright.cmake"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    std::string copyright = shell_read_file(out);
    EXPECT_THAT(copyright, HasSubstr("Files: *\nCopyright: "));
    // Each font's own licence file gives its holder; both faces of the data are under the OFL.
    for (const char *font : {"isle_of_the_dead", "moor_text"}) {
        std::string licence = shell_read_file(fonts + "/" + font + ".LICENSE.txt");
        ASSERT_FALSE(licence.empty()) << font;
        EXPECT_THAT(copyright,
                    MatchesRegex("(.|\n)*Files: \\*/data/fonts/" + std::string(font) +
                                 "\\.\\*\nCopyright: [^\n]*[0-9]{4}[^\n]*\nLicense: OFL-1\\.1\n(.|\n)*"));
    }
    // The licence's text, once, as a stand-alone paragraph.
    EXPECT_THAT(copyright, HasSubstr("\n\nLicense: OFL-1.1\n -----"));
    EXPECT_THAT(copyright, HasSubstr("\n SIL OPEN FONT LICENSE Version 1.1"));
}

TEST_F(Install, RunningTheGameWithoutADisplaySaysSoInOneLineAndStopsWhatItStarted)
{
    const std::string run_game = std::string(VEXMOOR_SOURCE_DIR) + "/scripts/run-game";
    auto service_answers = [] {
        return run({"bash", "-c", "(exec 3<>/dev/tcp/127.0.0.1/8642) 2>/dev/null"}).status == 0;
    };
    // Nothing is started when there is plainly no X server to show the game.
    for (const char *display : {"", ":97"}) {
        SCOPED_TRACE(display);
        Outcome o = run({run_game, test_build_dir()}, {{"DISPLAY", display}});
        EXPECT_EQ(o.status, 1);
        EXPECT_LT(o.seconds, 2.0);
        EXPECT_EQ(o.out, "");
        EXPECT_THAT(o.err, MatchesRegex("run-game: no display to show the game on [^\n]*xvfb-run[^\n]*\n"));
    }
    // A display the script cannot check fails in the game, and the service started for it is stopped.
    if (service_answers())
        GTEST_SKIP() << "a leaderboard service already answers on the default port";
    Outcome o = run({run_game, test_build_dir()}, {{"DISPLAY", "127.0.0.1:97"}}, 20.0);
    EXPECT_NE(o.status, 0);
    EXPECT_THAT(o.out, HasSubstr("run-game: leaderboard service on http://127.0.0.1:8642"));
    EXPECT_THAT(o.out, HasSubstr("Failed to create display!"));
    EXPECT_FALSE(service_answers());
}

TEST_F(Install, TheMetadataScreenshotsAreTakenFromTheRealGame)
{
    std::string metainfo = shell_read_file(prefix + "/share/metainfo/org.ivra.vexmoor.metainfo.xml");
    // Each source image: its stated width and height, and the file name at the end of its URL.
    struct Image {
        std::string width, height, name;
    };
    std::vector<Image> images;
    size_t at = 0;
    // The text between `before` and `after`, searching on from `at`, which is left past it.
    auto next = [&](const std::string &before, const std::string &after) {
        size_t start = metainfo.find(before, at);
        if (start == std::string::npos)
            return std::string();
        start += before.size();
        at = metainfo.find(after, start);
        return metainfo.substr(start, at - start);
    };
    for (std::string width; !(width = next("<image type=\"source\" width=\"", "\"")).empty();) {
        std::string height = next("height=\"", "\"");
        std::string address = next(">", "</image>");
        EXPECT_THAT(address, StartsWith("https://"));
        images.push_back({width, height, address.substr(address.rfind('/') + 1)});
    }
    ASSERT_EQ(images.size(), 3u) << metainfo;
    std::string out = test_env_make_dir("screenshots");
    // Longer than the script's own waits, so that a failure arrives with the script's account of it.
    Outcome shots =
        run({std::string(VEXMOOR_SOURCE_DIR) + "/packaging/screenshots", test_build_dir(), out}, {}, 120.0);
    ASSERT_EQ(shots.status, 0) << shots.out << shots.err;
    std::vector<std::string> files;
    for (const Image &image : images) {
        SCOPED_TRACE(image.name);
        files.push_back(out + "/" + image.name);
        Outcome size = run({"identify", "-format", "%w %h", files.back()});
        EXPECT_EQ(size.status, 0) << size.err;
        EXPECT_EQ(size.out, image.width + " " + image.height);
    }
    // Each picture shows another screen: at least 3 % of the pixels differ by more than 10 %.
    for (size_t a = 0; a < files.size(); a++)
        for (size_t b = a + 1; b < files.size(); b++) {
            Outcome diff = run({"compare", "-metric", "AE", "-fuzz", "10%", files[a], files[b], "null:"});
            EXPECT_GT(std::atoi(diff.err.c_str()), 640 * 480 * 3 / 100) << files[a] << " " << files[b];
        }
}

} // namespace
