// The game's modes: what the settings' best scores, the session and the leaderboards are kept by.
#pragma once

#include <cstdint>

constexpr int32_t GAME_MODE_STORY = 0;
constexpr int32_t GAME_MODE_STORY_EASY = 1;
constexpr int32_t GAME_MODE_ETERNAL = 2;
constexpr int GAME_MODES = 3;
