// The game's leaderboard view against the real leaderboard service on loopback: the download of the
// shown mode, the player's own entry, and the drawn rows.
#include "game/game.h"
#include "game/leaderboard.h"
#include "game/menus.h"
#include "game/settings.h"
#include "game/state.h"
#include "ivranet/score_code.h"
#include "ovx/ovx.h"
#include "support/game_shell.h"
#include "support/net_server.h"
#include "support/net_wait.h"

#include <allegro5/allegro_font.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace
{

bool upload(const char *mode, const char *name, int32_t game_score)
{
    return ivranet_upload_score(ivranet_insert_url(), LEADERBOARD_GAME, LEADERBOARD_VERSION, mode,
                                LEADERBOARD_OPTION, name, ivranet_encode_score(game_score), nullptr);
}

class GameLeaderboard : public GameShellTest
{
  protected:
    void SetUp() override
    {
        GameShellTest::SetUp();
        ASSERT_TRUE(server.start()) << server.log();
        ivranet_set_server(server.base().c_str());
        strcpy(network_id, "Ada");
        mouse_disabled = true;
    }
    void TearDown() override
    {
        ivranet_destroy_leaderboard(leaderboard);
        leaderboard = nullptr;
        ivranet_set_server(nullptr);
        GameShellTest::TearDown();
    }
    // Row i's band of the table.
    int row_top(int i) { return 132 + al_get_font_line_height(font[FONT_MEDIUM]) * i; }
    int row_bottom(int i) { return row_top(i + 1); }
    // The top-left corner of everything lit in row i's name and score columns.
    void lit_corner(const std::vector<uint32_t> &pixels, int i, int *left, int *top)
    {
        *left = *top = INT_MAX;
        for (int y = row_top(i) - 4; y < row_bottom(i); y++)
            for (int x = 0; x < WIDTH; x++)
                if (game_white(pixels[y * WIDTH + x]) || game_yellow(pixels[y * WIDTH + x])) {
                    *left = std::min(*left, x);
                    *top = std::min(*top, y);
                }
    }
    NetServer server;
};

TEST_F(GameLeaderboard, DownloadsTheShownModeAndFindsThePlayersOwnEntry)
{
    ASSERT_TRUE(upload("Story", "Ada", 500));
    ASSERT_TRUE(upload("Story", "Morwen", 300));
    ASSERT_TRUE(upload("Story", "Ada", 300));
    ASSERT_TRUE(upload("Eternal", "Ada", 42));
    al_start_timer(ovx_timer);

    game_mode = GAME_MODE_STORY;
    state = STATE_LEADERBOARD;
    download_leaderboard();
    ASSERT_TRUE(net_wait_for_leaderboard());
    ASSERT_NE(leaderboard, nullptr);
    EXPECT_TRUE(al_get_timer_started(ovx_timer));
    EXPECT_STREQ(leaderboard->mode, "Story");
    ASSERT_EQ(leaderboard->entries, 3);
    EXPECT_EQ(ivranet_decode_score(leaderboard->entry[0]->score), 500u);
    // Equal scores keep the earlier entry first, so the name tells Ada's 300 from Morwen's.
    const struct {
        int32_t score;
        const char *name;
        int32_t place;
    } cases[] = {{300, "Ada", 2}, {500, "Ada", 0}, {300, "Morwen", 1}, {400, "Ada", -1}, {500, "ada", -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name + std::to_string(c.score));
        score = c.score;
        strcpy(network_id, c.name);
        leaderboard_find_player_entry();
        EXPECT_EQ(leaderboard_place, c.place);
    }

    game_mode = GAME_MODE_ETERNAL;
    download_leaderboard();
    ASSERT_TRUE(net_wait_for_leaderboard());
    ASSERT_NE(leaderboard, nullptr);
    ASSERT_EQ(leaderboard->entries, 1);
    EXPECT_EQ(ivranet_decode_score(leaderboard->entry[0]->score), 42u);
}

TEST_F(GameLeaderboard, AnUnreachableServiceLeavesNoBoardAndAnErrorAnEmptyOne)
{
    game_mode = GAME_MODE_STORY;
    state = STATE_LEADERBOARD;
    download_leaderboard();
    ASSERT_TRUE(net_wait_for_leaderboard());
    ASSERT_NE(leaderboard, nullptr);

    server.stop();
    download_leaderboard();
    ASSERT_TRUE(net_wait_for_leaderboard());
    EXPECT_EQ(leaderboard, nullptr);
    EXPECT_EQ(leaderboard_status, LEADERBOARD_UNAVAILABLE);
    EXPECT_EQ(state, STATE_LEADERBOARD);

    NetRawServer refusing("Error: no such board", false);
    ivranet_set_server(refusing.base().c_str());
    download_leaderboard();
    ASSERT_TRUE(net_wait_for_leaderboard());
    EXPECT_EQ(leaderboard_status, LEADERBOARD_SHOWN);
    ASSERT_NE(leaderboard, nullptr);
    EXPECT_EQ(leaderboard->entries, 0);
    EXPECT_EQ(refusing.last_target(),
              "/ivranet2/leaderboards/query.php?game=vexmoor&version=1.1&mode=Story&option=0&limit=10");
}

TEST_F(GameLeaderboard, TheOwnEntryBlinksLiftedAndEmptyPlacesShowOnlyTheirNumber)
{
    ASSERT_TRUE(upload("Story-Easy", "Ada", 900));
    ASSERT_TRUE(upload("Story-Easy", "Morwen", 800));
    ASSERT_TRUE(upload("Story-Easy", "Bran", 700));
    game_mode = leaderboard_mode = GAME_MODE_STORY_EASY;
    state = STATE_LEADERBOARD;
    download_leaderboard();
    ASSERT_TRUE(net_wait_for_leaderboard());
    ASSERT_NE(leaderboard, nullptr);
    ASSERT_EQ(leaderboard->entries, 3);
    score = 900;
    leaderboard_find_player_entry();
    ASSERT_EQ(leaderboard_place, 0);

    int own_left, own_top, other_left, other_top;
    for (int ticks : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(ticks);
        state_ticks = ticks;
        std::vector<uint32_t> f = frame();
        const bool yellow_now = ticks % 4 < 2;
        EXPECT_EQ(count(f, 0, row_top(0) - 2, WIDTH, row_bottom(0), game_yellow) > 50, yellow_now);
        EXPECT_EQ(count(f, 0, row_top(1), WIDTH, row_bottom(2), game_yellow), 0);
        if (ticks == 0)
            lit_corner(f, 0, &own_left, &own_top);
    }
    state_ticks = 2;
    std::vector<uint32_t> f = frame();
    for (int i = 0; i < 10; i++) {
        SCOPED_TRACE(i);
        // The place number stands left of x = 160; names and scores right of it.
        EXPECT_GT(count(f, 100, row_top(i), 160, row_bottom(i), game_white), 10);
        EXPECT_EQ(count(f, 170, row_top(i) + 4, 490, row_bottom(i) - 4, game_white) > 10, i < 3);
    }

    // Shown for another mode than the one just played, the same entry is a plain row.
    leaderboard_mode = GAME_MODE_ETERNAL;
    state_ticks = 0;
    f = frame();
    EXPECT_EQ(count(f, 0, 0, WIDTH, HEIGHT, game_yellow), 0);
    lit_corner(f, 0, &other_left, &other_top);
    EXPECT_EQ(own_left, other_left - 2);
    EXPECT_EQ(own_top, other_top - 2);
}

TEST_F(GameLeaderboard, EscapeReturnsToTheMainMenuInTheSameTick)
{
    game_mode = GAME_MODE_STORY;
    state = STATE_LEADERBOARD;
    download_leaderboard();
    ASSERT_TRUE(net_wait_for_leaderboard());
    ASSERT_NE(leaderboard, nullptr);
    for (int key : {ALLEGRO_KEY_ESCAPE, ALLEGRO_KEY_BACK}) {
        SCOPED_TRACE(key);
        state = STATE_LEADERBOARD;
        current_menu = 8;
        state_ticks = 10;
        ovx_key[key] = true;
        logic(nullptr);
        EXPECT_EQ(state, STATE_TITLE);
        EXPECT_EQ(current_menu, 0);
        EXPECT_EQ(state_ticks, 11);
        EXPECT_FALSE(ovx_key[ALLEGRO_KEY_ESCAPE]);
        EXPECT_FALSE(ovx_key[ALLEGRO_KEY_BACK]);
    }
}

} // namespace
