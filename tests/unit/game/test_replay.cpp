// Replay files: every layout's inputs survive a round trip, and damaged or out-of-bounds files are
// refused with a reason before anything is played.
#include "game/play/game.h"
#include "game/record/replay.h"
#include "game/settings.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{

// Builds a replay that encodes for the normal, mouse and analog layouts, filling only the fields
// each one keeps. Ticks exceed inputs by 200, so a test can lower the ticks or raise the input
// count without breaking another limit by accident.
REPLAY sample_replay(int32_t layout, size_t inputs)
{
    REPLAY r;
    snprintf(r.game_version, sizeof r.game_version, "%s", GAME_LOGIC_VERSION);
    r.mode = GAME_MODE_ETERNAL;
    r.layout = layout;
    r.seed = 0x0123456789ABCDEFull;
    r.ticks = static_cast<int32_t>(inputs) + 200;
    r.score = 123450;
    r.level = 7;
    for (size_t i = 0; i < inputs; i++) {
        PLAYER_INPUT in{};
        // The cast wraps modulo 256, and since 37 is odd every byte value turns up within 256
        // inputs; input 7, for example, gives 259, stored as 3.
        in.held = static_cast<uint8_t>(i * 37);
        if (layout == CONTROLLER_TYPE_MOUSE) {
            in.button = i % 3 == 0;
            // The coordinates cover fractions and negative values: x starts at -20, and y falls
            // below zero from input 481 on.
            in.x = static_cast<float>(i) * 0.37f - 20.0f;
            in.y = 480.5f - static_cast<float>(i);
        }
        if (layout == CONTROLLER_TYPE_ANALOG) {
            // The analog layout does not carry the held keys through a file, so they are cleared
            // and only the four axes are filled, each with a sine between -1 and 1.
            in.held = 0;
            for (int a = 0; a < 4; a++)
                in.axis[a] = std::sin(static_cast<float>(i + a));
        }
        r.input.push_back(in);
    }
    return r;
}

// A failed encode marks the test as failed but does not stop it, because an ASSERT cannot be used
// in a function that returns a value; the caller then goes on with whatever bytes there are.
std::vector<uint8_t> encoded(const REPLAY &r)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(replay_encode(r, &bytes));
    return bytes;
}

// Overwrites four bytes in place, lowest byte first, as the header stores its numbers: 299 (0x12B)
// becomes 2B 01 00 00. The vector must already reach at least four bytes past the offset.
void put_u32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

TEST(Replay, EveryLayoutRoundTripsExactly)
{
    for (int32_t layout : {CONTROLLER_TYPE_NORMAL, CONTROLLER_TYPE_MOUSE, CONTROLLER_TYPE_ANALOG}) {
        SCOPED_TRACE(layout);
        REPLAY r = sample_replay(layout, 5000);
        std::vector<uint8_t> bytes = encoded(r);
        REPLAY back;
        std::string reason;
        ASSERT_TRUE(replay_decode(bytes.data(), bytes.size(), &back, &reason)) << reason;
        EXPECT_STREQ(back.game_version, GAME_LOGIC_VERSION);
        EXPECT_EQ(back.mode, r.mode);
        EXPECT_EQ(back.layout, layout);
        EXPECT_EQ(back.seed, r.seed);
        EXPECT_EQ(back.ticks, r.ticks);
        EXPECT_EQ(back.score, r.score);
        EXPECT_EQ(back.level, r.level);
        // This has to stop the test on a mismatch, since the loop below indexes the decoded inputs
        // by the original's count.
        ASSERT_EQ(back.input.size(), r.input.size());
        for (size_t i = 0; i < r.input.size(); i++) {
            const PLAYER_INPUT &a = r.input[i], &b = back.input[i];
            // Each layout keeps only what its logic reads.
            if (layout != CONTROLLER_TYPE_ANALOG) {
                ASSERT_EQ(a.held, b.held) << i;
            }
            if (layout == CONTROLLER_TYPE_MOUSE) {
                ASSERT_EQ(a.button, b.button) << i;
                // Floats are compared by their bytes, because a plain equality would let 0.0 pass
                // for -0.0 and a replay must give back the exact bits.
                ASSERT_EQ(memcmp(&a.x, &b.x, sizeof a.x), 0) << i;
                ASSERT_EQ(memcmp(&a.y, &b.y, sizeof a.y), 0) << i;
            }
            if (layout == CONTROLLER_TYPE_ANALOG) {
                ASSERT_EQ(memcmp(a.axis, b.axis, sizeof a.axis), 0) << i;
            }
        }
    }
    // A game of held keys is mostly repetition and packs small.
    REPLAY quiet = sample_replay(CONTROLLER_TYPE_NORMAL, 36000);
    for (PLAYER_INPUT &in : quiet.input)
        in.held = 0x11;
    // The bound covers the whole file, so the 56 header bytes leave fewer than 144 for 36000
    // inputs.
    EXPECT_LT(encoded(quiet).size(), 200u);
}

