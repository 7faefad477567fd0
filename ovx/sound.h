/// @file
/// Sound effects: a global sound volume, fire-and-forget playback on the reserved voices, a queue
/// that plays samples strictly one after another, and pan and gain from a listener and a source.
#pragma once

#include <allegro5/allegro_audio.h>
#include <cstdint>

#include "ovx/api.h"

OVX_BEGIN_DECLS

/// Samples the queue holds.
constexpr int OVX_MAX_QUEUED_SAMPLES = 32;
/// The loudest sample value the output limiter lets through: -2.5 dBFS, which leaves room for the
/// peaks that fall between samples.
constexpr float OVX_OUTPUT_CEILING = 0.75f;

/// the effects' volume, 0 to 1
extern float ovx_sound_volume;
extern ALLEGRO_SAMPLE_ID ovx_sample_id; ///< the voice the last ovx_play_sample started
extern ALLEGRO_SAMPLE *ovx_sample_queue[OVX_MAX_QUEUED_SAMPLES]; ///< oldest first
/// samples waiting in ovx_sample_queue
extern int32_t ovx_queued_samples;
extern ALLEGRO_SAMPLE_INSTANCE *ovx_queue_sample_instance; ///< the queue entry now playing

/// Holds the default mixer's output, music and effects together, under OVX_OUTPUT_CEILING, so that a
/// burst of effects over the music never clips in the device. False when that mixer is not the
/// float stereo mixer Allegro makes.
bool ovx_limit_output();
/// Sets the volume every later sample plays at.
void ovx_set_sound_volume(float volume);
/// The effects' volume.
float ovx_get_sound_volume();
/// Plays the sample once at gain times the sound volume; false without sound or a free voice.
bool ovx_play_sample(ALLEGRO_SAMPLE *sample, float gain, float pan, float speed);
/// False for a null sample, without sound or with the queue full; the sample stays the caller's.
bool ovx_queue_sample(ALLEGRO_SAMPLE *sample);
/// Empties the queue and stops the queued sample now playing.
void ovx_clear_sample_queue();
ALLEGRO_SAMPLE *ovx_get_queue_sample(); ///< always null
/// Once per logic tick: starts the next queued sample when the previous one has ended.
void ovx_poll_sound_queue();
/// Pan from -1 (left) to +1 (right) of a sound at (sx, sy) heard from (lx, ly).
float ovx_get_sound_position(float lx, float ly, float sx, float sy);
/// The sound volume at the listener falling linearly to 0 at max_distance and beyond.
float ovx_get_sound_gain(float lx, float ly, float sx, float sy, float max_distance);

OVX_END_DECLS
