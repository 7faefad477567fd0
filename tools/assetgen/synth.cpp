// Sound synthesis for effects and instrument samples.
#include "synth.h"

#include <algorithm>
#include <cmath>

namespace
{

// Builds sounds by adding tones and filtered noise into a mono float buffer, then reshaping the
// buffer as a whole. A caller starts with sound_create, layers sound_tone and sound_noise calls,
// and applies reverb, drive and normalising afterwards, since those three rework only what is
// already mixed. Layers add up without clipping, so sound_normalise is what brings the sum to a
// chosen level.
constexpr float TAU = 6.28318530718f;

struct NoiseGen {
    uint32_t s;
    // The state wraps modulo 2^32, and its top 24 bits map to -1 up to just below 1.
    float next()
    {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) / 8388608.0f - 1.0f;
    }
};

// Expects a phase from 0 up to 1; the triangle starts at 1 and reaches -1 at phase 0.5.
float wave_at(Wave w, float phase, float duty)
{
    switch (w) {
    case SINE:
        return std::sin(TAU * phase);
    case TRIANGLE:
        return 4 * std::fabs(phase - 0.5f) - 1;
    case SAW:
        return 2 * phase - 1;
    case SQUARE:
        return phase < duty ? 1.0f : -1.0f;
    }
    return 0;
}

// Level of an exponential decay that falls by 60 dB over `decay` seconds.
float decay_level(float t, float decay)
{
    return decay > 0 ? std::exp(-6.9078f * t / decay) : 1.0f;
}

} // namespace

Sound sound_create(float seconds, int rate)
{
    Sound snd;
    snd.rate = rate;
    snd.s.assign(size_t(seconds * rate), 0.0f);
    return snd;
}

float note_hz(float midi)
{
    return 440.0f * std::pow(2.0f, (midi - 69) / 12.0f);
}

void sound_tone(Sound &snd, const Tone &t)
{
    size_t first = size_t(t.start * snd.rate), count = size_t(t.length * snd.rate);
    double phase = 0;
    float lp = 0;
    // A factor of 1 makes the filter pass the wave through unchanged.
    float lp_k = t.cutoff > 0 ? 1 - std::exp(-TAU * t.cutoff / snd.rate) : 1;
    for (size_t i = 0; i < count && first + i < snd.s.size(); i++) {
        float time = float(i) / snd.rate, u = float(i) / count;
        // Equal times give equal ratios, so a glide from 200 to 800 Hz passes 400 Hz halfway; f0
        // must not be zero.
        float f = t.f0 * std::pow(t.f1 / t.f0, u);
        if (t.vibrato > 0)
            f *= std::pow(2.0f, t.vibrato * std::sin(TAU * 5.5f * time) / 12);
        // Adding up small steps keeps the wave continuous while the frequency moves.
        phase += f / snd.rate;
        phase -= std::floor(phase);
        float v = wave_at(t.wave, float(phase), t.duty);
        lp += (v - lp) * lp_k;
        float env = std::min(1.0f, time / std::max(t.attack, 1e-4f)) * decay_level(time, t.decay);
        // A short release at the end of the note avoids a click.
        env *= std::min(1.0f, (count - i) / (0.004f * snd.rate));
        snd.s[first + i] += lp * env * t.amp;
    }
}

void sound_noise(Sound &snd, float start, float length, float amp, float c0, float c1, float decay,
                 uint32_t seed)
{
    size_t first = size_t(start * snd.rate), count = size_t(length * snd.rate);
    NoiseGen noise{seed};
    float lp = 0, lp2 = 0;
    for (size_t i = 0; i < count && first + i < snd.s.size(); i++) {
        float u = float(i) / count, time = float(i) / snd.rate;
        float cutoff = c0 * std::pow(c1 / c0, u);
        // Worked out again for each sample because the cutoff glides.
        float k = 1 - std::exp(-TAU * cutoff / snd.rate);
        lp += (noise.next() - lp) * k;
        lp2 += (lp - lp2) * k;
        float env = std::min(1.0f, time / 0.002f) * decay_level(time, decay) *
                    std::min(1.0f, (count - i) / (0.004f * snd.rate));
        snd.s[first + i] += lp2 * env * amp * 2.5f;
    }
}

void sound_reverb(Sound &snd, float wet, float size, float feedback)
{
    const int comb_ms[] = {29, 37, 41, 43};
    const int allpass_ms[] = {5, 2};
    std::vector<float> out(snd.s.size(), 0.0f);
    for (int ms : comb_ms) {
        size_t d = size_t(ms * size * snd.rate / 1000);
        std::vector<float> buf(d, 0.0f);
        size_t pos = 0;
        for (size_t i = 0; i < snd.s.size(); i++) {
            float y = buf[pos];
            // An echo returns d samples later, scaled by feedback, which must stay below 1 for the
            // tail to die away.
            buf[pos] = snd.s[i] + y * feedback;
            pos = (pos + 1) % d;
            out[i] += y * 0.25f;
        }
    }
    // The allpasses run one after the other over the summed combs, smearing the echoes in time.
    for (int ms : allpass_ms) {
        size_t d = size_t(ms * size * snd.rate / 1000) + 1;
        std::vector<float> buf(d, 0.0f);
        size_t pos = 0;
        for (float &v : out) {
            float b = buf[pos];
            float y = -0.5f * v + b;
            buf[pos] = v + 0.5f * y;
            pos = (pos + 1) % d;
            v = y;
        }
    }
    for (size_t i = 0; i < snd.s.size(); i++)
        snd.s[i] = snd.s[i] * (1 - wet) + out[i] * wet;
}

void sound_drive(Sound &snd, float drive)
{
    // Dividing by tanh(drive) keeps a sample of 1 at 1, while with drive 2 a sample of 0.5 rises
    // to about 0.79.
    for (float &v : snd.s)
        v = std::tanh(v * drive) / std::tanh(drive);
}

void sound_normalise(Sound &snd, float peak)
{
    float top = 0;
    for (float v : snd.s)
        top = std::max(top, std::fabs(v));
    // A silent buffer stays silent instead of dividing by zero.
    float k = top > 0 ? peak / top : 0;
    size_t fade = std::min(snd.s.size(), size_t(0.01f * snd.rate));
    for (size_t i = 0; i < snd.s.size(); i++) {
        snd.s[i] *= k;
        size_t left = snd.s.size() - i;
        // At 44100 Hz the fade spans 441 samples and the last one keeps 1/441 of its level.
        if (left < fade)
            snd.s[i] *= float(left) / fade;
    }
}
