// The game's settings globals and its own keys in the settings file, read at start-up.
#include "game/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "game/front/display.h"
#include "ivranet/leaderboard.h"
#include "ovx/chars.h"
#include "ovx/data.h"
#include "ovx/music.h"
#include "ovx/ovx.h"
#include "ovx/sound.h"

bool first_run = true;
int32_t controller_type = -1;
int32_t high_score[HIGH_SCORES] = {10000, 10000, 10000};
bool upload_scores = true;
char network_id[NETWORK_ID_SIZE] = "Anonymous";
int32_t display_type = 0;
bool force_aspect = true;
bool pause_when_inactive = true;
int32_t music_volume = VOLUME_MAX;
int32_t effects_volume = VOLUME_MAX;
uint64_t rng_state = 0;
OVX_CONTROLLER *controller = nullptr;

void settings_name_the_game()
{
    ovx_set_package(GAME_ORGANIZATION, GAME_PACKAGE);
    ovx_set_data_directories(VEXMOOR_DATA_FROM_EXE, VEXMOOR_DATA_INSTALLED);
}

void settings_reset()
{
    first_run = true;
    controller_type = -1;
    for (int32_t &h : high_score)
        h = 0;
    for (int mode = 0; mode < GAME_MODES; mode++)
        high_score[mode] = 10000;
    upload_scores = true;
    snprintf(network_id, sizeof network_id, "%s", "Anonymous");
    display_type = 0;
    force_aspect = true;
    pause_when_inactive = true;
    music_volume = VOLUME_MAX;
    effects_volume = VOLUME_MAX;
    rng_state = 0;
}

namespace
{

const char *setting(const char *section, const char *key)
{
    return al_get_config_value(ovx_config, section, key);
}

// Only web addresses with a host: the client would follow any scheme curl knows, local files included.
bool is_web_address(const char *value)
{
    for (const char *scheme : {"http://", "https://"}) {
        size_t n = strlen(scheme);
        if (!strncmp(value, scheme, n))
            return value[n] && value[n] != '/';
    }
    return false;
}

// A volume as written by apply_sound_settings: a whole number of steps from 0 to VOLUME_MAX. Anything
// else, a file of another version or edited by hand, leaves the default.
int32_t read_volume(const char *key)
{
    const char *value = setting("Sound", key);
    if (!value)
        return VOLUME_MAX;
    char *end;
    long v = strtol(value, &end, 10);
    if (end == value || *end || v < 0 || v > VOLUME_MAX || v % VOLUME_STEP)
        return VOLUME_MAX;
    return static_cast<int32_t>(v);
}

void write_volume(const char *key, int32_t volume)
{
    char text[16];
    snprintf(text, sizeof(text), "%d", static_cast<int>(volume));
    al_set_config_value(ovx_config, "Sound", key, text);
}

} // namespace

void read_game_settings()
{
    const char *value;
    if ((value = setting("Settings", "First Run")) && !strcmp(value, "false"))
        first_run = false;
    if ((value = setting("Controls", "Type"))) {
        controller_type = atoi(value);
        if (controller_type >= CONTROLLER_TYPES)
            controller_type = -1;
    }
    for (int mode = 0; mode < GAME_MODES; mode++) {
        if ((value = setting("Save Data", high_score_key[mode])))
            high_score[mode] = atoi(value);
    }
    if ((value = setting("Network", "Upload")) && strcmp(value, "true"))
        upload_scores = false;
    if ((value = setting("Network", "ID")) && value[0])
        ovx_utf8_copy(network_id, NETWORK_ID_SIZE, value);
    if ((value = setting("Display", "Type"))) {
        display_type = atoi(value);
        if (display_type < 0 || display_type >= DISPLAY_TYPES)
            display_type = 0;
    }
    if ((value = setting("OVX", "force_aspect_ratio")))
        force_aspect = !strcmp(value, "true");
    // Anything but the two words written here is damage: the default stays.
    if ((value = setting("Display", "Pause When Inactive")))
        pause_when_inactive = strcmp(value, "false") != 0;
    music_volume = read_volume("Music Volume");
    effects_volume = read_volume("Effects Volume");
    value = setting("Network", "Server");
    ivranet_set_server(value && is_web_address(value) ? value : nullptr);
}

void apply_sound_settings()
{
    const float music = static_cast<float>(music_volume) / VOLUME_MAX;
    ovx_set_music_volume(music);
    ovx_set_sound_volume(static_cast<float>(effects_volume) / VOLUME_MAX);
    write_volume("Music Volume", music_volume);
    write_volume("Effects Volume", effects_volume);
}
