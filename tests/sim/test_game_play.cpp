// One tick at a time: the four control layouts, the weapon and its fire rate, enemies and the orb,
// shots and their hits, scoring and the multiplier, full pools, the inclusive hit boxes, particles
// and score texts.
#include "game/front/detect.h"
#include "game/front/state.h"
#include "game/play/enemy.h"
#include "game/play/game.h"
#include "game/play/level.h"
#include "game/play/particle.h"
#include "game/play/player.h"
#include "game/play/projectile.h"
#include "game/settings.h"
#include "ovx/collision.h"
#include "ovx/controller.h"
#include "ovx/ovx.h"
#include "ovx/random.h"
#include "support/play_sim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr float PI_F = static_cast<float>(PI); // the game's angles are floats

// Each test gets a fresh Story game in which nothing spawns by itself, so the entities in the
// arrays are those the test places or fires. Tests either run whole ticks with play_sim_run or
// call one logic function directly to leave the other steps out.
class GamePlay : public testing::Test
{
  protected:
    void SetUp() override
    {
        // A fatal failure here makes the test framework skip the test body, while TearDown still
        // runs.
        ASSERT_TRUE(play_sim_start());
        settings.controller_type = CONTROLLER_TYPE_NORMAL;
        detect_controller_desktop(CONTROLLER_TYPE_NORMAL);
        play_sim_new_game(GAME_MODE_STORY, play_sim_no_spawn);
        // Where the first tick's movement would put the player's box.
        ovx_move_collision_object_xy(player[0].object, player[0].x, player[0].y);
    }
    void TearDown() override
    {
        play_sim_release_input();
        // The setting is global and the mouse, analog and touch tests change it, so it has to be
        // put back before the next test.
        settings.controller_type = CONTROLLER_TYPE_NORMAL;
        detect_controller_desktop(CONTROLLER_TYPE_NORMAL);
        // A test may already have left the game state, and the game is ended here only if it is
        // still running.
        if (front.state == STATE_GAME)
            end_game();
    }
};

// Every score text now shown, oldest slot first.
std::vector<std::string> texts()
{
    std::vector<std::string> shown;
    for (const TEXT_PARTICLE &t : text_particle) {
        if (t.active)
            shown.push_back(t.text);
    }
    return shown;
}

void clear_texts()
{
    // Only the active flags are dropped. current_text_particle keeps its place, so the next text
    // goes on from there and not from slot 0.
    for (TEXT_PARTICLE &t : text_particle)
        t.active = false;
}

} // namespace

TEST_F(GamePlay, DigitalMovementFollowsTheOrderOfTheDirectionRules)
{
    // Bit values that play_sim_hold takes for the four directions. With first argument 0 they
    // drive movement, with 4 they drive firing.
    constexpr unsigned UP = 1, DOWN = 2, LEFT = 4, RIGHT = 8;
    // A diagonal keeps the total speed at 4, so each axis gets 4 * 0.7071 = 2.83. The results are
    // compared exactly, so this must round to the same float as the game's value.
    const float s = static_cast<float>(4.0 * 0.7071067811865475);
    struct {
        unsigned held;
        float vx, vy, angle;
    } cases[] = {
        {LEFT, -4, 0, PI_F},
        {UP, 0, -4, 4.712389f},
        {LEFT | RIGHT, 4, 0, 0},
        {UP | DOWN, 0, 4, 1.5707964f},
        {LEFT | UP, -s, -s, 3.9269907f},
        {UP | RIGHT, s, -s, 5.497787f},
        {LEFT | DOWN, -s, s, 2.3561945f},
        {UP | DOWN | LEFT | RIGHT, s, s, 0.7853982f},
    };
    // Of two opposite directions the later rule wins: right beats left and down beats up. All four
    // held therefore give down-right at a quarter of PI. The y axis points down, so up is 4.71 and
    // down is 1.57.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.held);
        player[0].x = 300.0f;
        player[0].y = 200.0f;
        // No case expects an angle of 1.0, so a facing that was not updated shows up as a failure.
        player[0].angle = 1.0f;
        play_sim_hold(0, c.held);
        play_sim_run(1);
        EXPECT_EQ(player[0].vx, c.vx);
        EXPECT_EQ(player[0].vy, c.vy);
        EXPECT_EQ(player[0].angle, c.angle);
        EXPECT_EQ(player[0].x, 300.0f + c.vx);
    }
    // Letting go stops the player but keeps its facing.
    play_sim_hold(0, 0);
    // The last case left the player facing down-right, and that 0.785 must survive the release.
    play_sim_run(1);
    EXPECT_EQ(player[0].vx, 0.0f);
    EXPECT_EQ(player[0].angle, 0.7853982f);
}

TEST_F(GamePlay, ThePlayerStaysInsideTheArena)
{
    play_sim_hold(0, 2 | 8); // down and right
    // At 2.83 pixels a tick on each axis, the way from the start to the corner takes about 108
    // ticks and the way back across the arena about 215, so 300 reaches the edge both times.
    play_sim_run(300);
    // The limit applies to the 32-pixel sprite and not to its smaller collision box: 640 - 32 =
    // 608 and 480 - 32 = 448.
    EXPECT_EQ(player[0].x, 608.0f);
    EXPECT_EQ(player[0].y, 448.0f);
    play_sim_hold(0, 1 | 4);
    play_sim_run(300);
    EXPECT_EQ(player[0].x, 0.0f);
    EXPECT_EQ(player[0].y, 0.0f);
    // The box follows.
    EXPECT_EQ(ovx_get_collision_object_left_x(player[0].object), 8.0f);
}

