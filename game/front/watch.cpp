// Watched games and the replay watcher. A watched game runs the game's own logic with the controls
// from the bot or a replay; the watcher runs it tick by tick, as the verifier does, however fast it
// is shown, so a replay ends exactly where it was verified.
#include "game/front/watch.h"

#include "game/assets.h"
#include "game/front/menus.h"
#include "game/play/game.h"
#include "game/play/level.h"
#include "game/play/player.h"
#include "game/play/render.h"
#include "game/settings.h"
#include "game/text.h"
#include "ovx/hold.h"
#include "ovx/music.h"
#include "ovx/ovx.h"
#include "ovx/view.h"

#include <allegro5/allegro_font.h>
#include <allegro5/allegro_primitives.h>

#include <cmath>
#include <cstdio>

namespace
{

// What a game changes that belongs to the player: the settings (the layout, the best scores), the
// mode last played and whether replays are kept.
struct KEPT_ASIDE {
    SETTINGS settings = {};
    int32_t game_mode = GAME_MODE_STORY;
    bool keep_files = true;
};

KEPT_ASIDE kept;

constexpr int KEY_PAUSE = -1;  // pauses or resumes
constexpr int KEY_FASTER = -2; // the next speed, from the fastest back to 1x
// The watcher's keys, none of them one of the game's controls; an action is KEY_PAUSE, KEY_FASTER
// or the index of a speed.
constexpr struct {
    int key;
    int action;
} WATCH_KEYS[] = {
    {ALLEGRO_KEY_SPACE, KEY_PAUSE},
    {ALLEGRO_KEY_P, KEY_PAUSE},
    {ALLEGRO_KEY_F, KEY_FASTER},
    {ALLEGRO_KEY_1, 0},
    {ALLEGRO_KEY_2, 1},
    {ALLEGRO_KEY_3, 2},
    {ALLEGRO_KEY_4, 3},
};
// The keys' legend, as it reads while the game plays and while it is paused.
constexpr const char *LEGEND[] = {"Space: pause   F: speed   Esc: leave",
                                  "Space: resume   F: speed   Esc: leave"};

struct WATCHER {
    const REPLAY *replay = nullptr;
    SCREEN_REQUEST back = SCREEN_REQUEST_TITLE;
    int speed = 0;          // index into WATCH_SPEEDS
    bool paused = false;    // by the watcher
    bool unfocused = false; // the window is without the focus and the player wants games to wait
};

WATCHER watcher;

// The progress bar along the bottom, under the legend, in virtual pixels.
constexpr float BAR_MARGIN = 8.0f;
constexpr float BAR_HEIGHT = 8.0f;

bool paused()
{
    return watcher.paused || watcher.unfocused;
}

// One tick of the watched replay; true when it ended and the screen it came from is back.
bool replay_tick()
{
    GAME_EVENT event = level_game_logic();
    // A replay ends where its game ended, as the verifier plays it, even when that was a quit.
    const bool ended = event == GAME_EVENT_OVER || event == GAME_EVENT_STORY_END;
    if (!ended && session.ticks_played < watcher.replay->ticks)
        return false;
    printf("replay of the %s score of %d: played to score %d level %d ticks %d\n",
           game_mode_text[session.game_mode], watcher.replay->score, session.score, replay_shown_level(),
           session.ticks_played);
    fflush(stdout);
    watch_end_game(watcher.back);
    return true;
}

// "M:SS" of a count of logic ticks.
void format_time(char *text, size_t size, int32_t ticks)
{
    const int32_t seconds = ticks / 60;
    snprintf(text, size, "%d:%02d", seconds / 60, seconds % 60);
}

void draw_text(ALLEGRO_FONT *f, float x, float y, int flags, const char *text)
{
    al_draw_text(f, al_map_rgba_f(0.0f, 0.0f, 0.0f, 0.5f), x + 2.0f, y + 2.0f, flags, text);
    al_draw_text(f, ovx_color_white, x, y, flags, text);
}

void render_progress()
{
    const OVX_VIEW *v = ovx_default_view;
    const float x0 = v->left + BAR_MARGIN, x1 = v->right - BAR_MARGIN;
    const float y1 = v->bottom - BAR_MARGIN, y0 = y1 - BAR_HEIGHT;
    const int32_t total = watcher.replay->ticks;
    const float done =
        total > 0 ? std::fmin(1.0f, static_cast<float>(session.ticks_played) / static_cast<float>(total))
                  : 1.0f;
    {
        OVX_DRAWING_HOLD primitives(false);
        al_draw_filled_rectangle(x0 - 1.0f, y0 - 1.0f, x1 + 1.0f, y1 + 1.0f, al_map_rgb(0, 0, 0));
        al_draw_filled_rectangle(x0, y0, x1, y1, al_map_rgb(72, 72, 84));
        al_draw_filled_rectangle(x0, y0, x0 + std::trunc((x1 - x0) * done), y1, al_map_rgb(255, 176, 48));
    }
    ALLEGRO_FONT *f = font[FONT_SMALL];
    if (!f)
        return;
    const float y = y0 - 4.0f - font_line_height(f);
    draw_text(f, x0, y, ALLEGRO_ALIGN_LEFT, LEGEND[paused() ? 1 : 0]);
    char played[16], length[16], both[40];
    format_time(played, sizeof played, session.ticks_played);
    format_time(length, sizeof length, total);
    snprintf(both, sizeof both, "%s / %s", played, length);
    draw_text(f, x1, y, ALLEGRO_ALIGN_RIGHT, both);
}

} // namespace

