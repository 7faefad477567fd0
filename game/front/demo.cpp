// The attract mode's demo: the bot's game of Story-Easy on a seed of its own, watched until the
// player does anything at all.
#include "game/front/demo.h"

#include "game/front/state.h"
#include "game/front/watch.h"
#include "game/play/game.h"
#include "game/play/level.h"
#include "game/play/player.h"
#include "game/play/render.h"
#include "game/record/bot.h"
#include "ovx/ovx.h"

namespace
{

struct DEMO {
    int32_t idle_ticks = 0;
    bool input_seen = false;
};

DEMO demo;

} // namespace

void demo_reset()
{
    demo = DEMO{};
}

void demo_note_event(const ALLEGRO_EVENT *event)
{
    switch (event->type) {
    case ALLEGRO_EVENT_KEY_DOWN:
    case ALLEGRO_EVENT_MOUSE_BUTTON_DOWN:
    case ALLEGRO_EVENT_MOUSE_AXES:
    case ALLEGRO_EVENT_JOYSTICK_BUTTON_DOWN:
    case ALLEGRO_EVENT_TOUCH_BEGIN:
        demo.input_seen = true;
        demo.idle_ticks = 0;
        break;
    default:
        break;
    }
}

void demo_title_tick()
{
    if (++demo.idle_ticks < DEMO_IDLE_TICKS)
        return;
    demo.idle_ticks = 0;
    demo.input_seen = false;
    player_input_source = bot_input;
    // Each demo another game; the seed comes from the generator the title leaves running.
    if (!watch_begin_game(GAME_MODE_STORY_EASY, session.rng_state ^ 0x9E3779B97F4A7C15ull,
                          CONTROLLER_TYPE_MOUSE, SCREEN_REQUEST_DEMO))
        player_input_source = nullptr;
}

void demo_logic()
{
    // The pause key is the watcher's, never the game's.
    ovx_key[ALLEGRO_KEY_ESCAPE] = ovx_key[ALLEGRO_KEY_BACK] = false;
    if (demo.input_seen) {
        watch_end_game(SCREEN_REQUEST_TITLE);
        return;
    }
    GAME_EVENT event = level_game_logic();
    if (event == GAME_EVENT_OVER || event == GAME_EVENT_STORY_END)
        watch_end_game(SCREEN_REQUEST_TITLE);
}

void demo_render()
{
    render_game();
    watch_render_mark("Demo");
}
