// Text for the title and the cutscenes: the greedy word wrap into a record of lines, and drawing
// text that may come from files (malformed UTF-8 is drawn as "?").
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>

#include <cstdint>

constexpr int TEXT_LINE_MAX_LINES = 64;
constexpr int TEXT_LINE_SIZE = 256;
// Long texts and captions keep this far from the visible edges, where a bezel or a cropped corner
// would take their first and last letters.
constexpr float TEXT_MARGIN = 24.0f;

// The result of the greedy word wrap.
struct TEXT_LINE_DATA {
    ALLEGRO_FONT *font; // measured with
    char line[TEXT_LINE_MAX_LINES][TEXT_LINE_SIZE];
    int32_t lines;
    float indent; // x offset of every line after the first
};

// The font's line height, 0 without a font.
float font_line_height(ALLEGRO_FONT *font);
void create_text_line_data(TEXT_LINE_DATA *data, ALLEGRO_FONT *font, const char *text, float width,
                           float indent);
void draw_text_lines(TEXT_LINE_DATA *data, ALLEGRO_COLOR colour, float x, float y);
// Wrapped to `width`, or on one line when `width` is not positive.
void draw_multiline_text(ALLEGRO_FONT *font, int flags, const char *text, ALLEGRO_COLOR colour, float x,
                         float y, float width, float indent);
