// Games the player watches: the attract mode's demo, the bot playing after the title has waited
// long enough, and a replay played back at normal speed. Neither keeps a score, a replay or a
// high score, and neither uploads anything.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>

#include "game/front/state.h"
#include "game/record/replay.h"

// Ticks of no input on the title after which the demo starts.
constexpr int32_t DEMO_IDLE_TICKS = 30 * 60;

// The demo's state back to its values before start-up.
void demo_reset();
// Counts the title's idle ticks and starts the demo once there were DEMO_IDLE_TICKS of them.
void demo_title_tick();
// Sees every event: any key, button, click or pointer motion counts as input.
void demo_note_event(const ALLEGRO_EVENT *event);
// Plays `replay` (kept by the caller) in the window, then shows the screen `back` asks for; false
// when its game could not start. Its end prints one line naming it and what it played to.
bool demo_play_replay(const REPLAY *replay, SCREEN_REQUEST back);
// A watched replay waits while the window is without the focus, when the player wants games to.
void demo_focus_changed(bool focused);
// The watched game's screen (STATE_DEMO).
void demo_logic();
void demo_render();
