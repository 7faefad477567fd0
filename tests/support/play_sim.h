// Headless gameplay for tests: the framework without a display, the game's real assets as memory
// bitmaps, fixed seeds, and a scripted pilot that plays through the mouse layout's inputs.
#pragma once

#include "game/play/game.h"

#include <cstdint>
#include <functional>

// Brings the framework up without a display, with sound into a file (once per process), from the build
// tree, with the game's controller in the normal key layout. False if that failed.
bool play_sim_start();
// The same with a 640 x 480 window in the game's fill mode, the game's own logic and render
// procedures installed (ovx_render draws a frame as the loop would).
bool play_sim_start_display();
// Starts a game of `mode` with fixed seeds and no input held. `spawn` replaces the spawn procedure
// the play menu would set (null: the mode's own).
void play_sim_new_game(int32_t mode, GAME_PROC spawn = nullptr, unsigned seed = 1);
// A spawn procedure that spawns nothing, for tests that place their own enemies.
void play_sim_no_spawn();
// Runs game ticks while the game lasts, at most `ticks`; `before` runs ahead of each tick. Returns
// the ticks run.
int play_sim_run(int ticks, const std::function<void()> &before = {});
// Releases every key, button and touch the tests press.
void play_sim_release_input();
// Holds the bindings of a direction group: base 0 moves, 4 fires; `mask` has bit 0 up, 1 down,
// 2 left, 3 right, in the default key layout.
void play_sim_hold(int base, unsigned mask);

// One tick of the pilot: aims the mouse at the nearest target, holds fire, and steers away from
// what is close (mouse layout, controller_type 1).
void play_sim_pilot();

// Puts an entity of `type` into the lowest free slot of `array` at (x, y), as the game's own
// creators would, and returns it (null when full).
ENTITY *play_sim_place(ENTITY *array, int n, int32_t type, float x, float y);
// Active slots of an array.
int play_sim_active(const ENTITY *array, int n);
