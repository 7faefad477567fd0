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

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace
{

int32_t idle_ticks = 0;
bool input_seen = false;
bool playing_replay = false;
// What a game changes that belongs to the player.
int32_t saved_controller_type = 0;
int32_t saved_high_score[HIGH_SCORES];
bool saved_keep_files = true;
// The replay being watched, its ticks of play so far, and the screen it was started from.
const REPLAY *watched = nullptr;
int32_t watched_ticks = 0;
SCREEN_REQUEST return_to = SCREEN_REQUEST_TITLE;

bool start(int32_t mode, uint64_t seed, int32_t layout)
{
    saved_controller_type = controller_type;
    std::copy(std::begin(high_score), std::end(high_score), saved_high_score);
    saved_keep_files = replay_keep_files;
    replay_keep_files = false;
    input_seen = false;
    prepare_seeded_game(mode, seed, layout);
    if (!game_init(mode)) {
        controller_type = saved_controller_type;
        replay_keep_files = saved_keep_files;
        return false;
    }
    request_screen(SCREEN_REQUEST_WATCH);
    return true;
}

// Back to the screen the game was watched from, as it was: no score kept, nothing sent.
void stop()
{
    // Before game_exit saves the mode's best: the watched game's score is not the player's.
    std::copy(std::begin(saved_high_score), std::end(saved_high_score), high_score);
    game_exit();
    player_input_source = nullptr;
    replay_play(nullptr);
    controller_type = saved_controller_type;
    ovx_clear_controller_state(controller);
    replay_keep_files = saved_keep_files;
    {
        OVX_TIMER_HOLD hold(ovx_timer);
        title_load_data();
    }
    for (bool &k : ovx_key)
        k = false;
    idle_ticks = 0;
    if (return_to == SCREEN_REQUEST_TITLE)
        select_menu(MENU_TITLE);
    request_screen(return_to);
    return_to = SCREEN_REQUEST_TITLE;
    ovx_play_music("data/music/title.xm");
}

} // namespace

void demo_note_event(const ALLEGRO_EVENT *event)
{
    switch (event->type) {
    case ALLEGRO_EVENT_KEY_DOWN:
    case ALLEGRO_EVENT_MOUSE_BUTTON_DOWN:
    case ALLEGRO_EVENT_MOUSE_AXES:
    case ALLEGRO_EVENT_JOYSTICK_BUTTON_DOWN:
    case ALLEGRO_EVENT_TOUCH_BEGIN:
        input_seen = true;
        idle_ticks = 0;
        break;
    default:
        break;
    }
}

void demo_title_tick()
{
    if (++idle_ticks < DEMO_IDLE_TICKS)
        return;
    idle_ticks = 0;
    playing_replay = false;
    player_input_source = bot_input;
    // Each demo another game; the seed comes from the generator the title leaves running.
    if (!start(GAME_MODE_STORY_EASY, rng_state ^ 0x9E3779B97F4A7C15ull, CONTROLLER_TYPE_MOUSE))
        player_input_source = nullptr;
}

bool demo_play_replay(const REPLAY *replay, SCREEN_REQUEST back)
{
    playing_replay = true;
    watched = replay;
    watched_ticks = 0;
    return_to = back;
    replay_play(replay);
    if (start(replay->mode, replay->seed, replay->layout))
        return true;
    replay_play(nullptr);
    return_to = SCREEN_REQUEST_TITLE;
    return false;
}

void demo_focus_changed(bool focused)
{
    if (state != STATE_DEMO || !playing_replay || !pause_when_inactive)
        return;
    if (!focused && game_state != GAME_STATE_PAUSED)
        pause_game();
    else if (focused && game_state == GAME_STATE_PAUSED)
        game_state = resume_state;
}

void demo_logic()
{
    bool leave = playing_replay ? ovx_key[ALLEGRO_KEY_ESCAPE] || ovx_key[ALLEGRO_KEY_BACK] : input_seen;
    // The pause key is the watcher's, never the game's.
    ovx_key[ALLEGRO_KEY_ESCAPE] = ovx_key[ALLEGRO_KEY_BACK] = false;
    if (leave) {
        stop();
        return;
    }
    const bool playing = game_state != GAME_STATE_PAUSED;
    GAME_EVENT event = game_logic();
    watched_ticks += playing;
    // A replay ends where its game ended, as the verifier plays it, even when that was a quit.
    const bool ended = event == GAME_EVENT_OVER || event == GAME_EVENT_STORY_END;
    if (playing_replay && (ended || watched_ticks >= watched->ticks)) {
        printf("replay of the %s score of %d: played to score %d level %d ticks %d\n",
               game_mode_text[game_mode], watched->score, score, replay_shown_level(), watched_ticks);
        fflush(stdout);
        stop();
    } else if (ended) {
        stop();
    }
}

void demo_render()
{
    game_render();
    ALLEGRO_FONT *f = font[FONT_MEDIUM];
    if (!f)
        return;
    const char *mark = playing_replay ? "Replay" : "Demo";
    const OVX_VIEW *v = ovx_default_view;
    float x = (v->left + v->right) / 2.0f, y = v->top + 40.0f;
    al_draw_text(f, al_map_rgba_f(0.0f, 0.0f, 0.0f, 0.5f), x + 2.0f, y + 2.0f, ALLEGRO_ALIGN_CENTRE, mark);
    al_draw_text(f, ovx_color_white, x, y, ALLEGRO_ALIGN_CENTRE, mark);
}
