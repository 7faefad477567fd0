// Every music call fired from the main thread in a seeded random order while loaders and fades
// run: the player ends consistent (the last word wins, nothing plays over anything, no thread
// left behind), and under ThreadSanitizer nothing races.
#include "ovx/music.h"
#include "support/audio_music.h"

#include <gtest/gtest.h>

#include <random>

namespace
{

class MusicRaceTest : public MusicTest
{
  protected:
    // Three seconds of calls in a random order, with short random pauses between them.
    void storm(unsigned seed)
    {
        const std::string tracks[] = {wav("a.wav", audio_tone(0.3, 440.0, AUDIO_TONE)),
                                      wav("b.wav", audio_beep_track(), "[settings]\ngain = 2\n"), xm("c.xm"),
                                      dir + "/missing.xm"};
        const float speeds[] = {100.0f, 500.0f, 5000.0f};
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> volume(0.0f, 1.0f);
        const double end = al_get_time() + 3.0;
        while (al_get_time() < end) {
            switch (rng() % 8) {
            case 0:
                ovx_play_music(tracks[rng() % 4].c_str());
                break;
            case 1:
                ovx_stop_music();
                break;
            case 2:
                ovx_pause_music();
                break;
            case 3:
                ovx_resume_music();
                break;
            case 4:
                ovx_fade_out_music(speeds[rng() % 3]);
                break;
            case 5:
                ovx_set_music_volume(volume(rng));
                break;
            case 6:
                ovx_set_new_music_volume(volume(rng));
                break;
            default:
                EXPECT_LE(ovx_get_music_volume(), 1.0f);
                EXPECT_NE(ovx_get_music_state(), 1);
                break;
            }
            al_rest(static_cast<double>(rng() % 3) * 0.001);
        }
    }
};

TEST_F(MusicRaceTest, AStopAfterTheStormLeavesSilenceAndNoThread)
{
    storm(1);
    ovx_stop_music();
    EXPECT_EQ(ovx_get_music_state(), OVX_MUSIC_STATE_STOPPED);
    EXPECT_TRUE(audio_wait_for_threads(threads));
    const double t0 = audio_capture_seconds();
    EXPECT_LT(audio_clip_level(audio_record(t0 + 0.6), t0 + 0.2, t0 + 0.6), AUDIO_SILENT);
}

TEST_F(MusicRaceTest, APlayAfterTheStormLeavesThatTrackAlone)
{
    storm(2);
    ovx_set_music_volume(1.0f);
    const double t0 = audio_play(wav("last.wav", audio_tone(1.0, 660.0, AUDIO_TONE)));
    ASSERT_GE(t0, 0.0);
    const AUDIO_CLIP clip = audio_record(t0 + 1.0);
    for (int channel : {0, 1}) {
        EXPECT_GT(audio_clip_tone(clip, channel, 660.0, t0 + 0.2, t0 + 1.0), 0.1f);
        EXPECT_LT(audio_clip_tone(clip, channel, 440.0, t0 + 0.2, t0 + 1.0), 0.002f);
    }
    EXPECT_EQ(ovx_get_music_state(), OVX_MUSIC_STATE_PLAYING);
}

} // namespace
