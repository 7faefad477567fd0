// The example games as a framework's user gets them: each installed folder copied out of the
// scratch prefix, built there with pkg-config and with CMake's find_package from that prefix
// alone, then played on the X server with real input. check-examples runs this with the
// consumer test's environment (OVX_PREFIX and the search paths pointing into it).
#include "support/ocr.h"
#include "support/shell_settings.h"
#include "support/shell_x11.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

enum Way { PKG_CONFIG, CMAKE };

struct Example {
    const char *name;
    const char *title;     // of its window
    const char *start_key; // leaves the title screen
    const char *move_key;  // moves the player
    bool (*is_player)(const unsigned char *rgb);
    float min_dx, min_dy;                 // how far the player's pixels must move (signed)
    std::vector<std::string> pause_words; // what the pause screen says, as the recogniser reads it
};

// The platformer's hero wears a red scarf; the rock shooter's ship is the only cyan in play.
bool red_scarf(const unsigned char *p)
{
    return p[0] > 190 && p[1] < 70 && p[2] < 70;
}
bool cyan_ship(const unsigned char *p)
{
    return p[0] > 80 && p[0] < 170 && p[1] > 190 && p[2] > 220;
}

const Example EXAMPLES[] = {
    {"platformer", "Coin Hollow", "Return", "Right", red_scarf, 40, 0, {"RESUME"}},
    {"rockfield", "Rockfield", "space", "Up", cyan_ship, 0, -30, {"PRESS", "ESCAPE"}},
};

std::string prefix()
{
    const char *p = getenv("OVX_PREFIX");
    return p ? p : "";
}

// The installed folder of an example copied to a fresh directory and built there; the program's
// path, or empty with the reason in `log`.
std::string build(const Example &e, Way way, std::string *log)
{
    std::string dir = test_env_make_dir(e.name);
    std::string installed = prefix() + "/share/doc/ovx/examples/" + e.name;
    if (shell_run({"cp", "-R", installed + "/.", dir}) != 0) {
        *log = "no installed example in " + installed;
        return "";
    }
    std::vector<std::vector<std::string>> steps;
    std::string program;
    if (way == PKG_CONFIG) {
        steps = {{"make", "-C", dir}};
        program = dir + "/" + e.name;
    } else {
        steps = {{"cmake", "-S", dir, "-B", dir + "/build"}, {"cmake", "--build", dir + "/build"}};
        program = dir + "/build/" + e.name;
    }
    for (const auto &step : steps) {
        SHELL_OUTCOME o = shell_run_to_end(step, dir, {}, 180);
        *log += o.out + o.err;
        if (o.status != 0)
            return "";
    }
    return program;
}

// Centre of the pixels the example draws its player in; false when none are on screen. A ship
// just placed blinks, so a few frames are looked at.
bool player_at(unsigned long window, const Example &e, float *x, float *y)
{
    for (int attempt = 0; attempt < 20; attempt++, usleep(50000)) {
        std::vector<unsigned char> rgb;
        int w, h;
        if (!shell_x11_snapshot(window, &rgb, &w, &h))
            return false;
        double sx = 0, sy = 0, n = 0;
        for (int py = 0; py < h; py++)
            for (int px = 0; px < w; px++)
                if (e.is_player(&rgb[(size_t(py) * w + px) * 3])) {
                    sx += px;
                    sy += py;
                    n++;
                }
        if (n >= 8) {
            *x = float(sx / n);
            *y = float(sy / n);
            return true;
        }
    }
    return false;
}

int distinct_colours(unsigned long window)
{
    std::vector<unsigned char> rgb;
    int w, h;
    if (!shell_x11_snapshot(window, &rgb, &w, &h))
        return 0;
    std::vector<bool> seen(1 << 18);
    int count = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        int key = (rgb[i] >> 2) << 12 | (rgb[i + 1] >> 2) << 6 | rgb[i + 2] >> 2;
        if (!seen[key]) {
            seen[key] = true;
            count++;
        }
    }
    return count;
}

void key(const char *name)
{
    ASSERT_EQ(shell_run({"xdotool", "key", name}), 0);
}

void hold(const char *name, int ms)
{
    ASSERT_EQ(shell_run({"xdotool", "keydown", name}), 0);
    usleep(ms * 1000);
    ASSERT_EQ(shell_run({"xdotool", "keyup", name}), 0);
}

