// The Debian packages `make package` built into build-deb/: what each holds, and the programs run
// from scratch roots the packages are unpacked into (dpkg-deb -x), as a user's system holds them:
// the game with its data, the framework's libraries and the two font packages' files, a program
// built against the framework's development package there, and the service's package alone.
#include "support/net_server.h"
#include "support/ocr.h"
#include "support/shell_settings.h"
#include "support/shell_x11.h"
#include "support/test_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glob.h>
#include <map>
#include <regex>
#include <set>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

using testing::HasSubstr;
using testing::MatchesRegex;
using testing::Not;
using testing::StartsWith;

using Outcome = SHELL_OUTCOME;

// The one id under which the desktop entry, the metainfo file and the icons are installed, and
// which the window's class has to repeat.
const std::string APP_ID = "org.ivra.vexmoor";
// The data test spells the same two names out in its pattern for a font file's owner and expects
// two links, so a change here has to be made there too.
const char *const FONT_PACKAGES[] = {"fonts-blankenburg", "fonts-linuxlibertine"};

// One entry of a package's file list.
struct Entry {
    // The first character of the mode column, so "-rw-r--r--" gives '-' and "drwxr-xr-x" gives
    // 'd'.
    char type; // 'd', '-' or 'l'
    // The path keeps the leading "./" that dpkg-deb prints, which the patterns and prefixes in the
    // tests therefore carry as well. The target is empty for an entry that is no link.
    std::string path, target;
};

// The files of the .deb files of build-deb/, by package name.
struct Package {
    // The full path of the .deb file, as glob found it.
    std::string deb;
    std::vector<Entry> entries;
};

// Unpacks the packages once for the whole suite and keeps the results in static members, because
// the tests share the two roots and unpacking them for each test would be slow. A test that
// changes a root has to put it back before it ends, as the one that moves the data away does. The
// members filled here are the package lists first, then the game's root with its libraries and
// fonts, then the service's root.
class Packages : public testing::Test
{
  protected:
    // The order matters: unpack() looks packages up in the map, so the map is filled first, and
    // the library path can be set once game_root is known. Programs started later by the tests
    // inherit what setenv puts into this process.
    static void SetUpTestSuite()
    {
        glob_t found;
        std::string pattern = std::string(VEXMOOR_SOURCE_DIR) + "/build-deb/*.deb";
        if (glob(pattern.c_str(), 0, nullptr, &found) == 0) {
            for (size_t i = 0; i < found.gl_pathc; i++) {
                std::string deb = found.gl_pathv[i];
                // The name comes from the package's control data, not from the file name, which
                // also carries a version and an architecture. The output ends in a newline, cut
                // off on the next line.
                Outcome name = run({"dpkg-deb", "--field", deb, "Package"});
                std::string package = name.out.substr(0, name.out.find('\n'));
                // Two .deb files of one package would share a key, and the later one in glob's
                // sorted order would stay.
                packages[package] = {deb, list(deb)};
            }
            globfree(&found);
        }
        ASSERT_FALSE(packages.empty()) << "no packages in build-deb/: `make package` builds them";

        game_root = test_env_make_dir("game-root");
        for (const char *package : {"vexmoor", "vexmoor-data", "libovx1", "libivranet1", "libovx-dev"})
            unpack(package, game_root);
        // The dynamic linker finds the unpacked shared libraries as it would find installed ones.
        std::string multiarch = run({"dpkg-architecture", "-qDEB_HOST_MULTIARCH"}).out;
        // On a 64-bit PC the answer is "x86_64-linux-gnu", which makes the directory
        // <root>/usr/lib/x86_64-linux-gnu.
        libraries = game_root + "/usr/lib/" + multiarch.substr(0, multiarch.find('\n'));
        setenv("LD_LIBRARY_PATH", libraries.c_str(), 1);
        // The font packages as installed here, file by file, as dpkg-deb -x would lay them out.
        for (const char *font : FONT_PACKAGES) {
            // The data package holds links in place of fonts, and those links point out of it into
            // /usr/share/fonts. Without these copies they would dangle in the root.
            Outcome files = run({"dpkg-query", "--listfiles", font});
            ASSERT_EQ(files.status, 0) << font << " is not installed";
            std::istringstream lines(files.out);
            for (std::string path; std::getline(lines, path);) {
                struct stat st;
                // lstat looks at a link itself, so a link among the package's files is copied as a
                // link. Directories are listed too but skipped here, since mkdir -p makes the ones
                // that hold a file.
                if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
                    std::string to = game_root + path;
                    ASSERT_EQ(run({"mkdir", "-p", to.substr(0, to.rfind('/'))}).status, 0) << to;
                    // With -a a symbolic link stays one, rather than becoming a copy of what it
                    // points to.
                    ASSERT_EQ(run({"cp", "-a", path, to}).status, 0) << path;
                }
            }
        }
        // A root of its own, so that the service cannot lean on a file that came with the game.
        service_root = test_env_make_dir("service-root");
        unpack("vexmoor-leaderboard", service_root);
    }

    // Lays a package's files out under root without installing it: no maintainer scripts run and
    // dpkg's database stays as it was. Packages unpacked into the same root are merged, which is
    // how the game meets its data and libraries.
    static void unpack(const std::string &package, const std::string &root)
    {
        // The check comes before the lookup because operator[] would add an empty package under an
        // unknown name, and the first test would then count it as built.
        ASSERT_EQ(packages.count(package), 1u) << package;
        Outcome x = run({"dpkg-deb", "-x", packages[package].deb, root});
        ASSERT_EQ(x.status, 0) << x.err;
    }

    // Turns dpkg-deb's listing into entries, one a line and in the listing's order, directories
    // included.
    static std::vector<Entry> list(const std::string &deb)
    {
        // "-rw-r--r-- root/root 1234 2027-01-04 23:00 ./usr/games/vexmoor", links with " -> TARGET".
        std::vector<Entry> entries;
        std::istringstream lines(run({"dpkg-deb", "--contents", deb}).out);
        // The groups are the type, the path and, for a link, its target. For "lrwxrwxrwx root/root
        // 0 2027-01-04 23:00 ./usr/lib/a.so -> a.so.1" they are "l", "./usr/lib/a.so" and
        // "a.so.1". A path with a space in it does not match.
        const std::regex line("([dl-])\\S+ \\S+ +\\d+ \\S+ \\S+ (\\S+)(?: -> (\\S+))?");
        for (std::string text; std::getline(lines, text);) {
            std::smatch m;
            // An EXPECT, since gtest's ASSERT macros return without a value and cannot stand in a
            // function that returns one. The line that fails is reported and left out, and the
            // rest are still read.
            EXPECT_TRUE(std::regex_match(text, m, line)) << text;
            if (!m.empty())
                entries.push_back({m[1].str()[0], m[2].str(), m[3].str()});
        }
        return entries;
    }

    // Runs a program to its end from a directory that has nothing of the game's.
    static Outcome run(const std::vector<std::string> &argv,
                       const std::map<std::string, std::string> &changes = {}, double timeout = 20.0)
    {
        // Each call makes a new directory, so a program cannot find files that an earlier run left
        // behind, nor data/ by way of the current directory.
        return shell_run_to_end(argv, test_env_make_dir("elsewhere"), changes, timeout);
    }

    // A function, not a constant, because game_root is empty until the suite has been set up.
    static std::string game() { return game_root + "/usr/games/vexmoor"; }

    // Static, because gtest makes a new fixture object for each test while these have to last for
    // the suite.
    static std::map<std::string, Package> packages;
    static std::string game_root, service_root, libraries;
};
std::map<std::string, Package> Packages::packages;
std::string Packages::game_root, Packages::service_root, Packages::libraries;

