// Sound effects against a real audio device: the queue's order and limits, pan, gain and the
// sound volume, the voice pool, and the positional helpers.
#include "ovx/ovx.h"
#include "ovx/sound.h"
#include "support/audio_music.h"

#include <allegro5/allegro_audio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{

// An Allegro sample over 16-bit mono data the test keeps.
struct TestSample {
    // Scales each float to 16 bits, so 0.5 becomes 16383.5 and rounds to 16384. Input has to stay
    // within -1 to 1 to fit int16_t.
    explicit TestSample(const std::vector<float> &mono)
    {
        for (float value : mono)
            pcm.push_back(static_cast<int16_t>(std::lround(value * 32767.0f)));
        // The last argument tells Allegro not to free the buffer, and the sample goes on reading
        // pcm in place. The vector must be complete before this call and must not grow afterwards.
        sample = al_create_sample(pcm.data(), static_cast<unsigned>(pcm.size()), 44100,
                                  ALLEGRO_AUDIO_DEPTH_INT16, ALLEGRO_CHANNEL_CONF_1, false);
    }
    ~TestSample() { al_destroy_sample(sample); }
    // A copy would destroy the same Allegro sample a second time.
    TestSample(const TestSample &) = delete;
    TestSample &operator=(const TestSample &) = delete;

    std::vector<int16_t> pcm;
    ALLEGRO_SAMPLE *sample = nullptr;
};

// Runs each test with the audio system started and keeps the samples it makes until TearDown,
// because voices may still be reading them when the test body ends.
class SoundTest : public testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(audio_start()); }
    void TearDown() override
    {
        // The queue is emptied and the voices stopped before the samples are destroyed. The volume
        // is global state, so it goes back to 1 for the next test.
        ovx_clear_sample_queue();
        ovx_poll_sound_queue();
        al_stop_samples();
        ovx_set_sound_volume(1.0f);
        samples.clear(); // before the audio system that owns their voices goes
        audio_stop();
    }

    // The returned pointer belongs to the fixture and is valid until TearDown. Holding each
    // TestSample by unique_ptr keeps it in place when the vector grows.
    ALLEGRO_SAMPLE *tone(double seconds, double frequency, float amplitude = AUDIO_TONE)
    {
        samples.push_back(std::make_unique<TestSample>(audio_tone(seconds, frequency, amplitude)));
        EXPECT_NE(samples.back()->sample, nullptr);
        return samples.back()->sample;
    }

    // Polls the queue once per 1/60 s for `seconds`.
    static void tick_for(double seconds)
    {
        const double end = al_get_time() + seconds;
        while (al_get_time() < end) {
            ovx_poll_sound_queue();
            al_rest(1.0 / 60.0);
        }
    }

    std::vector<std::unique_ptr<TestSample>> samples;
};

// The output from now on for `seconds`; `start` receives the output time of now.
AUDIO_CLIP record_next(double seconds, double *start)
{
    *start = audio_capture_seconds();
    return audio_record(*start + seconds);
}