// Where the screenshots go: beside the scratch builds, so a failed run leaves them to look at.
std::string screenshot(unsigned long window, const std::string &name)
{
    const char *scratch = getenv("OVX_SCRATCH");
    std::string path = std::string(scratch ? scratch : test_env_home().c_str()) + "/" + name + ".png";
    shell_run({"import", "-window", std::to_string(window), path});
    return path;
}

// A running example and its window, started from a directory that has nothing of it, with its
// settings in `config` (a fresh folder unless given).
struct Session {
    int pid = -1;
    unsigned long window = 0;
    std::string err;
};

void start(const std::string &program, const char *title, Session *s, std::string config = "")
{
    std::string cwd = test_env_make_dir("elsewhere");
    if (config.empty())
        config = test_env_make_dir("config");
    s->err = cwd + "/stderr";
    std::vector<std::string> env = shell_environment({{"XDG_CONFIG_HOME", config}});
    s->pid = shell_spawn({program}, (cwd + "/stdout").c_str(), cwd.c_str(), s->err.c_str(), &env);
    ASSERT_GT(s->pid, 0);
    s->window = shell_x11_find_window(title, 10.0, s->pid);
    ASSERT_NE(s->window, 0u) << shell_read_file(s->err);
    usleep(800000);
    ASSERT_EQ(shell_run({"xdotool", "windowfocus", "--sync", std::to_string(s->window)}), 0);
}

// Closes the window as a window manager's close button does; the program must end with status 0.
void finish(const Session &s)
{
    EXPECT_TRUE(shell_x11_close_window(s.window));
    EXPECT_EQ(shell_wait(s.pid, 10.0), 0) << shell_read_file(s.err);
}

class Examples : public testing::TestWithParam<std::tuple<int, Way>>
{
};

TEST_P(Examples, BuildFromThePrefixAloneAndPlayUnderRealInput)
{
    ASSERT_FALSE(prefix().empty()) << "run by tests/consumer/check-examples, which sets OVX_PREFIX";
    const Example &e = EXAMPLES[std::get<0>(GetParam())];
    const Way way = std::get<1>(GetParam());
    const std::string tag = std::string(e.name) + (way == PKG_CONFIG ? "-pkg-config" : "-cmake");
    std::string log;
    std::string program = build(e, way, &log);
    ASSERT_FALSE(program.empty()) << log;
    // The library it runs with is the prefix's.
    SHELL_OUTCOME libs = shell_run_to_end({"ldd", program}, test_env_make_dir("ldd"));
    size_t ovx = libs.out.find("libovx.so");
    std::string line =
        ovx == std::string::npos ? "no libovx.so" : libs.out.substr(ovx, libs.out.find('\n', ovx) - ovx);
    EXPECT_NE(line.find("=> " + prefix() + "/"), std::string::npos) << line;

    // Started from elsewhere, it finds the data beside itself.
    Session session;
    ASSERT_NO_FATAL_FAILURE(start(program, e.title, &session));
    const unsigned long window = session.window;
    EXPECT_GT(distinct_colours(window), 20) << "the title screen is drawn";
    screenshot(window, tag + "-title");

    key(e.start_key);
    usleep(300000);
    float x0, y0, x1, y1;
    ASSERT_TRUE(player_at(window, e, &x0, &y0)) << "the player is on screen";
    screenshot(window, tag + "-play");
    hold(e.move_key, 700);
    ASSERT_TRUE(player_at(window, e, &x1, &y1));
    screenshot(window, tag + "-moved");
    if (e.min_dx > 0) {
        EXPECT_GE(x1 - x0, e.min_dx) << "from " << x0 << " to " << x1;
    }
    if (e.min_dy < 0) {
        EXPECT_LE(y1 - y0, e.min_dy) << "from " << y0 << " to " << y1;
    }

    key("Escape");
    usleep(300000);
    // Quotes and dots the recogniser sees in the scenery round a word do not make it unread.
    std::vector<std::string> read = ocr_words(screenshot(window, tag + "-pause"));
    for (std::string &word : read)
        word.erase(std::remove_if(word.begin(), word.end(), [](unsigned char c) { return !isalnum(c); }),
                   word.end());
    std::vector<std::string> missing = ocr_missing(e.pause_words, read);
    EXPECT_TRUE(missing.empty()) << missing.size() << testing::PrintToString(missing)
                                 << " of the pause screen unread in " << testing::PrintToString(read);

    finish(session);
}

