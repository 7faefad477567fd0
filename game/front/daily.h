// The daily challenge: an Eternal game on the service's seed of the UTC day, the same for every
// player, asked for on the network worker when its item is chosen. The first score a key sends for
// the day is the one that counts; a later game that day is played all the same and told that it
// will not count, and its score is not sent.
#pragma once

#include <cstddef>
#include <cstdint>

// The daily challenge's state back to its values before start-up.
void daily_reset();
// The play menu's item: asks for the day's game; the item says so when there is none to be had.
void daily_request();
// Once a tick on the title's menus: the day's game, once it is in, starts (while its item's menu is
// still shown).
void daily_logic();
// A game of `mode` starts: true, with the day's seed and token, when it is the daily challenge's.
bool daily_take_game(int32_t mode, uint64_t *seed, char *token, size_t size);
// Whether the game being played, or just ended, is the daily challenge's; date (at least
// LEADERBOARD_DATE_SIZE) gets its day.
bool daily_playing(char *date, size_t size);
// Whether its score is the key's counted one for the day.
bool daily_counts();
// The UTC day now as YYYYMMDD (size at least LEADERBOARD_DATE_SIZE).
void daily_today(char *date, size_t size);
// Over the game's first seconds: whether this attempt counts.
void daily_render();
