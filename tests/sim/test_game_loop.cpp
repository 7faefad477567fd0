// The game loop over whole games: the level clock and its difficulty steps, the background
// rotation, the weapon growth, pausing, losing lives and respawning, the boss, the finale, and
// Story, Story-Easy and Eternal games played from start to end by the scripted pilot.
#include "game/front/detect.h"
#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/play/enemy.h"
#include "game/play/game.h"
#include "game/play/level.h"
#include "game/play/particle.h"
#include "game/play/player.h"
#include "game/play/projectile.h"
#include "game/settings.h"
#include "ovx/ovx.h"
#include "support/play_sim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{

class GameLoop : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(play_sim_start());
        settings.controller_type = CONTROLLER_TYPE_NORMAL;
    }
    void TearDown() override
    {
        play_sim_release_input();
        settings.controller_type = CONTROLLER_TYPE_NORMAL;
        if (front.state == STATE_GAME)
            end_game();
        destroy_cinema(ending_cinema);
        ending_cinema = nullptr;
    }
};

std::set<int> loaded_backgrounds()
{
    std::set<int> loaded;
    for (int i = 0; i < LEVEL_BACKGROUNDS; i++) {
        if (bitmap[i])
            loaded.insert(i);
    }
    return loaded;
}

// Runs normal play up to the given level clock.
void run_until(int32_t t)
{
    play_sim_run(t - session.state_ticks);
    ASSERT_EQ(session.state_ticks, t);
}

// The boss fight with the orb at its last hit point and a player shot about to hit it.
void kill_orb_now()
{
    ASSERT_EQ(session.game_state, GAME_STATE_BOSS);
    enemy[0].count = 1;
    ENTITY *shot = play_sim_place(player_shot, MAX_PLAYER_SHOTS, 0, enemy[0].x + 24.0f, enemy[0].y + 24.0f);
    ASSERT_NE(shot, nullptr);
}

} // namespace

TEST_F(GameLoop, StoryLevelsLastThirtySecondsAndTheOrbArrivesAfterLevelTen)
{
    play_sim_new_game(GAME_MODE_STORY, play_sim_no_spawn);
    EXPECT_EQ(loaded_backgrounds(), (std::set<int>{0, 1}));
    run_until(1799);
    EXPECT_EQ(session.current_level, 0);
    for (int l = 1; l <= 9; l++) {
        run_until(1800 * l);
        SCOPED_TRACE(l);
        EXPECT_EQ(session.current_level, l);
        LEVEL row;
        game_load_level(&row, l);
        EXPECT_EQ(session.level.enemy_rate, row.enemy_rate);
        EXPECT_EQ(session.level.archdemon_fire_rate, row.archdemon_fire_rate);
        // Exactly the shown level's background and the next one are loaded.
        EXPECT_EQ(loaded_backgrounds(), (std::set<int>{l, l + 1}));
        EXPECT_EQ(session.weapon, l < 2 ? WEAPON_SINGLE : l < 6 ? WEAPON_TWIN : WEAPON_TRIPLE);
    }
    EXPECT_EQ(session.game_state, GAME_STATE_PLAY);
    run_until(18000);
    EXPECT_EQ(session.current_level, 10);
    EXPECT_EQ(session.level.enemy_rate, 0);
    EXPECT_EQ(loaded_backgrounds(), (std::set<int>{10, 0}));
    // The arena is already empty, so the orb comes in the same tick.
    EXPECT_EQ(session.game_state, GAME_STATE_BOSS);
    EXPECT_EQ(enemy[0].type, ENEMY_TYPE_DARK_ORB);
    EXPECT_TRUE(enemy[0].active);
    EXPECT_EQ(enemy[0].count, 160);
    EXPECT_EQ(play_sim_active(enemy, MAX_ENEMIES), 33);
    // The boss fight stops the level clock.
    play_sim_run(100);
    EXPECT_EQ(session.state_ticks, 18000);
}