TEST_F(GamePlay, AHeldFireButtonFiresAVolleyEverySeventhTick)
{
    struct {
        int32_t weapon;
        int shots;
        std::vector<float> angles;
    } weapons[] = {
        {WEAPON_SINGLE, 10, {PI_F}},
        {WEAPON_TWIN, 20, {static_cast<float>(PI_F - 0.2), static_cast<float>(PI_F + 0.2)}},
        {WEAPON_TRIPLE, 30, {PI_F, static_cast<float>(PI_F - 0.2), static_cast<float>(PI_F + 0.2)}},
    };
    // Seventy ticks hold ten volleys, on ticks 0, 7, 14 and so on up to 63, so the shot count is
    // ten times the number of barrels.
    for (const auto &w : weapons) {
        SCOPED_TRACE(w.weapon);
        for (ENTITY &s : player_shot)
            s.active = false;
        session.weapon = w.weapon;
        // With a wait left over from the previous weapon the first volley would come late, and the
        // checks at t == 0 need it in the very first tick.
        player[0].timer = 0;
        play_sim_hold(4, 4); // fire left
        int launched = 0;
        bool before[MAX_PLAYER_SHOTS];
        for (int t = 0; t < 70; t++) {
            for (int i = 0; i < MAX_PLAYER_SHOTS; i++)
                before[i] = player_shot[i].active;
            // The flags are copied before the tick, so a slot that is active now and was not
            // before marks a shot launched in this tick.
            play_sim_run(1);
            int first = -1;
            // Shots leave only in projectile_logic, after the player fired, so a slot freed this tick is
            // not taken again in it.
            for (int i = 0; i < MAX_PLAYER_SHOTS; i++) {
                if (!before[i] && player_shot[i].active) {
                    if (first < 0)
                        first = i;
                    launched++;
                }
            }
            if (t == 0) {
                ASSERT_GE(first, 0);
                // The array was emptied above, so the first volley fills neighbouring slots in the
                // order its angles are listed. For the triple weapon the middle shot comes first.
                for (size_t k = 0; k < w.angles.size(); k++)
                    EXPECT_EQ(player_shot[first + k].angle, w.angles[k]);
                // The 16-pixel shot starts centred in the 32-pixel player, 8 pixels in, and has
                // already moved once because projectiles run after the player in the same tick.
                EXPECT_EQ(player_shot[first].x, 304.0f + 8.0f + player_shot[first].vx);
                EXPECT_FLOAT_EQ(std::hypot(player_shot[first].vx, player_shot[first].vy), 12.0f);
            }
        }
        EXPECT_EQ(launched, w.shots);
        // The stored angle is the aim itself; the 0.2 spread of the outer shots does not go into
        // it.
        EXPECT_EQ(session.fire_angle, PI_F);
    }
}

TEST_F(GamePlay, AFullShotArrayStillSpendsTheVolley)
{
    // Motionless shots in the middle of the arena neither leave nor hit anything, so every slot
    // stays taken through the tick.
    for (ENTITY &s : player_shot) {
        s.active = true;
        s.x = 100.0f;
        s.y = 100.0f;
        s.vx = s.vy = 0.0f;
    }
    play_sim_hold(4, 1);
    play_sim_run(1);
    // The wait starts even though no slot was free, so a full array does not make the player try
    // again on each tick.
    EXPECT_EQ(player[0].timer, 6);
    for (const ENTITY &s : player_shot)
        EXPECT_EQ(s.x, 100.0f);
    // Freed slots are taken lowest first.
    player_shot[9].active = false;
    player_shot[5].active = false;
    player[0].timer = 0;
    // Called directly, the shot is not moved afterwards, so its x below is the bare start position
    // without a step of vx. The single weapon takes one slot, which is why slot 9 stays free.
    player_fire_shot(0.0f);
    EXPECT_TRUE(player_shot[5].active);
    EXPECT_FALSE(player_shot[9].active);
    EXPECT_EQ(player_shot[5].x, player[0].x + 8.0f);
}

TEST_F(GamePlay, MouseAimedShotsFlyThroughTheCrossHair)
{
    settings.controller_type = CONTROLLER_TYPE_MOUSE;
    player[0].timer = 0;
    // The pointer is 100 pixels right of and 100 below the player's centre, which gives an angle
    // of exactly a quarter of PI.
    ovx_mouse_x = player[0].x + 16.0f + 100.0f;
    ovx_mouse_y = player[0].y + 16.0f + 100.0f;
    play_sim_run(1);
    EXPECT_FLOAT_EQ(session.fire_angle, PI_F / 4.0f);
    // The aim follows the pointer without the button, but only the button fires.
    EXPECT_EQ(play_sim_active(player_shot, MAX_PLAYER_SHOTS), 0);
    ovx_mouse_button[0] = true;
    play_sim_run(1);
    ASSERT_EQ(play_sim_active(player_shot, MAX_PLAYER_SHOTS), 1);
    // The shot's centre is on the line from the player's centre through the pointer.
    const ENTITY &s = player_shot[0];
    // On a 45-degree line both distances from the player's centre are equal. The 8 and 16 turn the
    // corners of shot and player into centres.
    EXPECT_NEAR(s.x + 8.0f - (player[0].x + 16.0f), s.y + 8.0f - (player[0].y + 16.0f), 1e-3);
    // In mouse mode the direction keys still move the player; 8 is right.
    play_sim_hold(0, 8);
    play_sim_run(1);
    EXPECT_EQ(player[0].vx, 4.0f);
}