// Checks the order twice: by the queue length as polls take samples out, and by which frequency is
// heard in the recorded output.
TEST_F(SoundTest, QueuedSamplesPlayOneAfterAnotherInOrder)
{
    // Multiples of 50 Hz: each fills 20 ms windows with whole periods, so they do not leak into
    // each other's measurement.
    const double frequencies[] = {300.0, 600.0, 900.0};
    for (double frequency : frequencies)
        ASSERT_TRUE(ovx_queue_sample(tone(0.2, frequency)));
    EXPECT_EQ(ovx_queued_samples, 3);

    // Taken before the first poll, so the recording is searched from before the first tone begins.
    const double t0 = audio_capture_seconds();
    std::vector<std::pair<int, double>> counts; // queue length at each change, and when
    const double end = al_get_time() + 1.0;
    while (al_get_time() < end) {
        ovx_poll_sound_queue();
        // Only changes are stored. The first poll takes one of the three samples out to play it,
        // so the lengths seen are 2, 1 and 0.
        if (counts.empty() || counts.back().first != ovx_queued_samples)
            counts.emplace_back(ovx_queued_samples, al_get_time());
        al_rest(1.0 / 60.0);
    }
    // One start per poll that finds the previous sample over: each after the 0.2 s of the last.
    ASSERT_EQ(counts.size(), 3u);
    for (size_t i = 0; i < counts.size(); ++i)
        EXPECT_EQ(counts[i].first, 2 - static_cast<int>(i));
    // The tolerance of 0.05 s leaves room for polling, which notices the end of a sample up to
    // about 1/60 s late.
    for (size_t i = 1; i < counts.size(); ++i)
        EXPECT_NEAR(counts[i].second - counts[i - 1].second, 0.2, 0.05);

    const AUDIO_CLIP clip = audio_record(t0 + 1.0);
    constexpr double window = 0.02;
    double first[3], last[3];
    std::fill(first, first + 3, -1.0);
    // A 20 ms window holds 6, 12 or 18 periods of the three tones. Walking it over the clip
    // records the first and last window in which each is heard.
    for (double t = t0; t + window <= clip.seconds(); t += window) {
        int sounding = 0;
        for (int i = 0; i < 3; ++i) {
            if (audio_clip_tone(clip, 0, frequencies[i], t, t + window) > 0.05f) {
                ++sounding;
                if (first[i] < 0.0)
                    first[i] = t;
                last[i] = t;
            }
        }
        EXPECT_LE(sounding, 1) << "overlap at " << t - t0;
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_GE(first[i], 0.0) << frequencies[i];
        // The difference is between window starts, so one window is added to get a length. A tone
        // filling 10 windows gives 0.18 + 0.02 = 0.2 s.
        EXPECT_NEAR(last[i] - first[i] + window, 0.2, 0.045) << frequencies[i];
    }
    EXPECT_LT(last[0], first[1]);
    EXPECT_LT(last[1], first[2]);
}

TEST_F(SoundTest, TheThirtyThirdQueuedSampleIsRefused)
{
    // Two samples take turns so that the check of the stored order can tell neighbouring entries
    // apart.
    ALLEGRO_SAMPLE *a = tone(0.1, 300.0);
    ALLEGRO_SAMPLE *b = tone(0.1, 600.0);
    for (int i = 0; i < OVX_MAX_QUEUED_SAMPLES; ++i)
        ASSERT_TRUE(ovx_queue_sample(i % 2 ? b : a));
    EXPECT_FALSE(ovx_queue_sample(a));
    EXPECT_FALSE(ovx_queue_sample(nullptr));
    ASSERT_EQ(ovx_queued_samples, OVX_MAX_QUEUED_SAMPLES);
    for (int i = 0; i < OVX_MAX_QUEUED_SAMPLES; ++i)
        EXPECT_EQ(ovx_sample_queue[i], i % 2 ? b : a) << i;
    // Nothing has polled the queue, so even a full one has not started playing.
    EXPECT_EQ(ovx_get_queue_sample(), nullptr);
}

TEST_F(SoundTest, ClearingStopsThePlayingSampleAndEmptiesTheQueue)
{
    // Long enough to be still sounding throughout the recording if clearing did not stop it: about
    // 0.2 + 0.1 + 0.5 s pass, well under 2 s.
    ASSERT_TRUE(ovx_queue_sample(tone(2.0, 300.0)));
    ASSERT_TRUE(ovx_queue_sample(tone(0.2, 600.0)));
    ovx_poll_sound_queue();
    ASSERT_NE(ovx_queue_sample_instance, nullptr);
    al_rest(0.2);
    ovx_clear_sample_queue();
    EXPECT_EQ(ovx_queued_samples, 0);
    EXPECT_EQ(ovx_sample_queue[0], nullptr);
    EXPECT_EQ(ovx_queue_sample_instance, nullptr);
    tick_for(0.1);
    double cleared;
    const AUDIO_CLIP clip = record_next(0.5, &cleared);
    EXPECT_LT(audio_clip_level(clip, cleared + 0.15, cleared + 0.5), AUDIO_SILENT);
}

