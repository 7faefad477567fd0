// Watched games: the demo and replay playback run the game's own logic with the controls coming
// from the bot or the replay, on a screen of their own that any input (Escape, for a replay) leaves
// at once, after putting back everything of the player's that a game changes.
#include "game/front/demo.h"

#include "game/assets.h"
#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/play/game.h"
#include "game/play/level.h"
#include "game/play/player.h"
#include "game/play/render.h"
#include "game/record/bot.h"
#include "game/settings.h"
#include "ovx/hold.h"
#include "ovx/music.h"
#include "ovx/ovx.h"
#include "ovx/view.h"

#include <allegro5/allegro_font.h>

#include <cstdio>

namespace
{

// The watched game's screen, and what a game changes that belongs to the player: the settings
// (the layout, the best scores), the mode last played and whether replays are kept.
struct DEMO {
    int32_t idle_ticks = 0;
    bool input_seen = false;
    bool playing_replay = false;
    SETTINGS saved_settings = {};
    int32_t saved_game_mode = GAME_MODE_STORY;
    bool saved_keep_files = true;
    const REPLAY *watched = nullptr;            // the replay being watched
    SCREEN_REQUEST back = SCREEN_REQUEST_TITLE; // the screen it was started from
};

DEMO demo;

bool start(int32_t mode, uint64_t seed, int32_t layout)
{
    demo.saved_settings = settings;
    demo.saved_game_mode = session.game_mode;
    demo.saved_keep_files = replay_keep_files;
    replay_keep_files = false;
    demo.input_seen = false;
    prepare_seeded_game(mode, seed, layout);
    if (!game_init(mode)) {
        settings = demo.saved_settings;
        session.game_mode = demo.saved_game_mode;
        replay_keep_files = demo.saved_keep_files;
        return false;
    }
    replay_record_start();
    request_screen(SCREEN_REQUEST_WATCH);
    return true;
}

// Back to the screen the game was watched from, as it was: no score kept, nothing sent.
void stop()
{
    // Before game_exit saves the mode's best: the watched game's score is not the player's.
    settings = demo.saved_settings;
    replay_record_finish();
    game_exit();
    session.game_mode = demo.saved_game_mode;
    player_input_source = nullptr;
    replay_play(nullptr);
    ovx_clear_controller_state(controller);
    replay_keep_files = demo.saved_keep_files;
    {
        OVX_TIMER_HOLD hold(ovx_timer);
        assets_load_title();
    }
    for (bool &k : ovx_key)
        k = false;
    demo.idle_ticks = 0;
    if (demo.back == SCREEN_REQUEST_TITLE)
        select_menu(MENU_TITLE);
    request_screen(demo.back);
    demo.back = SCREEN_REQUEST_TITLE;
    ovx_play_music("data/music/title.xm");
}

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
    demo.playing_replay = false;
    player_input_source = bot_input;
    // Each demo another game; the seed comes from the generator the title leaves running.
    if (!start(GAME_MODE_STORY_EASY, session.rng_state ^ 0x9E3779B97F4A7C15ull, CONTROLLER_TYPE_MOUSE))
        player_input_source = nullptr;
}

bool demo_play_replay(const REPLAY *replay, SCREEN_REQUEST back)
{
    demo.playing_replay = true;
    demo.watched = replay;
    demo.back = back;
    replay_play(replay);
    if (start(replay->mode, replay->seed, replay->layout))
        return true;
    replay_play(nullptr);
    demo.back = SCREEN_REQUEST_TITLE;
    return false;
}

void demo_focus_changed(bool focused)
{
    if (front.state != STATE_DEMO || !demo.playing_replay || !settings.pause_when_inactive)
        return;
    if (!focused && session.game_state != GAME_STATE_PAUSED)
        pause_game();
    else if (focused && session.game_state == GAME_STATE_PAUSED)
        session.game_state = session.resume_state;
}

void demo_logic()
{
    bool leave =
        demo.playing_replay ? ovx_key[ALLEGRO_KEY_ESCAPE] || ovx_key[ALLEGRO_KEY_BACK] : demo.input_seen;
    // The pause key is the watcher's, never the game's.
    ovx_key[ALLEGRO_KEY_ESCAPE] = ovx_key[ALLEGRO_KEY_BACK] = false;
    if (leave) {
        stop();
        return;
    }
    GAME_EVENT event = level_game_logic();
    // A replay ends where its game ended, as the verifier plays it, even when that was a quit.
    const bool ended = event == GAME_EVENT_OVER || event == GAME_EVENT_STORY_END;
    if (demo.playing_replay && (ended || session.ticks_played >= demo.watched->ticks)) {
        printf("replay of the %s score of %d: played to score %d level %d ticks %d\n",
               game_mode_text[session.game_mode], demo.watched->score, session.score, replay_shown_level(),
               session.ticks_played);
        fflush(stdout);
        stop();
    } else if (ended) {
        stop();
    }
}

void demo_render()
{
    render_game();
    ALLEGRO_FONT *f = font[FONT_MEDIUM];
    if (!f)
        return;
    const char *mark = demo.playing_replay ? "Replay" : "Demo";
    const OVX_VIEW *v = ovx_default_view;
    float x = (v->left + v->right) / 2.0f, y = v->top + 40.0f;
    al_draw_text(f, al_map_rgba_f(0.0f, 0.0f, 0.0f, 0.5f), x + 2.0f, y + 2.0f, ALLEGRO_ALIGN_CENTRE, mark);
    al_draw_text(f, ovx_color_white, x, y, ALLEGRO_ALIGN_CENTRE, mark);
}
