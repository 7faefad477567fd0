// The title screen: its four states, the background effect, Network ID typing and the copyright
// line.
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>

#include <cstdint>

#include "game/assets.h"

constexpr int COPYRIGHT_MESSAGE_SIZE = 256;

extern char copyright_message[COPYRIGHT_MESSAGE_SIZE];
extern ALLEGRO_USTR *copyright_message_ustr;
extern ALLEGRO_USTR *copyright_message_uchar; // one-character scratch string
extern const char *const privacy_text;        // the privacy screen's text

// The title's globals back to their values before start-up; its strings are not touched.
void title_reset();
void title_bg_logic();
void title_bg_render(ALLEGRO_BITMAP *bitmap);
// Lets go of the composed title picture; the next frame composes it again.
void title_free_picture();
// The title's art and the picture composed from it.
void title_free_data();
void title_in_logic();
void title_in_render();
void title_logic();
void title_render();
void title_out_logic();
void title_out_render();
void title_game_logic();
void title_game_render();
void title_name_entry_logic();
void title_draw_copyright_message(ALLEGRO_FONT *font_main, ALLEGRO_FONT *font_small, ALLEGRO_COLOR colour,
                                  float x, float y);
