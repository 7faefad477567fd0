// Watching a listed entry's replay from the leaderboard view, against a stand-in service on
// loopback: choosing a row by keys and by the pointer, a good replay watched to its end and the same
// board shown again, and damaged or hostile answers refused with one line while the view goes on
// drawing and nothing of them is kept.
#include "game/front/leaderboard.h"
#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/net/netjob.h"
#include "game/play/game.h"
#include "game/settings.h"
#include "game/text.h"
#include "ivranet/score_code.h"
#include "ovx/ovx.h"
#include "server/trust.h"
#include "support/game_shell.h"
#include "support/net_server.h"
#include "support/net_wait.h"
#include "support/ocr.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The recorded Eternal game and the Story one, with the scores they play to.
const std::string ETERNAL_REPLAY = read_file(VEXMOOR_SOURCE_DIR "/tests/replays/eternal-analog.vxr");
constexpr int32_t ETERNAL_SCORE = 60475;
const std::string STORY_REPLAY = read_file(VEXMOOR_SOURCE_DIR "/tests/replays/story-keys.vxr");

// How the stand-in answers a replay request.
enum class Serve {
    GOOD,
    MISSING,
    LONGER_THAN_SENT,
    OTHER_CHECKSUM,
    DAMAGED_BYTE,
    ENDLESS,
    TRICKLE,
    STORY_GAME
};

std::string head(const std::string &body, const std::string &extra = "")
{
    return "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: application/octet-stream\r\nETag: \"" +
           trust_key_hash(body) + "\"\r\n" + extra + "\r\n";
}

// The Eternal board: Ada holds the recorded game's score, Bryn and Cai less, and a player of no name
// (a service may list anything) the least.
std::string board_answer()
{
    std::string table = "Leaderboard\r\n\r\n";
    const std::pair<const char *, int32_t> rows[] = {
        {"Ada", ETERNAL_SCORE}, {"Bryn", 900}, {"Cai", 40}, {"", 5}};
    for (const auto &r : rows)
        table += " name: " + std::string(r.first) +
                 "\r\n score: " + std::to_string(ivranet_encode_score(static_cast<uint64_t>(r.second))) +
                 "\r\n extra: \r\n\r\n";
    return net_answer(200, table);
}

class StandIn
{
  public:
    explicit StandIn(Serve serve)
        : serve_(serve),
          server_([this](NetStandIn &s, int fd, const std::string &r) { return answer(s, fd, r); })
    {
    }
    std::string base() const { return server_.base(); }
    std::string replay_target()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return replay_target_;
    }

  private:
    bool answer(NetStandIn &server, int fd, const std::string &request)
    {
        const std::string target = request.substr(4, request.find(' ', 4) - 4);
        if (target.rfind("/ivranet2/leaderboards/query.php", 0) == 0)
            return net_send_all(fd, board_answer());
        if (target.rfind("/api/v1/replay", 0) != 0)
            return net_send_all(fd, net_answer(404, "{\"error\":\"not found\"}"));
        {
            std::lock_guard<std::mutex> hold(lock_);
            replay_target_ = target;
        }
        std::string damaged = ETERNAL_REPLAY;
        damaged[damaged.size() - 20] ^= 0x10;
        switch (serve_) {
        case Serve::GOOD:
            return net_send_all(fd, head(ETERNAL_REPLAY) + ETERNAL_REPLAY);
        case Serve::STORY_GAME:
            return net_send_all(fd, head(STORY_REPLAY) + STORY_REPLAY);
        case Serve::MISSING:
            return net_send_all(fd, net_answer(404, "{\"error\":\"no replay\"}"));
        case Serve::LONGER_THAN_SENT:
            return net_send_all(
                fd, head(ETERNAL_REPLAY,
                         "Content-Length: " + std::to_string(ETERNAL_REPLAY.size() + 100) + "\r\n") +
                        ETERNAL_REPLAY);
        case Serve::OTHER_CHECKSUM:
            return net_send_all(fd, head(ETERNAL_REPLAY) + damaged);
        case Serve::DAMAGED_BYTE:
            // A hostile service sends the checksum of what it sends: the file's own check refuses it.
            return net_send_all(fd, head(damaged) + damaged);
        case Serve::ENDLESS: {
            if (!net_send_all(fd, head(ETERNAL_REPLAY)))
                return true;
            const std::string block(65536, 'x');
            for (int i = 0; i < 1024 && !server.stopping(); i++)
                if (!net_send_all(fd, block))
                    return true;
            return true;
        }
        case Serve::TRICKLE: {
            if (!net_send_all(fd, head(ETERNAL_REPLAY)))
                return true;
            for (size_t i = 0; i < ETERNAL_REPLAY.size() && !server.stopping(); i++) {
                if (!net_send_all(fd, ETERNAL_REPLAY.substr(i, 1)))
                    return true;
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
            return true;
        }
        }
        return true;
    }

    Serve serve_;
    std::mutex lock_;
    std::string replay_target_;
    NetStandIn server_; // last: stops before the fields its thread reads go
};