TEST_F(GameLoop, LevelTenKeepsItsBackgroundWhileItsLastDemonsSurvive)
{
    play_sim_new_game(GAME_MODE_STORY, play_sim_no_spawn);
    run_until(18000 - 1);
    // A demon far away keeps the orb from coming.
    ENTITY *demon = play_sim_place(enemy, MAX_ENEMIES, ENEMY_TYPE_DEMON, 630.0f, 470.0f);
    demon->speed = 0.5f;
    run_until(18000);
    std::set<int> at_level_ten = loaded_backgrounds();
    EXPECT_EQ(at_level_ten, (std::set<int>{10, 0}));
    // Thirty seconds later the level clock comes round again without a new background.
    player[0].x = 0.0f;
    player[0].y = 0.0f;
    demon->x = 600.0f;
    demon->y = 440.0f;
    demon->speed = 0.0f;
    run_until(19800);
    EXPECT_EQ(session.current_level, 10);
    EXPECT_EQ(session.level.enemy_rate, 0);
    EXPECT_EQ(session.level.enemy_speed, 3.0f);
    EXPECT_EQ(loaded_backgrounds(), at_level_ten);
    EXPECT_EQ(session.game_state, GAME_STATE_PLAY);
    demon->active = false;
    play_sim_run(1);
    EXPECT_EQ(session.game_state, GAME_STATE_BOSS);
}

TEST_F(GameLoop, EternalDifficultyRisesEveryFiveFifteenAndThirtySeconds)
{
    play_sim_new_game(GAME_MODE_ETERNAL, play_sim_no_spawn);
    run_until(299);
    EXPECT_EQ(session.level.enemy_rate, 30);
    run_until(300);
    EXPECT_EQ(session.level.enemy_rate, 31);
    EXPECT_EQ(session.level.enemy_speed, static_cast<float>(2.0 + 0.015));
    EXPECT_EQ(session.level.archdemon_rate, 0);
    run_until(900);
    EXPECT_EQ(session.level.enemy_rate, 33);
    EXPECT_EQ(session.level.archdemon_rate, 1);
    EXPECT_EQ(session.level.archdemon_fire_rate, 1);
    EXPECT_EQ(session.current_level, 0);
    run_until(1800);
    EXPECT_EQ(session.current_level, 1);
    EXPECT_EQ(loaded_backgrounds(), (std::set<int>{1, 2}));
    // Past the eleventh background the rotation wraps round.
    run_until(1800 * 12);
    EXPECT_EQ(session.current_level, 12);
    EXPECT_EQ(loaded_backgrounds(), (std::set<int>{1, 2}));
    EXPECT_EQ(session.level.enemy_rate, 30 + 1800 * 12 / 300);
    EXPECT_EQ(session.level.archdemon_rate, 1800 * 12 / 900);
    EXPECT_EQ(session.weapon, WEAPON_TRIPLE);
    EXPECT_NEAR(session.level.enemy_speed, 2.0 + 0.015 * 72, 1e-4);
    EXPECT_EQ(session.game_state, GAME_STATE_PLAY);
}

TEST_F(GameLoop, EscapeOpensAndClosesThePauseWhichFreezesEverything)
{
    play_sim_new_game(GAME_MODE_STORY, play_sim_no_spawn);
    run_until(100);
    generate_particle(0, 50, 10.0f, 10.0f, 0.0f, 1.0f);
    generate_text_particle("25", 30, 100.0f, 100.0f);
    float particle_x = particle[0].x, text_y = text_particle[current_text_particle - 1].y;
    ovx_key[ALLEGRO_KEY_ESCAPE] = true;
    play_sim_run(1);
    EXPECT_EQ(session.game_state, GAME_STATE_PAUSED);
    EXPECT_EQ(session.resume_state, GAME_STATE_PLAY);
    EXPECT_FALSE(ovx_key[ALLEGRO_KEY_ESCAPE]);
    // The menu opens on "Quit", not on "Resume Game".
    ASSERT_NE(menu[10], nullptr);
    EXPECT_EQ(menu[10]->selected, 1);
    // The opening tick runs nothing at all.
    EXPECT_EQ(particle[0].x, particle_x);
    EXPECT_EQ(text_particle[current_text_particle - 1].y, text_y);
    play_sim_run(50);
    EXPECT_EQ(session.state_ticks, 100);
    EXPECT_EQ(player[0].x, 304.0f);
    ovx_key[ALLEGRO_KEY_BACK] = true;
    play_sim_run(1);
    EXPECT_EQ(session.game_state, GAME_STATE_PLAY);
    EXPECT_FALSE(ovx_key[ALLEGRO_KEY_BACK]);
    play_sim_run(1);
    EXPECT_EQ(session.state_ticks, 101);
}

TEST_F(GameLoop, QuitFromThePauseMenuEndsTheGameLikeAGameOver)
{
    settings.high_score[GAME_MODE_ETERNAL] = 10;
    play_sim_new_game(GAME_MODE_ETERNAL, play_sim_no_spawn);
    session.score = 300;
    play_sim_run(1);
    ovx_key[ALLEGRO_KEY_ESCAPE] = true;
    play_sim_run(1);
    ASSERT_EQ(session.game_state, GAME_STATE_PAUSED);
    // Enter takes the selected item, "Quit".
    ovx_key[ALLEGRO_KEY_ENTER] = true;
    play_sim_run(5);
    ovx_key[ALLEGRO_KEY_ENTER] = false;
    EXPECT_EQ(front.state, STATE_TITLE);
    EXPECT_EQ(settings.high_score[GAME_MODE_ETERNAL], 300);
    EXPECT_STREQ(al_get_config_value(ovx_config, "Save Data", "High Score (E)"), "300");
    EXPECT_EQ(player[0].object, nullptr);
}

