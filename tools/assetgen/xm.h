// A writer of extended modules (XM, version 1.04): header, order, packed patterns and
// instruments with one 16-bit sample each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint8_t XM_KEY_OFF = 97;
struct XmSample {
    std::vector<int16_t> data;
    int loop_start = 0, loop_length = 0; // in sample frames; a loop length of 0 plays once
    int volume = 64;
    int finetune = 0;      // -128 to 127, 1/128 semitone
    int relative_note = 0; // semitones
    int panning = 128;
};

struct XmEnvelope {
    std::vector<std::pair<int, int>> points; // (tick, level 0 to 64)
    int sustain = -1;                        // point held until key-off, -1 for none
};

struct XmInstrument {
    std::string name;
    XmSample sample;
    XmEnvelope volume;
    int fadeout = 0; // volume fall per tick after key-off, 0 to 4095
    int vibrato_type = 0, vibrato_sweep = 0, vibrato_depth = 0, vibrato_rate = 0;
};

struct XmCell {
    uint8_t note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
};

struct XmPattern {
    int rows = 64, channels = 0;
    std::vector<XmCell> cells;
    XmCell &at(int row, int channel) { return cells[size_t(row) * channels + channel]; }
    const XmCell &at(int row, int channel) const { return cells[size_t(row) * channels + channel]; }
};

struct XmModule {
    std::string name;
    int channels = 8;
    int speed = 6, bpm = 125; // ticks per row, and tempo
    int restart = 0;          // order position the song loops back to
    std::vector<int> order;
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
};

XmPattern xm_pattern(int rows, int channels);
// Tunes a sample so that note C-4 plays it at `rate` frames per second.
void xm_tune(XmSample &s, double rate);
// Playing time of one pass through the order, for a module without tempo effects.
double xm_seconds(const XmModule &m);
bool xm_write(const XmModule &m, const std::string &path);
