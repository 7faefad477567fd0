// The top-level state machine: one table of screens, each with what it does on entering and
// leaving, its tick and its frame. Gameplay reports what happened; the screens here choose what
// comes next.
#include "game/front/state.h"

#include "game/front/controls.h"
#include "game/front/daily.h"
#include "game/front/demo.h"
#include "game/front/how_to_play.h"
#include "game/front/leaderboard.h"
#include "game/front/logo.h"
#include "game/front/menu_input.h"
#include "game/front/menus.h"
#include "game/front/title.h"
#include "game/front/watch.h"
#include "game/play/enemy.h"
#include "game/play/game.h"
#include "game/play/level.h"
#include "game/play/render.h"
#include "game/quit.h"
#include "game/record/replay.h"
#include "game/settings.h"
#include "ovx/animation.h"
#include "ovx/gui.h"
#include "ovx/hold.h"
#include "ovx/music.h"
#include "ovx/ovx.h"
#include "ovx/sound.h"

#include <iterator>

CINEMA *cinema = nullptr;
CINEMA *ending_cinema = nullptr;

FRONT front;

void state_reset()
{
    front = FRONT{};
}

namespace
{

void change_state(int32_t next);

struct SCREEN {
    int32_t id; // the state number it is found by
    void (*enter)();
    void (*leave)();
    void (*logic)();
    void (*render)();
};

// A cinema that could not be loaded counts as one that has already ended.
bool cinema_ended(const CINEMA *c)
{
    return !c || c->position >= c->frames || ovx_key[ALLEGRO_KEY_ESCAPE] || ovx_key[ALLEGRO_KEY_BACK];
}

void cinema_state_logic(CINEMA *c)
{
    title_bg_logic();
    if (c)
        cinema_logic(c);
    if (!cinema_ended(c))
        return;
    // The key that skipped the cinema must not act on the title menu as well.
    ovx_key[ALLEGRO_KEY_ESCAPE] = false;
    ovx_key[ALLEGRO_KEY_BACK] = false;
    bool to_leaderboard = front.state == STATE_ENDING_CINEMA && settings.upload_scores;
    // Only the introduction needs the title art: the game's end loaded it before the ending started.
    if (front.state == STATE_INTRO_CINEMA)
        assets_load_title();
    else if (!to_leaderboard)
        select_menu(MENU_MAIN);
    if (menu[front.current_menu])
        menu[front.current_menu]->selected = -1;
    if (to_leaderboard)
        leaderboard_after_ending();
    else
        change_state(STATE_TITLE);
}

void cinema_state_render(CINEMA *c)
{
    if (!c)
        return;
    title_bg_render(c->bitmap);
    cinema_render(c);
    state_render_mouse();
}

void intro_logic()
{
    cinema_state_logic(cinema);
}

void intro_render()
{
    cinema_state_render(cinema);
}

void intro_leave()
{
    destroy_cinema(cinema);
    cinema = nullptr;
}

void ending_enter()
{
    front.click = true;
    destroy_cinema(ending_cinema);
    ending_cinema = load_cinema("data/cinema/ending.cin");
    if (ending_cinema) {
        ending_cinema->position = 0;
        ending_cinema->tick = 0;
    }
}

void ending_logic()
{
    cinema_state_logic(ending_cinema);
}

void ending_render()
{
    cinema_state_render(ending_cinema);
}

void ending_leave()
{
    destroy_cinema(ending_cinema);
    ending_cinema = nullptr;
}

void logo_logic()
{
    ivra_logo_logic();
    if (menu_joystick_button_pressed())
        front.mouse_disabled = true;
    if (ivra_logo.done)
        enter_title();
}

// The game is over: its high score saved, a positive score sent when uploading is on (never the
// bot's, which is not the player's), the title's art and music back. Returns the screen that shows
// the result.
int32_t close_game()
{
    replay_record_finish();
    game_exit();
    {
        OVX_TIMER_HOLD hold(ovx_timer);
        assets_load_title();
    }
    const REPLAY *played = nullptr;
    bool bot_game = replay_recorded(&played) && (played->flags & REPLAY_FLAG_BOT);
    int32_t next = STATE_TITLE;
    if (settings.upload_scores && session.score > 0 && !bot_game) {
        leaderboard_submit_score();
        next = STATE_LEADERBOARD;
    } else {
        select_menu(MENU_MAIN);
    }
    ovx_play_music("data/music/title.xm");
    return next;
}

void show_pause_menu()
{
    // The menu opens on its second item, "Quit". Where play moved the pointer is not a choice: only
    // a move after the menu opened may take the selection from it.
    if (OVX_GUI *gui = menu[MENU_PAUSE]) {
        gui->selected = 0;
        ovx_select_next_gui_element(gui);
        ovx_gui_mouse_x = ovx_mouse_x;
        ovx_gui_mouse_y = ovx_mouse_y;
    }
}

void game_screen_logic()
{
    if (front.pause_wanted) {
        front.pause_wanted = false;
        if (session.game_state != GAME_STATE_PAUSED) {
            pause_game();
            show_pause_menu();
            return;
        }
    }
    // The menu's choice waits for the paused tick, so that the tick runs as a paused one.
    front.pause_choice = PAUSE_CHOICE_NONE;
    if (session.game_state == GAME_STATE_PAUSED && menu[MENU_PAUSE])
        menu_process(menu[MENU_PAUSE]);
    // Nothing moves while the first game waits for its player, but the pause key still pauses.
    const bool pause_key = ovx_key[ALLEGRO_KEY_ESCAPE] || ovx_key[ALLEGRO_KEY_BACK];
    if (session.game_state == GAME_STATE_PLAY && !pause_key && how_to_play_wait())
        return;
    GAME_EVENT event = level_game_logic();
    how_to_play_logic(session.game_state == GAME_STATE_PAUSED);
    if (front.pause_choice == PAUSE_CHOICE_RESUME)
        session.game_state = session.resume_state;
    else if (front.pause_choice == PAUSE_CHOICE_QUIT)
        event = GAME_EVENT_OVER;
    switch (event) {
    case GAME_EVENT_PAUSED:
        show_pause_menu();
        break;
    case GAME_EVENT_OVER:
        change_state(close_game());
        break;
    case GAME_EVENT_STORY_END:
        close_game();
        change_state(STATE_ENDING_CINEMA);
        break;
    default:
        break;
    }
}

// A pause asked for in the game's last tick has no game left to pause.
void game_screen_leave()
{
    front.pause_wanted = false;
}

void game_screen_render()
{
    render_game();
    daily_render();
    if (session.game_state != GAME_STATE_PAUSED)
        how_to_play_render();
    if (session.game_state == GAME_STATE_PAUSED) {
        ovx_render_gui(menu[MENU_PAUSE]);
        state_render_mouse();
    }
}

constexpr SCREEN screen[] = {
    {STATE_INTRO_CINEMA, nullptr, intro_leave, intro_logic, intro_render},
    {STATE_GAME, nullptr, game_screen_leave, game_screen_logic, game_screen_render},
    {STATE_LOGO, nullptr, nullptr, logo_logic, ivra_logo_render},
    {STATE_ENDING_CINEMA, ending_enter, ending_leave, ending_logic, ending_render},
    {STATE_TITLE_IN, nullptr, nullptr, title_in_logic, title_in_render},
    {STATE_TITLE_OUT, nullptr, nullptr, title_out_logic, title_out_render},
    {STATE_LEADERBOARD, leaderboard_enter, leaderboard_leave, leaderboard_logic, leaderboard_render},
    {STATE_TITLE_GAME, nullptr, nullptr, title_game_logic, title_game_render},
    {STATE_TITLE, nullptr, nullptr, title_logic, title_render},
    {STATE_DEMO, nullptr, nullptr, demo_logic, demo_render},
    {STATE_WATCH, nullptr, nullptr, watch_logic, watch_render},
};

constexpr bool screens_in_order()
{
    for (int i = 0; i < static_cast<int>(std::size(screen)); i++) {
        if (screen[i].id != i)
            return false;
    }
    return std::size(screen) == STATES;
}
static_assert(screens_in_order(), "every state number has its screen, at its index");

// Null for a state number no screen uses.
const SCREEN *find_screen(int32_t id)
{
    if (id < 0 || id >= STATES)
        return nullptr;
    return &screen[id];
}

constexpr struct {
    SCREEN_REQUEST request;
    int32_t next;
} next_screen[] = {
    {SCREEN_REQUEST_START_GAME, STATE_TITLE_GAME},
    {SCREEN_REQUEST_VIEW_STORY, STATE_INTRO_CINEMA},
    {SCREEN_REQUEST_EXIT, STATE_TITLE_OUT},
    {SCREEN_REQUEST_TITLE, STATE_TITLE},
    {SCREEN_REQUEST_LEADERBOARD, STATE_LEADERBOARD},
    {SCREEN_REQUEST_DEMO, STATE_DEMO},
    {SCREEN_REQUEST_WATCH, STATE_WATCH},
};

constexpr bool requests_in_order()
{
    for (int i = 0; i < static_cast<int>(std::size(next_screen)); i++) {
        if (next_screen[i].request != i)
            return false;
    }
    return true;
}
static_assert(requests_in_order(), "a request must sit at the index of its number");

void change_state(int32_t next)
{
    const SCREEN *old = find_screen(front.state);
    if (old && old->leave)
        old->leave();
    front.state = next;
    const SCREEN *now = find_screen(next);
    if (now && now->enter)
        now->enter();
}

} // namespace