// Every audio back-end refused, whatever the machine has: an unwritable wave file for OpenAL
// Soft, a sound card ALSA cannot find, a PulseAudio server that is not there.
std::map<std::string, std::string> without_sound()
{
    // The settings are files and variables handed to the child alone, so the machine's own sound
    // setup is not touched. Callers add their own variables to the returned map.
    std::string dir = test_env_make_dir("nosound");
    // Naming wave as the one driver keeps OpenAL Soft from trying others, and since nothing makes
    // the folder no/such, the file cannot be created.
    shell_write_file(dir + "/alsoft.conf",
                     "[general]\ndrivers = wave\n[wave]\nfile = " + dir + "/no/such/out.wav\n");
    // The "!" makes ALSA replace an existing definition of default rather than merge with it.
    shell_write_file(dir + "/asound.conf",
                     "pcm.!default { type hw card 99 }\nctl.!default { type hw card 99 }\n");
    return {{"ALSOFT_CONF", dir + "/alsoft.conf"},
            {"ALSA_CONFIG_PATH", dir + "/asound.conf"},
            {"PULSE_SERVER", "unix:" + dir + "/no-pulse"}};
}

// Two empty reads do not count as equal, so a comparison cannot pass when nothing was read from
// either file.
bool same_bytes(const std::string &a, const std::string &b)
{
    // Held in a variable because it is looked at twice: for being empty and for being equal.
    std::string x = shell_read_file(a);
    return !x.empty() && x == shell_read_file(b);
}