// Every file under dir, recursively: the game's data folder holds whatever it keeps.
std::set<std::string> files_under(const std::string &dir)
{
    std::set<std::string> found;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return found;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = dir + "/" + name;
        std::set<std::string> below = files_under(path);
        if (below.empty())
            found.insert(path);
        found.insert(below.begin(), below.end());
    }
    closedir(d);
    return found;
}

class GameBoardWatch : public GameShellTest
{
  protected:
    void SetUp() override
    {
        GameShellTest::SetUp();
        strcpy(settings.network_id, "Dilys");
        front.mouse_disabled = true;
    }
    // The Eternal board of the stand-in, shown.
    void open_board(const StandIn &service)
    {
        ivranet_set_server(service.base().c_str());
        session.game_mode = GAME_MODE_ETERNAL;
        // As from the main menu's item, with the mode's "<" selected.
        front.state = STATE_TITLE;
        leaderboard_open();
        ASSERT_EQ(front.state, STATE_LEADERBOARD);
        menu[MENU_LEADERBOARD]->selected = -1;
        ovx_select_next_gui_element(menu[MENU_LEADERBOARD]);
        ASSERT_TRUE(net_wait_for_leaderboard());
        ASSERT_EQ(front.leaderboard_status, LEADERBOARD_SHOWN);
        ASSERT_NE(leaderboard, nullptr);
        ASSERT_EQ(leaderboard->entries, 4);
    }
    // A key held over several ticks, as a player's press lasts: it acts once.
    void hold(int key, int ticks)
    {
        ovx_key[key] = true;
        for (int t = 0; t < ticks; t++)
            leaderboard_logic();
        ovx_key[key] = false;
        leaderboard_logic();
    }
    void press(int key)
    {
        ovx_key[key] = true;
        leaderboard_logic();
        ovx_key[key] = false;
        leaderboard_logic();
    }
    // Ticks the view, drawing a frame after each, until the download is over; the longest tick, and in
    // longest_frame_gap the longest time between two drawn frames.
    double tick_while_downloading(double seconds)
    {
        double longest = 0.0;
        longest_frame_gap = 0.0;
        Clock::time_point start = Clock::now();
        Clock::time_point drawn = start;
        while (front.state == STATE_LEADERBOARD && front.leaderboard_status == LEADERBOARD_FETCHING_REPLAY &&
               seconds_since(start) < seconds) {
            Clock::time_point tick = Clock::now();
            leaderboard_logic();
            longest = std::max(longest, seconds_since(tick));
            frame();
            frames_drawn++;
            longest_frame_gap = std::max(longest_frame_gap, seconds_since(drawn));
            drawn = Clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        return longest;
    }
    double longest_frame_gap = 0.0;
    int frames_drawn = 0;
};

TEST_F(GameBoardWatch, KeysWalkFromTheModeThroughTheRowsToDoneAndTheChosenReplayIsWatchedBackToTheBoard)
{
    StandIn service(Serve::GOOD);
    open_board(service);
    OVX_GUI *gui = menu[MENU_LEADERBOARD];
    const int done = gui->elements - 1;
    ASSERT_GE(gui->selected, 0);
    ASSERT_LT(gui->selected, done);
    EXPECT_EQ(leaderboard_chosen_row(), -1);
    press(ALLEGRO_KEY_DOWN);
    EXPECT_EQ(leaderboard_chosen_row(), 0);
    EXPECT_EQ(gui->selected, -1);
    for (int row : {1, 2, 3, -1}) {
        press(ALLEGRO_KEY_DOWN);
        EXPECT_EQ(leaderboard_chosen_row(), row);
    }
    EXPECT_EQ(gui->selected, done);
    press(ALLEGRO_KEY_UP);
    EXPECT_EQ(leaderboard_chosen_row(), 3);
    for (int row : {2, 1, 0}) {
        press(ALLEGRO_KEY_UP);
        EXPECT_EQ(leaderboard_chosen_row(), row);
    }
    const std::string shown = read_screen("chosen-row");
    EXPECT_NE(shown.find("Enter: watch"), std::string::npos) << shown;
    // With nothing chosen or selected, a held Up is the menu's one step (onto Done), not also the
    // rows' in the ticks after; the next one enters the rows.
    gui->selected = -1;
    front.mouse_disabled = false;
    ovx_mouse_x = 20.0f;
    ovx_mouse_y = 460.0f;
    leaderboard_logic();
    front.mouse_disabled = true;
    ASSERT_EQ(leaderboard_chosen_row(), -1);
    hold(ALLEGRO_KEY_UP, 6);
    EXPECT_EQ(gui->selected, done);
    EXPECT_EQ(leaderboard_chosen_row(), -1);
    hold(ALLEGRO_KEY_UP, 6);
    EXPECT_EQ(leaderboard_chosen_row(), 3);
    for (int row : {2, 1, 0}) {
        hold(ALLEGRO_KEY_UP, 6);
        EXPECT_EQ(leaderboard_chosen_row(), row);
    }

    const IVRANET_LEADERBOARD *board = leaderboard;
    const std::set<std::string> files_before = files_under(test_env_home() + "/data");
    testing::internal::CaptureStdout();
    press(ALLEGRO_KEY_ENTER);
    EXPECT_EQ(front.leaderboard_status, LEADERBOARD_FETCHING_REPLAY);
    EXPECT_NE(read_screen("downloading").find("Downloading replay..."), std::string::npos);
    tick_while_downloading(15.0);
    EXPECT_EQ(service.replay_target(), "/api/v1/replay?game=vexmoor&mode=Eternal&name=Ada&version=" +
                                           std::string(LEADERBOARD_VERSION) + "&option=0");
    ASSERT_EQ(front.state, STATE_WATCH) << leaderboard_notice();
    // Watched as --replay plays it: tick by tick to its end, then the same board again.
    for (int t = 0; t < 20000 && front.state == STATE_WATCH; t++)
        logic(nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(front.state, STATE_LEADERBOARD);
    EXPECT_NE(out.find("played to score " + std::to_string(ETERNAL_SCORE) + " "), std::string::npos) << out;
    EXPECT_EQ(leaderboard, board);
    EXPECT_EQ(front.leaderboard_status, LEADERBOARD_SHOWN);
    EXPECT_STREQ(leaderboard_notice(), "");
    EXPECT_EQ(files_under(test_env_home() + "/data"), files_before);
}

TEST_F(GameBoardWatch, APointedRowIsChosenAndAClickOnItDownloadsItsPlayersReplay)
{
    StandIn service(Serve::MISSING);
    open_board(service);
    front.mouse_disabled = false;
    const float y = leaderboard_row_y(1) + 4.0f;
    ovx_mouse_x = 300.0f;
    ovx_mouse_y = y;
    leaderboard_logic();
    EXPECT_EQ(leaderboard_chosen_row(), 1);
    EXPECT_NE(read_screen("pointed-row").find("Click: watch"), std::string::npos);
    ovx_mouse_button[0] = true;
    leaderboard_logic();
    ovx_mouse_button[0] = false;
    EXPECT_EQ(front.leaderboard_status, LEADERBOARD_FETCHING_REPLAY);
    tick_while_downloading(15.0);
    EXPECT_NE(service.replay_target().find("&name=Bryn&"), std::string::npos) << service.replay_target();
    EXPECT_STREQ(leaderboard_notice(), "No replay of this entry is kept");
    // Off the rows, nothing is chosen.
    ovx_mouse_x = 20.0f;
    leaderboard_logic();
    EXPECT_EQ(leaderboard_chosen_row(), -1);
}

TEST_F(GameBoardWatch, DamagedOrHostileReplaysAreRefusedWithOneLineWhileTheViewDrawsOnAndNothingIsKept)
{
    const struct {
        const char *label;
        Serve serve;
        int row;
        const char *line;
    } cases[] = {
        {"longer than sent", Serve::LONGER_THAN_SENT, 0, "Replay refused: damaged on the way"},
        {"checksum of other bytes", Serve::OTHER_CHECKSUM, 0, "Replay refused: damaged on the way"},
        {"damaged byte", Serve::DAMAGED_BYTE, 0, "Replay refused: damaged input data"},
        {"endless body", Serve::ENDLESS, 0, "Replay refused: larger than any replay"},
        {"one byte a second", Serve::TRICKLE, 0, "Replay refused: it came too slowly"},
        {"another mode's game", Serve::STORY_GAME, 0, "Replay refused: not a game of this board"},
        {"the player's best is another game", Serve::GOOD, 1, "No replay of this entry is kept"},
        {"a player of no name", Serve::MISSING, 3, "No replay of this entry is kept"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        StandIn service(c.serve);
        open_board(service);
        const IVRANET_LEADERBOARD *board = leaderboard;
        const std::set<std::string> files_before = files_under(test_env_home() + "/data");
        for (int i = 0; i <= c.row; i++)
            press(ALLEGRO_KEY_DOWN);
        ASSERT_EQ(leaderboard_chosen_row(), c.row);
        frames_drawn = 0;
        Clock::time_point start = Clock::now();
        press(ALLEGRO_KEY_ENTER);
        const double longest = tick_while_downloading(20.0);
        const double waited = seconds_since(start);
        EXPECT_EQ(front.state, STATE_LEADERBOARD);
        EXPECT_EQ(front.leaderboard_status, LEADERBOARD_SHOWN);
        EXPECT_STREQ(leaderboard_notice(), c.line);
        EXPECT_EQ(leaderboard, board);
        // The view never waited on the download: every tick was short, and frames went on. A rate
        // means little over the tenth of a second a quick refusal takes, so it is asked of long ones.
        EXPECT_LT(longest, 0.1);
        EXPECT_LT(longest_frame_gap, 0.5);
        if (waited > 2.0) {
            EXPECT_GT(frames_drawn, static_cast<int>(waited * 20.0));
        }
        EXPECT_EQ(files_under(test_env_home() + "/data"), files_before);
        const std::string shown = read_screen("refused");
        EXPECT_NE(shown.find(c.line), std::string::npos) << shown;
    }
}

} // namespace
