// Real audio output for tests: OpenAL Soft's file backend is the process's audio device, so what
// the mixer plays lands, in real time, in a WAV file that a test reads back and measures.
#pragma once

#include <allegro5/allegro.h>

#include <string>
#include <vector>

// What the device has written so far, as floats of -1 to 1, channels interleaved.
struct AUDIO_CLIP {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;

    size_t frames() const { return channels ? samples.size() / channels : 0; }
    double seconds() const { return rate ? static_cast<double>(frames()) / rate : 0.0; }
};

// Points OpenAL Soft at its file backend (stereo, 16 bit, 44100 Hz) writing to a WAV file in the
// test home and makes Allegro choose OpenAL, with `allegro_config` added to the Allegro settings it
// reads when it starts. Must run before the process first starts Allegro; later calls do nothing.
void audio_capture_setup(const std::string &allegro_config = "");
// The WAV file the device writes.
const std::string &audio_capture_path();

// Brings up what the framework's start-up brings up for sound (Allegro, audio, 16 reserved voices,
// the codecs) on the capturing device and sets OVX_FLAG_SOUND. The device's output starts anew.
bool audio_start();
// Finds the output of a device that something else opened after audio_capture_setup, such as the
// framework's start-up; false if no device writes the file.
bool audio_capture_attach();
// Clears OVX_FLAG_SOUND and closes the device, which finishes the WAV file.
void audio_stop();

// Seconds of output the device has written since audio_start.
double audio_capture_seconds();
// Waits until the device has written `seconds` of output; false if that takes over 10 s.
bool audio_capture_wait(double seconds);
// Reads all the output written so far.
bool audio_capture_read(AUDIO_CLIP *clip);

// RMS level of one channel (0 left, 1 right) between two times in seconds.
float audio_clip_level(const AUDIO_CLIP &clip, int channel, double from, double to);
// RMS level of both channels together between two times.
float audio_clip_level(const AUDIO_CLIP &clip, double from, double to);
// Start times of the windows (of `window` seconds, from `from` on) whose level is above `threshold`,
// merged into runs: each run is its first and its last loud window's start.
std::vector<std::pair<double, double>> audio_clip_loud_runs(const AUDIO_CLIP &clip, double from,
                                                            double window, float threshold);

// Amplitude (peak) of the sine of `frequency` Hz in one channel between two times.
float audio_clip_tone(const AUDIO_CLIP &clip, int channel, double frequency, double from, double to);

// A file interface over the standard one whose opens wait while the gate is shut, so that a test
// can hold a loader thread inside its file open for as long as it needs.
const ALLEGRO_FILE_INTERFACE *audio_gate_interface();
void audio_gate_shut();
void audio_gate_open();
int audio_gate_opens(); // files opened through the interface so far

// Threads of this process now.
int audio_thread_count();

// Test fixtures written by the tests themselves.
// A mono tone of the given frequency and peak amplitude, `seconds` long, at 44100 Hz.
std::vector<float> audio_tone(double seconds, double frequency, float amplitude);
// Silence, `seconds` long, at 44100 Hz.
std::vector<float> audio_silence(double seconds);
// A 16-bit mono PCM WAV file at 44100 Hz.
bool audio_write_wav(const std::string &path, const std::vector<float> &mono);
// A two-pattern XM module: pattern 0 holds a steady tone for `rows` rows, pattern 1 is `rows` rows
// of silence; the order list and the restart position are as given. One row lasts 0.12 s.
bool audio_write_xm(const std::string &path, const std::vector<int> &orders, int restart, int rows);
// A text file (INI fixtures, broken tracks).
bool audio_write_file(const std::string &path, const std::string &contents);
