// A game's start and end: the starting values, spawn points and hit boxes, the level table, the high
// score and its saving, the upload at the end and the screen that follows, and a game whose art is
// missing.
#include "game/front/leaderboard.h"
#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/front/title.h"
#include "game/play/enemy.h"
#include "game/play/game.h"
#include "game/play/level.h"
#include "game/play/particle.h"
#include "game/settings.h"
#include "ivranet/leaderboard.h"
#include "ivranet/score_code.h"
#include "ovx/collision.h"
#include "ovx/ovx.h"
#include "support/net_server.h"
#include "support/net_wait.h"
#include "support/play_sim.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{

// Fixture for tests that need a running simulation. The game's state lives in globals such as
// session, front, settings and player, which outlast a single test, so each test sets the values
// it depends on and TearDown undoes what would reach into the next one.
class GameSession : public testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(play_sim_start()); }
    void TearDown() override
    {
        // A test that already ended its game has left STATE_GAME, so the game is not ended twice.
        // A test stopped halfway by a failed ASSERT is still in STATE_GAME, and its game is ended
        // here.
        if (front.state == STATE_GAME)
            end_game();
        // Uploading is switched off and the server address dropped, so that a later test's
        // end_game() does not try to reach a server that lived only inside this test.
        settings.upload_scores = false;
        ivranet_set_server(nullptr);
    }
};

struct BOX {
    float left, right, top, bottom;
};

// Moves the object to (x, y) and then reads its edges. The object stays there afterwards, which is
// harmless only because the callers do not use its earlier position.
BOX box_at(OVX_COLLISION_OBJECT *object, float x, float y)
{
    ovx_move_collision_object_xy(object, x, y);
    return {ovx_get_collision_object_left_x(object), ovx_get_collision_object_right_x(object),
            ovx_get_collision_object_top_y(object), ovx_get_collision_object_bottom_y(object)};
}

// Expects a box 15 units wide and high whose top left corner lies offset units right of and below
// the object's position. With offset 8 and the object at (100, 50), the edges are left 108, right
// 123, top 58 and bottom 73. These small whole numbers are exact in a float, so plain equality
// works.
void expect_box(OVX_COLLISION_OBJECT *object, float offset, const char *what)
{
    // A failed ASSERT leaves only this helper, so the calling test goes on to its next box.
    ASSERT_NE(object, nullptr) << what;
    BOX b = box_at(object, 100.0f, 50.0f);
    EXPECT_EQ(b.left, 100.0f + offset) << what;
    EXPECT_EQ(b.right, 100.0f + offset + 15.0f) << what;
    EXPECT_EQ(b.top, 50.0f + offset) << what;
    EXPECT_EQ(b.bottom, 50.0f + offset + 15.0f) << what;
}

} // namespace

