// The title screen: its four states, the background effect, menu input shared with the pause menu
// and the leaderboard view, Network ID typing, the copyright line and the word-wrapping helpers.
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>

#include <cstdint>

#include "ovx/gui.h"

// Slots of the title's assets.
constexpr int ANIMATION_TITLE_LOGO = 7;
constexpr int ANIMATION_TITLE_EYES = 11; // its bitmap's size also places the logo
constexpr int BITMAP_TITLE_BACKGROUND = 0;

constexpr int TEXT_LINE_MAX_LINES = 64;
constexpr int TEXT_LINE_SIZE = 256;

// The result of the greedy word wrap.
struct TEXT_LINE_DATA {
    ALLEGRO_FONT *font; // measured with
    char line[TEXT_LINE_MAX_LINES][TEXT_LINE_SIZE];
    int32_t lines;
    float indent; // x offset of every line after the first
};

extern int32_t title_flicker;        // drives the background effect
extern bool block_buttons;           // an activating input must be released before the next one
extern int32_t button_press_counter; // ticks a stick or button has been held (Dual Analog)

// False at the first resource that cannot be loaded; what was loaded stays loaded.
bool title_load_data();
void title_free_data();
void title_bg_logic();
void title_bg_render(ALLEGRO_BITMAP *bitmap);
void title_in_logic();
void title_in_render();
void title_logic();
void title_render();
void title_out_logic();
void title_out_render();
void title_game_logic();
void title_game_render();
// Controller input, mouse input and recolouring for one menu.
void title_process_menu(OVX_GUI *gui);
void title_joystick_logic(OVX_GUI *gui);
void title_name_entry_logic();
// Any joystick button down, or Enter held.
bool title_joystick_button_pressed();
bool title_touched();
void draw_copyright_message(ALLEGRO_FONT *font_main, ALLEGRO_FONT *font_small, ALLEGRO_COLOR colour, float x,
                            float y);
void create_text_line_data(TEXT_LINE_DATA *data, ALLEGRO_FONT *font, const char *text, float width,
                           float indent);
void draw_text_lines(TEXT_LINE_DATA *data, ALLEGRO_COLOR colour, float x, float y);
void draw_multiline_text(ALLEGRO_FONT *font, int flags, const char *text, ALLEGRO_COLOR colour, float x,
                         float y, float width, float indent);
