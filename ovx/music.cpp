// Background music: the loader thread, the track settings file, the fade thread and the state.
#include "ovx/music.h"

#include "ovx/file.h"
#include "ovx/ovx.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

ALLEGRO_AUDIO_STREAM *ovx_stream = nullptr;
ALLEGRO_THREAD *ovx_music_thread = nullptr;
ALLEGRO_MUTEX *ovx_music_mutex = nullptr;
ALLEGRO_MUTEX *ovx_music_state_mutex = nullptr;
int32_t ovx_music_state = OVX_MUSIC_STATE_STOPPED;
char ovx_music_thread_fn[OVX_MUSIC_MAX_NAME] = "";
const ALLEGRO_FILE_INTERFACE *ovx_music_thread_file_interface = nullptr;
float ovx_music_volume = 1.0f;
float ovx_new_music_volume = 1.0f;
float ovx_music_gain = 1.0f;
float ovx_music_target_volume = 1.0f;
float ovx_music_fade_speed = 0.0f;
bool ovx_music_looping_disabled = false;

namespace
{

constexpr size_t STREAM_BUFFERS = 4;
constexpr unsigned STREAM_SAMPLES = 4096;
constexpr float MAX_TRACK_GAIN = 10.0f;

// The current track's own mixer between its stream and the default mixer: pausing it keeps every
// decoded buffer, where pausing the stream itself would drop them and skip ahead. Lives and dies
// with ovx_stream, under the same lock.
ALLEGRO_MIXER *music_mixer = nullptr;
ALLEGRO_THREAD *fade_thread = nullptr;
// Wakes a waiting fade thread when its fade is cancelled; waited on with ovx_music_mutex.
ALLEGRO_COND *fade_cond = nullptr;
// Bumped, under ovx_music_mutex, whenever the fade in progress must end: a fade runs only while
// the number it started with is current.
unsigned fade_serial = 0;
// Set by a stop so that a loader still opening its file drops the track instead of starting it.
std::atomic<bool> load_cancelled{false};

struct TRACK_SETTINGS {
    bool looping_disabled = false;
    int loop_points = 0; // how many of "start" and "end" were given
    double loop_start = 0.0;
    double loop_end = 0.0;
    float gain = 1.0f;
};

void music_trace(const char *function, const char *format, ...) __attribute__((format(printf, 2, 3)));

// A debug line in Allegro's trace log, when the log is enabled for this channel.
void music_trace(const char *function, const char *format, ...)
{
    if (!_al_trace_prefix("android", 0, "ovx/music", 0, function))
        return;
    char line[OVX_MUSIC_MAX_NAME + 64];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    _al_trace_suffix("%s", line);
}

// Holds ovx_music_mutex when it exists. Before the first play request there is none, and then no
// other thread of this module exists either.
class MusicLock
{
  public:
    MusicLock()
    {
        if (ovx_music_mutex)
            al_lock_mutex(ovx_music_mutex);
    }
    ~MusicLock()
    {
        if (ovx_music_mutex)
            al_unlock_mutex(ovx_music_mutex);
    }
    MusicLock(const MusicLock &) = delete;
    MusicLock &operator=(const MusicLock &) = delete;
};

void set_state(int32_t state)
{
    if (ovx_music_state_mutex)
        al_lock_mutex(ovx_music_state_mutex);
    ovx_music_state = state;
    if (ovx_music_state_mutex)
        al_unlock_mutex(ovx_music_state_mutex);
}

// Caller holds ovx_music_mutex. Silences the track; the state becomes `state` if there was one.
void destroy_stream(int32_t state = OVX_MUSIC_STATE_STOPPED)
{
    if (!ovx_stream)
        return;
    al_destroy_audio_stream(ovx_stream);
    al_destroy_mixer(music_mixer);
    ovx_stream = nullptr;
    music_mixer = nullptr;
    ++fade_serial;
    set_state(state);
}

bool read_number(ALLEGRO_CONFIG *ini, const char *section, const char *key, double *value)
{
    const char *text = al_get_config_value(ini, section, key);
    if (!text)
        return false;
    *value = strtod(text, nullptr);
    return true;
}

// The INI file beside the track; a missing or unreadable one leaves the defaults.
TRACK_SETTINGS read_track_settings(const char *track)
{
    TRACK_SETTINGS settings;
    ALLEGRO_PATH *path = al_create_path(track);
    if (!path)
        return settings;
    al_set_path_extension(path, ".ini");
    ALLEGRO_CONFIG *ini = ovx_load_config_file(al_path_cstr(path, ALLEGRO_NATIVE_PATH_SEP));
    al_destroy_path(path);
    if (!ini)
        return settings;

    const char *disabled = al_get_config_value(ini, "loop", "disabled");
    settings.looping_disabled = disabled && strcasecmp(disabled, "true") == 0;
    if (!settings.looping_disabled) {
        settings.loop_points += read_number(ini, "loop", "start", &settings.loop_start);
        settings.loop_points += read_number(ini, "loop", "end", &settings.loop_end);
        // Points the stream cannot seek to are no loop points at all.
        if (!std::isfinite(settings.loop_start) || !std::isfinite(settings.loop_end) ||
            settings.loop_start < 0.0 || settings.loop_start >= settings.loop_end)
            settings.loop_points = 0;
    }
    double gain;
    if (read_number(ini, "settings", "gain", &gain) && !std::isnan(gain))
        settings.gain = static_cast<float>(gain < 0.0 ? 0.0 : gain > MAX_TRACK_GAIN ? MAX_TRACK_GAIN : gain);
    al_destroy_config(ini);
    return settings;
}

bool is_module(const char *track)
{
    const char *ext = strrchr(track, '.');
    if (!ext)
        return false;
    static constexpr const char *modules[] = {".xm", ".it", ".mod", ".s3m"};
    for (const char *module : modules)
        if (strcmp(ext, module) == 0)
            return true;
    return false;
}

// Caller holds ovx_music_mutex.
void configure_play_mode(ALLEGRO_AUDIO_STREAM *stream, const TRACK_SETTINGS &settings)
{
    if (settings.looping_disabled || ovx_music_looping_disabled) {
        al_set_audio_stream_playmode(stream, ALLEGRO_PLAYMODE_ONCE);
        return;
    }
    if (settings.loop_points == 2)
        al_set_audio_stream_loop_secs(stream, settings.loop_start, settings.loop_end);
    else if (!is_module(ovx_music_thread_fn))
        al_set_audio_stream_loop_secs(stream, 0.0, al_get_audio_stream_length_secs(stream));
    al_set_audio_stream_playmode(stream, ALLEGRO_PLAYMODE_LOOP);
}

// Attaches the stream, through a mixer of its own, to the default mixer, which starts it.
ALLEGRO_MIXER *attach_to_own_mixer(ALLEGRO_AUDIO_STREAM *stream)
{
    ALLEGRO_MIXER *output = al_get_default_mixer();
    if (!output)
        return nullptr;
    ALLEGRO_MIXER *mixer =
        al_create_mixer(al_get_mixer_frequency(output), ALLEGRO_AUDIO_DEPTH_FLOAT32, ALLEGRO_CHANNEL_CONF_2);
    if (mixer && al_attach_audio_stream_to_mixer(stream, mixer) && al_attach_mixer_to_mixer(mixer, output))
        return mixer;
    al_detach_audio_stream(stream);
    if (mixer)
        al_destroy_mixer(mixer);
    return nullptr;
}

void *music_loader(ALLEGRO_THREAD *, void *)
{
    music_trace(__func__, "music thread start\n");
    MusicLock lock;
    ovx_music_gain = 1.0f;
    // The request is still loading while the track it replaces goes.
    destroy_stream(OVX_MUSIC_STATE_LOADING);

    music_trace(__func__, "setting file interface\n");
    al_set_new_file_interface(ovx_music_thread_file_interface);
    ALLEGRO_AUDIO_STREAM *stream =
        ovx_is_data_file(ovx_music_thread_fn)
            ? al_load_audio_stream(ovx_music_thread_fn, STREAM_BUFFERS, STREAM_SAMPLES)
            : nullptr;
    if (!stream || load_cancelled) {
        if (stream)
            al_destroy_audio_stream(stream);
        set_state(OVX_MUSIC_STATE_STOPPED);
        return nullptr;
    }

    music_trace(__func__, "configuring music\n");
    const TRACK_SETTINGS settings = read_track_settings(ovx_music_thread_fn);
    ovx_music_gain = settings.gain;
    configure_play_mode(stream, settings);

    music_trace(__func__, "start the music\n");
    ovx_music_volume = ovx_new_music_volume;
    al_set_audio_stream_gain(stream, ovx_music_volume * ovx_music_gain);
    ALLEGRO_MIXER *mixer = attach_to_own_mixer(stream);
    if (!mixer) {
        al_destroy_audio_stream(stream);
        set_state(OVX_MUSIC_STATE_STOPPED);
        return nullptr;
    }
    ovx_stream = stream;
    music_mixer = mixer;
    // Announced under the music lock, so a stop or pause that follows cannot be overwritten.
    set_state(OVX_MUSIC_STATE_PLAYING);
    return nullptr;
}

void *music_fader(ALLEGRO_THREAD *, void *arg)
{
    const unsigned fade = static_cast<unsigned>(reinterpret_cast<uintptr_t>(arg));
    MusicLock lock;
    const float step = ovx_music_fade_speed / 50.0f;
    const double period = 1.0 / static_cast<double>(step);
    double next_tick = al_get_time() + period;
    while (fade == fade_serial) {
        const double wait = next_tick - al_get_time();
        if (wait > 0.0) {
            // Waits of an hour at most, so that no speed can overflow the timeout.
            ALLEGRO_TIMEOUT timeout;
            al_init_timeout(&timeout, std::min(wait, 3600.0));
            al_wait_cond_until(fade_cond, ovx_music_mutex, &timeout);
            continue;
        }
        // While the fade's number is current its track is still the current stream.
        next_tick += period;
        al_set_audio_stream_gain(ovx_stream, ovx_music_target_volume);
        ovx_music_target_volume -= step;
        if (ovx_music_target_volume <= 0.0f) {
            destroy_stream();
            break;
        }
    }
    return nullptr;
}

// Ends a running fade and joins its thread; returns at once, as the fade wakes when told.
void cancel_fade()
{
    if (!fade_thread)
        return;
    {
        MusicLock lock;
        ++fade_serial;
        al_broadcast_cond(fade_cond);
    }
    al_destroy_thread(fade_thread);
    fade_thread = nullptr;
}

} // namespace

