// The music player against a real audio device: loop settings, gains and volumes, pause, fades,
// requests that follow each other, the state, and broken tracks.
#include "ovx/music.h"
#include "ovx/ovx.h"
#include "support/audio_music.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{

// What is heard: tone and silence in turn, one tone followed by silence, or a tone without a gap.
enum class Expect { REPEATS, ONCE, CONTINUOUS };

struct LoopCase {
    const char *name;
    bool module; // the two-pattern XM (0.48 s tone, 0.48 s silence) instead of the WAV beep track
    const char *extension;
    // Text of the track's settings, or null for a track that has none.
    const char *ini;
    Expect expect;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the struct's raw
// bytes.
void PrintTo(const LoopCase &c, std::ostream *out)
{
    *out << c.name;
}

class MusicLoopTest : public MusicTest, public testing::WithParamInterface<LoopCase>
{
};

TEST_P(MusicLoopTest, PlaysAsItsSettingsSay)
{
    const LoopCase &c = GetParam();
    // The extension is part of the file name, so the ".XM" case really reaches the loader in
    // capitals.
    const std::string name = std::string("track") + c.extension;
    const std::string path =
        c.module ? xm(name.c_str(), c.ini) : wav(name.c_str(), audio_beep_track(), c.ini);
    const double tone = c.module ? 0.48 : 0.4;
    // Tone and silence are equally long, so one pass takes 0.8 s for the WAV and 0.96 s for the
    // XM.
    const double period = 2 * tone;

    const double t0 = audio_play(path);
    ASSERT_GE(t0, 0.0);
    // Long enough for three full tones of either track: the third XM tone runs from 1.92 to 2.4 s,
    // the third WAV tone from 1.6 to 2.0 s.
    const AUDIO_CLIP clip = audio_record(t0 + 2.6);
    const auto runs = audio_clip_loud_runs(clip, t0, AUDIO_WINDOW, AUDIO_LOUD);
    ASSERT_FALSE(runs.empty());
    switch (c.expect) {
    case Expect::REPEATS:
        // Past the track's length it starts again from its beginning.
        ASSERT_GE(runs.size(), 3u);
        // Lengths are taken from the first two runs, since the last may be cut by the end of the
        // recording: a fourth WAV tone starts at 2.4 s and the clip ends at 2.6 s.
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_NEAR(runs[i].second - runs[i].first, tone, AUDIO_TIMING) << "run " << i;
            EXPECT_NEAR(runs[i + 1].first - runs[i].first, period, AUDIO_TIMING) << "run " << i;
        }
        break;
    case Expect::ONCE:
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_NEAR(runs[0].second - runs[0].first, tone, AUDIO_TIMING);
        // The silence has to last to the end of the clip, well past the point where a repeat would
        // have started.
        EXPECT_LT(audio_clip_level(clip, runs[0].second + 0.1, clip.seconds()), AUDIO_SILENT);
        break;
    case Expect::CONTINUOUS:
        // Looping between the points never reaches the silent half.
        ASSERT_EQ(runs.size(), 1u);
        // One run is not enough, as a track played once has one too; it must also reach the end of
        // the recording.
        EXPECT_GT(runs[0].second, clip.seconds() - 0.1);
        break;
    }
    // This holds for the ONCE cases as well: a track that has run out by itself still counts as
    // playing, and the state does not turn to stopped.
    EXPECT_EQ(ovx_get_music_state(), OVX_MUSIC_STATE_PLAYING);
}