TEST_F(Packages, EachPackageHoldsOnlyWhatBelongsToIt)
{
    // These and the patterns below are matched against whole paths, so the dots are escaped and
    // each path starts with "./".
    const std::string doc = "\\./usr/share/doc/", lintian = "\\./usr/share/lintian/overrides/";
    // A build id of 40 hexadecimal digits is split into a folder named by the first 2 and a file
    // named by the other 38. The second form is the file dwz makes to hold debug data shared
    // between a package's programs.
    const std::string dbgsym = "\\./usr/lib/debug/\\.build-id/[0-9a-f]{2}/[0-9a-f]{38}\\.debug|"
                               "\\./usr/lib/debug/\\.dwz/[a-z0-9_-]+/vexmoor(-leaderboard)?\\.debug";
    // What each package may hold besides its documentation and lintian overrides, which are added
    // for each package further down. A new package, or a new kind of file in one, needs its entry
    // here.
    const std::map<std::string, std::string> places = {
        {"vexmoor", "\\./usr/games/vexmoor(-verify)?|\\./usr/share/man/man6/vexmoor(-verify)?\\.6\\.gz|"
                    "\\./usr/share/applications/org\\.ivra\\.vexmoor\\.desktop|"
                    "\\./usr/share/metainfo/org\\.ivra\\.vexmoor\\.metainfo\\.xml|"
                    "\\./usr/share/icons/hicolor/[0-9]+x[0-9]+/apps/org\\.ivra\\.vexmoor\\.png"},
        {"vexmoor-data", "\\./usr/share/games/vexmoor/data/.+"},
        {"vexmoor-leaderboard",
         "\\./usr/sbin/vexmoor-leaderboard|\\./usr/share/man/man8/vexmoor-leaderboard\\.8\\.gz|"
         "\\./lib/systemd/system/vexmoor-leaderboard\\.service"},
        {"vexmoor-dbgsym", dbgsym},
        {"vexmoor-leaderboard-dbgsym", dbgsym},
        {"libovx1", "\\./usr/lib/[a-z0-9_-]+/libovx\\.so\\.1(\\.0\\.0)?"},
        {"libivranet1", "\\./usr/lib/[a-z0-9_-]+/libivranet\\.so\\.1(\\.0\\.0)?"},
        {"libovx-dev",
         "\\./usr/include/(ovx|ivranet)/[a-z_]+\\.h|"
         "\\./usr/lib/[a-z0-9_-]+/lib(ovx|ivranet)\\.(so|a)|"
         "\\./usr/lib/[a-z0-9_-]+/pkgconfig/(ovx|ivranet)\\.pc|"
         "\\./usr/lib/[a-z0-9_-]+/cmake/(ovx|ivranet)/[A-Za-z_-]+\\.cmake|"
         "\\./usr/share/doc/ovx/examples/(README\\.md|[a-z]+/([A-Za-z]+\\.(txt|cpp)|Makefile|data/.+))"},
        {"libovx1-dbgsym", dbgsym},
        {"libivranet1-dbgsym", dbgsym},
    };
    std::set<std::string> built, expected;
    for (const auto &p : packages)
        built.insert(p.first);
    for (const auto &p : places)
        expected.insert(p.first);
    // Equal sets, so a package that was not built fails as much as one that this table does not
    // know.
    EXPECT_EQ(built, expected);

    for (const auto &[name, package] : packages) {
        SCOPED_TRACE(name);
        ASSERT_EQ(places.count(name), 1u);
        const std::regex own(places.at(name) + "|" + doc + name + "/(copyright|changelog\\.Debian\\.gz)|" +
                             lintian + name);
        int files = 0;
        for (const Entry &e : package.entries) {
            // Checked ahead of the directory test below, so that even an empty directory under
            // /usr/local fails.
            EXPECT_EQ(e.path.rfind("./usr/local", 0), std::string::npos) << e.path;
            if (e.type == 'd')
                continue;
            // Directories are passed over before this point, as packages share the ones they
            // install into.
            files++;
            // A debug package's documentation is its package's, by a link.
            bool doc_link = e.type == 'l' && e.path == "./usr/share/doc/" + name;
            EXPECT_TRUE(std::regex_match(e.path, own) || doc_link) << e.path << " is not " << name << "'s";
            // Font files belong to the font packages. The game's data may point at them but not
            // carry copies, and no other package may have them even as links.
            bool font = std::regex_search(e.path, std::regex("\\.(ttf|otf)$"));
            EXPECT_TRUE(!font || (e.type == 'l' && name == "vexmoor-data"))
                << e.path << ": a font that is no link";
        }
        EXPECT_GT(files, 1) << "an empty package";
    }
}

TEST_F(Packages, TheDataIsTheBuildsWithTheFontsLinkedToTheFontPackagesFiles)
{
    const std::string built = test_build_dir() + "/data/",
                      installed = game_root + "/usr/share/games/vexmoor/data/";
    // The packaged files' paths relative to data/, links included, for example "sounds/hit.ogg"
    // for "./usr/share/games/vexmoor/data/sounds/hit.ogg".
    std::set<std::string> names;
    for (const Entry &e : packages["vexmoor-data"].entries)
        if (e.type != 'd' && e.path.rfind("./usr/share/games/vexmoor/data/", 0) == 0)
            names.insert(e.path.substr(std::string("./usr/share/games/vexmoor/data/").size()));
    std::string marker = shell_read_file(built + "ovx.dat");
    ASSERT_THAT(marker, StartsWith("Vexmoor data\n"));
    // The marker does not list itself, yet it is packaged, so it is put in by hand.
    std::set<std::string> listed = {"ovx.dat"};
    // Reading starts after the heading: "Vexmoor data\nsounds/hit.ogg\n" leaves
    // "sounds/hit.ogg\n", which gives one name. The heading was asserted above, so the newline is
    // there to be found.
    std::istringstream lines(marker.substr(marker.find('\n') + 1));
    for (std::string name; std::getline(lines, name);)
        listed.insert(name);
    EXPECT_EQ(names, listed) << "the package holds exactly the files the data's marker lists";

    int fonts = 0;
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        struct stat st;
        // lstat, because stat would follow a font's link and the test for a link below would never
        // hold.
        ASSERT_EQ(lstat((installed + name).c_str(), &st), 0);
        if (!S_ISLNK(st.st_mode)) {
            EXPECT_TRUE(same_bytes(installed + name, built + name));
            continue;
        }
        // A relative link that resolves inside the root, to a file of a font package.
        fonts++;
        char target[4096];
        // readlink does not end the text with a null byte. One byte is held back so that target[n]
        // stays inside the array even for a target that fills it.
        ssize_t n = readlink((installed + name).c_str(), target, sizeof target - 1);
        ASSERT_GT(n, 0);
        target[n] = '\0';
        // An absolute target would lead to the machine's own fonts instead of the root's, and the
        // test would pass without the copies made in the set-up.
        EXPECT_NE(target[0], '/') << target;
        char resolved[PATH_MAX];
        // realpath follows the whole chain of links and fails if any part of it does not exist.
        ASSERT_NE(realpath((installed + name).c_str(), resolved), nullptr) << "a dangling link: " << target;
        std::string inside = resolved;
        // The resolved path has no links left in it, so this prefix matches if game_root is itself
        // written without any. The slash keeps a neighbouring folder whose name merely begins
        // alike from passing.
        ASSERT_EQ(inside.rfind(game_root + "/", 0), 0u) << inside;
        // Taking the root off gives the path as installed on this machine, which is what dpkg's
        // database knows: "<root>/usr/share/fonts/x.otf" is asked for as "/usr/share/fonts/x.otf".
        Outcome owner = run({"dpkg-query", "--search", inside.substr(game_root.size())});
        EXPECT_THAT(owner.out, MatchesRegex("fonts-(blankenburg|linuxlibertine): /usr/share/fonts/.*\n"));
        // The build's data/ has the face itself where the package has a link, and the two must be
        // the same font down to the byte.
        EXPECT_TRUE(same_bytes(inside, built + name)) << "the build copied another face";
    }
    EXPECT_EQ(fonts, 2);

    // The data package's dependencies are the packages its links point into.
    Outcome depends = run({"dpkg-deb", "--field", packages["vexmoor-data"].deb, "Depends"});
    for (const char *font : FONT_PACKAGES)
        EXPECT_THAT(depends.out, HasSubstr(font));
}