TEST_F(GameLoop, ThePointerMovedInPlayLeavesThePauseMenuOnQuitUntilThePlayerMovesItOverAnItem)
{
    play_sim_new_game(GAME_MODE_ETERNAL, play_sim_no_spawn);
    run_until(40);
    // Aiming with the mouse moved the pointer away from where the menus last saw it, off every item.
    front.mouse_disabled = false;
    ovx_mouse_x = 5.0f;
    ovx_mouse_y = 5.0f;
    play_sim_run(1);
    ovx_key[ALLEGRO_KEY_ESCAPE] = true;
    play_sim_run(1);
    ovx_key[ALLEGRO_KEY_ESCAPE] = false;
    ASSERT_EQ(session.game_state, GAME_STATE_PAUSED);
    play_sim_run(2);
    ASSERT_NE(menu[MENU_PAUSE], nullptr);
    ASSERT_EQ(menu[MENU_PAUSE]->selected, 1) << "the menu opens on Quit and stays there";
    // A move of the player's own, still off the items, is theirs to follow.
    ovx_mouse_x = 6.0f;
    play_sim_run(1);
    EXPECT_EQ(menu[MENU_PAUSE]->selected, -1);
}

TEST_F(GameLoop, ResumeFromThePauseMenuPlaysOnFromTheNextTick)
{
    play_sim_new_game(GAME_MODE_STORY, play_sim_no_spawn);
    run_until(40);
    ovx_key[ALLEGRO_KEY_ESCAPE] = true;
    play_sim_run(1);
    ASSERT_EQ(session.game_state, GAME_STATE_PAUSED);
    ASSERT_NE(menu[MENU_PAUSE], nullptr);
    menu[MENU_PAUSE]->selected = 0; // "Resume Game"
    ovx_key[ALLEGRO_KEY_ENTER] = true;
    int paused = 0;
    int ticks = play_sim_run(5, [&paused] { paused += session.game_state == GAME_STATE_PAUSED; });
    ovx_key[ALLEGRO_KEY_ENTER] = false;
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(front.state, STATE_GAME);
    EXPECT_EQ(session.game_state, GAME_STATE_PLAY);
    // The tick that took the choice ran as a paused one; every tick after it played.
    EXPECT_GE(paused, 1);
    EXPECT_LT(paused, 5);
    EXPECT_EQ(session.state_ticks, 40 + 5 - paused);
}
TEST_F(GameLoop, ALostLifeWaitsForAClearArenaAndThreeSecondsBeforeTheRespawn)
{
    play_sim_new_game(GAME_MODE_STORY, play_sim_no_spawn);
    session.multiplier = 6;
    session.multiplier_tick = 4;
    // One demon touches the player, another one is on its way in.
    play_sim_place(enemy, MAX_ENEMIES, ENEMY_TYPE_DEMON, 300.0f, 224.0f);
    ENTITY *other = play_sim_place(enemy, MAX_ENEMIES, ENEMY_TYPE_DEMON, 100.0f, 224.0f);
    other->vx = 2.0f;
    play_sim_run(1);
    EXPECT_EQ(session.lives, 2);
    EXPECT_EQ(session.game_state, GAME_STATE_DIE);
    EXPECT_EQ(session.die_state, GAME_STATE_PLAY);
    EXPECT_EQ(session.death_time, 180);
    EXPECT_FALSE(player[0].active);
    ASSERT_TRUE(other->active);
    // Without a player to chase it speeds up along its heading and leaves.
    float vx = other->vx;
    play_sim_run(1);
    EXPECT_FLOAT_EQ(other->vx, vx * 1.01f);
    int ticks = 1;
    while (session.game_state == GAME_STATE_DIE && ticks < 2000)
        ticks += play_sim_run(1);
    EXPECT_GE(ticks, 180);
    EXPECT_EQ(session.game_state, GAME_STATE_PLAY);
    EXPECT_FALSE(other->active);
    EXPECT_TRUE(player[0].active);
    EXPECT_EQ(player[0].x, 304.0f);
    EXPECT_EQ(player[0].y, 224.0f);
    EXPECT_EQ(session.multiplier, 1);
    EXPECT_EQ(session.multiplier_tick, 4);
}