namespace
{

// Ties one binding to an axis of joystick 0, the one whose state sticks() writes. The range from
// -1 to 1 around 0 passes the raw values on unscaled.
void bind_axis(int binding, int stick, int axis)
{
    OVX_CONTROLLER_BINDING &b = controller->binding[binding];
    b.type = OVX_CONTROLLER_BINDING_JOYSTICK_AXIS;
    b.joystick = 0;
    b.stick = stick;
    b.axis = axis;
    b.min = -1.0f;
    b.mid = 0.0f;
    b.max = 1.0f;
    b.flags = 0;
}

// The first pair is the movement stick and the second the firing stick, as the bindings in the
// next test assign them. Axis 0 is horizontal and axis 1 vertical.
void sticks(float lx, float ly, float rx, float ry)
{
    ovx_joystick_state[0].stick[0].axis[0] = lx;
    ovx_joystick_state[0].stick[0].axis[1] = ly;
    ovx_joystick_state[0].stick[1].axis[0] = rx;
    ovx_joystick_state[0].stick[1].axis[1] = ry;
}

} // namespace

TEST_F(GamePlay, AnalogSticksIgnoreTheirFirstTenthAndFireBeyondAFifth)
{
    settings.controller_type = CONTROLLER_TYPE_ANALOG;
    // One binding for each axis is enough here: 0 and 2 carry vertical and horizontal movement, 4
    // and 6 the same for firing.
    bind_axis(0, 0, 1);
    bind_axis(2, 0, 0);
    bind_axis(4, 1, 1);
    bind_axis(6, 1, 0);
    player[0].angle = 2.0f;
    player[0].timer = 0;
    // Movement at 0.05 is below a tenth, and the firing stick's deflection of about 0.18 is below
    // a fifth, so the player neither moves, turns nor fires.
    sticks(0.05f, 0.0f, 0.1f, 0.15f);
    play_sim_run(1);
    EXPECT_EQ(player[0].x, 304.0f);
    EXPECT_EQ(player[0].angle, 2.0f);
    EXPECT_EQ(play_sim_active(player_shot, MAX_PLAYER_SHOTS), 0);
    // Two thirds of the way is full speed.
    sticks(0.0f, 0.7f, 0.5f, 0.0f);
    play_sim_run(1);
    // The deflection is multiplied by 1.5 and capped at 1: 0.7 becomes 1.05, then 1, which is the
    // full speed of 4.
    EXPECT_FLOAT_EQ(player[0].vy, 4.0f);
    EXPECT_FLOAT_EQ(player[0].angle, PI_F / 2.0f);
    EXPECT_EQ(session.fire_angle, 0.0f);
    EXPECT_EQ(play_sim_active(player_shot, MAX_PLAYER_SHOTS), 1);
    sticks(0.2f, 0.0f, 0.0f, 0.0f);
    play_sim_run(1);
    // The dead zone is a threshold and is not subtracted: 0.2 * 1.5 = 0.3 of full speed, not the
    // value counted from 0.1 on.
    EXPECT_NEAR(player[0].vx, 4.0f * 0.3f, 1e-5);
    sticks(0.0f, 0.0f, 0.0f, 0.0f);
}

TEST_F(GamePlay, TouchSticksSplitTheScreenAndFireOnlyWhenPushedFarEnough)
{
    settings.controller_type = CONTROLLER_TYPE_TOUCH + 1;
    // The two fingers land on either side of x = 320. A touch at 319.9 belongs to the movement
    // stick, one at exactly 320 to the firing stick.
    ovx_touch[1] = OVX_TOUCH{true, false, 0, 0, 319.9f, 300.0f, true};
    ovx_touch[2] = OVX_TOUCH{true, false, 0, 0, 320.0f, 300.0f, false};
    play_sim_run(1);
    EXPECT_TRUE(session.touch_stick[0].active);
    EXPECT_EQ(session.touch_stick[0].touch, 1);
    EXPECT_TRUE(session.touch_stick[1].active);
    EXPECT_EQ(session.touch_stick[1].touch, 2);
    // The fire finger rests within 0.4 of full deflection: nothing fires.
    ovx_touch[2].x = 320.0f + 0.4f * 64.0f / 1.5f - 0.5f;
    // The finger is 0.4 * 64 / 1.5 - 0.5 = 16.57 pixels from where it went down. At 1.5 / 64 for
    // each pixel that is a deflection of 0.39, just under the limit.
    play_sim_run(10);
    EXPECT_EQ(play_sim_active(player_shot, MAX_PLAYER_SHOTS), 0);
    EXPECT_FLOAT_EQ(session.fire_angle, 0.0f);
    ovx_touch[2].y = 300.0f - 40.0f;
    // With 40 pixels upwards added, the finger is about 43 pixels away, a deflection of just over
    // 1, and the shot leaves.
    play_sim_run(1);
    EXPECT_EQ(play_sim_active(player_shot, MAX_PLAYER_SHOTS), 1);
    // The move finger drags the player; lifted, the stick lets go and the player stops.
    ovx_touch[1].x = 319.9f - 64.0f;
    play_sim_run(1);
    // A drag of 64 pixels would count as 1.5 and is capped, so the player moves at 4 and not at 6.
    EXPECT_FLOAT_EQ(player[0].vx, -4.0f);
    ovx_touch[1].active = false;
    play_sim_run(1);
    EXPECT_FALSE(session.touch_stick[0].active);
    EXPECT_EQ(player[0].vx, 0.0f);
    // A new finger on the left is taken on the next tick.
    ovx_touch[3] = OVX_TOUCH{true, false, 0, 0, 100.0f, 100.0f, false};
    play_sim_run(1);
    EXPECT_EQ(session.touch_stick[0].touch, 3);
}