void request_screen(SCREEN_REQUEST request)
{
    change_state(next_screen[request].next);
}

bool play_game(int32_t mode)
{
    // The bot's and watched games play the seeds they were given.
    if (!player_input_source)
        leaderboard_take_game(mode);
    if (game_init(mode)) {
        replay_record_start();
        change_state(STATE_GAME);
        how_to_play_game_started();
        return true;
    }
    {
        OVX_TIMER_HOLD hold(ovx_timer);
        assets_load_title();
    }
    select_menu(MENU_MAIN);
    change_state(STATE_TITLE);
    ovx_play_music("data/music/title.xm");
    return false;
}

void prepare_seeded_game(int32_t mode, uint64_t seed, int32_t layout)
{
    game_seed(mode, seed, layout);
    OVX_TIMER_HOLD hold(ovx_timer);
    title_free_data();
}

void end_game()
{
    change_state(close_game());
}

void enter_title()
{
    ovx_play_music("data/music/title.xm");
    assets_load_title_first();
    menus_init();
    if (settings.first_run) {
        select_menu(MENU_FIRST_RUN);
        // Written at once, so the question is asked once even if the player quits without answering.
        settings_set(SETTING_FIRST_RUN, "false");
    }
    change_state(STATE_TITLE_IN);
    session.state_ticks = 0;
    if (front.mouse_disabled && menu[front.current_menu])
        ovx_select_next_gui_element(menu[front.current_menu]);
    if (ovx_display)
        al_hide_mouse_cursor(ovx_display);
}