INSTANTIATE_TEST_SUITE_P(Both, Examples,
                         testing::Combine(testing::Values(0, 1), testing::Values(PKG_CONFIG, CMAKE)),
                         [](const testing::TestParamInfo<std::tuple<int, Way>> &info) {
                             return std::string(EXAMPLES[std::get<0>(info.param)].name) +
                                    (std::get<1>(info.param) == PKG_CONFIG ? "_pkg_config" : "_cmake");
                         });

// The platformer's Controls menu takes a new key for "Right" from the keyboard; the player then
// runs with it, also after a restart, as the binding is kept in the settings.
TEST(PlatformerControls, AKeyBoundInTheMenuMovesThePlayerAndIsKept)
{
    ASSERT_FALSE(prefix().empty());
    const Example &e = EXAMPLES[0];
    std::string log, program = build(e, CMAKE, &log);
    ASSERT_FALSE(program.empty()) << log;
    Session session;
    const std::string config = test_env_make_dir("config");
    ASSERT_NO_FATAL_FAILURE(start(program, e.title, &session, config));
    // Title: Play, Controls, Quit. Controls: a heading, then Left, Right, ... Back.
    for (const char *step : {"Down", "Return", "Down", "Return"}) {
        key(step);
        usleep(150000);
    }
    usleep(300000); // the prompt is drawn before the capture starts
    screenshot(session.window, "platformer-rebind-prompt");
    key("d");
    usleep(300000);
    screenshot(session.window, "platformer-rebind-done");
    key("Escape"); // Pause leads back from the menu
    usleep(200000);
    finish(session);

    // Started again, it plays with the new key.
    ASSERT_NO_FATAL_FAILURE(start(program, e.title, &session, config));
    key("Return");
    usleep(300000);
    float x0, y0, x1, y1, x2, y2;
    ASSERT_TRUE(player_at(session.window, e, &x0, &y0));
    hold("d", 700);
    usleep(300000); // until the run eases to a stop
    ASSERT_TRUE(player_at(session.window, e, &x1, &y1));
    EXPECT_GE(x1 - x0, e.min_dx) << "from " << x0 << " to " << x1;
    hold("Right", 500); // no longer bound
    usleep(300000);
    ASSERT_TRUE(player_at(session.window, e, &x2, &y2));
    EXPECT_LT(std::abs(x2 - x1), 4.0f) << "from " << x1 << " to " << x2;
    finish(session);
}

// Every data file, cut to a third or with every byte inverted, makes the program say so in one
// line and end with status 1.
TEST(ExampleData, ADamagedFileGivesOneLineAndStatusOne)
{
    ASSERT_FALSE(prefix().empty());
    for (const Example &e : EXAMPLES) {
        std::string log, program = build(e, CMAKE, &log);
        ASSERT_FALSE(program.empty()) << log;
        std::string data = program.substr(0, program.rfind('/')) + "/data/";
        std::vector<std::string> files;
        std::string marker = shell_read_file(data + "ovx.dat");
        for (size_t at = marker.find('\n') + 1, end; (end = marker.find('\n', at)) != std::string::npos;
             at = end + 1)
            files.push_back(marker.substr(at, end - at));
        ASSERT_GE(files.size(), 5u) << marker;
        for (const std::string &file : files) {
            const std::string path = data + file, good = shell_read_file(path);
            std::string inverted = good;
            for (char &c : inverted)
                c = char(~c);
            for (const std::string &bytes : {good.substr(0, good.size() / 3), inverted}) {
                SCOPED_TRACE(std::string(e.name) + " " + file +
                             (bytes.size() < good.size() ? " cut short" : " inverted"));
                shell_write_file(path, bytes);
                SHELL_OUTCOME o = shell_run_to_end({program}, test_env_make_dir("damaged"), {}, 20);
                EXPECT_EQ(o.status, 1) << o.err;
                EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
                EXPECT_NE(o.err.find(file), std::string::npos) << o.err;
            }
            shell_write_file(path, good);
        }
    }
}

} // namespace
