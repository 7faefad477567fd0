/// @file
/// Vector shapes and vector fonts: coloured 3D line segments drawn as thick lines through the
/// depth projection (plain, morphed, tinted or extruded), glyph tables of them, and both file formats.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>

#include "ovx/api.h"

OVX_BEGIN_DECLS

/// Most segments one vector object holds.
constexpr int OVX_VECTOR_MAX_SEGMENTS = 256;
/// Glyphs a vector font holds: one for each byte value.
constexpr int OVX_VECTOR_MAX_CHARACTERS = 256;

/// One line segment of a vector shape, in 3D.
struct OVX_VECTOR_SEGMENT {
    float x1;            ///< start point
    float y1;            ///< start point
    float z1;            ///< start point
    float x2;            ///< end point
    float y2;            ///< end point
    float z2;            ///< end point
    ALLEGRO_COLOR color; ///< the segment's colour
    float thickness;     ///< before the thickness scale of the drawing call
};

/// A vector shape: a list of line segments.
struct OVX_VECTOR_OBJECT {
    OVX_VECTOR_SEGMENT *segment[OVX_VECTOR_MAX_SEGMENTS]; ///< the segments, `segments` of them in use
    int32_t segments;                                     ///< segments in use
};

/// One glyph of a vector font.
struct OVX_VECTOR_CHARACTER {
    OVX_VECTOR_OBJECT *object; ///< the glyph's shape, owned by the font
    float width;               ///< the pen's advance after the character
};

/// A vector font: a vector shape for each byte value.
struct OVX_VECTOR_FONT {
    OVX_VECTOR_CHARACTER *character[OVX_VECTOR_MAX_CHARACTERS]; ///< by byte value; null: no glyph
    float height; ///< the largest y of any glyph's segments when read from a file, at least 0
};

/// An empty object, or null; pair with ovx_destroy_vector_object.
OVX_VECTOR_OBJECT *ovx_create_vector_object();
/// Frees the object and its segments; accepts null.
void ovx_destroy_vector_object(OVX_VECTOR_OBJECT *object);
/// False when the object is full or memory runs out; the object is then unchanged.
bool ovx_add_vector_segment(OVX_VECTOR_OBJECT *object, float x1, float y1, float z1, float x2, float y2,
                            float z2, ALLEGRO_COLOR color, float thickness);
/// Later segments move down one place; false when there is no such segment.
bool ovx_remove_vector_segment(OVX_VECTOR_OBJECT *object, int index);

/// An empty font, or null; pair with ovx_destroy_vector_font.
OVX_VECTOR_FONT *ovx_create_vector_font();
/// Frees the font and its glyphs; accepts null.
void ovx_destroy_vector_font(OVX_VECTOR_FONT *font);
/// On success the font owns the object and destroys the glyph it replaces; false (the caller keeps
/// the object) when memory runs out or there is no object.
bool ovx_add_vector_character(OVX_VECTOR_FONT *font, int c, OVX_VECTOR_OBJECT *object, float width);
/// Destroys the glyph of byte value c, if it has one; always true.
bool ovx_remove_vector_character(OVX_VECTOR_FONT *font, int c);

/// Null on a wrong header, more than 256 segments, or a short file.
OVX_VECTOR_OBJECT *ovx_load_vector_object_f(ALLEGRO_FILE *fp);
/// Opens the file and reads an object as ovx_load_vector_object_f does.
OVX_VECTOR_OBJECT *ovx_load_vector_object(const char *fn);
/// False when the header cannot be written (or the file cannot be opened).
bool ovx_save_vector_object_f(OVX_VECTOR_OBJECT *object, ALLEGRO_FILE *fp);
/// Writes the object into a new file; false when it cannot be written completely.
bool ovx_save_vector_object(OVX_VECTOR_OBJECT *object, const char *fn);
/// Null on a wrong header, a glyph that cannot be read, or a short file.
OVX_VECTOR_FONT *ovx_load_vector_font_f(ALLEGRO_FILE *fp);
/// Opens the file and reads a font as ovx_load_vector_font_f does.
OVX_VECTOR_FONT *ovx_load_vector_font(const char *fn);
/// Writes the font at the file's position; false when it cannot be written completely.
bool ovx_save_vector_font_f(OVX_VECTOR_FONT *font, ALLEGRO_FILE *fp);
/// Writes the font into a new file; false when it cannot be written completely.
bool ovx_save_vector_font(OVX_VECTOR_FONT *font, const char *fn);

/// Bytes without a glyph count nothing.
float ovx_get_vector_text_width(OVX_VECTOR_FONT *font, const char *text);
/// The width of the text stretched horizontally by sx.
float ovx_get_morphed_vector_text_width(OVX_VECTOR_FONT *font, const char *text, float sx);
/// The font's height.
float ovx_get_vector_text_height(OVX_VECTOR_FONT *font);
/// The font's height stretched vertically by sy.
float ovx_get_morphed_vector_text_height(OVX_VECTOR_FONT *font, float sy);

/// Segments are stretched per axis by (sx, sy, sz), placed at (x, y, z) and projected through the
/// current view; line thickness is each segment's times `thickness`.
void ovx_draw_vector_object(OVX_VECTOR_OBJECT *object, float x, float y, float z, float thickness);
/// Stretched by (sx, sy, sz).
void ovx_draw_morphed_vector_object(OVX_VECTOR_OBJECT *object, float x, float y, float z, float sx, float sy,
                                    float sz, float thickness);
/// Drawn in `color` instead of each segment's own.
void ovx_draw_tinted_vector_object(OVX_VECTOR_OBJECT *object, ALLEGRO_COLOR color, float x, float y, float z,
                                   float thickness);
/// Stretched and drawn in `color`.
void ovx_draw_tinted_morphed_vector_object(OVX_VECTOR_OBJECT *object, ALLEGRO_COLOR color, float x, float y,
                                           float z, float sx, float sy, float sz, float thickness);
/// One line per segment from its start point `depth` further into the screen.
void ovx_draw_morphed_vector_object_extrusion(OVX_VECTOR_OBJECT *object, float x, float y, float z, float sx,
                                              float sy, float sz, float depth, float thickness);
/// The extrusion drawn in `color`.
void ovx_draw_tinted_morphed_vector_object_extrusion(OVX_VECTOR_OBJECT *object, ALLEGRO_COLOR color, float x,
                                                     float y, float z, float sx, float sy, float sz,
                                                     float depth, float thickness);
/// Draws the text's glyphs one after another from (x, y, z), each advancing by its width.
void ovx_draw_vector_text(OVX_VECTOR_FONT *font, ALLEGRO_COLOR color, float x, float y, float z,
                          float thickness, const char *text);
/// The text stretched by (sx, sy, sz).
void ovx_draw_morphed_vector_text(OVX_VECTOR_FONT *font, ALLEGRO_COLOR color, float x, float y, float z,
                                  float sx, float sy, float sz, float thickness, const char *text);
/// The stretched text's extrusion, `depth` into the screen.
void ovx_draw_morphed_vector_text_extrusion(OVX_VECTOR_FONT *font, ALLEGRO_COLOR color, float x, float y,
                                            float z, float sx, float sy, float sz, float depth,
                                            float thickness, const char *text);

OVX_END_DECLS