bool watch_begin_game(int32_t mode, uint64_t seed, int32_t layout, SCREEN_REQUEST screen)
{
    kept.settings = settings;
    kept.game_mode = session.game_mode;
    kept.keep_files = replay_keep_files;
    replay_keep_files = false;
    prepare_seeded_game(mode, seed, layout);
    if (!game_init(mode)) {
        settings = kept.settings;
        session.game_mode = kept.game_mode;
        replay_keep_files = kept.keep_files;
        return false;
    }
    replay_record_start();
    request_screen(screen);
    return true;
}

void watch_end_game(SCREEN_REQUEST back)
{
    // Before game_exit saves the mode's best: the watched game's score is not the player's.
    settings = kept.settings;
    replay_record_finish();
    game_exit();
    session.game_mode = kept.game_mode;
    player_input_source = nullptr;
    replay_play(nullptr);
    ovx_clear_controller_state(controller);
    replay_keep_files = kept.keep_files;
    {
        OVX_TIMER_HOLD hold(ovx_timer);
        assets_load_title();
    }
    for (bool &k : ovx_key)
        k = false;
    if (back == SCREEN_REQUEST_TITLE)
        select_menu(MENU_TITLE);
    request_screen(back);
    ovx_play_music("data/music/title.xm");
}

bool watch_replay(const REPLAY *replay, SCREEN_REQUEST back)
{
    watcher = WATCHER{};
    watcher.replay = replay;
    watcher.back = back;
    replay_play(replay);
    if (watch_begin_game(replay->mode, replay->seed, replay->layout, SCREEN_REQUEST_WATCH))
        return true;
    replay_play(nullptr);
    watcher = WATCHER{};
    return false;
}

void watch_reset()
{
    kept = KEPT_ASIDE{};
    watcher = WATCHER{};
}

void watch_focus_changed(bool focused)
{
    if (front.state == STATE_WATCH && settings.pause_when_inactive)
        watcher.unfocused = !focused;
}

void watch_note_event(const ALLEGRO_EVENT *event)
{
    // Each press acts once, between ticks as it comes: two presses within one tick both count, and
    // a held key's repeats do not.
    if (front.state != STATE_WATCH || event->type != ALLEGRO_EVENT_KEY_DOWN)
        return;
    for (const auto &k : WATCH_KEYS) {
        if (k.key != event->keyboard.keycode)
            continue;
        if (k.action == KEY_PAUSE)
            watcher.paused = !watcher.paused;
        else if (k.action == KEY_FASTER)
            watcher.speed = (watcher.speed + 1) % WATCH_SPEED_COUNT;
        else
            watcher.speed = k.action;
    }
}

void watch_logic()
{
    const bool leave = ovx_key[ALLEGRO_KEY_ESCAPE] || ovx_key[ALLEGRO_KEY_BACK];
    // The game's pause key is the watcher's, never the game's.
    ovx_key[ALLEGRO_KEY_ESCAPE] = ovx_key[ALLEGRO_KEY_BACK] = false;
    if (leave) {
        watch_end_game(watcher.back);
        return;
    }
    if (paused())
        return;
    for (int32_t i = 0; i < WATCH_SPEEDS[watcher.speed]; i++) {
        if (replay_tick())
            return;
    }
}

void watch_render()
{
    render_game();
    char mark[32];
    if (paused())
        snprintf(mark, sizeof mark, "Replay - paused");
    else if (watcher.speed > 0)
        snprintf(mark, sizeof mark, "Replay %dx", WATCH_SPEEDS[watcher.speed]);
    else
        snprintf(mark, sizeof mark, "Replay");
    watch_render_mark(mark);
    render_progress();
}

void watch_render_mark(const char *mark)
{
    ALLEGRO_FONT *f = font[FONT_MEDIUM];
    if (!f)
        return;
    const OVX_VIEW *v = ovx_default_view;
    draw_text(f, (v->left + v->right) / 2.0f, v->top + 40.0f, ALLEGRO_ALIGN_CENTRE, mark);
}
