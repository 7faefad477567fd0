// The framework's own use of the music player: its start-up brings the sound up, a halt of
// drawing pauses the track and the resume continues it, and ovx_finish stops it.
#include "ovx/music.h"
#include "ovx/ovx.h"
#include "support/audio_music.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace
{

// Runs the framework once from ovx_initialize to ovx_finish and judges the music in two ways, by
// the state the player reports and by the loudness of what was captured. Halt and resume are built
// by hand and passed straight to ovx_event_handler, so the test decides when each one happens.
// Times are on the capture clock, which lets one recording be measured over several spans.
ALLEGRO_EVENT display_event(unsigned type)
{
    ALLEGRO_EVENT event = {};
    event.type = type;
    event.display.source = ovx_display;
    return event;
}

TEST(MusicShellTest, HaltPausesResumeContinuesAndFinishStops)
{
    audio_capture_setup();
    ASSERT_TRUE(ovx_initialize("MusicShell", 640, 480, 60.0, nullptr, nullptr, OVX_FLAG_SOUND, nullptr));
    ASSERT_TRUE(ovx_flags & OVX_FLAG_SOUND);
    ASSERT_TRUE(audio_capture_attach());
    const std::string dir = test_env_make_dir("shell");
    const std::string track = dir + "/steady.wav";
    ASSERT_TRUE(audio_write_wav(track, audio_tone(1.0, 440.0, AUDIO_TONE)));
    const double t0 = audio_play(track);
    ASSERT_GE(t0, 0.0);
    ASSERT_TRUE(audio_capture_wait(t0 + 0.5));

    ALLEGRO_EVENT halt = display_event(ALLEGRO_EVENT_DISPLAY_HALT_DRAWING);
    ovx_event_handler(&halt);
    EXPECT_EQ(ovx_get_music_state(), OVX_MUSIC_STATE_PAUSED);
    const double halted = audio_capture_seconds();
    ASSERT_TRUE(audio_capture_wait(halted + 0.5));
    ALLEGRO_EVENT resume = display_event(ALLEGRO_EVENT_DISPLAY_RESUME_DRAWING);
    ovx_event_handler(&resume);
    EXPECT_EQ(ovx_get_music_state(), OVX_MUSIC_STATE_PLAYING);
    const double resumed = audio_capture_seconds();

    // This one recording covers the playing, paused and resumed spans. The measured spans start
    // 0.15 s late, so that the change itself does not count towards the level after it.
    const AUDIO_CLIP clip = audio_record(resumed + 0.5);
    EXPECT_GT(audio_clip_level(clip, t0 + 0.15, halted), AUDIO_LOUD);
    EXPECT_LT(audio_clip_level(clip, halted + 0.15, halted + 0.5), AUDIO_SILENT);
    EXPECT_GT(audio_clip_level(clip, resumed + 0.15, resumed + 0.5), AUDIO_LOUD);

    ovx_finish();
    EXPECT_EQ(ovx_get_music_state(), OVX_MUSIC_STATE_STOPPED);
    const double finished = audio_capture_seconds();
    EXPECT_LT(audio_clip_level(audio_record(finished + 0.5), finished + 0.15, finished + 0.5), AUDIO_SILENT);
}

} // namespace