TEST_F(SoundTest, PanPutsTheSoundOnOneSide)
{
    ALLEGRO_SAMPLE *sample = tone(0.4, 440.0);
    struct {
        float pan;
        bool left, right;
    } cases[] = {{-1.0f, true, false}, {1.0f, false, true}, {0.0f, true, true}};
    // Each recording lasts 0.45 s and so outlasts the 0.4 s tone, which keeps one case out of the
    // next one's measurement.
    for (const auto &c : cases) {
        ASSERT_TRUE(ovx_play_sample(sample, 1.0f, c.pan, 1.0f));
        double start;
        const AUDIO_CLIP clip = record_next(0.45, &start);
        const float left = audio_clip_level(clip, 0, start + 0.15, start + 0.4);
        const float right = audio_clip_level(clip, 1, start + 0.15, start + 0.4);
        EXPECT_EQ(left > AUDIO_LOUD, c.left) << "pan " << c.pan << ": left " << left;
        EXPECT_EQ(right > AUDIO_LOUD, c.right) << "pan " << c.pan << ": right " << right;
        if (!c.left) {
            EXPECT_LT(left, AUDIO_SILENT);
        }
        if (!c.right) {
            EXPECT_LT(right, AUDIO_SILENT);
        }
        if (c.left && c.right) {
            EXPECT_NEAR(left / right, 1.0f, 0.02f);
        }
    }
}

TEST_F(SoundTest, GainIsScaledByTheSoundVolume)
{
    ALLEGRO_SAMPLE *sample = tone(0.4, 440.0);
    // Takes the start as a callable because ASSERT_TRUE needs a function returning void, while
    // this lambda returns the level.
    const auto level_of = [&](auto start_sound) {
        start_sound();
        double start;
        const AUDIO_CLIP clip = record_next(0.45, &start);
        return audio_clip_level(clip, start + 0.15, start + 0.4);
    };
    const float full = level_of([&] { ASSERT_TRUE(ovx_play_sample(sample, 1.0f, 0.0f, 1.0f)); });
    ASSERT_GT(full, AUDIO_LOUD);
    ovx_set_sound_volume(0.5f);
    EXPECT_FLOAT_EQ(ovx_get_sound_volume(), 0.5f);
    // Gain 0.5 times volume 0.5 gives a quarter of the full level.
    EXPECT_NEAR(level_of([&] { ASSERT_TRUE(ovx_play_sample(sample, 0.5f, 0.0f, 1.0f)); }) / full, 0.25f,
                0.01f);
    // The queue plays at the sound volume, centred.
    EXPECT_NEAR(level_of([&] {
                    ASSERT_TRUE(ovx_queue_sample(sample));
                    ovx_poll_sound_queue();
                }) / full,
                0.5f, 0.02f);
}

// Four loud tones at once would sum far past full scale; the limiter holds them at its ceiling and
// lets a quiet tone through as it was.
TEST_F(SoundTest, TheOutputLimiterHoldsLoudSumsAtTheCeilingAndLeavesQuietSoundsAlone)
{
    ALLEGRO_SAMPLE *quiet = tone(0.4, 440.0);
    ALLEGRO_SAMPLE *loud = tone(0.4, 330.0, 0.6f);
    // Starts the given number of voices together, then returns the average level and stores the
    // highest absolute sample in peak.
    const auto play = [&](ALLEGRO_SAMPLE *sample, int voices, float *peak) {
        for (int i = 0; i < voices; i++)
            EXPECT_TRUE(ovx_play_sample(sample, 1.0f, 0.0f, 1.0f));
        double start;
        const AUDIO_CLIP clip = record_next(0.45, &start);
        *peak = 0.0f;
        // Samples are interleaved, so the start is turned into whole frames before multiplying by
        // the channels. At 44100 Hz in stereo, 0.5 s is frame 22050 and index 44100.
        for (size_t i = static_cast<size_t>(start * clip.rate) * clip.channels; i < clip.samples.size(); i++)
            *peak = std::max(*peak, std::fabs(clip.samples[i]));
        return audio_clip_level(clip, start + 0.15, start + 0.4);
    };
    float peak;
    const float plain = play(quiet, 1, &peak);
    ASSERT_GT(plain, AUDIO_LOUD);
    // Four voices of amplitude 0.6 can add up to 2.4, far above full scale.
    play(loud, 4, &peak);
    EXPECT_GT(peak, 0.99f); // clipped in the device

    ASSERT_TRUE(ovx_limit_output());
    EXPECT_NEAR(play(quiet, 1, &peak) / plain, 1.0f, 0.01f);
    play(loud, 4, &peak);
    EXPECT_LE(peak, OVX_OUTPUT_CEILING + 0.001f);
    // The lower bound shows that the limiter holds the sum near the ceiling and does not simply
    // turn it far down.
    EXPECT_GT(peak, OVX_OUTPUT_CEILING - 0.05f);
}

