// Sound effects: playback, the sample queue and the positional helpers.
#include "ovx/sound.h"

#include "ovx/ovx.h"

#include <algorithm>
#include <cmath>

float ovx_sound_volume = 1.0f;
ALLEGRO_SAMPLE_ID ovx_sample_id;
ALLEGRO_SAMPLE *ovx_sample_queue[OVX_MAX_QUEUED_SAMPLES] = {};
int32_t ovx_queued_samples = 0;
ALLEGRO_SAMPLE_INSTANCE *ovx_queue_sample_instance = nullptr;

namespace
{

bool sound_on()
{
    return ovx_flags & OVX_FLAG_SOUND;
}

ALLEGRO_SAMPLE_INSTANCE *start_instance(ALLEGRO_SAMPLE *sample)
{
    ALLEGRO_SAMPLE_INSTANCE *instance = al_create_sample_instance(sample);
    if (!instance)
        return nullptr;
    al_set_sample_instance_gain(instance, ovx_sound_volume);
    al_set_sample_instance_speed(instance, 1.0f);
    al_set_sample_instance_pan(instance, 0.0f);
    al_set_sample_instance_playmode(instance, ALLEGRO_PLAYMODE_ONCE);
    if (!al_attach_sample_instance_to_mixer(instance, al_get_default_mixer()) ||
        !al_play_sample_instance(instance)) {
        al_destroy_sample_instance(instance);
        return nullptr;
    }
    return instance;
}

// The limiter's gain, touched only by the mixer's thread: it drops at once to what keeps a frame
// under the ceiling and recovers with a time constant of LIMITER_RELEASE seconds, so a lone loud
// moment dips only itself and the level around it stays as mixed.
constexpr float LIMITER_RELEASE = 0.1f;
float limiter_gain = 1.0f;
float limiter_recovery = 0.0f; // share of the distance to unity regained per frame

void limit_frames(void *buffer, unsigned int frames, void *)
{
    float *v = static_cast<float *>(buffer);
    for (unsigned int i = 0; i < frames; i++, v += 2) {
        limiter_gain += (1.0f - limiter_gain) * limiter_recovery;
        const float peak = std::max(std::fabs(v[0]), std::fabs(v[1])) * limiter_gain;
        if (peak > OVX_OUTPUT_CEILING)
            limiter_gain *= OVX_OUTPUT_CEILING / peak;
        v[0] *= limiter_gain;
        v[1] *= limiter_gain;
    }
}

} // namespace

bool ovx_limit_output()
{
    ALLEGRO_MIXER *mixer = al_get_default_mixer();
    if (!mixer || al_get_mixer_depth(mixer) != ALLEGRO_AUDIO_DEPTH_FLOAT32 ||
        al_get_mixer_channels(mixer) != ALLEGRO_CHANNEL_CONF_2)
        return false;
    const float rate = static_cast<float>(al_get_mixer_frequency(mixer));
    limiter_gain = 1.0f;
    limiter_recovery = 1.0f - std::exp(-1.0f / (LIMITER_RELEASE * rate));
    return al_set_mixer_postprocess_callback(mixer, limit_frames, nullptr);
}

void ovx_set_sound_volume(float volume)
{
    ovx_sound_volume = volume;
}

float ovx_get_sound_volume()
{
    return ovx_sound_volume;
}

bool ovx_play_sample(ALLEGRO_SAMPLE *sample, float gain, float pan, float speed)
{
    if (!sound_on() || !sample)
        return false;
    return al_play_sample(sample, gain * ovx_sound_volume, pan, speed, ALLEGRO_PLAYMODE_ONCE, &ovx_sample_id);
}

bool ovx_queue_sample(ALLEGRO_SAMPLE *sample)
{
    if (!sample || !sound_on() || ovx_queued_samples >= OVX_MAX_QUEUED_SAMPLES)
        return false;
    ovx_sample_queue[ovx_queued_samples++] = sample;
    return true;
}

void ovx_clear_sample_queue()
{
    if (!sound_on())
        return;
    std::fill(ovx_sample_queue, ovx_sample_queue + OVX_MAX_QUEUED_SAMPLES, nullptr);
    ovx_queued_samples = 0;
    if (ovx_queue_sample_instance && al_get_sample_instance_playing(ovx_queue_sample_instance)) {
        al_stop_sample_instance(ovx_queue_sample_instance);
        al_destroy_sample_instance(ovx_queue_sample_instance);
        ovx_queue_sample_instance = nullptr;
    }
}

ALLEGRO_SAMPLE *ovx_get_queue_sample()
{
    return nullptr;
}

void ovx_poll_sound_queue()
{
    if (!sound_on())
        return;
    if (ovx_queue_sample_instance) {
        if (al_get_sample_instance_playing(ovx_queue_sample_instance))
            return;
        al_destroy_sample_instance(ovx_queue_sample_instance);
        ovx_queue_sample_instance = nullptr;
    }
    if (ovx_queued_samples == 0)
        return;
    // A head that cannot be started is dropped rather than retried, so it cannot block the queue.
    ovx_queue_sample_instance = start_instance(ovx_sample_queue[0]);
    std::copy(ovx_sample_queue + 1, ovx_sample_queue + ovx_queued_samples, ovx_sample_queue);
    ovx_sample_queue[--ovx_queued_samples] = nullptr;
}

float ovx_get_sound_position(float lx, float ly, float sx, float sy)
{
    return static_cast<float>(
        -std::cos(std::atan2(static_cast<double>(ly - sy), static_cast<double>(lx - sx))));
}

float ovx_get_sound_gain(float lx, float ly, float sx, float sy, float max_distance)
{
    const float distance =
        static_cast<float>(std::hypot(static_cast<double>(lx - sx), static_cast<double>(ly - sy)));
    // Also covers a maximum distance of 0 or less, which has no audible range.
    if (!(distance < max_distance))
        return 0.0f;
    return static_cast<float>((1.0 - static_cast<double>(distance / max_distance)) * ovx_sound_volume);
}