TEST_F(GameSession, EveryModeStartsFromTheSameValuesWithItsAssetsLoaded)
{
    for (int32_t mode : {GAME_MODE_STORY, GAME_MODE_STORY_EASY, GAME_MODE_ETERNAL}) {
        SCOPED_TRACE(mode);
        // Leftovers of an earlier game that a new game must replace.
        session.score = 999;
        session.lives = 0;
        session.weapon = WEAPON_TRIPLE;
        session.multiplier = 7;
        session.multiplier_tick = 5;
        session.current_level = 6;
        session.state_ticks = 5000;
        session.fade_time = 12;
        session.got_high_score = true;
        session.game_state = GAME_STATE_FINALE;
        // One live particle gives the zero count further down something to prove: it holds only if
        // starting a game clears the array.
        particle[3].active = true;
        play_sim_new_game(mode);

        EXPECT_EQ(session.game_mode, mode);
        EXPECT_EQ(front.state, STATE_GAME);
        EXPECT_EQ(session.score, 0);
        EXPECT_EQ(session.lives, 3);
        EXPECT_EQ(session.weapon, WEAPON_SINGLE);
        EXPECT_EQ(session.multiplier, 1);
        EXPECT_EQ(session.multiplier_tick, 0);
        EXPECT_EQ(session.current_level, 0);
        EXPECT_EQ(session.state_ticks, 0);
        EXPECT_EQ(session.fade_time, 0);
        EXPECT_FALSE(session.got_high_score);
        EXPECT_EQ(session.game_state, GAME_STATE_PLAY);
        // The same values as row 0 of the level table, which GameLevelTable checks.
        EXPECT_EQ(session.level.enemy_rate, 30);
        EXPECT_EQ(session.level.enemy_speed, 2.0f);
        EXPECT_EQ(session.level.archdemon_rate, 0);
        EXPECT_EQ(session.level.archdemon_fire_rate, 0);
        // The middle of the 640 by 480 screen for a 32 pixel sprite placed by its top left corner:
        // (640 - 32) / 2 = 304 and (480 - 32) / 2 = 224.
        EXPECT_EQ(player[0].x, 304.0f);
        EXPECT_EQ(player[0].y, 224.0f);
        EXPECT_EQ(player[0].speed, 4.0f);
        EXPECT_TRUE(player[0].active);
        EXPECT_EQ(play_sim_active(enemy, MAX_ENEMIES), 0);
        EXPECT_EQ(play_sim_active(player_shot, MAX_PLAYER_SHOTS), 0);
        EXPECT_EQ(play_sim_active(enemy_shot, MAX_ENEMY_SHOTS), 0);
        EXPECT_EQ(play_sim_active(powerup, MAX_POWERUPS), 0);
        EXPECT_EQ(play_sim_active(particle, MAX_PARTICLES), 0);

        for (int slot : {ANIMATION_PLAYER, ANIMATION_DEMON, ANIMATION_ARCHDEMON, ANIMATION_PLAYER_SHOT,
                         ANIMATION_ENEMY_SHOT, ANIMATION_SPIRIT, ANIMATION_CROSSHAIR, ANIMATION_PARTICLE,
                         ANIMATION_DARK_ORB, ANIMATION_ORB_SHIELD, ANIMATION_RADAR, ANIMATION_RADAR_DOT})
            EXPECT_NE(animation[slot], nullptr) << "animation " << slot;
        EXPECT_EQ(animation[ANIMATION_SPIRIT]->frames, 2);
        EXPECT_EQ(animation[ANIMATION_DARK_ORB]->frames, 2);
        // The frame list is longer than the set of frames: 10 entries draw on 2 frames, so the two
        // counts must not be mixed up.
        EXPECT_EQ(animation[ANIMATION_DARK_ORB]->frame_list_total, 10);
        EXPECT_NE(atlas, nullptr);
        EXPECT_NE(bitmap[0], nullptr);
        EXPECT_NE(bitmap[1], nullptr);
        for (int i = 0; i < GAME_SAMPLES; i++)
            EXPECT_NE(sample[i], nullptr) << "sample " << i;
        // Ends the game inside the loop, so the next mode has to load its assets afresh.
        end_game();
    }
}

TEST_F(GameSession, HitBoxesSitWhereTheSpritesAreHit)
{
    play_sim_new_game(GAME_MODE_STORY);
    expect_box(player[0].object, 8.0f, "player");
    // No enemy is active just after a start, so these boxes belong to the array slots and exist
    // before anything spawns.
    expect_box(enemy[0].object, 8.0f, "enemy 0");
    expect_box(enemy[255].object, 8.0f, "enemy 255");
    expect_box(player_shot[17].object, 0.0f, "player shot");
    expect_box(enemy_shot[255].object, 0.0f, "enemy shot");
    expect_box(powerup[63].object, 0.0f, "spirit");
    end_game();
    // Between games the arrays keep no boxes.
    EXPECT_EQ(player[0].object, nullptr);
    EXPECT_EQ(enemy[0].object, nullptr);
}

TEST_F(GameSession, SpawnPointsRingTheScreenInTheirFixedOrder)
{
    play_sim_new_game(GAME_MODE_ETERNAL);
    // The ring is built in two passes of 32 pixel steps. The columns x = -32 to 640 give 22 points
    // above and 22 below, indexes 0 to 43; the rows y = -32 to 480 give 17 on the left and 17 on
    // the right, indexes 44 to 77. 44 + 34 = 78.
    ASSERT_EQ(session.enemy_spawners, 78);
    struct {
        int index;
        float x, y;
    } expected[] = {{0, -32, -32},  {1, -32, 480},  {2, 0, -32},  {42, 640, -32}, {43, 640, 480},
                    {44, -32, -32}, {45, 640, -32}, {46, -32, 0}, {77, 640, 480}};
    // The samples sit at the ends of both passes and one step into each, so a changed step, order
    // or pass length shows up. Index 42, for example, is column 21: -32 + 21 * 32 = 640, above the
    // screen.
    for (const auto &e : expected) {
        EXPECT_EQ(session.enemy_spawner[e.index][0], e.x) << e.index;
        EXPECT_EQ(session.enemy_spawner[e.index][1], e.y) << e.index;
    }
    // Every point lies just outside the screen, and each corner appears twice.
    int corners = 0;
    for (int i = 0; i < session.enemy_spawners; i++) {
        float x = session.enemy_spawner[i][0], y = session.enemy_spawner[i][1];
        EXPECT_TRUE(x == -32.0f || x == 640.0f || y == -32.0f || y == 480.0f) << i;
        // A point is a corner when both coordinates lie on the ring's edge. The column pass and
        // the row pass both reach all four corners, hence 8.
        corners += (x == -32.0f || x == 640.0f) && (y == -32.0f || y == 480.0f);
    }
    EXPECT_EQ(corners, 8);
}

