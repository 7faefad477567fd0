// How to play: the lines for each control type and their showing over the first game.
#include "game/front/how_to_play.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "game/assets.h"
#include "game/play/player.h"
#include "game/settings.h"
#include "game/text.h"
#include "ovx/controller.h"
#include "ovx/ovx.h"

// Keeps a small table of text lines and a tick counter that decides whether, and how opaquely,
// they are drawn over a game. Starting a first game fills the table, sets the counter and, with no
// input source installed, raises the waiting flag. While that flag is up the counter stands still;
// how_to_play_wait drops it once the controls are touched, and how_to_play_logic then counts down
// to zero. Rewriting the text alone never starts a showing.
char how_to_play_text[HOW_TO_PLAY_LINES][HOW_TO_PLAY_TEXT_SIZE];
bool how_to_play_waiting = false;
int32_t how_to_play_ticks = 0;

namespace
{

constexpr int FADE_TICKS = 60;

// The names of bindings first to first + count - 1, as the controls menu shows them.
std::string binding_names(int first, int count)
{
    std::string names;
    for (int b = first; b < first + count; b++) {
        const char *name = controller ? ovx_get_controller_binding_name(controller, b) : "";
        if (!name[0])
            continue;
        // Tested after empty names are skipped, so an unnamed binding leaves no stray comma.
        if (!names.empty())
            names += ", ";
        // A letter key is named as its key cap shows it.
        names += name[1]
                     ? std::string(name)
                     : std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))));
    }
    return names;
}

// Fills the lines from the top; those not given stay empty.
void set_lines(std::initializer_list<std::string> lines)
{
    // The index carries over into the second loop: three lines given leave it at 3, so the fourth,
    // perhaps still set from the mouse layout, is cleared.
    int i = 0;
    for (const std::string &text : lines)
        if (i < HOW_TO_PLAY_LINES)
            std::snprintf(how_to_play_text[i++], HOW_TO_PLAY_TEXT_SIZE, "%s", text.c_str());
    for (; i < HOW_TO_PLAY_LINES; i++)
        how_to_play_text[i][0] = '\0';
}

} // namespace

void how_to_play_update_text()
{
    const char *pause = "Pause with Escape";
    switch (settings.controller_type) {
    case CONTROLLER_TYPE_NORMAL:
        set_lines({"Move with " + binding_names(0, 4), "Fire with " + binding_names(4, 4), pause});
        break;
    case CONTROLLER_TYPE_MOUSE:
        set_lines({"Move with " + binding_names(0, 4), "Aim with the mouse",
                   "Fire with the left mouse button", pause});
        break;
    case CONTROLLER_TYPE_ANALOG:
        set_lines({"Move with the left stick", "Aim and fire with the right stick", pause});
        break;
    default:
        set_lines({"Move with the left touch stick", "Aim and fire with the right touch stick", pause});
        break;
    }
}

void how_to_play_game_started()
{
    // A missing setting, or any value other than "true", counts as not played yet.
    const char *played = settings_get(SETTING_PLAYED);
    if (played && !std::strcmp(played, "true"))
        return;
    settings_set(SETTING_PLAYED, "true");
    how_to_play_update_text();
    how_to_play_ticks = HOW_TO_PLAY_TICKS;
    // With an input source installed nobody has to touch the controls, so the countdown starts at
    // once.
    how_to_play_waiting = player_input_source == nullptr;
}

void how_to_play_logic(bool paused)
{
    if (!paused && !how_to_play_waiting && how_to_play_ticks > 0)
        how_to_play_ticks--;
}

bool how_to_play_wait()
{
    if (how_to_play_waiting && player_controls_touched())
        how_to_play_waiting = false;
    return how_to_play_waiting;
}

void how_to_play_render()
{
    ALLEGRO_FONT *f = font[FONT_MEDIUM];
    if (how_to_play_ticks <= 0 || !f)
        return;
    // Full strength until FADE_TICKS remain, then linear: 30 ticks left give 0.5.
    const float alpha = std::min(1.0f, static_cast<float>(how_to_play_ticks) / FADE_TICKS);
    const float lh = font_line_height(f);
    // Below the player's starting place, clear of the status line.
    float y = 300.0f;
    for (const char *line : how_to_play_text) {
        if (!line[0])
            continue;
        al_draw_text(f, al_map_rgba_f(0.0f, 0.0f, 0.0f, 0.6f * alpha), 322.0f, y + 2.0f, ALLEGRO_ALIGN_CENTRE,
                     line);
        // Colour is scaled along with alpha, as Allegro's default premultiplied blending expects.
        al_draw_text(f, al_map_rgba_f(alpha, alpha, alpha, alpha), 320.0f, y, ALLEGRO_ALIGN_CENTRE, line);
        y += lh;
    }
}

void how_to_play_reset()
{
    // The saved played setting stays, so a reset does not bring the showing back.
    how_to_play_waiting = false;
    how_to_play_ticks = 0;
    for (char(&line)[HOW_TO_PLAY_TEXT_SIZE] : how_to_play_text)
        line[0] = '\0';
}