TEST_F(GamePlay, BoxesOverlapWhenTheirInclusiveEdgesMeet)
{
    struct {
        float dx, dy;
        bool hit;
    } cases[] = {{15, 0, true}, {16, 0, false}, {-15, 15, true}, {0, -16, false}, {15, 15, true}};
    // The player's box starts at 304 + 8 = 312. A demon 15 pixels off on an axis still shares one
    // row or column of pixels with it, while one 16 off lies right beside it.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        // A hit in the previous case took a life, changed the game state and switched the player
        // off, so all three are set again for each case.
        session.lives = 3;
        session.game_state = GAME_STATE_PLAY;
        player[0].active = true;
        ENTITY *d = play_sim_place(enemy, MAX_ENEMIES, ENEMY_TYPE_DEMON, 304.0f + c.dx, 224.0f + c.dy);
        // The demon would otherwise take a step towards the player before the boxes are compared,
        // and the distances in the table would no longer hold.
        d->speed = 0.0f;
        enemy_logic();
        EXPECT_EQ(session.lives, c.hit ? 2 : 3);
        EXPECT_EQ(d->active, !c.hit);
        d->active = false;
    }
}

TEST_F(GamePlay, DemonsLeaveOnlyBeyondTwoPixelsOutsideTheirSpawnPoints)
{
    ENTITY *d = play_sim_place(enemy, MAX_ENEMIES, ENEMY_TYPE_DEMON, -32.0f, 224.0f);
    play_sim_run(1);
    EXPECT_TRUE(d->active);
    // Without an active player the demon stops chasing and speeds up by 1.01 along its own
    // heading, so the hand-set velocity decides where it goes.
    player[0].active = false;
    d->x = -33.5f;
    d->vx = -1.0f;
    d->vy = 0.0f;
    enemy_logic();
    // One step gives -33.5 - 1.01 = -34.51, which is past the limit of 2 pixels beyond the spawn
    // line at -32.
    EXPECT_FLOAT_EQ(d->x, -34.51f);
    EXPECT_FALSE(d->active);
}

TEST_F(GamePlay, ArchdemonsChaseAtHalfSpeedAndShootStraightAtThePlayer)
{
    ovx_srand(&session.rng_state, 5);
    // With a demon rate of 0 and an archdemon rate of 1000 the spawn is certain to be an
    // archdemon. The fire rate of 1000 likewise makes it shoot as soon as its timer allows.
    session.level = LEVEL{0, 3.0f, 1000, 1000};
    enemy_spawn_logic_normal();
    ENTITY &a = enemy[0];
    ASSERT_TRUE(a.active);
    ASSERT_EQ(a.type, ENEMY_TYPE_ARCHDEMON);
    EXPECT_GE(a.speed, 1.0f);
    EXPECT_LE(a.speed, 1.5f);
    EXPECT_EQ(a.timer, 60);
    a.x = 100.0f;
    // This is the player's own row, so the shot flies level to the right and its whole speed of 6
    // is in vx.
    a.y = 224.0f;
    // These calls only use up the timer of 60. Even at 1.5 pixels a tick the archdemon covers just
    // 90 of the 204 pixels to the player, so it doesn't touch them first.
    for (int t = 0; t < 60; t++)
        enemy_logic();
    EXPECT_EQ(play_sim_active(enemy_shot, MAX_ENEMY_SHOTS), 0);
    enemy_logic();
    ASSERT_EQ(play_sim_active(enemy_shot, MAX_ENEMY_SHOTS), 1);
    EXPECT_EQ(enemy_shot[0].timer, 0); // does not bounce
    EXPECT_FLOAT_EQ(enemy_shot[0].vx, 6.0f);
    EXPECT_EQ(a.timer, 60);
    EXPECT_EQ(particle[0].type, 1);
}

TEST_F(GamePlay, AFullEnemyArraySpawnsNothingButStillRollsTheDice)
{
    for (ENTITY &e : enemy) {
        e.active = true;
        e.type = ENEMY_TYPE_DEMON;
    }
    session.level = LEVEL{1000, 2.0f, 1000, 0};
    ovx_srand(&session.rng_state, 42);
    enemy_spawn_logic_normal();
    uint64_t rolled = 42;
    // One roll for each kind of enemy is made before a free slot matters, so a full array does not
    // shift the random numbers that follow.
    ovx_rand(&rolled);
    ovx_rand(&rolled);
    EXPECT_EQ(session.rng_state, rolled);
    // Story-Easy rolls against three times the range.
    for (ENTITY &e : enemy)
        e.active = false;
    session.level = LEVEL{999, 2.0f, 0, 0};
    int spawned = 0;
    for (int i = 0; i < 3000; i++) {
        enemy_spawn_logic_easy();
        // The array is emptied after every call, so each one adds only its own spawn. A rate of
        // 999 against a range of 3000 gives about a third, near 1000 in 3000 calls, and the margin
        // of 90 is about three and a half standard deviations.
        spawned += play_sim_active(enemy, MAX_ENEMIES);
        for (ENTITY &e : enemy)
            e.active = false;
    }
    EXPECT_NEAR(spawned, 1000, 90);
}

