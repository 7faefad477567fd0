// The three music modules: synthesised instruments and composed patterns (melody, bass, chords
// and drums) for the title (eerie, slow), play (driving) and the boss (urgent).
#include "music.h"

#include "raster.h"
#include "synth.h"
#include "xm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace
{

constexpr double C4_HZ = 261.6256;
constexpr double TAU = 6.283185307179586;

// Instrument numbers as the patterns use them (1-based, as in the file).
enum Inst {
    PAD = 1,
    CHOIR,
    BASS,
    LEAD,
    BELL,
    KICK,
    SNARE,
    HAT,
    OPEN_HAT,
    TOM,
    STRINGS,
    PLUCK,
    INSTRUMENTS = PLUCK
};

std::vector<int16_t> to_pcm(const std::vector<float> &v, float peak)
{
    float top = 0;
    for (float x : v)
        top = std::max(top, std::fabs(x));
    float k = top > 0 ? peak * 32767 / top : 0;
    std::vector<int16_t> out(v.size());
    for (size_t i = 0; i < v.size(); i++)
        out[i] = int16_t(std::lround(v[i] * k));
    return out;
}

// A looping wave of `loop` frames holding whole cycles only, so it loops without a click: each
// voice runs `cycles` times through the loop, and its harmonics are weighted by `weight`.
std::vector<float> loop_wave(int loop, const std::vector<int> &cycles, int harmonics,
                             const std::function<double(int)> &weight)
{
    std::vector<float> v(size_t(loop), 0.0f);
    for (int c : cycles)
        for (int h = 1; h <= harmonics; h++) {
            double w = weight(h);
            if (w == 0)
                continue;
            double phase0 = (h * 0.37 + c * 0.11);
            for (int i = 0; i < loop; i++)
                v[size_t(i)] += float(w * std::sin(TAU * h * c * double(i) / loop + phase0));
        }
    return v;
}

XmInstrument looped(const char *name, int period, int voices_cycles_base, const std::vector<int> &detune,
                    int harmonics, const std::function<double(int)> &weight)
{
    // The loop holds `base` cycles of the main voice; detuned voices hold a few more or fewer.
    std::vector<int> cycles;
    for (int d : detune)
        cycles.push_back(voices_cycles_base + d);
    int loop = period * voices_cycles_base;
    XmInstrument in;
    in.name = name;
    in.sample.data = to_pcm(loop_wave(loop, cycles, harmonics, weight), 0.8f);
    in.sample.loop_start = 0;
    in.sample.loop_length = loop;
    xm_tune(in.sample, C4_HZ * period);
    return in;
}

// A one-shot sample rendered by the synthesiser, tuned so that C-4 plays it as rendered.
XmInstrument one_shot(const char *name, const Sound &s, double pitch_hz)
{
    XmInstrument in;
    in.name = name;
    in.sample.data = to_pcm(s.s, 0.85f);
    xm_tune(in.sample, s.rate * (pitch_hz > 0 ? C4_HZ / pitch_hz : 1.0));
    return in;
}

std::vector<XmInstrument> instruments()
{
    std::vector<XmInstrument> bank(INSTRUMENTS);
    // Warm pad: three detuned saws, rolled off.
    bank[PAD - 1] = looped("pad", 128, 128, {-1, 0, 1}, 24, [](int h) { return 1.0 / std::pow(h, 1.6); });
    bank[PAD - 1].volume = {{{0, 0}, {30, 64}, {60, 52}}, 2};
    bank[PAD - 1].fadeout = 700;
    // Choir: harmonics shaped by two vowel formants around 450 and 900 Hz at C-4.
    bank[CHOIR - 1] = looped("choir", 128, 128, {-1, 0, 2}, 20, [](int h) {
        double f = h * C4_HZ;
        return std::exp(-std::pow((f - 450) / 160, 2)) + 0.5 * std::exp(-std::pow((f - 900) / 220, 2)) +
               0.15 / h;
    });
    bank[CHOIR - 1].volume = {{{0, 0}, {45, 60}, {90, 48}}, 2};
    bank[CHOIR - 1].fadeout = 500;
    bank[CHOIR - 1].vibrato_type = 0;
    bank[CHOIR - 1].vibrato_sweep = 80;
    bank[CHOIR - 1].vibrato_depth = 2;
    bank[CHOIR - 1].vibrato_rate = 6;
    // Bass: saw with a square's odd harmonics on top, two voices for thickness.
    bank[BASS - 1] = looped("bass", 256, 1, {0}, 40, [](int h) { return (h % 2 ? 1.0 : 0.6) / h; });
    bank[BASS - 1].volume = {{{0, 64}, {6, 46}, {40, 38}}, 2};
    bank[BASS - 1].fadeout = 3000;
    // Lead: a hollow pulse, with vibrato that creeps in.
    bank[LEAD - 1] =
        looped("lead", 128, 1, {0}, 30, [](int h) { return std::sin(h * 3.14159265 * 0.3) / h; });
    bank[LEAD - 1].volume = {{{0, 0}, {2, 64}, {24, 50}}, 2};
    bank[LEAD - 1].fadeout = 1800;
    bank[LEAD - 1].vibrato_sweep = 60;
    bank[LEAD - 1].vibrato_depth = 4;
    bank[LEAD - 1].vibrato_rate = 10;
    bank[STRINGS - 1] =
        looped("strings", 128, 256, {-2, 0, 1, 3}, 28, [](int h) { return 1.0 / std::pow(h, 1.1); });
    bank[STRINGS - 1].volume = {{{0, 0}, {4, 64}, {16, 50}}, 2};
    bank[STRINGS - 1].fadeout = 1400;
    bank[PLUCK - 1] = looped("pluck", 128, 1, {0}, 30, [](int h) { return (h % 2 ? 1.0 : 0.2) / h; });
    bank[PLUCK - 1].volume = {{{0, 64}, {8, 26}, {30, 8}, {60, 0}}, -1};

    const int rate = 33488; // C-4 times 128: one-shots and loops share the same fine pitch grid
    Sound bell = sound_create(2.0f, rate);
    float f = float(C4_HZ);
    sound_tone(bell, {0, 2.0f, f, f, SINE, 0.6f, 0.001f, 2.0f});
    sound_tone(bell, {0, 1.2f, f * 2.0f, f * 2.0f, SINE, 0.25f, 0.001f, 1.2f});
    sound_tone(bell, {0, 0.8f, f * 2.76f, f * 2.76f, SINE, 0.25f, 0.001f, 0.7f});
    sound_tone(bell, {0, 0.4f, f * 5.4f, f * 5.4f, SINE, 0.12f, 0.001f, 0.35f});
    bank[BELL - 1] = one_shot("bell", bell, C4_HZ);

    Sound kick = sound_create(0.45f);
    sound_tone(kick, {0, 0.42f, 140, 42, SINE, 1.0f, 0.001f, 0.42f});
    sound_noise(kick, 0, 0.015f, 0.5f, 6000, 2000, 0.015f, 3);
    sound_drive(kick, 1.5f);
    bank[KICK - 1] = one_shot("kick", kick, 0);

    Sound snare = sound_create(0.3f);
    sound_noise(snare, 0, 0.28f, 0.9f, 7000, 3000, 0.25f, 5);
    sound_tone(snare, {0, 0.12f, 200, 160, TRIANGLE, 0.6f, 0.001f, 0.12f});
    bank[SNARE - 1] = one_shot("snare", snare, 0);

    Sound hat = sound_create(0.06f), open_hat = sound_create(0.35f);
    sound_noise(hat, 0, 0.06f, 1.0f, 16000, 12000, 0.05f, 7);
    sound_noise(open_hat, 0, 0.35f, 1.0f, 16000, 10000, 0.33f, 9);
    // Hi-hats keep only the top of the noise: subtract a smoothed copy.
    for (Sound *s : {&hat, &open_hat}) {
        float lp = 0;
        for (float &v : s->s) {
            lp += (v - lp) * 0.2f;
            v -= lp;
        }
    }
    bank[HAT - 1] = one_shot("hat", hat, 0);
    bank[OPEN_HAT - 1] = one_shot("open hat", open_hat, 0);

    Sound tom = sound_create(0.6f);
    sound_tone(tom, {0, 0.6f, 110, 70, SINE, 1.0f, 0.002f, 0.6f});
    sound_noise(tom, 0, 0.05f, 0.3f, 2000, 500, 0.05f, 11);
    bank[TOM - 1] = one_shot("tom", tom, 0);
    return bank;
}

// --- Composition -------------------------------------------------------------------------------

// Each module's note volumes are scaled so that the three play at the same integrated loudness
// (EBU R128) through the game's player; bench/loudness.sh measures them.
constexpr double TITLE_GAIN = 1.2, GAME_GAIN = 0.78, BOSS_GAIN = 0.68;

struct Writer {
    XmPattern p;
    // Scales every note's volume: the module's level against the other modules (see SONG_GAIN).
    double gain;
    void note(int row, int ch, int midi, int inst, int vol)
    {
        if (row < 0 || row >= p.rows)
            return;
        XmCell &c = p.at(row, ch);
        c.note = uint8_t(std::clamp(midi - 11, 1, 96)); // MIDI 60 (middle C) is XM's C-4 (49)
        c.instrument = uint8_t(inst);
        c.volume = uint8_t(0x10 + std::clamp(int(std::lround(vol * gain)), 0, 64));
    }
    void off(int row, int ch)
    {
        if (row >= 0 && row < p.rows && !p.at(row, ch).note)
            p.at(row, ch).note = XM_KEY_OFF;
    }
    void drum(int row, int ch, int inst, int vol) { note(row, ch, 60, inst, vol); }
};

struct Scale {
    int root;               // MIDI note of the tonic
    std::vector<int> steps; // semitones of the degrees above the root
    // MIDI note of a scale degree (any integer; 7 is the octave).
    int at(int degree) const
    {
        int n = int(steps.size());
        int oct = int(std::floor(double(degree) / n));
        return root + 12 * oct + steps[size_t(degree - oct * n)];
    }
};

// A chord as the scale degree of its root; triads stack thirds within the scale.
int chord_tone(const Scale &s, int chord, int k)
{
    return s.at(chord + 2 * k);
}

// A phrase over one bar of 16 rows: onsets and scale-degree moves, repeated with variations.
struct Phrase {
    std::vector<int> rows;
    std::vector<int> lengths;
    std::vector<int> moves;
};

Phrase make_phrase(Rng &rng, const std::vector<std::vector<int>> &rhythms)
{
    Phrase ph;
    const std::vector<int> &r = rhythms[rng.next() % rhythms.size()];
    for (size_t i = 0; i < r.size(); i++) {
        ph.rows.push_back(r[i]);
        int next = i + 1 < r.size() ? r[i + 1] : 16;
        ph.lengths.push_back(next - r[i]);
        // Mostly steps, now and then a leap, so the line sings.
        int roll = int(rng.next() % 10);
        int move = roll < 6 ? (roll % 2 ? 1 : -1) : (roll < 8 ? (roll % 2 ? 2 : -2) : (roll == 8 ? 4 : -3));
        ph.moves.push_back(move);
    }
    return ph;
}

// Plays a phrase over a chord: strong beats snap to the nearest chord tone.
int play_phrase(Writer &w, int bar, int ch, int inst, int vol, const Scale &s, int chord, const Phrase &ph,
                int degree, int lo, int hi, bool legato)
{
    for (size_t i = 0; i < ph.rows.size(); i++) {
        degree += ph.moves[i];
        int midi = s.at(degree);
        if (ph.rows[i] % 4 == 0) {
            int best = degree, dist = 99;
            for (int d = degree - 3; d <= degree + 3; d++)
                for (int k = 0; k < 3; k++) {
                    int ct = chord + 2 * k;
                    if (((d - ct) % 7 + 7) % 7 == 0 && std::abs(d - degree) < dist) {
                        dist = std::abs(d - degree);
                        best = d;
                    }
                }
            degree = best;
            midi = s.at(degree);
        }
        while (midi < lo) {
            degree += 7;
            midi = s.at(degree);
        }
        while (midi > hi) {
            degree -= 7;
            midi = s.at(degree);
        }
        int row = bar * 16 + ph.rows[i];
        w.note(row, ch, midi, inst, vol);
        if (!legato && ph.lengths[i] > 2)
            w.off(row + ph.lengths[i] - 1, ch);
    }
    return degree;
}

void chord_pad(Writer &w, int bar, int ch0, int inst, int vol, const Scale &s, int chord, int octave_shift)
{
    for (int k = 0; k < 3; k++)
        w.note(bar * 16, ch0 + k, chord_tone(s, chord, k) + 12 * octave_shift, inst, vol);
}

// A written melody: notes of one bar as (row, scale degree, length in rows).
struct MelodyNote {
    int row, degree, length;
};
using MelodyBar = std::vector<MelodyNote>;

void play_bar(Writer &w, int bar, int ch, int inst, int vol, const Scale &s, const MelodyBar &notes)
{
    for (const MelodyNote &n : notes) {
        w.note(bar * 16 + n.row, ch, s.at(n.degree), inst, vol);
        // Released just before the next note, so the line is sung rather than slurred.
        w.off(bar * 16 + n.row + n.length - 1, ch);
    }
}

// The title: slow and eerie. A choir holds the chords, a bell sings sparse notes, a low drone
// breathes under a heartbeat of toms.
XmModule title_song()
{
    XmModule m;
    m.name = "Vexmoor - The Moor";
    m.channels = 8;
    m.bpm = 80;
    m.speed = 6;
    m.instruments = instruments();
    Scale s{52, {0, 2, 3, 5, 7, 8, 10}}; // E minor
    const std::vector<std::vector<int>> prog = {{0, 5, 3, 4}, {0, 5, 6, 4}, {3, 0, 5, 4},
                                                {5, 6, 0, 0}, {0, 3, 5, 4}, {3, 5, 4, 4}};
    const std::vector<std::vector<int>> rhythms = {{0, 6, 8, 12}, {0, 10}, {2, 8, 14}, {0, 4, 8}};
    Rng rng(7);
    int degree = 7;
    for (size_t pi = 0; pi < prog.size(); pi++) {
        Writer w{xm_pattern(64, m.channels), TITLE_GAIN};
        Phrase ph = make_phrase(rng, rhythms);
        for (int bar = 0; bar < 4; bar++) {
            int chord = prog[pi][size_t(bar)];
            chord_pad(w, bar, 0, CHOIR, 44, s, chord, 0);
            // The drone: the chord's root two octaves down, held.
            w.note(bar * 16, 3, chord_tone(s, chord, 0) - 24, PAD, 56);
            w.drum(bar * 16, 4, TOM, 56);
            w.drum(bar * 16 + 3, 4, TOM, 32);
            if (pi > 0 && (bar % 2 == 1 || pi >= 3))
                degree = play_phrase(w, bar, 5, BELL, 50, s, chord, bar == 3 ? make_phrase(rng, rhythms) : ph,
                                     degree, 64, 84, true);
            if (pi >= 2 && bar % 2 == 0)
                w.drum(bar * 16 + 8, 6, OPEN_HAT, 14);
            if (pi >= 3) {
                // A second, lower voice answers the bell.
                w.note(bar * 16 + 8, 7, chord_tone(s, chord, 2) + 12, LEAD, 24);
                w.off(bar * 16 + 15, 7);
            }
        }
        m.patterns.push_back(w.p);
    }
    m.order = {0, 1, 2, 3, 4, 5, 2, 3};
    return m;
}

// Play: driving. Four-to-the-floor kick, snare on the backbeat, galloping bass, a pad and a
// lead that states a theme and varies it.
XmModule game_song()
{
    XmModule m;
    m.name = "Vexmoor - Into the Mire";
    m.channels = 10;
    m.bpm = 138;
    m.speed = 6;
    m.instruments = instruments();
    Scale s{50, {0, 2, 3, 5, 7, 8, 10}};  // D minor
    Scale hs{50, {0, 2, 3, 5, 7, 8, 11}}; // with the raised seventh for the dominant
    struct Section {
        std::vector<int> chords;
        int kind; // 0 intro, 1 theme, 2 second theme, 3 breakdown, 4 turnaround
    };
    const Section sections[] = {
        {{0, 5, 2, 6}, 0}, {{0, 5, 2, 6}, 1}, {{0, 5, 2, 6}, 1}, {{3, 0, 5, 4}, 2}, {{0, 5, 2, 6}, 1},
        {{3, 0, 5, 4}, 2}, {{5, 6, 0, 0}, 3}, {{0, 5, 2, 6}, 1}, {{3, 0, 5, 4}, 2}, {{5, 6, 4, 4}, 4},
    };
    // Scale degrees from D3: 7 is D4, 14 is D5. The theme over Dm Bb F C, with two endings.
    const MelodyBar theme[4] = {
        {{0, 11, 4}, {4, 11, 2}, {6, 14, 2}, {8, 13, 4}, {12, 11, 4}},
        {{0, 12, 6}, {6, 11, 2}, {8, 10, 4}, {12, 9, 4}},
        {{0, 11, 4}, {4, 13, 4}, {8, 16, 6}, {14, 15, 2}},
        {{0, 15, 4}, {4, 14, 4}, {8, 13, 8}},
    };
    const MelodyBar theme_close = {{0, 13, 2}, {2, 14, 2}, {4, 15, 4}, {8, 17, 8}};
    // The second theme over Gm Dm Bb A, climbing to the raised seventh.
    const MelodyBar second[4] = {
        {{0, 14, 2}, {2, 12, 2}, {4, 10, 4}, {8, 12, 2}, {10, 14, 2}, {12, 17, 4}},
        {{0, 16, 6}, {6, 15, 2}, {8, 14, 8}},
        {{0, 14, 2}, {2, 16, 2}, {4, 19, 4}, {8, 18, 4}, {12, 16, 4}},
        {{0, 15, 4}, {4, 13, 4}, {8, 11, 8}},
    };
    // The turnaround over Bb C A A, back to the top.
    const MelodyBar turnaround[4] = {
        {{0, 14, 4}, {4, 16, 4}, {8, 14, 4}, {12, 12, 4}},
        {{0, 15, 4}, {4, 17, 4}, {8, 15, 4}, {12, 13, 4}},
        {{0, 13, 8}, {8, 15, 8}},
        {{0, 18, 12}},
    };
    int themes_played = 0;
    for (const Section &sec : sections) {
        Writer w{xm_pattern(64, m.channels), GAME_GAIN};
        for (int bar = 0; bar < 4; bar++) {
            int chord = sec.chords[size_t(bar)];
            const Scale &sc = chord == 4 ? hs : s;
            int r0 = bar * 16;
            for (int b = 0; b < 4; b++) {
                if (sec.kind != 3 || b == 0)
                    w.drum(r0 + b * 4, 0, KICK, 52);
                if (b % 2 == 1 && sec.kind != 3)
                    w.drum(r0 + b * 4, 1, SNARE, 44);
            }
            for (int r = 0; r < 16; r += 2)
                w.drum(r0 + r, 2, r % 4 == 2 ? OPEN_HAT : HAT, r % 4 == 2 ? 14 : 22);
            if (bar == 3 && sec.kind != 3)
                for (int r = 12; r < 16; r++)
                    w.drum(r0 + r, 1, SNARE, 20 + 5 * (r - 12));
            // Galloping bass: root, root, octave, root ...
            int root = chord_tone(sc, chord, 0) - 24;
            const int gallop[] = {0, 0, 12, 0, 0, 12, 0, 7};
            for (int k = 0; k < 8; k++)
                w.note(r0 + 2 * k, 3, root + gallop[k], BASS, k % 2 ? 36 : 48);
            if (sec.kind >= 1)
                chord_pad(w, bar, 4, PAD, sec.kind == 3 ? 30 : 20, sc, chord, 0);
            if (sec.kind == 1)
                play_bar(w, bar, 7, LEAD, 40, sc, bar == 3 && themes_played % 2 ? theme_close : theme[bar]);
            if (sec.kind == 2 || sec.kind == 4) {
                play_bar(w, bar, 7, LEAD, 38, sc, sec.kind == 2 ? second[bar] : turnaround[bar]);
                for (int r = 0; r < 16; r += 2)
                    w.note(r0 + r, 8, chord_tone(sc, chord, (r / 2) % 3) + 12, PLUCK, 20);
            }
            if (sec.kind == 3)
                for (int r = 0; r < 16; r += 4)
                    w.note(r0 + r, 8, chord_tone(sc, chord, (r / 4) % 3) + 24, BELL, 26);
            if (sec.kind == 0 && bar >= 2)
                for (int r = 0; r < 16; r += 2)
                    w.note(r0 + r, 8, chord_tone(sc, chord, (r / 2) % 3) + 12, PLUCK, 10 + 2 * r);
        }
        themes_played += sec.kind == 1;
        m.patterns.push_back(w.p);
    }
    for (int i = 0; i < int(m.patterns.size()); i++)
        m.order.push_back(i);
    return m;
}

// The boss: urgent. Double-time kick, sixteenth-note bass on a Phrygian half-step, string stabs
// and a lead that climbs in alarm.
XmModule boss_song()
{
    XmModule m;
    m.name = "Vexmoor - The Dark Orb";
    m.channels = 10;
    m.bpm = 165;
    m.speed = 6;
    m.instruments = instruments();
    Scale s{45, {0, 1, 4, 5, 7, 8, 10}}; // A Phrygian dominant
    const std::vector<int> chords_a = {0, 1, 0, 6}, chords_b = {5, 6, 0, 1}, chords_c = {3, 1, 0, 0};
    const int kinds[] = {0, 1, 1, 2, 1, 3, 2, 1, 2, 3, 1};
    // Scale degrees from A2: 14 is A4. A nervous figure over A Bb A Gm ...
    const MelodyBar motif[4] = {
        {{0, 14, 2}, {2, 15, 2}, {4, 14, 2}, {6, 13, 2}, {8, 14, 4}, {12, 11, 4}},
        {{0, 19, 2}, {2, 17, 2}, {4, 15, 2}, {6, 17, 2}, {8, 19, 4}, {12, 18, 4}},
        {{0, 21, 2}, {2, 20, 2}, {4, 19, 2}, {6, 18, 2}, {8, 19, 2}, {10, 18, 2}, {12, 16, 4}},
        {{0, 17, 4}, {4, 15, 4}, {8, 13, 4}, {12, 14, 4}},
    };
    // ... and a chromatic climb over F G A Bb.
    const MelodyBar climb[4] = {
        {{0, 16, 4}, {4, 17, 4}, {8, 18, 4}, {12, 19, 4}},
        {{0, 20, 8}, {8, 19, 4}, {12, 17, 4}},
        {{0, 18, 2}, {2, 19, 2}, {4, 18, 2}, {6, 16, 2}, {8, 14, 8}},
        {{0, 15, 4}, {4, 17, 4}, {8, 19, 4}, {12, 21, 4}},
    };
    for (int kind : kinds) {
        Writer w{xm_pattern(64, m.channels), BOSS_GAIN};
        const std::vector<int> &chords = kind == 2 ? chords_b : (kind == 3 ? chords_c : chords_a);
        for (int bar = 0; bar < 4; bar++) {
            int chord = chords[size_t(bar)];
            int r0 = bar * 16;
            for (int r = 0; r < 16; r += 2)
                if (kind != 3 || r % 8 == 0)
                    w.drum(r0 + r, 0, KICK, r % 4 == 0 ? 54 : 40);
            w.drum(r0 + 4, 1, SNARE, 46);
            w.drum(r0 + 12, 1, SNARE, 46);
            for (int r = 0; r < 16; r++)
                w.drum(r0 + r, 2, HAT, r % 4 == 0 ? 24 : 12);
            int root = chord_tone(s, chord, 0) - 12;
            for (int r = 0; r < 16; r++) {
                // The root hammered in sixteenths, pulled up a half step at the end of the bar.
                int n = (r >= 14 && bar % 2 == 1) ? root + 1 : root;
                w.note(r0 + r, 3, n, BASS, r % 4 == 0 ? 50 : 34);
            }
            if (kind >= 1) {
                for (int k = 0; k < 3; k++) {
                    w.note(r0, 4 + k, chord_tone(s, chord, k) + 12, STRINGS, 30);
                    w.off(r0 + 3, 4 + k);
                    w.note(r0 + 6, 4 + k, chord_tone(s, chord, k) + 12, STRINGS, 24);
                    w.off(r0 + 9, 4 + k);
                }
            }
            if (kind == 1 || kind == 2)
                play_bar(w, bar, 7, LEAD, 40, s, kind == 2 ? climb[bar] : motif[bar]);
            if (kind == 3) {
                w.note(r0, 7, chord_tone(s, chord, 0) + 24, LEAD, 44);
                w.note(r0 + 8, 7, chord_tone(s, chord, 0) + 25, LEAD, 44);
            }
            for (int r = 0; r < 16; r += 2)
                if (kind >= 2)
                    w.note(r0 + r, 8, chord_tone(s, chord, (r / 2) % 3) + 24, PLUCK, 18);
            if (bar == 3)
                w.drum(r0 + 15, 9, TOM, 40);
        }
        m.patterns.push_back(w.p);
    }
    for (int i = 0; i < int(m.patterns.size()); i++)
        m.order.push_back(i);
    return m;
}

} // namespace

bool music_write_all(const std::string &dir)
{
    const struct {
        const char *file;
        XmModule (*compose)();
    } tracks[] = {{"title.xm", title_song}, {"game.xm", game_song}, {"boss.xm", boss_song}};
    for (const auto &t : tracks) {
        XmModule m = t.compose();
        // Each track must run a full minute before it comes round again.
        if (xm_seconds(m) < 60) {
            fprintf(stderr, "assetgen: %s lasts only %.1f s\n", t.file, xm_seconds(m));
            return false;
        }
        if (!xm_write(m, dir + "/" + t.file))
            return false;
    }
    return true;
}
