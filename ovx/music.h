/// @file
/// Background music: one streamed track at a time, opened on a loader thread so the game loop never
/// waits for file input or decoding, with per-track loop settings from an INI file beside the track,
/// volumes, pause and resume, and a fade-out on a thread of its own.
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_audio.h>
#include <cstdint>

#include "ovx/api.h"

OVX_BEGIN_DECLS

/// Music state: no track.
constexpr int32_t OVX_MUSIC_STATE_STOPPED = 0;
/// Music state: a track is playing.
constexpr int32_t OVX_MUSIC_STATE_PLAYING = 2;
/// Music state: a track is paused.
constexpr int32_t OVX_MUSIC_STATE_PAUSED = 3;
/// Music state: a loader is opening a track.
constexpr int32_t OVX_MUSIC_STATE_LOADING = 4;

constexpr int OVX_MUSIC_MAX_NAME = 4096; ///< size of the name buffer, terminator included

/// Module state. Everything below but the state value is touched only under ovx_music_mutex once a
/// loader has been started; the state value only under ovx_music_state_mutex. Read them through
/// the functions, not directly.
extern ALLEGRO_AUDIO_STREAM *ovx_stream;
extern ALLEGRO_THREAD *ovx_music_thread; ///< loader of the latest request, joined by the next
extern ALLEGRO_MUTEX *ovx_music_mutex;   ///< taken before ovx_music_state_mutex when both are held
/// guards ovx_music_state
extern ALLEGRO_MUTEX *ovx_music_state_mutex;
/// OVX_MUSIC_STATE_*
extern int32_t ovx_music_state;
/// the track the loader opens
extern char ovx_music_thread_fn[OVX_MUSIC_MAX_NAME];
extern const ALLEGRO_FILE_INTERFACE
    *ovx_music_thread_file_interface; ///< the requester's, adopted by the loader
/// the current track's volume, 0 to 1
extern float ovx_music_volume;
extern float ovx_new_music_volume;    ///< what the next track starts with
extern float ovx_music_gain;          ///< the track's own gain from its INI file, 0 to 10
extern float ovx_music_target_volume; ///< the fade level
/// the fade's step per 50th of a second
extern float ovx_music_fade_speed;
/// set by ovx_disable_music_looping
extern bool ovx_music_looping_disabled;

/// Hands the track to a loader thread; false without sound, for a name of 4096 bytes or more, or
/// when the loader cannot be set up. Waits only for a previous loader that is still working.
bool ovx_play_music(const char *name);
/// Silence: cancels a fade and a pending load, and destroys the stream. Leaves no thread running.
void ovx_stop_music();
void ovx_pause_music();  ///< keeps the position; nothing without a stream
void ovx_resume_music(); ///< nothing without a stream
/// Sets the current and the next track's volume and applies it at once.
void ovx_set_music_volume(float volume);
/// Sets the volume the next track starts with, leaving the current one alone.
void ovx_set_new_music_volume(float volume);
/// The current track's volume.
float ovx_get_music_volume();
/// Every 50 / speed seconds sets the track's gain to the fade level, which starts at the gain the
/// track has now and then drops by speed / 50; when it reaches 0 the track stops. The fade belongs
/// to that track: a new track, a stop or another fade ends it. Nothing for a speed of 0 or less.
void ovx_fade_out_music(float speed);
/// OVX_MUSIC_STATE_* of the player now.
int ovx_get_music_state();
/// Every later track plays once, for the rest of the run.
void ovx_disable_music_looping();

OVX_END_DECLS
