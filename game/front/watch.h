// Watched games: games the player watches rather than plays (the attract mode's demo and replays),
// which borrow the session and give back everything of the player's a game changes; and the
// replay watcher, with its pause, its speeds and a bar of how far the game has gone.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>
#include <iterator>

#include "game/front/state.h"
#include "game/record/replay.h"

// The watcher's speeds, in logic ticks per drawn frame; F steps through them, 1 to 4 choose one.
constexpr int32_t WATCH_SPEEDS[] = {1, 2, 4, 8};
constexpr int WATCH_SPEED_COUNT = static_cast<int>(std::size(WATCH_SPEEDS));

// Watches `replay`, decoded and checked by the caller, which keeps it until the screen `back` asks
// for is shown again: its game plays in the window with the watcher's controls, and its end or
// Escape shows that screen as it was left, nothing kept or sent. The end prints one line naming the
// replay and what it played to. False when its game could not start, with nothing changed.
bool watch_replay(const REPLAY *replay, SCREEN_REQUEST back);

// Starts a watched game of `mode` from `seed` in control layout `layout` on the screen `screen`
// asks for, after keeping aside what a game changes that is the player's; false when it could not
// start, with that put back. Each start is paired with one watch_end_game.
bool watch_begin_game(int32_t mode, uint64_t seed, int32_t layout, SCREEN_REQUEST screen);
// Ends the watched game, puts back what watch_begin_game kept aside, and shows the screen `back`
// asks for.
void watch_end_game(SCREEN_REQUEST back);

// The watcher's state back to its values before start-up.
void watch_reset();
// A watched replay waits while the window is without the focus, when the player wants games to.
void watch_focus_changed(bool focused);
// Sees every event: the watcher's keys act on a watched replay.
void watch_note_event(const ALLEGRO_EVENT *event);
// The replay watcher's screen (STATE_WATCH).
void watch_logic();
void watch_render();
// The line naming a watched game ("Replay", "Demo"), over the top of the arena.
void watch_render_mark(const char *mark);