// A loop section takes effect with both points given, the start not negative and before the end;
// otherwise the whole track repeats, as with an end of 0.2 alone, where the period stays 0.8 s.
// Disabling wins over valid points and accepts "true" in either case, but not "yes". Each loop
// that is expected to be continuous lies inside the tone, such as 0.1 to 0.3 s of a 0.4 s tone.
const LoopCase loop_cases[] = {
    {"wav_without_settings", false, ".wav", nullptr, Expect::REPEATS},
    {"wav_start_alone", false, ".wav", "[loop]\nstart = 0.4\n", Expect::REPEATS},
    {"wav_end_alone", false, ".wav", "[loop]\nend = 0.2\n", Expect::REPEATS},
    {"wav_garbage_settings", false, ".wav", "\x01\xff[[]=\n\x7f\x80 = =\n[loop\ndisabled", Expect::REPEATS},
    {"wav_loop_points", false, ".wav", "[loop]\nstart = 0.1\nend = 0.3\n", Expect::CONTINUOUS},
    {"wav_reversed_loop_points", false, ".wav", "[loop]\nstart = 0.3\nend = 0.1\n", Expect::REPEATS},
    {"wav_negative_loop_start", false, ".wav", "[loop]\nstart = -5\nend = 0.3\n", Expect::REPEATS},
    {"wav_disabled_over_loop_points", false, ".wav", "[loop]\ndisabled = TRUE\nstart = 0.1\nend = 0.3\n",
     Expect::ONCE},
    {"wav_disabled_not_true", false, ".wav", "[loop]\ndisabled = yes\n", Expect::REPEATS},
    {"xm_without_settings", true, ".xm", nullptr, Expect::REPEATS},
    {"xm_capital_extension", true, ".XM", nullptr, Expect::REPEATS},
    {"xm_start_alone", true, ".xm", "[loop]\nstart = 0.2\n", Expect::REPEATS},
    {"xm_loop_points", true, ".xm", "[loop]\nstart = 0\nend = 0.24\n", Expect::CONTINUOUS},
    {"xm_disabled", true, ".xm", "[loop]\ndisabled = true\n", Expect::ONCE},
};

INSTANTIATE_TEST_SUITE_P(Settings, MusicLoopTest, testing::ValuesIn(loop_cases),
                         [](const testing::TestParamInfo<LoopCase> &info) {
                             // GoogleTest allows letters, digits and underscores in these names
                             // and wants them unique within the suite.
                             return std::string(info.param.name);
                         });

// Level of a steady track once it has settled, measured over 0.3 s of output after `from`.
float steady_level(double from)
{
    // Returns half a second after `from` at the earliest, so calls in a row measure later and
    // later stretches of the output.
    const AUDIO_CLIP clip = audio_record(from + 0.5);
    return audio_clip_level(clip, from + 0.2, from + 0.5);
}

TEST_F(MusicTest, TrackGainIsClampedToTenAndZero)
{
    // Quiet enough that ten times as loud is still far from clipping.
    const std::vector<float> quiet = audio_tone(1.0, 440.0, 0.02f);
    // The level at gain 1 is the yardstick: dividing by it leaves the gain alone, whatever level
    // the capture gives for this tone.
    const float unity = steady_level(audio_play(wav("unity.wav", quiet)));
    // A yardstick near zero would make the ratios below meaningless.
    ASSERT_GT(unity, 0.005f);
    EXPECT_NEAR(steady_level(audio_play(wav("half.wav", quiet, "[settings]\ngain = 2.5\n"))) / unity, 2.5f,
                0.1f);
    // The gain of 25 is cut to 10. The tone's amplitude of 0.02 then becomes 0.2.
    EXPECT_NEAR(steady_level(audio_play(wav("loud.wav", quiet, "[settings]\ngain = 25\n"))) / unity, 10.0f,
                0.3f);
    // The stream's gain is the volume times the track's gain.
    ovx_set_music_volume(0.5f);
    // The loud track is still playing, and the clamped gain is the one that counts: 0.5 times 10
    // gives 5, where 0.5 times 25 would give 12.5.
    EXPECT_NEAR(steady_level(audio_capture_seconds()) / unity, 5.0f, 0.2f);
    // Back to full volume, so that the silence of the next track comes from its gain alone.
    ovx_set_music_volume(1.0f);
    EXPECT_LT(steady_level(audio_play(wav("muted.wav", quiet, "[settings]\ngain = -3\n"))), AUDIO_SILENT);
}

