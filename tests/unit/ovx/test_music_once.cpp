// Once looping is switched off for the run, every later track plays once, whatever it is and
// whatever its settings say.
#include "ovx/music.h"
#include "support/audio_music.h"

#include <gtest/gtest.h>

namespace
{

class MusicOnceTest : public MusicTest
{
  protected:
    // The track sounds for `length` seconds and then is silent, up to 2.5 s after it started.
    void expect_one_pass(const std::string &path, double length)
    {
        const double t0 = audio_play(path);
        ASSERT_GE(t0, 0.0);
        const AUDIO_CLIP clip = audio_record(t0 + 2.5);
        const auto runs = audio_clip_loud_runs(clip, t0, AUDIO_WINDOW, AUDIO_LOUD);
        ASSERT_EQ(runs.size(), 1u) << path;
        EXPECT_NEAR(runs[0].second - runs[0].first, length, AUDIO_TIMING) << path;
    }
};

TEST_F(MusicOnceTest, AWavTrackPlaysOnce)
{
    ovx_disable_music_looping();
    EXPECT_TRUE(ovx_music_looping_disabled);
    expect_one_pass(wav("plain.wav", audio_beep_track()), 0.4);
}

TEST_F(MusicOnceTest, ATrackWithLoopPointsPlaysOnce)
{
    ovx_disable_music_looping();
    expect_one_pass(wav("points.wav", audio_beep_track(), "[loop]\nstart = 0.1\nend = 0.3\n"), 0.4);
}

TEST_F(MusicOnceTest, AModulePlaysOnce)
{
    ovx_disable_music_looping();
    expect_one_pass(xm("module.xm"), 0.48);
}

} // namespace