TEST_F(GamePlay, TheDarkOrbDescendsSweepsAndFiresOnTheBeat)
{
    for (int32_t mode : {GAME_MODE_STORY, GAME_MODE_STORY_EASY}) {
        SCOPED_TRACE(mode);
        session.game_mode = mode;
        for (ENTITY &s : enemy_shot)
            s.active = false;
        player[0].x = 304.0f;
        player[0].y = 440.0f;
        enemy_spawn_dark_orb();
        int first_shot = -1;
        float min_x = 1e9f, max_x = -1e9f;
        for (int t = 0; t < 1200; t++) {
            // The orb's tick is read before enemy_logic runs, so first_shot holds the count with
            // which the firing tick began.
            int tick = enemy[0].tick;
            enemy_logic();
            player[0].active = true; // the player stays out of reach of the rings here
            if (first_shot < 0 && play_sim_active(enemy_shot, MAX_ENEMY_SHOTS) > 0)
                first_shot = tick;
            // The sweep is measured only once the orb has come down to its fighting height of 48.
            if (enemy[0].y >= 48.0f) {
                min_x = std::min(min_x, enemy[0].x);
                max_x = std::max(max_x, enemy[0].x);
            }
        }
        EXPECT_EQ(first_shot, mode == GAME_MODE_STORY ? 480 : 540);
        EXPECT_EQ(enemy[0].y, 48.0f);
        // A 64-pixel orb is centred at x = 288, so the sweep must go more than 48 pixels to either
        // side.
        EXPECT_LT(min_x, 240.0f);
        EXPECT_GT(max_x, 336.0f);
        // Shots bounce, and during the fight only they count as enemies.
        EXPECT_EQ(enemy_shot[0].timer, 1);
        // The orb and its 32 shield segments are still active in the enemy array but are left out
        // of the count.
        EXPECT_EQ(enemy_count(), play_sim_active(enemy_shot, MAX_ENEMY_SHOTS));
        for (ENTITY &s : enemy_shot)
            s.active = false;
        EXPECT_EQ(enemy_count(), 0);
        // The rings circle the orb's centre at radius 96 and 128.
        float cx = enemy[0].x + 32.0f, cy = enemy[0].y + 32.0f;
        // Slot 1 is on the inner ring and slot 32 on the outer one. Adding 8 gives the centre of a
        // 16-pixel segment.
        EXPECT_NEAR(std::hypot(enemy[1].x + 8.0f - cx, enemy[1].y + 8.0f - cy), 96.0, 1e-3);
        EXPECT_NEAR(std::hypot(enemy[32].x + 8.0f - cx, enemy[32].y + 8.0f - cy), 128.0, 1e-3);
        for (ENTITY &e : enemy)
            e.active = false;
    }
}

TEST_F(GamePlay, AShieldSegmentAbsorbsAShotAndThenStaysOpenAndHarmless)
{
    enemy_spawn_dark_orb();
    // The descent is skipped by hand, and the enemy_logic call after it sets the rings around the
    // orb's new place. The segment's position is only usable after that.
    enemy[0].y = 48.0f;
    enemy_logic();
    ENTITY &seg = enemy[5];
    ENTITY *shot = play_sim_place(player_shot, MAX_PLAYER_SHOTS, 0, seg.x, seg.y);
    projectile_logic();
    EXPECT_FALSE(shot->active);
    // The hit opens the segment for 30 ticks and uses up the shot, so the orb behind it keeps all
    // 160 hit points.
    EXPECT_EQ(seg.timer, 30);
    EXPECT_EQ(enemy[0].count, 160);
    // While open it lets shots through, each one shortening its open time.
    shot = play_sim_place(player_shot, MAX_PLAYER_SHOTS, 0, seg.x, seg.y);
    projectile_logic();
    EXPECT_TRUE(shot->active);
    EXPECT_EQ(seg.timer, 29);
    shot->active = false;
    // An open segment does not hurt the player.
    player[0].x = seg.x - 8.0f;
    player[0].y = seg.y - 8.0f;
    // The orb stands still for this step, so the segment stays over the player, who was placed
    // centre on centre with it.
    enemy[0].vx = 0.0f;
    enemy_logic();
    EXPECT_EQ(session.lives, 3);
    EXPECT_TRUE(player[0].active);
}

