// The game's settings and its own keys in the settings file, read at start-up.
#include "game/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "ivranet/leaderboard.h"
#include "ovx/chars.h"
#include "ovx/data.h"
#include "ovx/music.h"
#include "ovx/ovx.h"
#include "ovx/sound.h"

SETTINGS settings;
OVX_CONTROLLER *controller = nullptr;

void settings_name_the_game()
{
    ovx_set_package(GAME_ORGANIZATION, GAME_PACKAGE);
    ovx_set_data_directories(VEXMOOR_DATA_FROM_EXE, VEXMOOR_DATA_INSTALLED);
}

void settings_reset()
{
    settings = SETTINGS{};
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
        settings.first_run = false;
    if ((value = setting("Controls", "Type"))) {
        settings.controller_type = atoi(value);
        if (settings.controller_type >= CONTROLLER_TYPES)
            settings.controller_type = -1;
    }
    for (int mode = 0; mode < GAME_MODES; mode++) {
        if ((value = setting("Save Data", high_score_key[mode])))
            settings.high_score[mode] = atoi(value);
    }
    if ((value = setting("Network", "Upload")) && strcmp(value, "true"))
        settings.upload_scores = false;
    if ((value = setting("Network", "ID")) && value[0])
        ovx_utf8_copy(settings.network_id, NETWORK_ID_SIZE, value);
    if ((value = setting("Display", "Type"))) {
        settings.display_type = atoi(value);
        if (settings.display_type < 0 || settings.display_type >= DISPLAY_TYPES)
            settings.display_type = 0;
    }
    if ((value = setting("OVX", "force_aspect_ratio")))
        settings.force_aspect = !strcmp(value, "true");
    // Anything but the two words written here is damage: the default stays.
    if ((value = setting("Display", "Pause When Inactive")))
        settings.pause_when_inactive = strcmp(value, "false") != 0;
    settings.music_volume = read_volume("Music Volume");
    settings.effects_volume = read_volume("Effects Volume");
    value = setting("Network", "Server");
    ivranet_set_server(value && is_web_address(value) ? value : nullptr);
}

void apply_sound_settings()
{
    const float music = static_cast<float>(settings.music_volume) / VOLUME_MAX;
    ovx_set_music_volume(music);
    ovx_set_sound_volume(static_cast<float>(settings.effects_volume) / VOLUME_MAX);
    write_volume("Music Volume", settings.music_volume);
    write_volume("Effects Volume", settings.effects_volume);
}