bool ovx_play_music(const char *name)
{
    if (!name)
        return false;
    music_trace(__func__, "attempting to play %s\n", name);
    if (!(ovx_flags & OVX_FLAG_SOUND))
        return false;
    const size_t length = strnlen(name, OVX_MUSIC_MAX_NAME);
    if (length >= OVX_MUSIC_MAX_NAME)
        return false;

    // The new track replaces whatever the fade was acting on.
    cancel_fade();
    if (ovx_music_thread) {
        al_destroy_thread(ovx_music_thread);
        ovx_music_thread = nullptr;
    }
    if (!ovx_music_mutex)
        ovx_music_mutex = al_create_mutex();
    if (!ovx_music_state_mutex)
        ovx_music_state_mutex = al_create_mutex();
    if (!ovx_music_mutex || !ovx_music_state_mutex) {
        set_state(OVX_MUSIC_STATE_STOPPED);
        return false;
    }

    memcpy(ovx_music_thread_fn, name, length + 1);
    ovx_music_thread_file_interface = al_get_new_file_interface();
    load_cancelled = false;
    set_state(OVX_MUSIC_STATE_LOADING);
    ovx_music_thread = al_create_thread(music_loader, nullptr);
    if (!ovx_music_thread) {
        set_state(OVX_MUSIC_STATE_STOPPED);
        return false;
    }
    al_start_thread(ovx_music_thread);
    return true;
}