// Needs no fixture, as game_load_level() is given a record of the test's own.
TEST(GameLevelTable, RowsAreCopiedAndOtherIndexesLeaveTheRecordAlone)
{
    struct {
        int index;
        LEVEL row;
    } rows[] = {{0, {30, 2.0f, 0, 0}},
                {1, {35, 2.1f, 2, 10}},
                {6, {60, 2.6f, 12, 25}},
                {9, {80, 3.0f, 18, 25}},
                {10, {0, 3.0f, 0, 0}}};
    for (const auto &r : rows) {
        // None of the rows holds -1, so a field that is not copied is noticed.
        LEVEL l{-1, -1.0f, -1, -1};
        game_load_level(&l, r.index);
        EXPECT_EQ(l.enemy_rate, r.row.enemy_rate) << r.index;
        EXPECT_EQ(l.enemy_speed, r.row.enemy_speed) << r.index;
        EXPECT_EQ(l.archdemon_rate, r.row.archdemon_rate) << r.index;
        EXPECT_EQ(l.archdemon_fire_rate, r.row.archdemon_fire_rate) << r.index;
    }
    // -1 and 11 are the first indexes past either end of the table, whose last row is 10.
    for (int outside : {-1, 11, 1000}) {
        LEVEL l{7, 7.0f, 7, 7};
        game_load_level(&l, outside);
        EXPECT_EQ(l.enemy_rate, 7);
        EXPECT_EQ(l.enemy_speed, 7.0f);
    }
}

TEST_F(GameSession, TheHighScoreFollowsTheScoreOnceItIsPassed)
{
    settings.high_score[GAME_MODE_STORY] = 100;
    play_sim_new_game(GAME_MODE_STORY, play_sim_no_spawn);
    // A score equal to the high score does not count as passing it; 101 is the first that does.
    // The comparison is made during a tick, so each new score needs a play_sim_run() before it is
    // checked.
    session.score = 100;
    play_sim_run(1);
    EXPECT_EQ(settings.high_score[GAME_MODE_STORY], 100);
    EXPECT_FALSE(session.got_high_score);
    session.score = 101;
    play_sim_run(1);
    EXPECT_EQ(settings.high_score[GAME_MODE_STORY], 101);
    EXPECT_TRUE(session.got_high_score);
    // The tick that opens the pause menu leaves it alone; the next one catches up.
    session.score = 500;
    ovx_key[ALLEGRO_KEY_ESCAPE] = true;
    play_sim_run(1);
    EXPECT_EQ(session.game_state, GAME_STATE_PAUSED);
    EXPECT_EQ(settings.high_score[GAME_MODE_STORY], 101);
    // This tick begins with the game paused, so the high score catches up without play being
    // resumed.
    play_sim_run(1);
    EXPECT_EQ(settings.high_score[GAME_MODE_STORY], 500);
}

TEST_F(GameSession, TheEndSavesTheModesHighScoreAndAScorelessGameGoesToTheMainMenu)
{
    // Indexed by the game mode, so the order must match the values of the GAME_MODE constants.
    const char *keys[] = {"High Score (S)", "High Score (SE)", "High Score (E)"};
    settings.upload_scores = true; // but nothing is sent for a score of 0
    for (int32_t mode : {GAME_MODE_STORY, GAME_MODE_STORY_EASY, GAME_MODE_ETERNAL}) {
        // Each mode gets a different number, so a score saved under another mode's key would not
        // match.
        settings.high_score[mode] = 4321 + mode;
        // Without this, a value left from an earlier save could satisfy the check.
        al_remove_config_key(ovx_config, "Save Data", keys[mode]);
        play_sim_new_game(mode, play_sim_no_spawn);
        // Any menu other than 0 will do; it makes the return to the main menu visible.
        front.current_menu = 5;
        end_game();
        const char *saved = al_get_config_value(ovx_config, "Save Data", keys[mode]);
        ASSERT_NE(saved, nullptr) << keys[mode];
        EXPECT_EQ(std::string(saved), std::to_string(4321 + mode));
        EXPECT_EQ(front.state, STATE_TITLE);
        EXPECT_EQ(front.current_menu, 0);
        for (int slot : {ANIMATION_PLAYER, ANIMATION_SPIRIT, ANIMATION_DARK_ORB, ANIMATION_RADAR_DOT})
            EXPECT_EQ(animation[slot], nullptr);
        EXPECT_EQ(atlas, nullptr);
        EXPECT_EQ(sample[SAMPLE_SHOOT], nullptr);
    }
}

