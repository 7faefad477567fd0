// Waiting for the game's network worker the way the game does: ticking the leaderboard view.
#pragma once

// Ticks the leaderboard view until it no longer waits for the worker; false after `seconds`.
bool net_wait_for_leaderboard(double seconds = 15.0);
