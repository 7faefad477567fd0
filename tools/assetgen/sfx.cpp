// The sound effects: one synthesis recipe per event of the game, encoded as Ogg Vorbis.
#include "sfx.h"

#include "ogg.h"

#include <cstdio>

namespace
{

// Peak after normalising; lossy encoding overshoots a little, so stay clear of full scale.
constexpr float PEAK = 0.65f;

// Three sine partials at 1, 2.76 and 5.4 times the note. The ratios are not whole numbers, which
// makes it ring like metal, and the higher partials are quieter and shorter so the note is left at
// the end.
void bell(Sound &s, float start, float midi, float amp, float decay)
{
    float f = note_hz(midi);
    sound_tone(s, {start, decay, f, f, SINE, amp, 0.002f, decay});
    sound_tone(s, {start, decay * 0.5f, f * 2.76f, f * 2.76f, SINE, amp * 0.35f, 0.001f, decay * 0.4f});
    sound_tone(s, {start, decay * 0.3f, f * 5.4f, f * 5.4f, SINE, amp * 0.15f, 0.001f, decay * 0.2f});
}

// A square wave on the note over a triangle an octave lower at half its level, which gives the
// thin square some body.
void pluck(Sound &s, float start, float midi, float amp, float decay, float duty = 0.3f)
{
    float f = note_hz(midi);
    sound_tone(s, {start, decay, f, f, SQUARE, amp, 0.002f, decay, duty, 0, 4500});
    sound_tone(s, {start, decay, f * 0.5f, f * 0.5f, TRIANGLE, amp * 0.5f, 0.002f, decay});
}

Sound shoot()
{
    // Plays every seventh tick: short, light, and soft at the top.
    Sound s = sound_create(0.1f);
    sound_tone(s, {0, 0.09f, 1500, 420, SQUARE, 0.5f, 0.001f, 0.09f, 0.25f, 0, 5000});
    sound_noise(s, 0, 0.03f, 0.25f, 8000, 2000, 0.03f, 7);
    return s;
}

Sound enemy_shoot()
{
    Sound s = sound_create(0.26f);
    sound_tone(s, {0, 0.25f, 260, 85, SAW, 0.6f, 0.003f, 0.25f, 0.5f, 0, 1400});
    // Stays an octave above the saw from end to end: 520 and 170 against 260 and 85.
    sound_tone(s, {0, 0.2f, 520, 170, SQUARE, 0.2f, 0.003f, 0.15f, 0.5f, 0, 2000});
    sound_noise(s, 0, 0.2f, 0.35f, 3000, 400, 0.2f, 11);
    return s;
}

Sound hit()
{
    Sound s = sound_create(0.4f);
    sound_noise(s, 0, 0.38f, 1.0f, 6000, 250, 0.35f, 13);
    sound_tone(s, {0, 0.3f, 170, 42, SINE, 0.9f, 0.001f, 0.3f});
    sound_tone(s, {0, 0.08f, 900, 300, SQUARE, 0.25f, 0.001f, 0.08f, 0.5f, 0, 3000});
    // Gentle saturation only: hard-clipped noise rings past full scale once encoded.
    sound_drive(s, 1.3f);
    return s;
}

Sound die()
{
    Sound s = sound_create(1.2f);
    sound_tone(s, {0, 1.0f, 420, 55, SAW, 0.6f, 0.005f, 1.0f, 0.5f, 0.7f, 1800});
    // Lies a few hertz from the first saw, 423 against 420 and 56 against 55, so the two beat
    // against each other instead of merging.
    sound_tone(s, {0, 1.0f, 423, 56, SAW, 0.5f, 0.005f, 1.0f, 0.5f, 0.7f, 1500});
    sound_noise(s, 0, 0.8f, 0.8f, 4000, 150, 0.8f, 17);
    sound_drive(s, 1.8f);
    sound_reverb(s, 0.3f, 1.0f, 0.6f);
    return s;
}

Sound game_over()
{
    // A slow fall down the minor scale over a low drone, ending on the tonic.
    Sound s = sound_create(3.2f);
    const float notes[] = {62, 60, 58, 57, 55, 53, 50};
    for (int i = 0; i < 7; i++) {
        // Notes start 0.28 apart but last 0.5, so neighbours overlap; the last one is held for
        // 1.8.
        float t = i * 0.28f, len = i == 6 ? 1.8f : 0.5f;
        float f = note_hz(notes[i]);
        sound_tone(s, {t, len, f, f, TRIANGLE, 0.5f, 0.01f, len, 0.5f, 0.15f});
        sound_tone(s, {t, len, f * 2, f * 2, SINE, 0.15f, 0.01f, len * 0.6f});
    }
    // Note 38 is an octave below the closing 50, so the melody settles onto the drone.
    sound_tone(s, {0, 3.1f, note_hz(38), note_hz(38), SAW, 0.3f, 0.3f, 3.2f, 0.5f, 0.1f, 400});
    sound_reverb(s, 0.4f, 1.6f, 0.75f);
    return s;
}

Sound high_score()
{
    Sound s = sound_create(1.5f);
    const float notes[] = {62, 65, 69, 74, 77, 81};
    for (int i = 0; i < 6; i++)
        pluck(s, i * 0.09f, notes[i], 0.35f, 0.5f);
    // The plucks start 0.09 apart, the last at 0.45, so the bell at 0.54 lands as the seventh
    // step. Its note, 86, completes the rising D minor chord.
    bell(s, 0.54f, 86, 0.4f, 0.9f);
    sound_reverb(s, 0.3f, 1.2f, 0.65f);
    return s;
}

Sound level_up()
{
    Sound s = sound_create(1.0f);
    sound_tone(s, {0, 0.6f, 300, 1200, TRIANGLE, 0.35f, 0.01f, 0.6f, 0.5f, 0, 3000});
    // Three bells 0.12 apart climb over the sweep, from 69 through 74 to 76.
    bell(s, 0.1f, 69, 0.4f, 0.7f);
    bell(s, 0.22f, 74, 0.4f, 0.7f);
    bell(s, 0.34f, 76, 0.45f, 0.6f);
    sound_reverb(s, 0.3f, 1.0f, 0.6f);
    return s;
}

Sound max_multiplier()
{
    // The one triumphant sound: a major chord rippling upwards.
    Sound s = sound_create(1.4f);
    const float chord[] = {62, 66, 69, 74, 78, 81, 86};
    for (int i = 0; i < 7; i++)
        pluck(s, i * 0.045f, chord[i], 0.25f, 0.9f, 0.5f);
    // The last pluck starts at 0.27, so these held saws come in at 0.3, just after the ripple, on
    // notes it has already played.
    for (float m : {74.0f, 78.0f, 81.0f}) {
        float f = note_hz(m);
        sound_tone(s, {0.3f, 1.0f, f, f, SAW, 0.12f, 0.05f, 1.0f, 0.5f, 0.25f, 2500});
    }
    sound_reverb(s, 0.35f, 1.3f, 0.7f);
    return s;
}

Sound multiplier()
{
    Sound s = sound_create(0.32f);
    pluck(s, 0, 81, 0.4f, 0.15f, 0.5f);
    pluck(s, 0.08f, 86, 0.45f, 0.22f, 0.5f);
    return s;
}

// Plays one pluck per shot after a rising sweep: 2 gives notes 76 and 79 at 0.25 and 0.36, and 3
// adds 83 at 0.47. shots must not exceed 3, the length of notes.
Sound weapon_up(int shots)
{
    Sound s = sound_create(0.9f);
    sound_tone(s, {0, 0.35f, 150, 900, SAW, 0.35f, 0.01f, 0.4f, 0.5f, 0, 2500});
    const float notes[] = {76, 79, 83};
    for (int i = 0; i < shots; i++)
        pluck(s, 0.25f + i * 0.11f, notes[i], 0.4f, 0.35f);
    sound_reverb(s, 0.25f, 1.0f, 0.55f);
    return s;
}

Sound powerup()
{
    // A spirit taken in: a soft airy chime, gentle because it comes often.
    Sound s = sound_create(0.35f);
    bell(s, 0, 88, 0.3f, 0.3f);
    sound_tone(s, {0, 0.25f, 1300, 2100, SINE, 0.2f, 0.01f, 0.25f});
    sound_noise(s, 0, 0.2f, 0.15f, 9000, 4000, 0.15f, 19);
    return s;
}

Sound orb_die()
{
    Sound s = sound_create(3.6f);
    sound_noise(s, 0, 3.4f, 1.0f, 9000, 80, 3.2f, 23);
    sound_tone(s, {0, 2.8f, 90, 24, SINE, 1.0f, 0.002f, 2.6f});
    for (int i = 0; i < 4; i++) {
        // Four saws at 700, 870, 1040 and 1210 Hz enter 0.05 apart, and each falls to a quarter of
        // its pitch, two octaves down.
        float f = 700.0f + 170 * i;
        sound_tone(s, {0.05f * i, 1.6f, f, f * 0.25f, SAW, 0.12f, 0.01f, 1.5f, 0.5f, 0.4f, 3000});
    }
    // Drive comes before reverb, so the blast is saturated but the echo tail is not distorted
    // along with it.
    sound_drive(s, 2.5f);
    sound_reverb(s, 0.45f, 2.0f, 0.8f);
    return s;
}

Sound rejected()
{
    // The finale's refusal: a tritone blast swelling and dying away.
    Sound s = sound_create(2.6f);
    // The notes lie six semitones apart, so neighbours form tritones while the outer two form an
    // octave.
    for (float m : {38.0f, 44.0f, 50.0f}) {
        float f = note_hz(m);
        sound_tone(s, {0, 2.4f, f, f * 0.94f, SAW, 0.35f, 0.08f, 2.4f, 0.5f, 0.3f, 900});
        // Starts 0.5% above the saw and ends on the same pitch, so the beating slows as both sink
        // by about a semitone.
        sound_tone(s, {0, 2.4f, f * 1.005f, f * 0.94f, SQUARE, 0.15f, 0.08f, 2.0f, 0.4f, 0.3f, 700});
    }
    sound_noise(s, 0, 1.5f, 0.5f, 1500, 200, 1.4f, 29);
    sound_drive(s, 1.6f);
    sound_reverb(s, 0.4f, 1.8f, 0.75f);
    return s;
}

Sound logo_jingle()
{
    Sound s = sound_create(2.2f);
    const float notes[] = {72, 76, 79, 84};
    for (int i = 0; i < 4; i++)
        bell(s, i * 0.12f, notes[i], 0.35f, 1.4f);
    // A bell on 88 tops the rising C major chord, 0.14 after the last of its four notes.
    bell(s, 0.5f, 88, 0.25f, 1.6f);
    sound_reverb(s, 0.35f, 1.5f, 0.7f);
    return s;
}

// One output file: name becomes the file name without its extension, and make builds the sound
// from scratch.
struct Effect {
    const char *name;
    Sound (*make)();
};

// make takes no arguments, so the shot count is fixed in small wrappers like this one.
Sound twin_shot()
{
    return weapon_up(2);
}
Sound triple_shot()
{
    return weapon_up(3);
}

// The order matters: serial numbers are handed out along the table, so an entry added in the
// middle changes the files of those after it, while one added at the end leaves the others alone.
const Effect effects[] = {
    {"level_up", level_up},
    {"game_over", game_over},
    {"high_score", high_score},
    {"max_multiplier", max_multiplier},
    {"twin_shot", twin_shot},
    {"triple_shot", triple_shot},
    {"powerup", powerup},
    {"shoot", shoot},
    {"die", die},
    {"hit", hit},
    {"multiplier", multiplier},
    {"enemy_shoot", enemy_shoot},
    {"orb_die", orb_die},
    {"rejected", rejected},
    {"logo", logo_jingle},
};

} // namespace

// Stops at the first file that fails and leaves those already written. dir must exist, as fopen
// does not create directories.
bool sfx_write_all(const std::string &dir)
{
    uint32_t serial = 0x5658;
    for (const Effect &e : effects) {
        Sound s = e.make();
        // Levels the finished mix, so amplitudes in a recipe set the balance between its layers
        // rather than the final loudness. In recipes using sound_drive they also decide how hard
        // the sound is saturated.
        sound_normalise(s, PEAK);
        if (!ogg_write(s, dir + "/" + e.name + ".ogg", serial++, 0.5f))
            return false;
    }
    return true;
}
