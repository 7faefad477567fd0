// The top-level state machine: every screen's logic and drawing is reached from here.
#include "game/state.h"

#include "game/game.h"
#include "game/leaderboard.h"
#include "game/level.h"
#include "game/logo.h"
#include "game/menu_input.h"
#include "game/menus.h"
#include "game/render.h"
#include "game/settings.h"
#include "game/title.h"
#include "ovx/animation.h"
#include "ovx/gui.h"
#include "ovx/music.h"
#include "ovx/ovx.h"
#include "ovx/sound.h"

// logic and render each switch on this. A state set during a tick's logic therefore takes effect
// at the next switch, not in the rest of the same one.
int32_t state = STATE_TITLE_IN;
int32_t state_ticks = 0;
bool mouse_disabled = false;
bool click = false;
CINEMA *cinema = nullptr;
CINEMA *ending_cinema = nullptr;

namespace
{

// A cinema that could not be loaded counts as one that has already ended.
bool cinema_ended(const CINEMA *c)
{
    // The skip keys are only read here; cinema_state_logic clears them after it has acted on them.
    return !c || c->position >= c->frames || ovx_key[ALLEGRO_KEY_ESCAPE] || ovx_key[ALLEGRO_KEY_BACK];
}

// Serves both cinemas, with `state` telling them apart at the end. The pointer is taken by
// reference so that the global itself becomes null once the cinema is destroyed.
void cinema_state_logic(CINEMA *&c)
{
    title_bg_logic();
    if (c)
        cinema_logic(c);
    if (!cinema_ended(c))
        return;
    destroy_cinema(c);
    c = nullptr;
    if (state == STATE_INTRO_CINEMA) {
        title_load_data();
        state = STATE_TITLE;
    } else {
        // The title art was loaded by the game's end, before the ending started.
        if (upload_scores) {
            // This branch leaves the choice of the next state to leaderboard_after_ending; the
            // other one sets it here.
            leaderboard_after_ending();
        } else {
            select_menu(MENU_MAIN);
            state = STATE_TITLE;
        }
    }
    // No element has the index -1, so title_process_menu colours none as selected until the player
    // picks one.
    if (menu[current_menu])
        menu[current_menu]->selected = -1;
    // The key that skipped the cinema must not act on the title menu as well.
    ovx_key[ALLEGRO_KEY_ESCAPE] = false;
    ovx_key[ALLEGRO_KEY_BACK] = false;
}

void cinema_state_render(CINEMA *c)
{
    if (!c)
        return;
    // The cinema's own bitmap goes through the title's breathing effect, which is why
    // cinema_state_logic advances title_bg_logic as well.
    title_bg_render(c->bitmap);
    cinema_render(c);
    render_mouse();
}

} // namespace

void enter_title()
{
    ovx_play_music("data/music/title.xm");
    // The result is not needed here: the title's drawing skips a layer or background whose slot is
    // null.
    title_load_data();
    title_init();
    if (first_run) {
        select_menu(MENU_FIRST_RUN);
        // Written at once, so the question is asked once even if the player quits without answering.
        al_set_config_value(ovx_config, "Settings", "First Run", "false");
    }
    state = STATE_TITLE_IN;
    state_ticks = 0;
    // Without a pointer to aim with, keys and joystick need an element to start from.
    if (mouse_disabled && menu[current_menu])
        ovx_select_next_gui_element(menu[current_menu]);
    // The system's cursor is hidden because render_mouse draws the game's own.
    if (ovx_display)
        al_hide_mouse_cursor(ovx_display);
}

void logic(void *)
{
    menu_input_tick();
    switch (state) {
    case STATE_INTRO_CINEMA:
        cinema_state_logic(cinema);
        break;
    case STATE_GAME:
        game_logic();
        break;
    case STATE_LOGO:
        ivra_logo_logic();
        // Tested before enter_title, which selects a menu element when mouse_disabled is set. A
        // joystick button or Enter during the logo is enough to set it.
        if (title_joystick_button_pressed())
            mouse_disabled = true;
        if (ivra_logo_done)
            enter_title();
        break;
    case STATE_ENDING_CINEMA:
        cinema_state_logic(ending_cinema);
        break;
    case STATE_TITLE_IN:
        title_in_logic();
        break;
    case STATE_TITLE_OUT:
        title_out_logic();
        break;
    case STATE_LEADERBOARD:
        leaderboard_logic();
        break;
    case STATE_TITLE_GAME:
        title_game_logic();
        break;
    case STATE_TITLE:
        title_logic();
        break;
    default:
        break;
    }
    ovx_poll_sound_queue();
}

void render(void *)
{
    // Holding lets Allegro batch the bitmaps of a frame. Code that draws primitives in between,
    // such as draw_veil, has to release the hold and put it back.
    al_hold_bitmap_drawing(true);
    switch (state) {
    case STATE_INTRO_CINEMA:
        cinema_state_render(cinema);
        break;
    case STATE_GAME:
        game_render();
        break;
    case STATE_LOGO:
        ivra_logo_render();
        break;
    case STATE_ENDING_CINEMA:
        cinema_state_render(ending_cinema);
        break;
    case STATE_TITLE_IN:
        title_in_render();
        break;
    case STATE_TITLE_OUT:
        title_out_render();
        break;
    case STATE_LEADERBOARD:
        leaderboard_render();
        break;
    case STATE_TITLE_GAME:
        title_game_render();
        break;
    case STATE_TITLE:
        title_render();
        break;
    default:
        break;
    }
    al_hold_bitmap_drawing(false);
}

void event_handler(ALLEGRO_EVENT *event, void *)
{
    if (event->type == ALLEGRO_EVENT_DISPLAY_HALT_DRAWING)
        title_exit();
    else if (event->type == ALLEGRO_EVENT_MOUSE_AXES)
        mouse_disabled = false;
    // The order matters for both display events: title_exit runs before the framework handles the
    // halt, and title_init after it has handled the resume.
    ovx_event_handler(event);
    if (event->type == ALLEGRO_EVENT_DISPLAY_RESUME_DRAWING)
        title_init();
}

void render_mouse()
{
    OVX_ANIMATION *cursor = animation[ANIMATION_CURSOR];
    if (mouse_disabled || ovx_mouse_hidden || !cursor)
        return;
    // The half-transparent black copy goes first so that the cursor covers it. With the cursor
    // shifted 2 to the left and the shadow 2 down, the shadow lies 2 right of and 2 below it.
    ovx_draw_animation(cursor, al_map_rgba_f(0.0f, 0.0f, 0.0f, 0.5f), state_ticks, ovx_mouse_x,
                       ovx_mouse_y + 2.0f, 0.0f, 0);
    ovx_draw_animation(cursor, al_map_rgba_f(1.0f, 1.0f, 1.0f, 1.0f), state_ticks, ovx_mouse_x - 2.0f,
                       ovx_mouse_y, 0.0f, 0);
}
