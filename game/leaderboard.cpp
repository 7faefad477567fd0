// The game's leaderboard view.
#include "game/leaderboard.h"

IVRANET_LEADERBOARD *leaderboard = nullptr;
int32_t leaderboard_mode = 0;
int32_t leaderboard_place = -1;
