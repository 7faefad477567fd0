// Random generator reads and the distance helper.
#include "ovx/random.h"

#include <gtest/gtest.h>

#include <set>

TEST(Random, FirstValueAfterSeedingWithOne)
{
    // The generator keeps no state of its own: each call advances the 64-bit variable the caller
    // passes in, so a test owns its sequence.
    uint64_t state;
    ovx_srand(&state, 1);
    // One step gives 1 * 214013 + 2531011 = 2745024, and the value returned is that shifted right
    // by 16 bits: 41.
    EXPECT_EQ(ovx_rand(&state), 41);
    EXPECT_EQ(state, 1u * 214013u + 2531011u);
}

TEST(Random, StateWrapsAt64Bits)
{
    uint64_t state;
    ovx_srand(&state, UINT64_MAX);
    ovx_rand(&state);
    // UINT64_MAX acts as -1 here, so the state becomes 2531011 - 214013 = 2316998.
    EXPECT_EQ(state, UINT64_MAX * 214013u + 2531011u); // unsigned wrap-around
    EXPECT_EQ(ovx_rand(&state), static_cast<int32_t>((state * 214013u + 2531011u) & 0xFFFFFFFFu) >> 16);
}

TEST(Random, RangesStayBelowTheirBound)
{
    uint64_t state;
    ovx_srand(&state, 12345);
    std::set<int32_t> seen;
    for (int i = 0; i < 20000; i++) {
        EXPECT_EQ(ovx_random(&state, 1), 0);
        int32_t r = ovx_random(&state, 7);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 7);
        seen.insert(r);
        int32_t v = ovx_rand(&state);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 65535);
        double d = ovx_drand(&state);
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
        double m = ovx_drandom(&state, 640.0);
        ASSERT_GE(m, 0.0);
        ASSERT_LT(m, 640.0);
    }
    // Every remainder from 0 to 6 must have turned up, so a result stuck in part of the range
    // fails too.
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(ovx_random(&state, 0), 0);
    EXPECT_EQ(ovx_random(&state, -5), 0);
}

TEST(Random, DrandCombinesThreeStepsOldestLowest)
{
    uint64_t a, b;
    ovx_srand(&a, 99);
    ovx_srand(&b, 99);
    double r1 = ovx_rand(&b), r2 = ovx_rand(&b), r3 = ovx_rand(&b);
    // Each step supplies 16 bits, the last one the highest, so the largest result is 1 - 2^-48 and
    // 1.0 is never reached.
    double expected = r3 / 65536.0 + r2 / (65536.0 * 65536.0) + r1 / (65536.0 * 65536.0 * 65536.0);
    EXPECT_DOUBLE_EQ(ovx_drand(&a), expected);
    EXPECT_EQ(a, b);
}

TEST(Random, SameSeedSameSequence)
{
    uint64_t a, b;
    ovx_srand(&a, 1766000000);
    ovx_srand(&b, 1766000000);
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(ovx_drand(&a), ovx_drand(&b));
        ASSERT_EQ(ovx_random(&a, 78), ovx_random(&b, 78));
    }
}

TEST(Random, Distance)
{
    EXPECT_EQ(ovx_distance(0, 0, 3, 4), 5.0f);
    EXPECT_EQ(ovx_distance(3, 4, 0, 0), 5.0f);
    EXPECT_EQ(ovx_distance(-1, -1, -1, -1), 0.0f);
}