TEST_F(Packages, TheGameStartedByItsDesktopEntryReachesItsTitleWithTheEntrysClassAndIcon)
{
    const std::string entry = shell_read_file(game_root + "/usr/share/applications/" + APP_ID + ".desktop");
    std::smatch exec, wm_class;
    // The expressions start and end with a newline so that they take whole lines and not, say, a
    // TryExec= line. The matches point into entry, which therefore has to outlive them.
    ASSERT_TRUE(std::regex_search(entry, exec, std::regex("\nExec=([^\n]*)\n"))) << entry;
    ASSERT_TRUE(std::regex_search(entry, wm_class, std::regex("\nStartupWMClass=([^\n]*)\n"))) << entry;
    EXPECT_EQ(wm_class[1].str(), APP_ID);

    // The settings are written before the game starts, and the server is a loopback address, so
    // the game is not sent to one outside this machine.
    shell_write_settings("Vexmoor", "[Settings]\nFirst Run=false\n[Network]\nServer=http://127.0.0.1:9\n");
    std::string dir = test_env_make_dir("desktop"), out = dir + "/out", err = dir + "/err";
    std::map<std::string, std::string> changes = without_sound();
    // The root's games folder comes first, so a bare command name on the Exec line finds the
    // unpacked game ahead of an installed one.
    changes["PATH"] = game_root + "/usr/games:/usr/bin:/bin";
    std::vector<std::string> env = shell_environment(changes);
    // As a desktop runs it: the Exec line's command looked up in PATH.
    int pid = shell_spawn({"sh", "-c", "exec " + exec[1].str()}, out.c_str(), dir.c_str(), err.c_str(), &env);
    ASSERT_GT(pid, 0);
    unsigned long window = shell_x11_find_window("Vexmoor", 15.0, pid);
    ASSERT_NE(window, 0u) << "no window titled Vexmoor; " << shell_read_file(out) << shell_read_file(err);
    std::string seen;
    // The class may be set a little after the window appears, so it is polled for up to 5 s: 100
    // times 50 ms. The expected text is the id twice, for the two parts of the window's class.
    for (int i = 0; i < 100 && (seen = shell_x11_window_class(window)) != APP_ID + " " + APP_ID; i++)
        usleep(50000);
    EXPECT_EQ(seen, APP_ID + " " + APP_ID);
    int w = 0, h = 0;
    EXPECT_TRUE(shell_x11_window_icon(window, &w, &h));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);

    // Any key ends the fade-in: the title art, and its one item written in the linked face.
    int x, y;
    // xdotool takes screen coordinates, so the pointer's offsets are added to the window's own
    // position.
    ASSERT_TRUE(shell_x11_window_geometry(window, &x, &y, &w, &h));
    EXPECT_EQ(shell_run({"xdotool", "mousemove", std::to_string(x + 600), std::to_string(y + 40)}), 0);
    EXPECT_EQ(shell_run({"xdotool", "key", "space"}), 0);
    std::string shot = dir + "/title.png";
    std::vector<std::string> missing;
    // The fade takes time and text read too early is incomplete, so a new picture is taken every
    // half second, up to 10 times. Each one is judged by itself: both words have to be read from
    // the same picture.
    for (int i = 0; i < 10; i++) {
        usleep(500000);
        ASSERT_EQ(shell_run({"import", "-window", std::to_string(window), shot}), 0);
        missing = ocr_missing({"Vexmoor", "Game"}, ocr_words(shot));
        if (missing.empty())
            break;
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " words of the title unread in " << shot;
    EXPECT_TRUE(shell_x11_close_window(window));
    EXPECT_EQ(shell_wait(pid, 10.0), 0);
    // The whole of standard error is compared, so a warning from a library would fail here as
    // well. This line is certain to be expected because without_sound() shuts out the back-ends on
    // any machine.
    EXPECT_EQ(shell_read_file(err), "vexmoor: no sound device could be opened; playing without sound\n");
}