TEST_F(GameLoop, ADemonSpawnedInTheTickThePlayerDiesStillLeavesTheArena)
{
    play_sim_new_game(GAME_MODE_STORY, enemy_spawn_logic_normal);
    session.level.enemy_rate = 1000;
    play_sim_place(enemy, MAX_ENEMIES, ENEMY_TYPE_DEMON, 300.0f, 224.0f);
    // The slot the new demon takes remembers no movement of an earlier occupant.
    enemy[1].vx = enemy[1].vy = 0.0f;
    play_sim_run(1);
    ASSERT_EQ(session.game_state, GAME_STATE_DIE);
    ASSERT_TRUE(enemy[1].active);
    EXPECT_GT(std::hypot(enemy[1].vx, enemy[1].vy), 1.9f);
    for (int ticks = 0; session.game_state == GAME_STATE_DIE && ticks < 2000; ticks++)
        play_sim_run(1);
    EXPECT_EQ(session.game_state, GAME_STATE_PLAY);
}

TEST_F(GameLoop, TheLastLifeEndsTheGameOnceTheEnemiesHaveLeft)
{
    play_sim_new_game(GAME_MODE_ETERNAL, play_sim_no_spawn);
    session.lives = 1;
    play_sim_place(enemy, MAX_ENEMIES, ENEMY_TYPE_DEMON, 300.0f, 224.0f);
    // This one is slow and starts far from any edge, so it outlasts the three seconds.
    ENTITY *slow = play_sim_place(enemy, MAX_ENEMIES, ENEMY_TYPE_DEMON, 320.0f, 20.0f);
    slow->vy = 0.2f;
    play_sim_run(1);
    EXPECT_EQ(session.game_state, GAME_STATE_GAME_OVER);
    EXPECT_EQ(session.lives, 0);
    int ticks = 1 + play_sim_run(100000);
    EXPECT_EQ(front.state, STATE_TITLE);
    EXPECT_GT(ticks, 180);
    EXPECT_FALSE(slow->active);
}

TEST_F(GameLoop, TheFinaleFliesToTheCentreRisesFallsAndStartsTheEndingCinema)
{
    play_sim_new_game(GAME_MODE_STORY, play_sim_no_spawn);
    run_until(18000);
    player[0].x = 100.0f;
    player[0].y = 400.0f;
    kill_orb_now();
    play_sim_run(1);
    EXPECT_FALSE(enemy[0].active);
    EXPECT_EQ(play_sim_active(enemy, MAX_ENEMIES), 0);
    EXPECT_EQ(session.game_state, GAME_STATE_FINALE);
    EXPECT_EQ(player[0].timer, 0);
    EXPECT_NEAR(std::hypot(player[0].vx, player[0].vy), 2.0, 1e-5);
    EXPECT_GT(player[0].vx, 0.0f);
    EXPECT_LT(player[0].vy, 0.0f);
    play_sim_run(1000, [] { ASSERT_EQ(session.game_state, GAME_STATE_FINALE); });
    // The finale ended in the ending cinema after the game's own end.
    EXPECT_EQ(front.state, STATE_ENDING_CINEMA);
    EXPECT_TRUE(front.click);
    EXPECT_EQ(player[0].object, nullptr);
    EXPECT_EQ(session.fade_time, 60);
    EXPECT_EQ(session.score, 10000);
}

TEST_F(GameLoop, FinalePhasesAndPausingInTheMiddleOfThem)
{
    play_sim_new_game(GAME_MODE_STORY, play_sim_no_spawn);
    run_until(18000);
    // A player straight below the centre goes into the rise on the first tick of the finale.
    player[0].x = 304.0f;
    player[0].y = 400.0f;
    kill_orb_now();
    play_sim_run(1);
    ASSERT_EQ(session.game_state, GAME_STATE_FINALE);
    play_sim_run(1);
    EXPECT_EQ(player[0].timer, 1);
    EXPECT_EQ(player[0].vx, 0.0f);
    EXPECT_EQ(player[0].vy, -2.0f);
    EXPECT_FLOAT_EQ(player[0].angle, static_cast<float>(3.0 * M_PI / 2.0));
    // Pausing freezes the rise; resuming carries on from the same place.
    ovx_key[ALLEGRO_KEY_ESCAPE] = true;
    play_sim_run(1);
    float y = player[0].y;
    play_sim_run(30);
    EXPECT_EQ(player[0].y, y);
    ovx_key[ALLEGRO_KEY_ESCAPE] = true;
    play_sim_run(1);
    EXPECT_EQ(session.game_state, GAME_STATE_FINALE);
    play_sim_run(1);
    EXPECT_EQ(player[0].y, y - 2.0f);
    // Above the top edge: the rejection, the flash, then the fall.
    while (player[0].timer == 1)
        play_sim_run(1);
    EXPECT_EQ(player[0].timer, 2);
    EXPECT_EQ(session.flash_time, 29);
    EXPECT_LT(player[0].y, -128.0f);
    float angle = player[0].angle;
    y = player[0].y;
    play_sim_run(1);
    EXPECT_EQ(player[0].y, y + 8.0f);
    EXPECT_FLOAT_EQ(player[0].angle, angle + 0.2f);
}

