// A small sound synthesiser: oscillators, noise, filters, envelopes and a room, mixing into
// mono float buffers. Everything is seeded, so a sound is the same on every run.
#pragma once

#include <cstdint>
#include <vector>

constexpr int SYNTH_RATE = 44100;

struct Sound {
    std::vector<float> s;
    int rate = SYNTH_RATE;
};

enum Wave { SINE, TRIANGLE, SAW, SQUARE };

// One note: a wave gliding from f0 to f1 Hz (exponentially), with an attack and an exponential
// decay (decay = seconds to fall by 60 dB; 0 keeps the level until the end).
struct Tone {
    float start, length;
    float f0, f1;
    Wave wave;
    float amp;
    float attack = 0.002f;
    float decay = 0;
    float duty = 0.5f; // pulse width of SQUARE
    float vibrato = 0; // depth in semitones, at 5.5 Hz
    float cutoff = 0;  // a one-pole low-pass, Hz; 0 leaves the wave bright
};

Sound sound_create(float seconds, int rate = SYNTH_RATE);
void sound_tone(Sound &snd, const Tone &t);
// Filtered noise whose low-pass cutoff glides from c0 to c1 Hz.
void sound_noise(Sound &snd, float start, float length, float amp, float c0, float c1, float decay,
                 uint32_t seed);
// A sparse Schroeder room: wet share 0 to 1, size scales the delays.
void sound_reverb(Sound &snd, float wet, float size, float feedback);
// Soft saturation for grit (drive > 1).
void sound_drive(Sound &snd, float drive);
// Scales so the loudest sample has this magnitude, and fades the last milliseconds to silence.
void sound_normalise(Sound &snd, float peak);
// Equal-tempered frequency of a MIDI note number (69 = A4 = 440 Hz).
float note_hz(float midi);