TEST_F(MusicTest, VolumeAppliesAtOnceAndTheNewVolumeWithTheNextTrack)
{
    const std::string path = wav("steady.wav", audio_tone(1.0, 440.0, AUDIO_TONE));
    const float full = steady_level(audio_play(path));
    ovx_set_music_volume(0.5f);
    EXPECT_FLOAT_EQ(ovx_get_music_volume(), 0.5f);
    EXPECT_NEAR(steady_level(audio_capture_seconds()) / full, 0.5f, 0.03f);

    // This is stored for the next track; the getter and the output both stay at 0.5 until one
    // starts.
    ovx_set_new_music_volume(0.25f);
    EXPECT_FLOAT_EQ(ovx_get_music_volume(), 0.5f);
    EXPECT_NEAR(steady_level(audio_capture_seconds()) / full, 0.5f, 0.03f);
    // The same file again, so the change from 0.5 to 0.25 can come from nothing but the new
    // request.
    EXPECT_NEAR(steady_level(audio_play(path)) / full, 0.25f, 0.02f);
    EXPECT_FLOAT_EQ(ovx_get_music_volume(), 0.25f);
}

TEST_F(MusicTest, PauseKeepsThePositionAndResumeContinues)
{
    // 0.6 s of tone, 0.6 s of silence; paused for 0.5 s in the middle of the tone.
    const double t0 =
        audio_play(wav("track.wav", audio_concat(audio_tone(0.6, 440.0, AUDIO_TONE), audio_silence(0.6))));
    ASSERT_GE(t0, 0.0);
    // Pausing 0.35 s into the tone leaves about 0.25 s of it for after the resume.
    ASSERT_TRUE(audio_capture_wait(t0 + 0.35));
    ovx_pause_music();
    EXPECT_EQ(ovx_get_music_state(), OVX_MUSIC_STATE_PAUSED);
    // Read right after the pause took effect, so that the gap can be compared with the real pause
    // and not with the nominal 0.5 s.
    const double paused = audio_capture_seconds();
    ASSERT_TRUE(audio_capture_wait(paused + 0.5));
    ovx_resume_music();
    EXPECT_EQ(ovx_get_music_state(), OVX_MUSIC_STATE_PLAYING);
    const double resumed = audio_capture_seconds();

    // After the resume come about 0.25 s of tone, 0.6 s of silence and 0.6 s of tone, 1.45 s in
    // all. The clip ends at 1.6 s, before a fourth run could start.
    const AUDIO_CLIP clip = audio_record(resumed + 1.6);
    const auto runs = audio_clip_loud_runs(clip, t0, AUDIO_WINDOW, AUDIO_LOUD);
    ASSERT_EQ(runs.size(), 3u);
    // The tone is cut by the pause but lasts 0.6 s in all, and the loop goes on from there.
    EXPECT_NEAR(runs[1].first - runs[0].second, resumed - paused, AUDIO_TIMING);
    EXPECT_NEAR((runs[0].second - runs[0].first) + (runs[1].second - runs[1].first), 0.6, AUDIO_TIMING);
    // The silent half is played in full, so the pause has not shifted the loop.
    EXPECT_NEAR(runs[2].first - runs[1].second, 0.6, AUDIO_TIMING);
}

TEST_F(MusicTest, PauseAndResumeWithoutATrackDoNothing)
{
    ovx_pause_music();
    ovx_resume_music();
    EXPECT_EQ(ovx_get_music_state(), OVX_MUSIC_STATE_STOPPED);
    ASSERT_GE(audio_play(wav("track.wav", audio_beep_track())), 0.0);
    ovx_stop_music();
    // After a stop there is no track to hold, so neither call may bring up the paused or the
    // playing state.
    ovx_pause_music();
    EXPECT_EQ(ovx_get_music_state(), OVX_MUSIC_STATE_STOPPED);
    ovx_resume_music();
    EXPECT_EQ(ovx_get_music_state(), OVX_MUSIC_STATE_STOPPED);
}

