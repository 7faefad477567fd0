// The attract mode's demo: the bot plays after the title has waited long enough without input, as
// a watched game that any input leaves at once.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>

// Ticks of no input on the title after which the demo starts.
constexpr int32_t DEMO_IDLE_TICKS = 30 * 60;

// The demo's state back to its values before start-up.
void demo_reset();
// Counts the title's idle ticks and starts the demo once there were DEMO_IDLE_TICKS of them.
void demo_title_tick();
// Sees every event: any key, button, click or pointer motion counts as input.
void demo_note_event(const ALLEGRO_EVENT *event);
// The demo's screen (STATE_DEMO).
void demo_logic();
void demo_render();
