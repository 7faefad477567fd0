// render_music FILE SECONDS [VOLUME]: plays a music track through the framework's music player for
// SECONDS at music volume VOLUME (default 1) on whatever device ALSOFT_CONF names; bench/loudness.sh
// points it at OpenAL Soft's file backend and measures what was written.
#include "ovx/music.h"
#include "ovx/ovx.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_acodec.h>
#include <allegro5/allegro_audio.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: render_music FILE SECONDS [VOLUME]\n");
        return 2;
    }
    if (!al_init())
        return 1;
    al_set_config_value(al_get_system_config(), "audio", "driver", "openal");
    if (!al_install_audio() || !al_reserve_samples(4) || !al_init_acodec_addon()) {
        fprintf(stderr, "render_music: no audio device\n");
        return 1;
    }
    ovx_flags |= OVX_FLAG_SOUND;
    const float volume = argc > 3 ? static_cast<float>(atof(argv[3])) : 1.0f;
    ovx_set_new_music_volume(volume);
    ovx_set_music_volume(volume);
    if (!ovx_play_music(argv[1])) {
        fprintf(stderr, "render_music: cannot play %s\n", argv[1]);
        return 1;
    }
    al_rest(atof(argv[2]));
    ovx_stop_music();
    return 0;
}