// Fades a track of gain 10 at speed 150: every 1/3 s the level is set, then lowered by 3, so the
// output steps 10, 7, 4 (relative to `unity`) and the track stops when the level would be 1.
void expect_fade_staircase(const std::string &track, float unity)
{
    ASSERT_GE(audio_play(track), 0.0);
    // Taken before the request, as the windows below count from here.
    const double faded = audio_capture_seconds();
    ovx_fade_out_music(150.0f);
    // A fade does not have a state of its own; it reads as playing until the track is stopped.
    EXPECT_EQ(ovx_get_music_state(), OVX_MUSIC_STATE_PLAYING);
    ASSERT_TRUE(audio_wait_for_state(OVX_MUSIC_STATE_STOPPED));
    // Asked for after the track has stopped, yet the clip reaches back over the whole fade, on the
    // same clock as `faded`.
    const AUDIO_CLIP clip = audio_record(faded + 1.9);
    // The steps fall at about 0.33, 0.67, 1.0 and 1.33 s. The first one sets 10 again, so the full
    // gain lasts until the second. The later windows open some 0.2 s after their step: 0.85 after
    // 0.67, 1.2 after 1.0 and 1.55 after 1.33.
    EXPECT_NEAR(audio_clip_level(clip, faded + 0.2, faded + 0.7) / unity, 10.0f, 0.3f);
    EXPECT_NEAR(audio_clip_level(clip, faded + 0.85, faded + 1.05) / unity, 7.0f, 0.3f);
    EXPECT_NEAR(audio_clip_level(clip, faded + 1.2, faded + 1.4) / unity, 4.0f, 0.3f);
    EXPECT_LT(audio_clip_level(clip, faded + 1.55, faded + 1.9), AUDIO_SILENT);
}

TEST_F(MusicTest, EveryFadeStepsDownFromTheTrackGainThenStopsInSilence)
{
    const std::vector<float> quiet = audio_tone(1.0, 440.0, 0.02f);
    const float unity = steady_level(audio_play(wav("unity.wav", quiet)));
    const std::string loud = wav("loud.wav", quiet, "[settings]\ngain = 10\n");
    expect_fade_staircase(loud, unity);
    // The thread of the first fade must be gone before the next one starts, so that a single fade
    // is at work on the track.
    EXPECT_TRUE(audio_wait_for_threads(threads));
    // A second fade in the run starts again from the track's gain, not from where the first ended.
    expect_fade_staircase(loud, unity);
}

TEST_F(MusicTest, ANewTrackEndsARunningFade)
{
    ASSERT_GE(audio_play(wav("first.wav", audio_tone(1.0, 440.0, AUDIO_TONE))), 0.0);
    ovx_fade_out_music(30.0f);
    // The second track has another pitch, so its level can be measured apart from what is left of
    // the first.
    const double t0 = audio_play(wav("second.wav", audio_tone(1.0, 660.0, AUDIO_TONE)));
    ASSERT_GE(t0, 0.0);
    // The fade would have stepped down after 1.7 s and stopped its track after 3.3 s.
    const AUDIO_CLIP clip = audio_record(t0 + 3.8);
    // The late window reaches across 3.3 s. A fade that had passed on to this track would have
    // lowered or silenced it by then, while the ratio has to stay within 2 percent of 1.
    EXPECT_NEAR(audio_clip_tone(clip, 0, 660.0, t0 + 3.0, t0 + 3.8) /
                    audio_clip_tone(clip, 0, 660.0, t0 + 0.3, t0 + 1.0),
                1.0f, 0.02f);
    EXPECT_EQ(ovx_get_music_state(), OVX_MUSIC_STATE_PLAYING);
}

TEST_F(MusicTest, StopEndsAFadeAndLeavesNoThreadBehind)
{
    ASSERT_GE(audio_play(wav("steady.wav", audio_tone(1.0, 440.0, AUDIO_TONE))), 0.0);
    ovx_fade_out_music(1.0f); // a fade of 2,500 s in steps of 50 s
    ovx_stop_music();
    EXPECT_EQ(ovx_get_music_state(), OVX_MUSIC_STATE_STOPPED);
    // The fade's next step is 50 s away, so its thread has to leave that wait early for the count
    // to fall back.
    EXPECT_TRUE(audio_wait_for_threads(threads));
    const double stopped = audio_capture_seconds();
    const AUDIO_CLIP clip = audio_record(stopped + 0.6);
    // The first 0.2 s are left out to let sound already on its way run out.
    EXPECT_LT(audio_clip_level(clip, stopped + 0.2, stopped + 0.6), AUDIO_SILENT);
}

