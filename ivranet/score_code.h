/// @file
/// The fixed linear code between a game score and the score the leaderboard service stores: the game
/// uploads and recognises encoded scores, and the game's view and the service's page decode them.
#pragma once

#include <cstdint>

constexpr uint64_t IVRANET_SCORE_MULTIPLIER = 3;
constexpr uint64_t IVRANET_SCORE_ADDEND = 57;

inline uint64_t ivranet_encode_score(uint64_t score)
{
    return score * IVRANET_SCORE_MULTIPLIER + IVRANET_SCORE_ADDEND;
}

/// Unsigned arithmetic throughout, so a stored score below the addend decodes to a huge number.
inline uint64_t ivranet_decode_score(uint64_t stored)
{
    return (stored - IVRANET_SCORE_ADDEND) / IVRANET_SCORE_MULTIPLIER;
}
