// Vector shapes and vector fonts: coloured 3D line segments drawn as thick lines through the
// depth projection (plain, morphed, tinted or extruded), glyph tables of them, and both file formats.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>

#include "ovx/api.h"

OVX_BEGIN_DECLS

constexpr int OVX_VECTOR_MAX_SEGMENTS = 256;
constexpr int OVX_VECTOR_MAX_CHARACTERS = 256;

struct OVX_VECTOR_SEGMENT {
    float x1, y1, z1; // start point
    float x2, y2, z2; // end point
    ALLEGRO_COLOR color;
    float thickness; // before the thickness scale of the drawing call
};

struct OVX_VECTOR_OBJECT {
    OVX_VECTOR_SEGMENT *segment[OVX_VECTOR_MAX_SEGMENTS];
    int32_t segments;
};

struct OVX_VECTOR_CHARACTER {
    OVX_VECTOR_OBJECT *object;
    float width; // the pen's advance after the character
};

struct OVX_VECTOR_FONT {
    OVX_VECTOR_CHARACTER *character[OVX_VECTOR_MAX_CHARACTERS]; // by byte value; null: no glyph
    float height; // the largest y of any glyph's segments when read from a file, at least 0
};

OVX_VECTOR_OBJECT *ovx_create_vector_object();
void ovx_destroy_vector_object(OVX_VECTOR_OBJECT *object);
// False when the object is full or memory runs out; the object is then unchanged.
bool ovx_add_vector_segment(OVX_VECTOR_OBJECT *object, float x1, float y1, float z1, float x2, float y2,
                            float z2, ALLEGRO_COLOR color, float thickness);
// Later segments move down one place; false when there is no such segment.
bool ovx_remove_vector_segment(OVX_VECTOR_OBJECT *object, int index);

OVX_VECTOR_FONT *ovx_create_vector_font();
void ovx_destroy_vector_font(OVX_VECTOR_FONT *font);
// On success the font owns the object and destroys the glyph it replaces; false (the caller keeps
// the object) when memory runs out or there is no object.
bool ovx_add_vector_character(OVX_VECTOR_FONT *font, int c, OVX_VECTOR_OBJECT *object, float width);
bool ovx_remove_vector_character(OVX_VECTOR_FONT *font, int c);

// Null on a wrong header, more than 256 segments, or a short file.
OVX_VECTOR_OBJECT *ovx_load_vector_object_f(ALLEGRO_FILE *fp);
OVX_VECTOR_OBJECT *ovx_load_vector_object(const char *fn);
// False when the header cannot be written (or the file cannot be opened).
bool ovx_save_vector_object_f(OVX_VECTOR_OBJECT *object, ALLEGRO_FILE *fp);
bool ovx_save_vector_object(OVX_VECTOR_OBJECT *object, const char *fn);
// Null on a wrong header, a glyph that cannot be read, or a short file.
OVX_VECTOR_FONT *ovx_load_vector_font_f(ALLEGRO_FILE *fp);
OVX_VECTOR_FONT *ovx_load_vector_font(const char *fn);
bool ovx_save_vector_font_f(OVX_VECTOR_FONT *font, ALLEGRO_FILE *fp);
bool ovx_save_vector_font(OVX_VECTOR_FONT *font, const char *fn);

// Bytes without a glyph count nothing.
float ovx_get_vector_text_width(OVX_VECTOR_FONT *font, const char *text);
float ovx_get_morphed_vector_text_width(OVX_VECTOR_FONT *font, const char *text, float sx);
float ovx_get_vector_text_height(OVX_VECTOR_FONT *font);
float ovx_get_morphed_vector_text_height(OVX_VECTOR_FONT *font, float sy);

// Segments are stretched per axis by (sx, sy, sz), placed at (x, y, z) and projected through the
// current view; line thickness is each segment's times `thickness`.
void ovx_draw_vector_object(OVX_VECTOR_OBJECT *object, float x, float y, float z, float thickness);
void ovx_draw_morphed_vector_object(OVX_VECTOR_OBJECT *object, float x, float y, float z, float sx, float sy,
                                    float sz, float thickness);
void ovx_draw_tinted_vector_object(OVX_VECTOR_OBJECT *object, ALLEGRO_COLOR color, float x, float y, float z,
                                   float thickness);
void ovx_draw_tinted_morphed_vector_object(OVX_VECTOR_OBJECT *object, ALLEGRO_COLOR color, float x, float y,
                                           float z, float sx, float sy, float sz, float thickness);
// One line per segment from its start point `depth` further into the screen.
void ovx_draw_morphed_vector_object_extrusion(OVX_VECTOR_OBJECT *object, float x, float y, float z, float sx,
                                              float sy, float sz, float depth, float thickness);
void ovx_draw_tinted_morphed_vector_object_extrusion(OVX_VECTOR_OBJECT *object, ALLEGRO_COLOR color, float x,
                                                     float y, float z, float sx, float sy, float sz,
                                                     float depth, float thickness);
void ovx_draw_vector_text(OVX_VECTOR_FONT *font, ALLEGRO_COLOR color, float x, float y, float z,
                          float thickness, const char *text);
void ovx_draw_morphed_vector_text(OVX_VECTOR_FONT *font, ALLEGRO_COLOR color, float x, float y, float z,
                                  float sx, float sy, float sz, float thickness, const char *text);
void ovx_draw_morphed_vector_text_extrusion(OVX_VECTOR_FONT *font, ALLEGRO_COLOR color, float x, float y,
                                            float z, float sx, float sy, float sz, float depth,
                                            float thickness, const char *text);

OVX_END_DECLS