TEST_F(MusicTest, FadeWithoutATrackOrSpeedDoesNothing)
{
    ovx_fade_out_music(100.0f);
    EXPECT_EQ(ovx_get_music_state(), OVX_MUSIC_STATE_STOPPED);
    // Without a track the request is turned down before a thread is started.
    EXPECT_EQ(audio_thread_count(), threads);
    ASSERT_GE(audio_play(wav("steady.wav", audio_tone(1.0, 440.0, AUDIO_TONE))), 0.0);
    // NaN is neither above, below nor equal to zero, so a test for "zero or less" would let it
    // through; it must be turned down like the other two.
    for (float speed : {0.0f, -1.0f, std::nanf("")})
        ovx_fade_out_music(speed);
    const double t = audio_capture_seconds();
    EXPECT_GT(steady_level(t), AUDIO_LOUD);
    EXPECT_EQ(ovx_get_music_state(), OVX_MUSIC_STATE_PLAYING);
}

TEST_F(MusicTest, TwoQuickRequestsEndWithTheSecondTrackAlone)
{
    const std::string first = wav("first.wav", audio_tone(1.0, 440.0, AUDIO_TONE));
    const std::string second = wav("second.wav", audio_tone(1.0, 660.0, AUDIO_TONE));
    ASSERT_TRUE(ovx_play_music(first.c_str()));
    // No wait in between: this request can arrive while the first track is still being loaded.
    ASSERT_TRUE(ovx_play_music(second.c_str()));
    ASSERT_TRUE(audio_wait_for_state(OVX_MUSIC_STATE_PLAYING));
    const double t0 = audio_capture_seconds();
    const AUDIO_CLIP clip = audio_record(t0 + 1.2);
    // The two tones differ in pitch, so each can be looked for by itself: 660 Hz has to be there
    // and 440 Hz all but absent, in the left and the right channel alike.
    for (int channel : {0, 1}) {
        EXPECT_GT(audio_clip_tone(clip, channel, 660.0, t0 + 0.2, t0 + 1.2), 0.1f);
        EXPECT_LT(audio_clip_tone(clip, channel, 440.0, t0 + 0.2, t0 + 1.2), 0.002f);
    }
}

// Holds the loader inside its file open until the gate opens; the standard interface comes back after.
class GatedMusicTest : public MusicTest
{
  protected:
    void SetUp() override
    {
        MusicTest::SetUp();
        // Shut before the interface goes in, so no open through it can slip past.
        audio_gate_shut();
        // Allegro keeps this setting per thread, so the loader's thread meets the gate only if the
        // player carries the requester's interface over to it.
        al_set_new_file_interface(audio_gate_interface());
    }
    void TearDown() override
    {
        // Opened first, because a test that ended early may have left the loader held there, and
        // it could not finish while the fixture is taken down.
        audio_gate_open();
        al_set_standard_file_interface();
        MusicTest::TearDown();
    }
};

TEST_F(GatedMusicTest, StateReadsLoadingUntilTheLoaderIsDone)
{
    const std::string path = wav("track.wav", audio_beep_track());
    // Counted before the request, since the held open may itself be counted as soon as the loader
    // gets there.
    const int opens = audio_gate_opens();
    ASSERT_TRUE(ovx_play_music(path.c_str()));
    EXPECT_EQ(ovx_get_music_state(), OVX_MUSIC_STATE_LOADING);
    // Gives the loader time to reach the gate, so the second check reads the state during the load
    // and not just at its start.
    al_rest(0.2);
    EXPECT_EQ(ovx_get_music_state(), OVX_MUSIC_STATE_LOADING);
    audio_gate_open();
    ASSERT_TRUE(audio_wait_for_state(OVX_MUSIC_STATE_PLAYING));
    // The loader read the track through the requester's file interface.
    EXPECT_GT(audio_gate_opens(), opens);
    const double t0 = audio_capture_seconds();
    EXPECT_GT(audio_clip_level(audio_record(t0 + 0.3), t0, t0 + 0.3), AUDIO_LOUD);
}