// The framework no longer knows the game: the game names its own folders, and they are where they
// always were. Everything a first start writes is listed.
TEST_F(Packages, TheGameKeepsItsSettingsAndDataFoldersWhereTheyWere)
{
    const std::string home = test_env_make_dir("first-start"), dir = test_env_make_dir("elsewhere");
    std::map<std::string, std::string> changes = without_sound();
    // HOME is moved along with the two XDG folders, so that a file written straight into the home
    // folder would show up in the listing too. insert() keeps keys already present, and
    // without_sound() sets none of these.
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
    // %P prints each path without the starting folder, so the list below does not depend on where
    // home is.
    Outcome found = run({"find", home, "-mindepth", "1", "-printf", "%P\\n"});
    std::vector<std::string> written;
    // Splits at newlines: at is where a name begins and end where it stops. find ends each name
    // with a newline, so nothing is left over after the last one.
    for (size_t at = 0, end; (end = found.out.find('\n', at)) != std::string::npos; at = end + 1)
        written.push_back(found.out.substr(at, end - at));
    // The match is exact in either direction: an additional file or folder fails as much as a
    // missing one. No order is asked for, since find gives none.
    EXPECT_THAT(written, testing::UnorderedElementsAre("config", "config/ivra", "config/ivra/Vexmoor",
                                                       "config/ivra/Vexmoor/settings.ini", "data",
                                                       "data/ivra", "data/ivra/Vexmoor"));
}

TEST_F(Packages, WithoutItsDataTheUnpackedGameSaysInOneLineWhatIsMissing)
{
    // The moved name stays beside the original, on the same file system, where rename() works and
    // takes no copying.
    const std::string data = game_root + "/usr/share/games/vexmoor", moved = data + "-away";
    const std::string empty = test_env_make_dir("empty"), missing = test_env_home() + "/no/such/dir";
    const std::string sound = data + "/data/sounds/hit.ogg";
    const bool system_data = access("/usr/share/games/vexmoor/data/ovx.dat", F_OK) == 0;
    // An empty from means that nothing is renamed and the environment alone makes the case. The
    // line has to match the program's whole output, hence the escaped dots and parentheses.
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
             game_root + "/usr/games/, " + game_root +
             "/usr/games/\\.\\./share/games/vexmoor, /usr/share/games/vexmoor; set VEXMOOR_DATA to the "
             "directory that holds data/\n"},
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
    // The cases share game_root with the other tests, so each one undoes its own change before the
    // next begins.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // An installed copy would be found after the moved one.
        if (c.from == data && system_data)
            continue;
        if (!c.from.empty()) {
            ASSERT_EQ(rename(c.from.c_str(), c.to.c_str()), 0);
        }
        // run() starts the game in a new "elsewhere" directory, the first place named in the
        // message of the first case.
        Outcome o = run({game()}, c.env);
        if (!c.from.empty()) {
            // The data goes back before the outcome is looked at, so that a failed expectation
            // cannot leave the root without it for later tests.
            ASSERT_EQ(rename(c.to.c_str(), c.from.c_str()), 0);
        }
        // -1 would be a crash or a hang.
        EXPECT_GT(o.status, 0);
        EXPECT_LT(o.seconds, 2.0);
        EXPECT_THAT(o.out, MatchesRegex(c.line));
        EXPECT_EQ(o.err, "");
    }
}