TEST_F(GameLoop, AnOrbDestroyedOverTheCentreStillLeadsIntoTheRise)
{
    play_sim_new_game(GAME_MODE_STORY, play_sim_no_spawn);
    run_until(18000);
    player[0].x = 304.0f;
    player[0].y = 224.0f;
    kill_orb_now();
    play_sim_run(1);
    ASSERT_EQ(session.game_state, GAME_STATE_FINALE);
    EXPECT_EQ(player[0].timer, 1);
    play_sim_run(2000);
    EXPECT_EQ(front.state, STATE_ENDING_CINEMA);
}

namespace
{

struct WHOLE_GAME {
    int ticks = 0;
    int lives_lost = 0;
    int max_level = 0;
    int boss_ticks = 0;
    bool finale = false;
};

// The pilot plays until the game ends. Its lives are topped up, so the game's own end is reached.
WHOLE_GAME play_story(int32_t mode, unsigned seed)
{
    WHOLE_GAME g;
    settings.controller_type = CONTROLLER_TYPE_MOUSE;
    play_sim_new_game(mode, nullptr, seed);
    int last_lives = session.lives;
    g.ticks = play_sim_run(200000, [&] {
        if (session.lives < last_lives)
            g.lives_lost++;
        if (session.lives < 2)
            session.lives = 3;
        last_lives = session.lives;
        g.max_level = std::max(g.max_level, session.current_level);
        g.boss_ticks += session.game_state == GAME_STATE_BOSS;
        g.finale = g.finale || session.game_state == GAME_STATE_FINALE;
        if (player[0].active)
            play_sim_pilot();
    });
    return g;
}

} // namespace

TEST_F(GameLoop, AStoryGameIsPlayedThroughTheBossToTheEnding)
{
    WHOLE_GAME g = play_story(GAME_MODE_STORY, 7);
    EXPECT_EQ(front.state, STATE_ENDING_CINEMA);
    EXPECT_EQ(g.max_level, 10);
    EXPECT_TRUE(g.finale);
    EXPECT_GT(g.boss_ticks, 480);
    EXPECT_GE(g.ticks, 18000 + 480);
    EXPECT_EQ(session.weapon, WEAPON_TRIPLE);
    EXPECT_GE(session.score, 10000);
    EXPECT_GE(settings.high_score[GAME_MODE_STORY], session.score);
    printf("story: %d ticks, %d lives lost, %d ticks of boss, score %d, multiplier %d\n", g.ticks,
           g.lives_lost, g.boss_ticks, session.score, session.multiplier);
}

TEST_F(GameLoop, AStoryEasyGameIsPlayedToTheEnding)
{
    WHOLE_GAME g = play_story(GAME_MODE_STORY_EASY, 11);
    EXPECT_EQ(front.state, STATE_ENDING_CINEMA);
    EXPECT_EQ(g.max_level, 10);
    EXPECT_TRUE(g.finale);
    printf("story-easy: %d ticks, %d lives lost, %d ticks of boss, score %d\n", g.ticks, g.lives_lost,
           g.boss_ticks, session.score);
}

TEST_F(GameLoop, AnEternalGameRunsUntilTheLastLifeIsLost)
{
    settings.controller_type = CONTROLLER_TYPE_MOUSE;
    play_sim_new_game(GAME_MODE_ETERNAL, nullptr, 3);
    int lost = 0, last = session.lives;
    int ticks = play_sim_run(500000, [&] {
        lost += session.lives < last;
        last = session.lives;
        if (player[0].active)
            play_sim_pilot();
    });
    EXPECT_EQ(front.state, STATE_TITLE);
    EXPECT_EQ(session.lives, 0);
    EXPECT_EQ(lost, 3);
    EXPECT_GT(session.score, 0);
    printf("eternal: %d ticks, level %d, score %d\n", ticks, session.current_level + 1, session.score);
}