TEST_F(GamePlay, TheOrbsLastHitPointTakesItsShieldAndEveryEnemyShotWithIt)
{
    enemy_spawn_dark_orb();
    enemy[0].y = 48.0f;
    enemy_logic();
    // One bouncing and one plain shot are in flight, so both kinds must be cleared when the orb
    // falls.
    enemy_fire_shot(true, 10.0f, 10.0f, 0.0f);
    enemy_fire_shot(false, 600.0f, 10.0f, 0.0f);
    for (ENTITY &p : particle)
        p.active = false;
    session.multiplier = 3;
    enemy[0].count = 2;
    // A 16-pixel shot is centred in the 64-pixel orb at (64 - 16) / 2 = 24, inside both rings.
    ENTITY *shot = play_sim_place(player_shot, MAX_PLAYER_SHOTS, 0, enemy[0].x + 24.0f, enemy[0].y + 24.0f);
    projectile_logic();
    EXPECT_FALSE(shot->active);
    EXPECT_EQ(enemy[0].count, 1);
    // Unlike an open shield segment, the orb can be hit while its timer runs: the next shot, with
    // no enemy tick in between, takes the last hit point.
    EXPECT_EQ(enemy[0].timer, 30);
    EXPECT_TRUE(enemy[0].active);
    clear_texts();
    shot = play_sim_place(player_shot, MAX_PLAYER_SHOTS, 0, enemy[0].x + 24.0f, enemy[0].y + 24.0f);
    projectile_logic();
    EXPECT_FALSE(enemy[0].active);
    EXPECT_EQ(enemy[0].count, 0);
    EXPECT_EQ(play_sim_active(enemy, MAX_ENEMIES), 0);
    EXPECT_EQ(play_sim_active(enemy_shot, MAX_ENEMY_SHOTS), 0);
    // The orb is worth 10000, here times the multiplier of 3. The hit before the last one adds
    // nothing to the score.
    EXPECT_EQ(session.score, 30000);
    EXPECT_EQ(texts(), std::vector<std::string>{"30000"});
    int black = 0, green = 0;
    for (const ENTITY &p : particle) {
        black += p.active && p.type == 9;
        green += p.active && p.type == 10;
    }
    EXPECT_EQ(black, 64);
    EXPECT_EQ(green, 128);
    // Slot 0 still holds the orb, so the arena counts as clear.
    EXPECT_EQ(enemy_count(), 0);
}

TEST_F(GamePlay, KillsScoreTimesTheMultiplierAndReleaseASpirit)
{
    struct {
        int32_t type, multiplier, points;
        int burst_first;
    } kills[] = {
        {ENEMY_TYPE_DEMON, 4, 100, 4}, {ENEMY_TYPE_ARCHDEMON, 2, 200, 6}, {ENEMY_TYPE_DEMON, 10, 250, 4}};
    // A demon is worth 25 and an archdemon 100 before the multiplier: 25 * 4 = 100, 100 * 2 = 200
    // and 25 * 10 = 250.
    for (const auto &k : kills) {
        SCOPED_TRACE(k.points);
        session.score = 0;
        session.multiplier = k.multiplier;
        clear_texts();
        for (ENTITY &p : particle)
            p.active = false;
        ENTITY *e = play_sim_place(enemy, MAX_ENEMIES, k.type, 100.0f, 100.0f);
        e->vx = 2.0f;
        e->vy = -1.0f;
        play_sim_place(player_shot, MAX_PLAYER_SHOTS, 0, 108.0f, 108.0f);
        projectile_logic();
        EXPECT_FALSE(e->active);
        EXPECT_EQ(session.score, k.points);
        EXPECT_EQ(texts(), std::vector<std::string>{std::to_string(k.points)});
        // current_text_particle is the next slot to be written, so 31 further round the ring of 32
        // is the latest text. It is placed at the dead enemy's centre, 100 + 16.
        EXPECT_EQ(text_particle[(current_text_particle + 31) % 32].x, 116.0f);
        ENTITY &spirit = powerup[0];
        ASSERT_TRUE(spirit.active);
        EXPECT_EQ(spirit.x, 108.0f);
        // The spirit drifts on with half the velocity of the enemy it came from.
        EXPECT_EQ(spirit.vx, 1.0f);
        EXPECT_EQ(spirit.vy, -0.5f);
        EXPECT_EQ(spirit.timer, 120);
        // The next case looks for its spirit in slot 0 again, so this one has to give the slot
        // back.
        spirit.active = false;
        int first = 0, second = 0;
        for (const ENTITY &p : particle) {
            first += p.active && p.type == k.burst_first;
            second += p.active && p.type == k.burst_first + 1;
        }
        EXPECT_EQ(first, 6);
        EXPECT_EQ(second, 3);
    }
}

TEST_F(GamePlay, OneShotTakesOutEverythingItOverlaps)
{
    play_sim_place(enemy, MAX_ENEMIES, ENEMY_TYPE_DEMON, 100.0f, 100.0f);
    play_sim_place(enemy, MAX_ENEMIES, ENEMY_TYPE_DEMON, 104.0f, 100.0f);
    play_sim_place(player_shot, MAX_PLAYER_SHOTS, 0, 108.0f, 108.0f);
    projectile_logic();
    EXPECT_EQ(play_sim_active(enemy, MAX_ENEMIES), 0);
    // Two demons at 25 points each: the shot is checked against the remaining enemies even after
    // its first hit.
    EXPECT_EQ(session.score, 50);
}

