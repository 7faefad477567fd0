// Headless gameplay harness: the framework without a display, the game started as the title would
// start it, and a pilot that plays through the same inputs a player would use.
#include "support/play_sim.h"

#include "game/front/detect.h"
#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/front/title.h"
#include "game/play/enemy.h"
#include "game/play/level.h"
#include "game/settings.h"
#include "game/startup.h"
#include "ovx/gui.h"
#include "ovx/music.h"
#include "ovx/ovx.h"
#include "ovx/random.h"
#include "ovx/resource.h"
#include "support/audio_capture.h"
#include "support/test_env.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{

constexpr int MOVE_KEYS[4] = {ALLEGRO_KEY_W, ALLEGRO_KEY_S, ALLEGRO_KEY_A, ALLEGRO_KEY_D};
constexpr int FIRE_KEYS[4] = {ALLEGRO_KEY_UP, ALLEGRO_KEY_DOWN, ALLEGRO_KEY_LEFT, ALLEGRO_KEY_RIGHT};

float centre_x(const ENTITY &e)
{
    return e.x + (e.type == ENEMY_TYPE_DARK_ORB ? 32.0f : e.type == ENEMY_TYPE_ORB_SHIELD ? 8.0f : 16.0f);
}

float centre_y(const ENTITY &e)
{
    return e.y + (e.type == ENEMY_TYPE_DARK_ORB ? 32.0f : e.type == ENEMY_TYPE_ORB_SHIELD ? 8.0f : 16.0f);
}

bool start(uint32_t display_flags)
{
    static bool started = false;
    if (started)
        return true;
    if (chdir(test_build_dir().c_str()) != 0)
        return false;
    reset_game_globals();
    // Sound goes to a file, so the samples load and play as they would for a player.
    audio_capture_setup();
    settings_name_the_game();
    if (!ovx_initialize("Vexmoor", 640, 480, 60.0, logic, render, display_flags | OVX_FLAG_SOUND, nullptr))
        return false;
    // A music stream still playing when Allegro shuts down at exit can deadlock its feeder thread.
    atexit([] { ovx_stop_music(); });
    // The shared fonts and the menus, the pause menu among them, as start-up makes them.
    const int sizes[3] = {60, 24, 16};
    for (int i = 0; i < 3; i++) {
        if (!ovx_load_resource(reinterpret_cast<void **>(&font[i]), OVX_RESOURCE_TYPE_TTF_FONT,
                               "data/fonts/moor_text.otf", sizes[i], 0, 0))
            return false;
    }
    ovx_set_gui_driver(nullptr);
    menus_init();
    controller = ovx_create_controller(8);
    if (!controller)
        return false;
    settings.controller_type = CONTROLLER_TYPE_NORMAL;
    detect_controller_desktop(CONTROLLER_TYPE_NORMAL);
    settings.upload_scores = false;
    // A player who has played before: the games start at once, without the first game's wait.
    settings_set(SETTING_PLAYED, "true");
    started = true;
    return true;
}

} // namespace

bool play_sim_start()
{
    return start(OVX_FLAG_NO_DISPLAY);
}

bool play_sim_start_display()
{
    return start(OVX_FLAG_KEEP_ASPECT);
}

void play_sim_no_spawn() {}

void play_sim_new_game(int32_t mode, GAME_PROC spawn, unsigned seed)
{
    srand(seed);
    ovx_srand(&session.rng_state, seed);
    play_sim_release_input();
    if (!spawn)
        spawn = mode == GAME_MODE_STORY_EASY ? enemy_spawn_logic_easy : enemy_spawn_logic_normal;
    session.enemy_spawn_logic = spawn;
    // As the title's hand-over does: its art goes before the game's comes.
    title_free_data();
    play_game(mode);
}

int play_sim_run(int ticks, const std::function<void()> &before)
{
    int run = 0;
    while (run < ticks && front.state == STATE_GAME) {
        if (before)
            before();
        logic(nullptr);
        run++;
    }
    return run;
}

void play_sim_release_input()
{
    for (bool &k : ovx_key)
        k = false;
    for (bool &b : ovx_mouse_button)
        b = false;
    for (OVX_TOUCH &t : ovx_touch)
        t.active = false;
}

void play_sim_hold(int base, unsigned mask)
{
    const int *keys = base == 0 ? MOVE_KEYS : FIRE_KEYS;
    for (int i = 0; i < 4; i++)
        ovx_key[keys[i]] = (mask >> i) & 1;
}

void play_sim_pilot()
{
    const ENTITY &p = player[0];
    float px = p.x + 16.0f, py = p.y + 16.0f;
    // Aim: the pointer on the nearest demon, archdemon or orb.
    const ENTITY *target = nullptr;
    float best = 1e9f;
    for (const ENTITY &e : enemy) {
        if (!e.active || e.type == ENEMY_TYPE_ORB_SHIELD)
            continue;
        float d = hypotf(centre_x(e) - px, centre_y(e) - py);
        if (d < best) {
            best = d;
            target = &e;
        }
    }
    ovx_mouse_button[0] = target != nullptr;
    if (target) {
        ovx_mouse_x = centre_x(*target);
        ovx_mouse_y = centre_y(*target);
    }
    // Steer: away from everything near, weighted by closeness; otherwise back towards the middle.
    float ax = 0.0f, ay = 0.0f;
    auto repel = [&](float x, float y, float reach) {
        float dx = px - x, dy = py - y, d = hypotf(dx, dy);
        if (d < reach && d > 0.0f) {
            ax += dx / d * (reach - d) / reach;
            ay += dy / d * (reach - d) / reach;
        }
    };
    for (const ENTITY &e : enemy) {
        if (e.active)
            repel(centre_x(e), centre_y(e), e.type == ENEMY_TYPE_DARK_ORB ? 160.0f : 90.0f);
    }
    for (const ENTITY &s : enemy_shot) {
        if (s.active)
            repel(s.x + 8.0f, s.y + 8.0f, 70.0f);
    }
    // The walls push back too, so the player is not cornered.
    repel(px, -40.0f, 120.0f);
    repel(px, 520.0f, 120.0f);
    repel(-40.0f, py, 120.0f);
    repel(680.0f, py, 120.0f);
    if (hypotf(ax, ay) < 0.05f) {
        ax = (320.0f - px) / 320.0f;
        ay = (300.0f - py) / 240.0f;
    }
    unsigned mask = 0;
    if (ay < -0.1f)
        mask |= 1;
    if (ay > 0.1f)
        mask |= 2;
    if (ax < -0.1f)
        mask |= 4;
    if (ax > 0.1f)
        mask |= 8;
    play_sim_hold(0, mask);
}

ENTITY *play_sim_place(ENTITY *array, int n, int32_t type, float x, float y)
{
    for (int i = 0; i < n; i++) {
        ENTITY &e = array[i];
        if (e.active)
            continue;
        e.type = type;
        e.x = x;
        e.y = y;
        e.vx = e.vy = 0.0f;
        e.speed = 2.0f;
        e.angle = 0.0f;
        e.tick = 0;
        e.timer = 0;
        e.count = 0;
        e.active = true;
        if (e.object)
            ovx_move_collision_object_xy(e.object, x, y);
        return &e;
    }
    return nullptr;
}

int play_sim_active(const ENTITY *array, int n)
{
    int active = 0;
    for (int i = 0; i < n; i++)
        active += array[i].active;
    return active;
}
