// The daily challenge: the board of mode "Daily" whose option is a UTC date (YYYYMMDD), played on
// one seed that day by every player: a keyed hash of the board with the store's secret, so no one
// can work out another day's.
#pragma once

#include "game/record/replay_format.h"
#include "server/request.h"

#include <cstdint>
#include <string>

constexpr char DAILY_MODE[] = "Daily";
// The mode its games are played, and judged, in.
constexpr char DAILY_PLAYED_MODE[] = "Eternal";
// A score of yesterday's challenge is still taken this far into today: the longest game a replay
// holds, begun just before midnight, and half an hour to send it.
constexpr int64_t DAILY_LATE_SECONDS = REPLAY_MAX_TICKS / 60 + 30 * 60;

bool daily_is(const BOARD_KEY &board);
// The UTC day of a time (milliseconds since the epoch) as YYYYMMDD.
std::string daily_day(int64_t ms);
// By the service's clock.
std::string daily_today();
int64_t daily_seconds_left();
// The day's seed of a daily board (its game, version and date).
uint64_t daily_seed(const std::string &secret, const BOARD_KEY &board);
// Empty when a game of the board may be issued now, else the reason it may not.
std::string daily_check_seed(const BOARD_KEY &board);
// Empty when a score of the board may be sent now, else the reason it may not.
std::string daily_check_insert(const BOARD_KEY &board);
