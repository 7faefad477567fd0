// The game's leaderboard view: the board of the shown mode over the title background, with the
// player's own entry blinking.
#include "game/leaderboard.h"

#include <allegro5/allegro_font.h>

#include <cinttypes>
#include <cstring>

#include "game/game.h"
#include "game/menus.h"
#include "game/settings.h"
#include "game/state.h"
#include "game/title.h"
#include "ivranet/score_code.h"
#include "ovx/gui.h"
#include "ovx/ovx.h"

// Fetches the board of game_mode, finds the row of the game just played and draws ten places,
// filled or not. After a game, download_leaderboard must come before
// leaderboard_find_player_entry, which searches the new board, and game_exit then sets
// leaderboard_mode. The row is marked only while game_mode equals leaderboard_mode, so the index
// is never applied to another mode's board.
IVRANET_LEADERBOARD *leaderboard = nullptr;
int32_t leaderboard_mode = 0;
int32_t leaderboard_place = -1;

namespace
{

constexpr float ROWS_TOP = 132.0f;
constexpr float PLACE_RIGHT = 160.0f; // the place number ends and the name begins here
constexpr float SCORE_RIGHT = 480.0f;

// The score ends 320 units right of x, at 480 for x 160 and 482 for the shadow's 162, so one
// offset moves the whole row.
void draw_row(const IVRANET_LEADERBOARD_ENTRY *entry, int place, ALLEGRO_COLOR colour, float x, float y)
{
    al_draw_textf(font[FONT_MEDIUM], colour, x, y, ALLEGRO_ALIGN_RIGHT, "%2d.", place);
    if (!entry)
        return;
    al_draw_textf(font[FONT_MEDIUM], colour, x, y, ALLEGRO_ALIGN_LEFT, " %s", entry->name);
    al_draw_textf(font[FONT_MEDIUM], colour, x + (SCORE_RIGHT - PLACE_RIGHT), y, ALLEGRO_ALIGN_RIGHT,
                  "%" PRIu64, ivranet_decode_score(entry->score));
}

} // namespace

void download_leaderboard()
{
    // Ticks missed while the request blocks must not be caught up afterwards.
    if (ovx_timer)
        al_stop_timer(ovx_timer);
    // Freed and cleared before the request, so a game_mode out of range leaves no board instead of
    // the previous one.
    ivranet_destroy_leaderboard(leaderboard);
    leaderboard = nullptr;
    if (game_mode >= 0 && game_mode < GAME_MODES)
        leaderboard =
            ivranet_get_leaderboard(ivranet_query_url(), LEADERBOARD_GAME, LEADERBOARD_VERSION,
                                    game_mode_text[game_mode], LEADERBOARD_OPTION, LEADERBOARD_LIMIT, 0);
    menu_fix_leaderboard_text();
    if (ovx_timer)
        al_start_timer(ovx_timer);
}

void leaderboard_find_player_entry()
{
    leaderboard_place = -1;
    if (!leaderboard)
        return;
    // Entries carry encoded scores, so the comparison is made in that form. If name and score
    // occur twice, the first row wins.
    uint64_t code = ivranet_encode_score(static_cast<uint64_t>(score));
    for (int i = 0; i < leaderboard->entries; i++) {
        const IVRANET_LEADERBOARD_ENTRY *entry = leaderboard->entry[i];
        if (entry->score == code && !strcmp(entry->name, network_id)) {
            leaderboard_place = i;
            return;
        }
    }
}

void leaderboard_logic()
{
    state_ticks++;
    title_bg_logic();
    if (ovx_key[ALLEGRO_KEY_BACK] || ovx_key[ALLEGRO_KEY_ESCAPE]) {
        // Cleared so that the title screen does not act on the same key press.
        ovx_key[ALLEGRO_KEY_BACK] = false;
        ovx_key[ALLEGRO_KEY_ESCAPE] = false;
        change_state(STATE_TITLE);
        select_menu(MENU_MAIN);
    }
    title_process_menu(menu[MENU_LEADERBOARD]);
}

void leaderboard_render()
{
    title_bg_render(bitmap[BITMAP_TITLE_BACKGROUND]);
    const ALLEGRO_COLOR shadow = al_map_rgba_f(0.0f, 0.0f, 0.0f, 0.5f);
    const ALLEGRO_COLOR white = al_map_rgba_f(1.0f, 1.0f, 1.0f, 1.0f);
    const ALLEGRO_COLOR yellow = al_map_rgba(255, 255, 0, 255);
    const int lh = al_get_font_line_height(font[FONT_MEDIUM]);
    const int entries = leaderboard ? leaderboard->entries : 0;
    for (int i = 0; i < LEADERBOARD_LIMIT; i++) {
        const float y = ROWS_TOP + static_cast<float>(lh * i);
        // Places past the board's end get a null entry, for which draw_row prints just the number.
        const IVRANET_LEADERBOARD_ENTRY *entry = i < entries ? leaderboard->entry[i] : nullptr;
        const bool own = entry && game_mode == leaderboard_mode && i == leaderboard_place;
        const float lift = own ? 2.0f : 0.0f;
        // The player's entry changes colour every 2 ticks.
        const ALLEGRO_COLOR colour = own && state_ticks % 4 < 2 ? yellow : white;
        draw_row(entry, i + 1, shadow, PLACE_RIGHT + 2.0f, y + 2.0f);
        draw_row(entry, i + 1, colour, PLACE_RIGHT - lift, y - lift);
    }
    ovx_render_gui(menu[MENU_LEADERBOARD]);
    render_mouse();
}