// A program of someone else's built against the unpacked development package alone, with its
// pkg-config files (shared and static) and its CMake package, and run on the unpacked libraries.
TEST_F(Packages, AProgramBuildsAgainstTheDevelopmentPackageAndRunsOnItsLibraries)
{
    const std::string dir = test_env_make_dir("consumer");
    // The program calls a function from each of the two libraries, so both have to be found by the
    // compiler and the linker, and it prints the version that is matched below.
    shell_write_file(dir + "/hello.cpp",
                     "#include <ivranet/ivranet.h>\n#include <ovx/ovx.h>\n#include <cstdio>\n"
                     "int main()\n{\n    IVRANET_ARGUMENTS *a = ivranet_create_arguments();\n"
                     "    ivranet_destroy_arguments(a);\n    std::puts(ovx_version());\n"
                     "    return a ? 0 : 1;\n}\n");
    shell_write_file(dir + "/CMakeLists.txt",
                     "cmake_minimum_required(VERSION 3.25)\nproject(hello CXX)\n"
                     "find_package(ovx 1.0 REQUIRED)\nadd_executable(hello hello.cpp)\n"
                     "target_link_libraries(hello ovx::ovx ovx::ivranet)\n");
    const std::map<std::string, std::string> only_the_root = {{"PKG_CONFIG_PATH", libraries + "/pkgconfig"}};
    // Ends in the bare directory on purpose: each build adds its file name straight after it, so
    // "-o " + dir + "/shared" comes out as one argument.
    const std::string cc = "c++ -std=c++17 " + dir + "/hello.cpp -o " + dir;
    const struct {
        const char *how;
        std::vector<std::string> build;
        std::string program;
        bool shared;
    } builds[] = {
        {"pkg-config",
         {"sh", "-c", cc + "/shared $(pkg-config --cflags --libs ovx ivranet)"},
         dir + "/shared",
         true},
        {"pkg-config --static",
         {"sh", "-c",
          cc + "/static $(pkg-config --static --cflags --libs ovx ivranet | "
               "sed 's/-lovx\\b/-l:libovx.a/; s/-livranet\\b/-l:libivranet.a/')"},
         dir + "/static",
         false},
        {"find_package",
         {"sh", "-c",
          "cmake -S " + dir + " -B " + dir + "/build -G Ninja -DCMAKE_PREFIX_PATH=" + game_root +
              "/usr >/dev/null && cmake --build " + dir + "/build"},
         dir + "/build/hello",
         true},
    };
    // The three ways build the same source to different files, so none can pass on what another
    // one left.
    for (const auto &b : builds) {
        SCOPED_TRACE(b.how);
        // A compiler run, and CMake's configuring before it, may need longer than the 20 s that
        // run() allows by default.
        Outcome built = run(b.build, only_the_root, 120.0);
        ASSERT_EQ(built.status, 0) << built.out << built.err;
        Outcome ran = run({b.program});
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_THAT(ran.out, MatchesRegex("[0-9]+\\.[0-9]+\\.[0-9]+\n"));
        // The shared builds load the root's libraries, the static one neither of them.
        Outcome loaded = run({"ldd", b.program});
        // Both sides are truth values: the library's path has to appear for a shared build and has
        // to be absent for the static one. The full path is looked for, so a copy installed on the
        // machine would not pass for the root's.
        EXPECT_EQ(loaded.out.find(libraries + "/libovx.so.1") != std::string::npos, b.shared) << loaded.out;
        EXPECT_EQ(loaded.out.find(libraries + "/libivranet.so.1") != std::string::npos, b.shared)
            << loaded.out;
    }
}

TEST_F(Packages, TheServicesPackageAloneServesFromANewSQLiteDatabaseAndStopsOnSIGTERM)
{
    const std::string service = service_root + "/usr/sbin/vexmoor-leaderboard";
    std::string dir = test_env_make_dir("service"), out = dir + "/out", err = dir + "/err";
    // Port 0 lets the system pick a free one, so the test cannot clash with another service. The
    // folder db is not made here, so the database can exist only if the service creates its folder
    // too.
    int pid = shell_spawn({service, "--port", "0", "--db", dir + "/db/scores.db"}, out.c_str(), dir.c_str(),
                          err.c_str());
    ASSERT_GT(pid, 0);
    std::smatch listening;
    // Declared outside the loop because the match points into this string and is read after the
    // loop ends.
    std::string log;
    for (int i = 0; i < 100; i++) {
        log = shell_read_file(out);
        if (std::regex_search(log, listening, std::regex("listening on http://127\\.0\\.0\\.1:([0-9]+) ")))
            break;
        usleep(50000);
    }
    ASSERT_FALSE(listening.empty()) << log << shell_read_file(err);
    int port = std::stoi(listening[1].str());
    NetResponse health = net_get(port, "/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok\n");
    NetResponse query = net_get(port, "/ivranet2/leaderboards/query.php?game=vexmoor&version=1.1&mode=Story"
                                      "&option=0&ascend=false&limit=1");
    EXPECT_EQ(query.status, 200);
    EXPECT_THAT(query.body, StartsWith("Leaderboard"));
    struct stat st;
    EXPECT_EQ(stat((dir + "/db/scores.db").c_str(), &st), 0);
    kill(pid, SIGTERM);
    // An exit status of 0 shows that the service handled the signal and ended by itself, since a
    // process killed by SIGTERM has no exit status of its own.
    EXPECT_EQ(shell_wait(pid, 10.0), 0);
    // Nothing of the game's packages is there to check replays with.
    EXPECT_THAT(shell_read_file(out) + shell_read_file(err),
                HasSubstr("no replay verifier at /usr/games/vexmoor-verify"));
}

// Each option a program's --help names, as "--name" (and "-v").
std::set<std::string> options_in(const std::string &text)
{
    std::set<std::string> found;
    // The character before the dashes must not be a letter, a digit or a dash, so the "-mail" in
    // "e-mail" is no option. "[--port N]" gives "--port", and "--db=FILE" gives "--db". The second
    // group leaves that leading character out.
    const std::regex option("(^|[^a-zA-Z0-9-])(--?[a-z][a-z-]*)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        found.insert((*it)[2].str());
    return found;
}

// Each path its --help names: a word holding a slash, without the punctuation around it.
std::set<std::string> paths_in(const std::string &text)
{
    std::set<std::string> found;
    // Any word with a slash counts, so "and/or" in a help text would be taken for a path as well.
    const std::regex word("[^ \n(),']*/[^ \n(),']*");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it) {
        std::string path = it->str();
        // A full stop or colon that ends a sentence is not part of the path: "/etc/x.conf."
        // becomes "/etc/x.conf". It is a loop because several may follow one another.
        while (!path.empty() && (path.back() == '.' || path.back() == ':'))
            path.pop_back();
        if (path.find("://") == std::string::npos || path.rfind("postgresql://", 0) == 0)
            found.insert(path);
    }
    return found;
}

