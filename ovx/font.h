/// @file
/// The framework's bitmap fonts: one page holding a picture of each byte value, generated from a
/// TrueType file or a bitmap-font sheet (optionally outlined), saved as an image plus an INI file,
/// measured, drawn through the depth projection and word-wrapped with a hanging indent.
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>

#include <cstdint>

#include "ovx/api.h"

OVX_BEGIN_DECLS

/// Glyphs a font holds: one for each byte value.
constexpr int OVX_FONT_GLYPHS = 256;
/// Most lines a laid-out text holds.
constexpr int OVX_TEXT_MAX_LINES = 64;
constexpr int OVX_TEXT_MAX_LINE_LENGTH = 256; ///< bytes per line, the terminating zero included

// Generation flag.
constexpr int OVX_FONT_OUTLINE = 0x1; ///< a one-pixel black outline around every glyph
// Drawing flags (centre is tested first).
constexpr int OVX_FONT_ALIGN_RIGHT = 0x1;  ///< x is the right end of the text
constexpr int OVX_FONT_ALIGN_CENTER = 0x2; ///< x is the centre of the text

/// Where one glyph lies on its font's page.
struct OVX_FONT_GLYPH {
    ALLEGRO_BITMAP *bitmap; ///< sub-bitmap of the page, or null for an empty rectangle
    int32_t x;              ///< the rectangle on the page
    int32_t y;              ///< the rectangle on the page
    int32_t width;          ///< the rectangle on the page
    int32_t height;         ///< the rectangle on the page
};

/// A bitmap font made by the font generator: one page bitmap and a rectangle on it for each byte value.
struct OVX_FONT {
    ALLEGRO_BITMAP *page;                  ///< the bitmap every glyph is part of
    OVX_FONT_GLYPH glyph[OVX_FONT_GLYPHS]; ///< by byte value
    float adjust; ///< overlap of neighbouring glyphs in glyph pixels (1 for outlined fonts)
    float scale;  ///< drawing scale of the glyphs
};

/// A text laid out into lines by ovx_create_text_line_data.
struct OVX_TEXT_LINES {
    OVX_FONT *font;                                          ///< the font the lines were measured with
    char line[OVX_TEXT_MAX_LINES][OVX_TEXT_MAX_LINE_LENGTH]; ///< the lines, `lines` of them in use
    int32_t lines;                                           ///< lines in use
    float tab;                                               ///< indent of every line after the first
};

/// An Allegro font of the characters 32 to 126 grabbed from a sheet whose magenta is the background
/// and whose red channel gives each glyph pixel's grey level and coverage; null if it cannot be read.
ALLEGRO_FONT *ovx_load_bitmap_font(const char *fn);
/// From a TrueType file (a name ending in ".ttf", any case) at `size` pixels, else from a sheet;
/// `flags` may hold OVX_FONT_OUTLINE. Null when the font or its page cannot be made.
OVX_FONT *ovx_generate_font(const char *fn, int size, int flags);
/// Frees the font and its page; accepts null.
void ovx_destroy_font(OVX_FONT *font);
/// The page image `fn` with its rectangles from the INI file beside it (same name, extension ".ini");
/// glyphs it does not list are empty. Null when the image cannot be loaded or the INI file is damaged.
OVX_FONT *ovx_load_font(const char *fn);
/// The page under `fn` (format by extension) and the INI file beside it.
bool ovx_save_font(OVX_FONT *font, const char *fn);

/// The width of the text in virtual pixels at the font's scale.
float ovx_get_text_width(OVX_FONT *font, const char *text);
/// The height of one line of text at the font's scale.
float ovx_get_font_line_height(OVX_FONT *font);
/// Greedy word wrap into lines no wider than `width` (the first) and `width` - `tab` (the others);
/// a line feed ends a line and stays its last byte. A word wider than its line is cut; text beyond
/// 64 lines is dropped.
void ovx_create_text_line_data(OVX_TEXT_LINES *lines, OVX_FONT *font, const char *text, float width,
                               float tab);
/// Draws laid-out lines from (x, y) downwards, later lines indented by the layout's tab.
void ovx_draw_text_lines(OVX_TEXT_LINES *lines, ALLEGRO_COLOR color, float x, float y, float z);
/// With a wrap width w > 0 the text is wrapped and left-aligned, later lines indented by `tab`.
void ovx_draw_text(OVX_FONT *font, int flags, const char *text, ALLEGRO_COLOR color, float x, float y,
                   float z, float w, float tab);
/// As ovx_draw_text, with the text made from a printf format.
void ovx_draw_textf(OVX_FONT *font, int flags, ALLEGRO_COLOR color, float x, float y, float z, float w,
                    float tab, const char *format, ...);

OVX_END_DECLS