// A shot looks only at the enemies near it; on and beside every 64-pixel line from far off the
// arena to far beyond it, every demon a shot overlaps still falls, and no other.
TEST_F(GamePlay, EveryDemonAShotOverlapsFallsWhereverTheyMeet)
{
    std::vector<float> at = {-5000.0f, 5000.0f};
    for (float line = -320.0f; line <= 960.0f; line += 64.0f) {
        // The offsets fall on the line, a quarter pixel to either side, and around multiples of
        // 16, where boxes begin to touch or to cross into the next strip.
        for (float d : {-48.0f, -32.5f, -17.0f, -16.0f, -1.0f, -0.25f, 0.0f, 0.25f, 15.0f, 16.0f, 31.0f})
            at.push_back(line + d);
    }
    unsigned seed = 7;
    const auto pick = [&] {
        // A small generator of its own keeps the positions independent of the game's random state.
        // The lowest bits of such a generator repeat quickly, so they are shifted out.
        seed = seed * 1103515245u + 12345u;
        return at[(seed >> 8) % at.size()];
    };
    for (int round = 0; round < 40; round++) {
        for (ENTITY &e : enemy)
            e.active = false;
        for (ENTITY &s : player_shot)
            s.active = false;
        for (int i = 0; i < MAX_ENEMIES; i++) {
            ENTITY *e = play_sim_place(enemy, MAX_ENEMIES, ENEMY_TYPE_DEMON, pick(), pick());
            // The expected overlaps are worked out before projectile_logic runs, so the boxes have
            // to be moved to their entities by hand first.
            ovx_move_collision_object_xy(e->object, e->x, e->y);
        }
        std::vector<bool> overlapped(MAX_ENEMIES, false);
        for (int i = 0; i < MAX_PLAYER_SHOTS; i++) {
            // Each shot next to an enemy, so that most of them meet something.
            const ENTITY &near = enemy[i];
            ENTITY *s = play_sim_place(player_shot, MAX_PLAYER_SHOTS, 0, near.x + pick() / 16.0f,
                                       near.y + pick() / 16.0f);
            // A shot at rest is tested in projectile_logic exactly where its box was placed for
            // the comparison.
            s->vx = s->vy = 0.0f;
            ovx_move_collision_object_xy(s->object, s->x, s->y);
            // Every shot is compared with every enemy, without any shortcut by distance, and this
            // gives the result that projectile_logic must match.
            for (int k = 0; k < MAX_ENEMIES; k++)
                overlapped[k] = overlapped[k] || ovx_check_object_collision(s->object, enemy[k].object);
        }
        projectile_logic();
        int fell = 0;
        for (int k = 0; k < MAX_ENEMIES; k++) {
            EXPECT_EQ(!enemy[k].active, overlapped[k])
                << "round " << round << ", enemy " << k << " at " << enemy[k].x << ", " << enemy[k].y;
            fell += overlapped[k];
        }
        // A round in which hardly anything overlapped would prove little, so each one must bring
        // down more than 20 demons.
        EXPECT_GT(fell, 20) << "round " << round;
    }
}

TEST_F(GamePlay, EveryTenthSpiritRaisesTheMultiplierUpToTen)
{
    ENTITY &p = player[0];
    auto collect = [&] {
        // The 16-pixel spirit is centred on the 32-pixel player, so the next powerup_logic call
        // collects it.
        generate_powerup(0, p.x + 8.0f, p.y + 8.0f, 0.0f, 0.0f);
        powerup_logic();
    };
    for (int i = 0; i < 9; i++)
        collect();
    EXPECT_EQ(session.multiplier, 1);
    EXPECT_EQ(session.multiplier_tick, 9);
    EXPECT_EQ(session.score, 90);
    clear_texts();
    collect();
    EXPECT_EQ(session.multiplier, 2);
    EXPECT_EQ(session.multiplier_tick, 0);
    // The tenth spirit is paid at the old multiplier, and only then is the new one announced, in a
    // second text above the player.
    EXPECT_EQ(texts(), (std::vector<std::string>{"10", "x2"}));
    EXPECT_EQ(text_particle[(current_text_particle + 31) % 32].y, p.y - 16.0f);
    // The tenth spirit at 9 is worth 90, and reaches the maximum.
    session.multiplier = 9;
    session.multiplier_tick = 9;
    session.score = 0;
    clear_texts();
    collect();
    EXPECT_EQ(session.score, 90);
    EXPECT_EQ(session.multiplier, 10);
    EXPECT_EQ(texts(), (std::vector<std::string>{"90", "Max"}));
    // At 10 each further group of ten only starts counting again.
    for (int i = 0; i < 10; i++)
        collect();
    EXPECT_EQ(session.multiplier, 10);
    EXPECT_EQ(session.multiplier_tick, 0);
    // Ten more spirits at the full multiplier add 10 * 10 * 10 = 1000 to the 90 from before.
    EXPECT_EQ(session.score, 90 + 1000);
    // A spirit fades away after 120 ticks.
    generate_powerup(0, 10.0f, 10.0f, 0.0f, 0.0f);
    for (int t = 0; t < 119; t++)
        powerup_logic();
    EXPECT_TRUE(powerup[0].active);
    powerup_logic();
    EXPECT_FALSE(powerup[0].active);
}

TEST_F(GamePlay, WithSixtyFourSpiritsAboutAKillReleasesNone)
{
    for (int i = 0; i < MAX_POWERUPS; i++)
        generate_powerup(0, 10.0f, 10.0f + i, 0.0f, 0.0f);
    ENTITY *e = play_sim_place(enemy, MAX_ENEMIES, ENEMY_TYPE_DEMON, 400.0f, 100.0f);
    play_sim_place(player_shot, MAX_PLAYER_SHOTS, 0, 408.0f, 108.0f);
    projectile_logic();
    EXPECT_FALSE(e->active);
    // The kill still counts with the array full; the new spirit is dropped and no older one makes
    // room for it, as the unchanged x values show.
    EXPECT_EQ(play_sim_active(powerup, MAX_POWERUPS), 64);
    for (const ENTITY &s : powerup)
        EXPECT_EQ(s.x, 10.0f);
}