TEST_F(Packages, EveryProgramsHelpManualPageAndTheReadmeSayTheSame)
{
    const struct {
        std::string program, page;
    } programs[] = {
        {game_root + "/usr/games/vexmoor", game_root + "/usr/share/man/man6/vexmoor.6.gz"},
        {game_root + "/usr/games/vexmoor-verify", game_root + "/usr/share/man/man6/vexmoor-verify.6.gz"},
        {service_root + "/usr/sbin/vexmoor-leaderboard",
         service_root + "/usr/share/man/man8/vexmoor-leaderboard.8.gz"},
    };
    const std::string readme = shell_read_file(std::string(VEXMOOR_SOURCE_DIR) + "/README.md");
    // No display to open a window on, no service to reach.
    const std::map<std::string, std::string> headless = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    // The help text is the measure: the manual page must name the same options and at least the
    // same paths, and the README at least both.
    for (const auto &p : programs) {
        const std::string name = p.program.substr(p.program.rfind('/') + 1);
        SCOPED_TRACE(name);
        Outcome help = run({p.program, "--help"}, headless);
        EXPECT_EQ(help.status, 0);
        EXPECT_THAT(help.out, StartsWith("Usage: " + name + " "));
        EXPECT_THAT(help.out, HasSubstr("Exit status"));
        EXPECT_EQ(help.err, "");
        EXPECT_LT(help.seconds, 0.5);

        Outcome version = run({p.program, "--version"}, headless);
        EXPECT_EQ(version.status, 0);
        // The first line is the name and a version of two numbers; further lines may follow, each
        // ended by a newline.
        EXPECT_THAT(version.out, MatchesRegex(name + " [0-9]+\\.[0-9]+\n(.*\n)*"));
        EXPECT_EQ(version.err, "");

        Outcome unknown = run({p.program, "--no-such-option"}, headless);
        EXPECT_EQ(unknown.status, 2);
        EXPECT_EQ(unknown.out, "");
        // One line that begins with the program's name and repeats the option it did not know. The
        // [^\n]* parts keep the match from running over a second line.
        EXPECT_THAT(unknown.err, MatchesRegex(name + ": [^\n]*--no-such-option[^\n]*\n"));

        // The page as man shows it, wide enough that no word is broken.
        Outcome man = run({"man", "--warnings", "-l", p.page},
                          {{"MANWIDTH", "200"}, {"MANPAGER", "cat"}, {"LC_ALL", "C"}});
        EXPECT_EQ(man.status, 0);
        EXPECT_EQ(man.err, "");
        EXPECT_THAT(man.out, HasSubstr("EXIT STATUS"));
        // Everything ahead of the description, so the page's heading and NAME section are searched
        // for options too.
        std::string synopsis = man.out.substr(0, man.out.find("DESCRIPTION"));
        // The usage line is cut off first, so an option counts when the text below that line names
        // it.
        std::set<std::string> in_help = options_in(help.out.substr(help.out.find('\n')));
        // The sets are compared for equality, so with -h taken out here the page must not name it
        // either.
        in_help.erase("-h");
        EXPECT_EQ(options_in(synopsis), in_help) << "the page's synopsis";
        size_t from = man.out.find("\nOPTIONS\n");
        std::smatch next;
        // Starts at the "O" of OPTIONS, past the newline before it; otherwise the search for the
        // next heading would find OPTIONS itself.
        std::string rest = man.out.substr(from + 1);
        // man indents a section's text and sets headings at the left edge, so a capital letter
        // right after a newline is the next heading.
        ASSERT_TRUE(std::regex_search(rest, next, std::regex("\n[A-Z]")));
        // Turns a position in rest back into one in man.out: with from at 100 and the heading
        // found at 400, to is 501, and 401 characters are searched for options.
        size_t to = from + 1 + next.position(0);
        EXPECT_EQ(options_in(man.out.substr(from, to - from)), in_help) << "the page's options";
        for (const std::string &path : paths_in(help.out))
            EXPECT_THAT(man.out, HasSubstr(path)) << "the page leaves out a place --help names";
        if (name == "vexmoor-verify")
            continue;
        // Asked in one direction: the README covers all the programs at once, so it may name
        // options that this one does not have.
        std::set<std::string> in_readme = options_in(readme);
        for (const std::string &option : in_help)
            EXPECT_EQ(in_readme.count(option), 1u) << "the README leaves out " << option;
        for (const std::string &path : paths_in(help.out))
            EXPECT_THAT(readme, HasSubstr(path)) << "the README leaves out a place --help names";
    }
}