void logic(void *)
{
    // A logout or a kill from the terminal ends the game as "Exit to OS" does, with a running
    // game's best score kept.
    if (quit_signalled()) {
        if (front.state == STATE_GAME)
            game_save_high_score();
        settings_write_changes();
        ovx_exit();
        return;
    }
    menu_input_tick();
    if (const SCREEN *s = find_screen(front.state))
        s->logic();
    ovx_poll_sound_queue();
    settings_write_changes();
}

void render(void *)
{
    const SCREEN *s = find_screen(front.state);
    if (!s)
        return;
    OVX_DRAWING_HOLD hold(true);
    s->render();
}

void request_pause(bool wanted)
{
    if (wanted && front.state == STATE_GAME)
        front.pause_wanted = true;
}

void event_handler(ALLEGRO_EVENT *event, void *)
{
    if (event->type == ALLEGRO_EVENT_DISPLAY_HALT_DRAWING) {
        menus_exit();
        // The composed background is not preserved with the textures; the next frame composes it.
        render_free();
    } else if (event->type == ALLEGRO_EVENT_MOUSE_AXES)
        front.mouse_disabled = false;
    else if (event->type == ALLEGRO_EVENT_DISPLAY_SWITCH_OUT) {
        request_pause(settings.pause_when_inactive);
        watch_focus_changed(false);
    } else if (event->type == ALLEGRO_EVENT_DISPLAY_SWITCH_IN)
        watch_focus_changed(true);
    demo_note_event(event);
    watch_note_event(event);
    ovx_event_handler(event);
    if (event->type == ALLEGRO_EVENT_DISPLAY_RESUME_DRAWING)
        menus_init();
    // A pad pulled out leaves the player without controls: the game waits in its pause menu.
    if (event->type == ALLEGRO_EVENT_JOYSTICK_CONFIGURATION)
        request_pause(controls_joystick_lost());
}

void state_render_mouse()
{
    OVX_ANIMATION *cursor = animation[ANIMATION_CURSOR];
    if (front.mouse_disabled || ovx_mouse_hidden || !cursor)
        return;
    ovx_draw_animation(cursor, al_map_rgba_f(0.0f, 0.0f, 0.0f, 0.5f), session.state_ticks, ovx_mouse_x,
                       ovx_mouse_y + 2.0f, 0.0f, 0);
    ovx_draw_animation(cursor, al_map_rgba_f(1.0f, 1.0f, 1.0f, 1.0f), session.state_ticks, ovx_mouse_x - 2.0f,
                       ovx_mouse_y, 0.0f, 0);
}