TEST_F(GamePlay, ShotsLeaveTheArenaPastItsEdgesAndOrbShotsBounceThreeTimes)
{
    ENTITY *s = play_sim_place(player_shot, MAX_PLAYER_SHOTS, 0, 628.0f, 100.0f);
    // The first step ends at 628 + 12 = 640, which still counts as inside. The second reaches 652,
    // and the shot is removed.
    s->vx = 12.0f;
    projectile_logic();
    EXPECT_EQ(s->x, 640.0f);
    EXPECT_TRUE(s->active);
    projectile_logic();
    EXPECT_FALSE(s->active);

    // Through a corner: both walls in one tick.
    player[0].active = false;
    // Flying up and left at 6, the shot moves about 4.24 on each axis and passes both walls from
    // (4, 4). Each wall costs one of its three bounces, so one is left.
    enemy_fire_shot(true, 4.0f, 4.0f, 5.0f * PI_F / 4.0f);
    ENTITY &b = enemy_shot[0];
    projectile_logic();
    EXPECT_EQ(b.count, 1);
    EXPECT_GT(b.vx, 0.0f);
    EXPECT_GT(b.vy, 0.0f);
    // Its last bounce used, it leaves like any other shot.
    b.x = 620.0f;
    b.y = 200.0f;
    b.vx = 6.0f;
    b.vy = 0.0f;
    projectile_logic();
    EXPECT_EQ(b.count, 0);
    EXPECT_LT(b.vx, 0.0f);
    // The shot is sent at the same wall again with no bounces left, so this time it must pass x =
    // 640 and be removed.
    b.vx = 6.0f;
    for (int t = 0; t < 10 && b.active; t++)
        projectile_logic();
    EXPECT_FALSE(b.active);
    EXPECT_GT(b.x, 640.0f);
}

TEST_F(GamePlay, AnEnemyShotKillsAndTheLastLifeEndsInGameOver)
{
    session.lives = 1;
    enemy_fire_shot(false, 310.0f, 230.0f, 0.0f);
    play_sim_run(1);
    EXPECT_EQ(session.lives, 0);
    // With no life left the state goes to game over instead of the respawn wait, but the 180-tick
    // delay is set all the same.
    EXPECT_EQ(session.game_state, GAME_STATE_GAME_OVER);
    EXPECT_FALSE(enemy_shot[0].active);
    EXPECT_EQ(session.death_time, 180);
}

TEST(GameParticles, ParticlesFadeOverTheirLifeAndAFullArrayDropsNewOnes)
{
    // These tests start no game, so the arrays may still hold what earlier tests left behind.
    // Clearing them makes the new particles start at slot 0.
    for (ENTITY &p : particle)
        p.active = false;
    generate_particle(3, 1, 0.0f, 0.0f, 0.0f, 1.0f);
    generate_particle(0, 3, 10.0f, 20.0f, PI_F / 2.0f, 2.0f);
    particle_logic();
    // A particle made with life 1 is gone before it could be drawn.
    EXPECT_FALSE(particle[0].active);
    EXPECT_TRUE(particle[1].active);
    EXPECT_FLOAT_EQ(particle[1].y, 22.0f);
    EXPECT_EQ(particle[1].timer, 2);
    // count keeps the life the particle was made with while timer runs down, so after one tick 2
    // of 3 are left and the two together tell how far it has faded.
    EXPECT_EQ(particle[1].count, 3);
    particle_logic();
    particle_logic();
    EXPECT_FALSE(particle[1].active);
    for (int i = 0; i < MAX_PARTICLES; i++)
        generate_particle(0, 50, static_cast<float>(i), 0.0f, 0.0f, 0.0f);
    // The x of 999 marks the particle that must not appear. The loop above uses slot numbers as x,
    // so this works only while MAX_PARTICLES is below 1000.
    generate_particle(5, 50, 999.0f, 0.0f, 0.0f, 0.0f);
    for (const ENTITY &p : particle)
        EXPECT_NE(p.x, 999.0f);
}

TEST(GameParticles, TheThirtyThirdTextReplacesTheFirstWhileItStillRises)
{
    current_text_particle = 0;
    for (int i = 0; i < 33; i++)
        generate_text_particle(std::to_string(i).c_str(), 30, 100.0f, 200.0f);
    // Text number 32 went round the ring into slot 0 and replaced "0" there, although that one had
    // not run out.
    EXPECT_STREQ(text_particle[0].text, "32");
    EXPECT_STREQ(text_particle[1].text, "1");
    EXPECT_EQ(current_text_particle, 1);
    std::string long_text(100, 'x');
    generate_text_particle(long_text.c_str(), 30, 0.0f, 0.0f);
    // A text of 100 characters is cut to 63.
    EXPECT_EQ(std::string(text_particle[1].text), std::string(63, 'x'));
    for (int t = 0; t < 29; t++)
        particle_text_logic();
    EXPECT_TRUE(text_particle[0].active);
    // A text rises half a pixel a tick: 14.5 after 29 ticks, and 15 on the thirtieth, which is
    // also the tick that ends it.
    EXPECT_EQ(text_particle[0].y, 200.0f - 14.5f);
    particle_text_logic();
    EXPECT_FALSE(text_particle[0].active);
    EXPECT_EQ(text_particle[0].y, 185.0f);
}
