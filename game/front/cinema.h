// The cutscene player and the cutscene file: still frames of animations and captions, advanced by
// input or after a while, shown over the title background effect.
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>

#include <cstdint>

#include "game/text.h"
#include "ovx/animation.h"

constexpr int CINEMA_MAX_ANIMATIONS = 256;
constexpr int CINEMA_MAX_FRAMES = 64;
constexpr int CINEMA_MAX_EVENTS = 32;
constexpr int CINEMA_TEXT_SIZE = 256;

constexpr int32_t CINEMA_EVENT_TEXT = 0;
constexpr int32_t CINEMA_EVENT_ANIMATION = 1;

struct CINEMA_EVENT {
    int32_t type;  // text, animation; other values are kept but draw nothing
    int32_t param; // an animation event's index into the cinema's animations
    float x, y, z;
    float extra[2]; // kept and saved, no effect
    char text[CINEMA_TEXT_SIZE];
};

struct CINEMA_FRAME {
    CINEMA_EVENT event[CINEMA_MAX_EVENTS];
    int32_t events;
    int32_t spare; // kept and saved, no effect
};

struct CINEMA {
    ALLEGRO_FONT *font;                              // caption font resource
    ALLEGRO_BITMAP *bitmap;                          // background resource for the title effect
    OVX_ANIMATION *animation[CINEMA_MAX_ANIMATIONS]; // owned
    int32_t animations;
    CINEMA_FRAME frame[CINEMA_MAX_FRAMES];
    int32_t frames;
    int32_t position; // the cinema has ended when position >= frames
    int32_t tick;     // ticks since the frame was shown
};

// Null for a missing or damaged file (also one whose counts exceed the capacities above), or when
// the caption font or the background cannot be loaded.
CINEMA *load_cinema(const char *filename);
// Reads a cutscene at the file's position, without the caption font and background; `filename`
// names that file so that its pictures can be read again after the display is lost.
CINEMA *read_cinema_f(ALLEGRO_FILE *fp, const char *filename);
// False when the file cannot be written completely.
bool save_cinema(CINEMA *cinema, const char *filename);
CINEMA *create_cinema();
// Accepts null.
void destroy_cinema(CINEMA *cinema);
// Appends when both are non-null and there is room; the cinema takes ownership.
void add_cinema_animation(CINEMA *cinema, OVX_ANIMATION *animation);
void delete_cinema_animation(CINEMA *cinema, int32_t index);
void cinema_logic(CINEMA *cinema);
void cinema_render(CINEMA *cinema);
// Length of a caption's speaker prefix: up to and including the first space right after a colon;
// 0 when there is none.
int cinema_speaker_prefix(const char *text);
void cinema_create_text_line_data(TEXT_LINE_DATA *data, ALLEGRO_FONT *font, const char *text, float width,
                                  float indent);
void cinema_draw_text_lines(TEXT_LINE_DATA *data, ALLEGRO_COLOR colour, float x, float y);
void cinema_draw_text(ALLEGRO_FONT *font, int flags, const char *text, ALLEGRO_COLOR colour, float x, float y,
                      float width, float indent);