TEST_F(GatedMusicTest, StateStaysLoadingWhileTheLoaderReplacesATrack)
{
    // The fixture starts with the gate shut, and the first track has to get through.
    audio_gate_open();
    ASSERT_GE(audio_play(wav("first.wav", audio_tone(1.0, 440.0, AUDIO_TONE))), 0.0);
    audio_gate_shut();
    ASSERT_TRUE(ovx_play_music(wav("second.wav", audio_tone(1.0, 660.0, AUDIO_TONE)).c_str()));
    // The clock is read after the request; the level check starts 0.15 s later to let the old
    // track's remaining sound run out.
    const double requested = audio_capture_seconds();
    al_rest(0.3);
    // The loader has silenced the first track and waits to open the second.
    EXPECT_EQ(ovx_get_music_state(), OVX_MUSIC_STATE_LOADING);
    EXPECT_LT(audio_clip_level(audio_record(requested + 0.3), requested + 0.15, requested + 0.3),
              AUDIO_SILENT);
    audio_gate_open();
    ASSERT_TRUE(audio_wait_for_state(OVX_MUSIC_STATE_PLAYING));
}

TEST_F(GatedMusicTest, StopDuringALoadMeansSilence)
{
    const std::string path = wav("track.wav", audio_tone(1.0, 440.0, AUDIO_TONE));
    ASSERT_TRUE(ovx_play_music(path.c_str()));
    // The gate has to be opened from another thread, as this one is inside ovx_stop_music by then
    // and may be waiting for the loader held there.
    std::thread opener([] {
        al_rest(0.2);
        audio_gate_open();
    });
    ovx_stop_music();
    // Destroying a thread that has not been joined ends the program, so no ASSERT, which returns
    // early, may stand between its start and this line.
    opener.join();
    EXPECT_EQ(ovx_get_music_state(), OVX_MUSIC_STATE_STOPPED);
    EXPECT_TRUE(audio_wait_for_threads(threads));
    const double stopped = audio_capture_seconds();
    // Measured from the very start, without a settling time: the track was never heard, so nothing
    // may be left to fade away.
    EXPECT_LT(audio_clip_level(audio_record(stopped + 0.8), stopped, stopped + 0.8), AUDIO_SILENT);
}

struct BrokenCase {
    const char *name;
    const char *file;
    int keep; // bytes of the good XM to keep, -1 for `contents` instead, -2 for no file at all
    const char *contents;
};

void PrintTo(const BrokenCase &c, std::ostream *out)
{
    *out << c.name;
}

class BrokenTrackTest : public MusicTest, public testing::WithParamInterface<BrokenCase>
{
};

