// The music tests' fixture and waits.
#include "support/audio_music.h"

#include "ovx/music.h"
#include "support/test_env.h"

// Gives each music test a capturing device, track files, and polling waits on the player, the
// thread count and the output. The device is opened before the threads are counted, so `threads`
// includes the device's own and can serve as the baseline for audio_wait_for_threads. audio_play
// returns a time on the output's clock, the same clock that audio_record waits on.
void MusicTest::SetUp()
{
    ASSERT_TRUE(audio_start());
    dir = test_env_make_dir("music");
    threads = audio_thread_count();
}

void MusicTest::TearDown()
{
    // The player is stopped while its device is still open, and the volume is put back so that it
    // does not carry over into the next test.
    ovx_stop_music();
    ovx_set_music_volume(1.0f);
    audio_stop();
}

namespace
{

void write_settings(const std::string &track, const char *ini)
{
    if (ini) {
        // The settings file sits beside the track under the same base name: beep.wav gets
        // beep.ini.
        EXPECT_TRUE(audio_write_file(track.substr(0, track.rfind('.')) + ".ini", ini));
    }
}

} // namespace

std::string MusicTest::wav(const char *name, const std::vector<float> &samples, const char *ini)
{
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(audio_write_wav(path, samples));
    write_settings(path, ini);
    return path;
}

std::string MusicTest::xm(const char *name, const char *ini)
{
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(audio_write_xm(path, {0, 1}, 0, 4));
    write_settings(path, ini);
    return path;
}

bool audio_wait_for_state(int state, double timeout)
{
    const double deadline = al_get_time() + timeout;
    while (ovx_get_music_state() != state) {
        if (al_get_time() > deadline)
            return false;
        al_rest(0.001);
    }
    return true;
}

bool audio_wait_for_threads(int count)
{
    const double deadline = al_get_time() + 2.0;
    while (audio_thread_count() != count) {
        if (al_get_time() > deadline)
            return false;
        al_rest(0.002);
    }
    return true;
}

double audio_play(const std::string &path)
{
    if (!ovx_play_music(path.c_str()) || !audio_wait_for_state(OVX_MUSIC_STATE_PLAYING))
        return -1.0;
    return audio_capture_seconds();
}

AUDIO_CLIP audio_record(double until)
{
    AUDIO_CLIP clip;
    // A failed wait marks the test as failed but does not end it, so the clip may be short or
    // empty.
    EXPECT_TRUE(audio_capture_wait(until));
    EXPECT_TRUE(audio_capture_read(&clip));
    return clip;
}

std::vector<float> audio_concat(std::vector<float> a, const std::vector<float> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<float> audio_beep_track()
{
    return audio_concat(audio_tone(0.4, 440.0, AUDIO_TONE), audio_silence(0.4));
}
