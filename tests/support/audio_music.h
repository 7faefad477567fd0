// What the music tests share: a fixture with a capturing audio device and a directory for its
// tracks, and waits on the player's state, its threads and the output.
#pragma once

#include "support/audio_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

constexpr float AUDIO_TONE = 0.25f;    // peak amplitude of the fixtures' tones
constexpr float AUDIO_LOUD = 0.02f;    // RMS above this is sound; a tone of AUDIO_TONE gives about 0.09
constexpr float AUDIO_SILENT = 0.001f; // RMS below this is silence (the device dithers at about 3e-5)
constexpr double AUDIO_WINDOW = 0.01;  // seconds per level measurement
constexpr double AUDIO_TIMING = 0.035; // tolerance on measured times, in seconds

class MusicTest : public testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // A WAV track in this test's directory, with its INI file when `ini` is given.
    std::string wav(const char *name, const std::vector<float> &samples, const char *ini = nullptr);
    // The two-pattern XM (0.48 s of tone, 0.48 s of silence, looping to the start).
    std::string xm(const char *name, const char *ini = nullptr);

    std::string dir;
    int threads = 0; // of the process before the test plays anything
};

bool audio_wait_for_state(int state, double timeout = 5.0);
// Waits until the process has `count` threads again; false after 2 s.
bool audio_wait_for_threads(int count);
// Plays the track and returns the output time at which it was announced playing, or -1.
double audio_play(const std::string &path);
// The output up to `until` seconds.
AUDIO_CLIP audio_record(double until);
std::vector<float> audio_concat(std::vector<float> a, const std::vector<float> &b);
// 0.4 s of tone, then 0.4 s of silence.
std::vector<float> audio_beep_track();