TEST_F(GameSession, APositiveScoreIsUploadedAndTheLeaderboardShowsThePlayersEntry)
{
    NetServer server;
    ASSERT_TRUE(server.start());
    ivranet_set_server(server.base().c_str());
    settings.upload_scores = true;
    snprintf(settings.network_id, sizeof settings.network_id, "%s", "Moor Walker");
    play_sim_new_game(GAME_MODE_ETERNAL, play_sim_no_spawn);
    session.score = 1234;
    end_game();
    // The screen changes at once, while the upload's result comes later, so the entry is looked at
    // only after the wait.
    EXPECT_EQ(front.state, STATE_LEADERBOARD);
    EXPECT_EQ(front.leaderboard_mode, GAME_MODE_ETERNAL);
    ASSERT_TRUE(net_wait_for_leaderboard());
    ASSERT_NE(leaderboard, nullptr);
    // The place is used as an index just below, so a negative one has to stop the test here.
    ASSERT_GE(front.leaderboard_place, 0);
    const IVRANET_LEADERBOARD_ENTRY *entry = leaderboard->entry[front.leaderboard_place];
    EXPECT_STREQ(entry->name, "Moor Walker");
    // Entries carry the score in encoded form, so the expected value is encoded too.
    EXPECT_EQ(entry->score, ivranet_encode_score(1234));
    EXPECT_STREQ(leaderboard->mode, "Eternal");

    // With the service gone the view says so.
    EXPECT_EQ(server.stop(), 0);
    play_sim_new_game(GAME_MODE_STORY, play_sim_no_spawn);
    session.score = 50;
    end_game();
    EXPECT_EQ(front.state, STATE_LEADERBOARD);
    ASSERT_TRUE(net_wait_for_leaderboard());
    EXPECT_EQ(front.leaderboard_status, LEADERBOARD_UNAVAILABLE);
    // The list fetched after the first game must not linger behind the failure.
    EXPECT_EQ(leaderboard, nullptr);
    // TearDown does not reset the name, so the test does it.
    snprintf(settings.network_id, sizeof settings.network_id, "%s", "Anonymous");
    // The game's shut-down joins the network worker; the simulation has none, so the test does.
    leaderboard_stop();
}

TEST_F(GameSession, AGameWhoseArtIsMissingGoesBackToTheMainMenu)
{
    namespace fs = std::filesystem;
    std::string data = test_env_make_dir("partial-data");
    fs::copy(test_build_dir() + "/data", data + "/data", fs::copy_options::recursive);
    // Only the copy loses a file; the build's own data stays whole for the other tests.
    fs::remove(data + "/data/graphics/radar.png");
    char original[4096];
    ASSERT_NE(getcwd(original, sizeof original), nullptr);
    // The game finds its data relative to the working directory, so changing that is enough to
    // make it load the incomplete copy.
    ASSERT_EQ(chdir(data.c_str()), 0);
    front.state = STATE_TITLE_GAME;
    session.enemy_spawn_logic = enemy_spawn_logic_normal;
    // With the title's art freed first, the last two checks can hold only if play_game() loads it
    // again after failing.
    title_free_data();
    bool started = play_game(GAME_MODE_STORY);
    // The directory is restored before the result is checked, so a failed expectation cannot leave
    // later tests in the partial copy.
    ASSERT_EQ(chdir(original), 0);
    EXPECT_FALSE(started);
    EXPECT_EQ(front.state, STATE_TITLE);
    EXPECT_EQ(front.current_menu, 0);
    EXPECT_EQ(player[0].object, nullptr);
    // Art that had no missing file must be gone too, since a failed start keeps nothing half
    // loaded.
    for (int slot : {ANIMATION_PLAYER, ANIMATION_DEMON, ANIMATION_ORB_SHIELD, ANIMATION_RADAR})
        EXPECT_EQ(animation[slot], nullptr) << slot;
    // The title's art is back for the menu.
    EXPECT_NE(animation[ANIMATION_TITLE_LOGO], nullptr);
    EXPECT_NE(bitmap[BITMAP_TITLE_BACKGROUND], nullptr);
}
