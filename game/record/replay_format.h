// The replay file's fixed header and limits, shared by the game, which writes and reads replays,
// and the leaderboard service, which looks at an upload's header before playing it. Every number
// is little-endian; the inputs follow the header compressed with zstd.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr char REPLAY_MAGIC[4] = {'V', 'X', 'R', 'P'};
constexpr uint16_t REPLAY_FORMAT_VERSION = 2; // 1 had no flags and is still read
constexpr int REPLAY_VERSION_SIZE = 16;       // the logic version, zero-padded
// A replay's flags: the game was played by the built-in bot.
constexpr uint32_t REPLAY_FLAG_BOT = 1;
// Two hours of play: far longer than any game lasts, so anything beyond it is refused unplayed.
constexpr int32_t REPLAY_MAX_TICKS = 60 * 60 * 60 * 2;
// The largest file: every tick of the longest game in the widest layout, uncompressed, and room.
constexpr size_t REPLAY_MAX_SIZE = size_t{8} << 20;

// Where each field of the header starts, in the order they are written.
constexpr size_t REPLAY_MAGIC_AT = 0;
constexpr size_t REPLAY_FORMAT_AT = 4;       // uint16
constexpr size_t REPLAY_MODE_AT = 6;         // uint8, GAME_MODE_*
constexpr size_t REPLAY_LAYOUT_AT = 7;       // uint8, the controller type
constexpr size_t REPLAY_GAME_VERSION_AT = 8; // REPLAY_VERSION_SIZE bytes
constexpr size_t REPLAY_SEED_AT = 24;        // uint64
constexpr size_t REPLAY_TICKS_AT = 32;       // uint32, logic ticks of play
constexpr size_t REPLAY_SCORE_AT = 36;       // uint32
constexpr size_t REPLAY_LEVEL_AT = 40;       // uint32
constexpr size_t REPLAY_INPUTS_AT = 44;      // uint32, inputs in the body
constexpr size_t REPLAY_PACKED_AT = 48;      // uint32, bytes of the compressed body
constexpr size_t REPLAY_FORMAT_1_HEADER_SIZE = 52;
constexpr size_t REPLAY_FLAGS_AT = 52; // uint32, REPLAY_FLAG_*
constexpr size_t REPLAY_HEADER_SIZE = 56;

static_assert(REPLAY_MAGIC_AT + sizeof REPLAY_MAGIC == REPLAY_FORMAT_AT);
static_assert(REPLAY_FORMAT_AT + sizeof(uint16_t) == REPLAY_MODE_AT);
static_assert(REPLAY_MODE_AT + sizeof(uint8_t) == REPLAY_LAYOUT_AT);
static_assert(REPLAY_LAYOUT_AT + sizeof(uint8_t) == REPLAY_GAME_VERSION_AT);
static_assert(REPLAY_GAME_VERSION_AT + REPLAY_VERSION_SIZE == REPLAY_SEED_AT);
static_assert(REPLAY_SEED_AT + sizeof(uint64_t) == REPLAY_TICKS_AT);
static_assert(REPLAY_TICKS_AT + sizeof(uint32_t) == REPLAY_SCORE_AT);
static_assert(REPLAY_SCORE_AT + sizeof(uint32_t) == REPLAY_LEVEL_AT);
static_assert(REPLAY_LEVEL_AT + sizeof(uint32_t) == REPLAY_INPUTS_AT);
static_assert(REPLAY_INPUTS_AT + sizeof(uint32_t) == REPLAY_PACKED_AT);
static_assert(REPLAY_PACKED_AT + sizeof(uint32_t) == REPLAY_FORMAT_1_HEADER_SIZE);
static_assert(REPLAY_FORMAT_1_HEADER_SIZE == REPLAY_FLAGS_AT);
static_assert(REPLAY_FLAGS_AT + sizeof(uint32_t) == REPLAY_HEADER_SIZE);