TEST(Replay, DamagedOrUnboundedFilesAreRefusedWithAReason)
{
    // The good file has 300 inputs and 500 ticks. Setting the ticks to 299 therefore puts them one
    // below the inputs, while an input count of 301 is still within the ticks and disagrees only
    // with the body.
    const std::vector<uint8_t> good = encoded(sample_replay(CONTROLLER_TYPE_MOUSE, 300));
    // The offsets follow the header: format version at 4, mode at 6, layout at 7, sixteen bytes of
    // game version from 8, ticks at 32, score at 36, input count at 44, flags from 52, and the
    // compressed body from 56. The flipped byte, at half the size plus 26, falls in the body for
    // any file of 60 bytes or more. A change to the header means changing these numbers too.
    struct {
        const char *name;
        std::function<void(std::vector<uint8_t> &)> damage;
    } cases[] = {
        {"empty", [](std::vector<uint8_t> &b) { b.clear(); }},
        {"header cut short", [](std::vector<uint8_t> &b) { b.resize(30); }},
        {"body cut short", [](std::vector<uint8_t> &b) { b.resize(b.size() - 5); }},
        {"bytes added", [](std::vector<uint8_t> &b) { b.push_back(0); }},
        {"another magic", [](std::vector<uint8_t> &b) { b[0] = 'W'; }},
        {"another format version", [](std::vector<uint8_t> &b) { b[4] = 3; }},
        {"unknown flags", [](std::vector<uint8_t> &b) { b[53] = 1; }},
        {"unknown mode", [](std::vector<uint8_t> &b) { b[6] = 3; }},
        {"touch layout", [](std::vector<uint8_t> &b) { b[7] = CONTROLLER_TYPE_TOUCH; }},
        {"another game version", [](std::vector<uint8_t> &b) { b[8] = '0'; }},
        {"unterminated game version", [](std::vector<uint8_t> &b) { memset(&b[8], 'x', 16); }},
        {"longer than any game", [](std::vector<uint8_t> &b) { put_u32(b, 32, REPLAY_MAX_TICKS + 1); }},
        {"more inputs than ticks", [](std::vector<uint8_t> &b) { put_u32(b, 32, 299); }},
        {"negative score", [](std::vector<uint8_t> &b) { put_u32(b, 36, 0x80000000u); }},
        {"input count beyond the body", [](std::vector<uint8_t> &b) { put_u32(b, 44, 301); }},
        {"a byte of the body flipped", [](std::vector<uint8_t> &b) { b[b.size() / 2 + 26] ^= 0x10; }},
        {"oversized", [](std::vector<uint8_t> &b) { b.resize(REPLAY_MAX_SIZE + 1); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy, so a refusal comes from that one change alone.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        REPLAY r;
        std::string reason;
        EXPECT_FALSE(replay_decode(bytes.data(), bytes.size(), &r, &reason));
        EXPECT_FALSE(reason.empty());
    }
}

TEST(Replay, InputsTheLogicCouldNotMeetAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct {
        int32_t layout;
        std::function<void(PLAYER_INPUT &)> set;
    } cases[] = {
        {CONTROLLER_TYPE_MOUSE, [=](PLAYER_INPUT &in) { in.x = nan; }},
        {CONTROLLER_TYPE_MOUSE, [=](PLAYER_INPUT &in) { in.y = -inf; }},
        {CONTROLLER_TYPE_ANALOG, [=](PLAYER_INPUT &in) { in.axis[3] = nan; }},
    };
    for (const auto &c : cases) {
        REPLAY r = sample_replay(c.layout, 50);
        // The bad value sits in the middle of 50 inputs, so checking only the first or last one
        // would miss it.
        c.set(r.input[25]);
        // Encoding is expected to succeed even with a NaN or an infinity, so the refusal has to
        // come from the decoder.
        std::vector<uint8_t> bytes = encoded(r);
        REPLAY back;
        std::string reason;
        EXPECT_FALSE(replay_decode(bytes.data(), bytes.size(), &back, &reason)) << c.layout;
    }
    // A mouse button byte other than 0 or 1 is no button state; the same file with 1 is.
    for (uint8_t button : {2, 1}) {
        std::vector<uint8_t> bytes = encoded(sample_replay(CONTROLLER_TYPE_MOUSE, 1));
        // Keeps the 56-byte header, which already says one mouse input, and drops the body so that
        // a handmade one can take its place.
        bytes.resize(56);
        // One mouse input unpacked: a byte of held keys, the button byte, then four bytes each for
        // x and y.
        const uint8_t raw[10] = {0, button, 0, 0, 0, 0, 0, 0, 0, 0};
        std::vector<uint8_t> body(ZSTD_compressBound(sizeof raw));
        size_t n = ZSTD_compress(body.data(), body.size(), raw, sizeof raw, 1);
        ASSERT_FALSE(ZSTD_isError(n));
        // The header holds the packed body's size at offset 48, and it must match the new body.
        put_u32(bytes, 48, static_cast<uint32_t>(n));
        // Only the n bytes written are appended; the rest of the buffer is spare room and would
        // count as added bytes.
        bytes.insert(bytes.end(), body.begin(), body.begin() + static_cast<std::ptrdiff_t>(n));
        REPLAY back;
        // Button 1 being accepted shows the rebuilt file is otherwise sound, so 2 is refused for
        // its button alone. The reason may be null.
        EXPECT_EQ(replay_decode(bytes.data(), bytes.size(), &back, nullptr), button == 1);
    }
}

TEST(Replay, OnlyReplaysWithinTheLimitsAreWritten)
{
    std::vector<uint8_t> bytes;
    REPLAY r = sample_replay(CONTROLLER_TYPE_NORMAL, 10);
    r.ticks = REPLAY_MAX_TICKS + 1;
    EXPECT_FALSE(replay_encode(r, &bytes));
    r = sample_replay(CONTROLLER_TYPE_NORMAL, 10);
    // One tick fewer than the ten inputs; the replay is built anew before each case so that only
    // one limit is broken at a time.
    r.ticks = 9;
    EXPECT_FALSE(replay_encode(r, &bytes));
    // The touch layout is refused by itself, even with no inputs to write.
    r = sample_replay(CONTROLLER_TYPE_TOUCH, 0);
    EXPECT_FALSE(replay_encode(r, &bytes));
}

TEST(Replay, TheBotsMarkAndTheLogicVersionTravelWithTheReplay)
{
    REPLAY r = sample_replay(CONTROLLER_TYPE_MOUSE, 40);
    r.flags = REPLAY_FLAG_BOT;
    std::vector<uint8_t> bytes = encoded(r);
    REPLAY back;
    ASSERT_TRUE(replay_decode(bytes.data(), bytes.size(), &back, nullptr));
    EXPECT_EQ(back.flags, REPLAY_FLAG_BOT);
    EXPECT_TRUE(replay_logic_known(back));

    // A replay of other rules is read only by whoever asks for any version, and known as other.
    snprintf(r.game_version, sizeof r.game_version, "0.9");
    bytes = encoded(r);
    std::string reason;
    EXPECT_FALSE(replay_decode(bytes.data(), bytes.size(), &back, &reason));
    EXPECT_EQ(reason, "recorded by another version of the game");
    // The last argument accepts any game version; without it the same bytes were refused just
    // above.
    ASSERT_TRUE(replay_decode(bytes.data(), bytes.size(), &back, &reason, true)) << reason;
    EXPECT_STREQ(back.game_version, "0.9");
    EXPECT_FALSE(replay_logic_known(back));

    // The first format, without flags: the same header less its last four bytes, never the bot's.
    r = sample_replay(CONTROLLER_TYPE_MOUSE, 40);
    r.flags = REPLAY_FLAG_BOT;
    bytes = encoded(r);
    bytes[4] = 1;
    // Removes the flags at 52 to 55, so the body follows straight after a 52-byte header, as
    // format 1 has it.
    bytes.erase(bytes.begin() + 52, bytes.begin() + 56);
    ASSERT_TRUE(replay_decode(bytes.data(), bytes.size(), &back, &reason)) << reason;
    // The earlier decode left the bot's flag in this same object, so zero also shows that decoding
    // the first format resets the flags rather than leaving them alone.
    EXPECT_EQ(back.flags, 0u);
    EXPECT_EQ(back.input.size(), 40u);
}