TEST_P(BrokenTrackTest, LeavesSilenceAndTheStoppedState)
{
    const BrokenCase &c = GetParam();
    const std::string good = xm("good.xm");
    const std::string path = dir + "/" + c.file;
    // With -2 neither branch runs and the path stays without a file.
    if (c.keep >= 0) {
        FILE *file = fopen(good.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        // The first 4096 bytes are plenty, as the longest cut keeps 700. The resize drops whatever
        // the read did not fill.
        std::string bytes(4096, '\0');
        bytes.resize(fread(bytes.data(), 1, bytes.size(), file));
        fclose(file);
        // The cut has to take something away: a file of exactly `keep` bytes would be written back
        // whole and play.
        ASSERT_GT(static_cast<int>(bytes.size()), c.keep);
        ASSERT_TRUE(audio_write_file(path, bytes.substr(0, c.keep)));
    } else if (c.keep == -1) {
        ASSERT_TRUE(audio_write_file(path, c.contents));
    }

    // A good track first, so that the broken one has something to silence.
    ASSERT_GE(audio_play(good), 0.0);
    // The request itself succeeds even for a missing file. Opening and decoding happen in the
    // loader, so the failure shows in the state afterwards.
    ASSERT_TRUE(ovx_play_music(path.c_str()));
    ASSERT_TRUE(audio_wait_for_state(OVX_MUSIC_STATE_STOPPED));
    // A failed load must end its thread too, not just report the stopped state.
    EXPECT_TRUE(audio_wait_for_threads(threads));
    const double t0 = audio_capture_seconds();
    EXPECT_LT(audio_clip_level(audio_record(t0 + 0.8), t0 + 0.2, t0 + 0.8), AUDIO_SILENT);
    EXPECT_EQ(ovx_get_music_state(), OVX_MUSIC_STATE_STOPPED);
}

// The three cuts count bytes of the XM that the helper builds. If its layout changes, 100, 500 and
// 700 must be checked again to still fall into the part each case names.
const BrokenCase broken_cases[] = {
    {"missing", "missing.xm", -2, nullptr},
    {"empty", "empty.xm", -1, ""},
    {"garbage_xm", "garbage.xm", -1, "Extended Module: \x01\x02\x03 nothing of the rest"},
    {"garbage_wav", "garbage.wav", -1, "RIFF\x10\0\0\0WAVEfmt \xff\xff\xff\xff"},
    {"garbage_ogg", "garbage.ogg", -1, "OggS\0\x02 this is no vorbis stream at all"},
    {"text_with_no_extension", "track", -1, "plain text"},
    {"xm_cut_in_header", "cut.xm", 100, nullptr},
    {"xm_cut_in_instrument", "cut.xm", 500, nullptr},
    {"xm_cut_in_sample_data", "cut.xm", 700, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Files, BrokenTrackTest, testing::ValuesIn(broken_cases),
                         [](const testing::TestParamInfo<BrokenCase> &info) {
                             return std::string(info.param.name);
                         });

class GameTrackTest : public MusicTest, public testing::WithParamInterface<const char *>
{
};

TEST_P(GameTrackTest, PlaysFromTheDataDirectory)
{
    const std::string path = test_build_dir() + "/data/music/" + GetParam();
    // Checked first, so that absent game data is reported with its path and not as a playback
    // failure.
    ASSERT_TRUE(al_filename_exists(path.c_str())) << path;
    const double t0 = audio_play(path);
    ASSERT_GE(t0, 0.0);
    const AUDIO_CLIP clip = audio_record(t0 + 1.5);
    EXPECT_GT(audio_clip_level(clip, t0 + 0.2, t0 + 1.5), AUDIO_LOUD);
    EXPECT_EQ(ovx_get_music_state(), OVX_MUSIC_STATE_PLAYING);
}

INSTANTIATE_TEST_SUITE_P(Data, GameTrackTest, testing::Values("title.xm", "game.xm", "boss.xm"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             // The dot is not allowed in a test name, so "title.xm" becomes
                             // "title".
                             return std::string(info.param).substr(0, std::string(info.param).find('.'));
                         });

TEST_F(MusicTest, NamesThatDoNotFitAreRefused)
{
    EXPECT_FALSE(ovx_play_music(nullptr));
    // The limit includes the closing zero: a name of OVX_MUSIC_MAX_NAME characters is one too
    // long, and one character less still fits.
    EXPECT_FALSE(ovx_play_music(std::string(OVX_MUSIC_MAX_NAME, 'a').c_str()));
    EXPECT_FALSE(ovx_play_music(std::string(100000, 'a').c_str()));
    EXPECT_EQ(ovx_get_music_state(), OVX_MUSIC_STATE_STOPPED);
    // The longest name that fits is handed on; no such file, so the loader ends stopped.
    const std::string longest(OVX_MUSIC_MAX_NAME - 1, 'a');
    ASSERT_TRUE(ovx_play_music(longest.c_str()));
    // The whole name must arrive in the loader's buffer, not a shortened one that might match
    // another file.
    EXPECT_STREQ(ovx_music_thread_fn, longest.c_str());
    EXPECT_TRUE(audio_wait_for_state(OVX_MUSIC_STATE_STOPPED));
}

TEST_F(MusicTest, NothingPlaysWithoutSound)
{
    const std::string path = wav("track.wav", audio_beep_track());
    ovx_flags &= ~OVX_FLAG_SOUND;
    EXPECT_FALSE(ovx_play_music(path.c_str()));
    // The flag is global, so it is set again right after the call and before any check.
    ovx_flags |= OVX_FLAG_SOUND;
    EXPECT_EQ(ovx_get_music_state(), OVX_MUSIC_STATE_STOPPED);
    // The refusal comes before a loader thread is started.
    EXPECT_EQ(audio_thread_count(), threads);
}

} // namespace
