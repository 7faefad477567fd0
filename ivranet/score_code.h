/// @file
/// The fixed linear code between a game score and the score the leaderboard service stores: the game
/// uploads and recognises encoded scores, and the game's view and the service's page decode them.
#pragma once

#include <cstdint>

/// The factor of the score code: stored = score x IVRANET_SCORE_MULTIPLIER + IVRANET_SCORE_ADDEND.
constexpr uint64_t IVRANET_SCORE_MULTIPLIER = 3;
/// The addend of the score code.
constexpr uint64_t IVRANET_SCORE_ADDEND = 57;

/// The score the service stores for a game score.
inline uint64_t ivranet_encode_score(uint64_t score)
{
    return score * IVRANET_SCORE_MULTIPLIER + IVRANET_SCORE_ADDEND;
}

/// The game score of a stored score. Unsigned arithmetic throughout, so a stored score below the
/// addend decodes to a huge number.
inline uint64_t ivranet_decode_score(uint64_t stored)
{
    return (stored - IVRANET_SCORE_ADDEND) / IVRANET_SCORE_MULTIPLIER;
}