void ovx_stop_music()
{
    cancel_fade();
    if (ovx_music_thread) {
        load_cancelled = true;
        al_destroy_thread(ovx_music_thread);
        ovx_music_thread = nullptr;
    }
    MusicLock lock;
    destroy_stream();
}

void ovx_pause_music()
{
    MusicLock lock;
    if (!ovx_stream)
        return;
    al_set_mixer_playing(music_mixer, false);
    set_state(OVX_MUSIC_STATE_PAUSED);
}

void ovx_resume_music()
{
    MusicLock lock;
    if (!ovx_stream)
        return;
    al_set_mixer_playing(music_mixer, true);
    set_state(OVX_MUSIC_STATE_PLAYING);
}

void ovx_set_music_volume(float volume)
{
    MusicLock lock;
    ovx_music_volume = volume;
    ovx_new_music_volume = volume;
    if (ovx_stream)
        al_set_audio_stream_gain(ovx_stream, volume * ovx_music_gain);
}

void ovx_set_new_music_volume(float volume)
{
    MusicLock lock;
    ovx_new_music_volume = volume;
}

float ovx_get_music_volume()
{
    MusicLock lock;
    return ovx_music_volume;
}

void ovx_fade_out_music(float speed)
{
    if (!(speed > 0.0f))
        return;
    if (!fade_cond && !(fade_cond = al_create_cond()))
        return;
    // A new fade replaces a running one and starts from where that one left the track.
    cancel_fade();
    MusicLock lock;
    if (!ovx_stream)
        return;
    ovx_music_fade_speed = speed;
    ovx_music_target_volume = al_get_audio_stream_gain(ovx_stream);
    const uintptr_t fade = ++fade_serial;
    fade_thread = al_create_thread(music_fader, reinterpret_cast<void *>(fade));
    if (fade_thread)
        al_start_thread(fade_thread);
}

int ovx_get_music_state()
{
    if (!ovx_music_state_mutex)
        return OVX_MUSIC_STATE_STOPPED;
    al_lock_mutex(ovx_music_state_mutex);
    const int state = ovx_music_state;
    al_unlock_mutex(ovx_music_state_mutex);
    return state;
}

void ovx_disable_music_looping()
{
    MusicLock lock;
    ovx_music_looping_disabled = true;
}