TEST_F(Packages, TheDistributionsCheckersAcceptTheDesktopEntryMetadataIconsProgramsAndUnit)
{
    const std::string share = game_root + "/usr/share";
    Outcome desktop = run({"desktop-file-validate", share + "/applications/" + APP_ID + ".desktop"});
    EXPECT_EQ(desktop.status, 0) << desktop.out << desktop.err;
    EXPECT_EQ(desktop.out + desktop.err, "");

    // With --no-net the check does not fetch the addresses in the file, so it gives the same
    // answer on a machine without a connection.
    Outcome appstream =
        run({"appstreamcli", "validate", "--no-net", share + "/metainfo/" + APP_ID + ".metainfo.xml"});
    EXPECT_EQ(appstream.status, 0) << appstream.out << appstream.err;

    // Each icon's PNG header states the size its folder claims.
    for (int size : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        std::string n = std::to_string(size);
        std::string png =
            shell_read_file(share + "/icons/hicolor/" + n + "x" + n + "/apps/" + APP_ID + ".png");
        // The signature takes 8 bytes and the first chunk's length and type 4 each, so the width
        // is in bytes 16 to 19 and the height in 20 to 23. Reading both needs 24 bytes.
        ASSERT_GE(png.size(), 24u);
        EXPECT_EQ(png.substr(1, 3), "PNG");
        // PNG stores numbers with the highest byte first: 0, 0, 1, 0 is 256. The bytes are read as
        // unsigned, since a plain char of 128 or more could turn negative and spoil the sum.
        auto be32 = [&](size_t at) {
            const unsigned char *p = reinterpret_cast<const unsigned char *>(png.data()) + at;
            return int(p[0]) << 24 | int(p[1]) << 16 | int(p[2]) << 8 | int(p[3]);
        };
        EXPECT_EQ(be32(16), size);
        EXPECT_EQ(be32(20), size);
    }

    // The programs find the framework's libraries in the system's library directory, with no search
    // path of their own.
    for (const std::string &program :
         {game_root + "/usr/games/vexmoor", game_root + "/usr/games/vexmoor-verify",
          service_root + "/usr/sbin/vexmoor-leaderboard"}) {
        Outcome dynamic = run({"readelf", "--dynamic", program});
        EXPECT_EQ(dynamic.status, 0) << program;
        // The end of a tag as readelf prints it, which covers both "(RPATH)" and "(RUNPATH)".
        EXPECT_THAT(dynamic.out, Not(HasSubstr("PATH)"))) << program;
    }

    // The unit names the packaged service and waits for the network.
    const std::string unit = "/lib/systemd/system/vexmoor-leaderboard.service";
    std::string text = shell_read_file(service_root + unit);
    EXPECT_THAT(text, HasSubstr("\nExecStart=/usr/sbin/vexmoor-leaderboard "));
    EXPECT_THAT(text, HasSubstr("\nAfter=network-online.target\n"));
    EXPECT_THAT(text, HasSubstr("\nWants=network-online.target\n"));
    // systemd checks it with the program where the root has it, and finds its manual page there.
    std::string copy = test_env_make_dir("unit") + "/vexmoor-leaderboard.service";
    // systemd-analyze looks for the program at the path on the ExecStart line, and the service is
    // not installed there, so a copy of the unit is pointed into the root. The packaged file stays
    // as it is.
    shell_write_file(
        copy, std::regex_replace(text, std::regex("\nExecStart=/"), "\nExecStart=" + service_root + "/"));
    Outcome verify = run({"systemd-analyze", "verify", copy}, {{"MANPATH", service_root + "/usr/share/man"}});
    EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
    EXPECT_EQ(verify.err, "");
}

TEST_F(Packages, TheMetadataScreenshotsAreTakenFromTheRealGame)
{
    std::string metainfo = shell_read_file(game_root + "/usr/share/metainfo/" + APP_ID + ".metainfo.xml");
    // Each source image: its stated width and height, and the file name at the end of its URL.
    struct Image {
        std::string width, height, name;
    };
    std::vector<Image> images;
    // Group 3 is the whole address and group 4 what follows its last slash, as neither a slash nor
    // "<" may occur in the name. An address ending in "/shots/title.png" gives "title.png".
    const std::regex image(
        "<image type=\"source\" width=\"([0-9]+)\" height=\"([0-9]+)\">(https://[^<]*/([^/<]+))</image>");
    for (auto it = std::sregex_iterator(metainfo.begin(), metainfo.end(), image);
         it != std::sregex_iterator(); ++it)
        images.push_back({(*it)[1].str(), (*it)[2].str(), (*it)[4].str()});
    ASSERT_EQ(images.size(), 3u) << metainfo;
    std::string out = test_env_make_dir("screenshots");
    // Longer than the script's own waits, so that a failure arrives with the script's account of it.
    Outcome shots =
        run({std::string(VEXMOOR_SOURCE_DIR) + "/packaging/screenshots", test_build_dir(), out}, {}, 120.0);
    ASSERT_EQ(shots.status, 0) << shots.out << shots.err;
    std::vector<std::string> files;
    for (const Image &i : images) {
        SCOPED_TRACE(i.name);
        files.push_back(out + "/" + i.name);
        Outcome size = run({"identify", "-format", "%w %h", files.back()});
        EXPECT_EQ(size.status, 0) << size.err;
        // The picture's real size is compared as text with the size the metadata states, for
        // example "640 480".
        EXPECT_EQ(size.out, i.width + " " + i.height);
    }
    // Each picture shows another screen: at least 3 % of the pixels differ by more than 10 %.
    for (size_t a = 0; a < files.size(); a++)
        for (size_t b = a + 1; b < files.size(); b++) {
            // compare writes the count of differing pixels to standard error, and its exit status
            // is not 0 for pictures that differ, which is what is wanted here, so the status is
            // not checked.
            Outcome diff = run({"compare", "-metric", "AE", "-fuzz", "10%", files[a], files[b], "null:"});
            // 640 * 480 is 307200 pixels, and 3 % of that is 9216, which the count has to exceed.
            // An error message in place of a number reads as 0 and fails.
            EXPECT_GT(std::atoi(diff.err.c_str()), 640 * 480 * 3 / 100) << files[a] << " " << files[b];
        }
}

} // namespace