TEST_F(SoundTest, PlayingFailsWhenAllReservedVoicesAreBusy)
{
    // One second keeps all the voices busy until the loop and the refused call are done; the low
    // amplitude keeps their sum small.
    ALLEGRO_SAMPLE *sample = tone(1.0, 440.0, 0.01f);
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(ovx_play_sample(sample, 1.0f, 0.0f, 1.0f)) << i;
    EXPECT_FALSE(ovx_play_sample(sample, 1.0f, 0.0f, 1.0f));
    // The queue does not use those voices.
    ASSERT_TRUE(ovx_queue_sample(sample));
    ovx_poll_sound_queue();
    EXPECT_NE(ovx_queue_sample_instance, nullptr);
}

TEST_F(SoundTest, NothingHappensWithoutSound)
{
    ALLEGRO_SAMPLE *sample = tone(0.2, 440.0);
    ASSERT_TRUE(ovx_queue_sample(sample));
    // Clearing the flag turns the calls below into no-ops, so the sample queued earlier is neither
    // started nor removed and the length stays 1.
    ovx_flags &= ~OVX_FLAG_SOUND;
    EXPECT_FALSE(ovx_play_sample(sample, 1.0f, 0.0f, 1.0f));
    EXPECT_FALSE(ovx_queue_sample(sample));
    ovx_poll_sound_queue();
    ovx_clear_sample_queue();
    EXPECT_EQ(ovx_queued_samples, 1);
    EXPECT_EQ(ovx_queue_sample_instance, nullptr);
    // Set again before the end because the clearing in TearDown also does nothing without it.
    ovx_flags |= OVX_FLAG_SOUND;
    EXPECT_FALSE(ovx_play_sample(nullptr, 1.0f, 0.0f, 1.0f));
}

// Pan is the horizontal offset divided by the distance: from (0, 0) to (3, 4) it is 3 / 5 = 0.6.
// With no distance to divide by, the result is -1.
TEST(SoundPosition, PanFollowsTheDirectionOfTheSound)
{
    struct {
        float lx, ly, sx, sy, pan;
    } cases[] = {
        {100, 100, 200, 100, 1.0f},  {100, 100, 0, 100, -1.0f},   {100, 100, 100, 300, 0.0f},
        {100, 100, 100, -300, 0.0f}, {100, 100, 100, 100, -1.0f}, {0, 0, 3, 4, 0.6f},
        {0, 0, -3, -4, -0.6f},       {0, 0, 1e-3f, 1e6f, 0.0f},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(ovx_get_sound_position(c.lx, c.ly, c.sx, c.sy), c.pan, 1e-6f)
            << c.lx << "," << c.ly << " -> " << c.sx << "," << c.sy;
}

// Gain is the volume times 1 - distance / max. At (30, 40) the distance is 50, so 0.5 * (1 - 50 /
// 100) = 0.25. Beyond the maximum it stays at 0 and does not go negative, and a maximum of zero or
// less gives 0 even at the listener's own position.
TEST(SoundPosition, GainFallsLinearlyToTheMaximumDistance)
{
    ovx_set_sound_volume(0.5f);
    struct {
        float sx, sy, max, gain;
    } cases[] = {
        {0, 0, 100, 0.5f},   {30, 40, 100, 0.25f}, {60, 80, 100, 0.0f}, {61, 80, 100, 0.0f},
        {0, 100, 100, 0.0f}, {0, 0, 0, 0.0f},      {0, 0, -5, 0.0f},    {0, 1, 0, 0.0f},
    };
    for (const auto &c : cases)
        EXPECT_FLOAT_EQ(ovx_get_sound_gain(0, 0, c.sx, c.sy, c.max), c.gain)
            << c.sx << "," << c.sy << " max " << c.max;
    // There is no fixture here to reset the global volume, so the test does it.
    ovx_set_sound_volume(1.0f);
}

} // namespace
