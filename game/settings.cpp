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

// Settings live in two places: the settings struct the game reads, and the text values in
// ovx_config. settings_read fills the struct from the text at start-up, and settings_set changes
// the text. A change only marks a write as due; settings_write_changes does the saving, so several
// changes cost one write.
SETTINGS settings;
OVX_CONTROLLER *controller = nullptr;

namespace
{

// Set when a value in ovx_config differs from what was last saved, or when settings_changed says
// so.
bool write_due = false;

} // namespace

void settings_name_the_game()
{
    ovx_set_package(GAME_ORGANIZATION, GAME_PACKAGE);
    ovx_set_data_directories(VEXMOOR_DATA_FROM_EXE, VEXMOOR_DATA_INSTALLED);
}

// Null both without a configuration and for a key that is absent, so callers treat the two alike.
const char *settings_get(SETTINGS_KEY key)
{
    return ovx_config ? al_get_config_value(ovx_config, key.section, key.key) : nullptr;
}

void settings_set(SETTINGS_KEY key, const char *value)
{
    if (!ovx_config)
        return;
    const char *old = al_get_config_value(ovx_config, key.section, key.key);
    // An equal value marks nothing, so storing the same volumes again causes no write to disk.
    if (old && !strcmp(old, value))
        return;
    al_set_config_value(ovx_config, key.section, key.key, value);
    write_due = true;
}

void settings_changed()
{
    write_due = true;
}

void settings_write_changes()
{
    if (!write_due)
        return;
    write_due = false;
    ovx_save_config();
}

// Returns the struct to its defaults and drops a pending write; the text in ovx_config stays.
void settings_reset()
{
    settings = SETTINGS{};
    write_due = false;
}

namespace
{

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

// A volume as written by settings_apply_sound: a whole number of steps from 0 to VOLUME_MAX. Anything
// else, a file of another version or edited by hand, leaves the default.
int32_t read_volume(SETTINGS_KEY key)
{
    const char *value = settings_get(key);
    if (!value)
        return VOLUME_MAX;
    char *end;
    long v = strtol(value, &end, 10);
    // Refuses text without digits, trailing characters such as "5x", values out of range and
    // values between steps. A number too large for long comes back as LONG_MAX and fails the range
    // test.
    if (end == value || *end || v < 0 || v > VOLUME_MAX || v % VOLUME_STEP)
        return VOLUME_MAX;
    return static_cast<int32_t>(v);
}

void write_volume(SETTINGS_KEY key, int32_t volume)
{
    char text[16];
    snprintf(text, sizeof(text), "%d", static_cast<int>(volume));
    settings_set(key, text);
}

} // namespace

// For most keys a missing value leaves the field as it was, so the struct should hold its defaults
// before this runs.
void settings_read()
{
    const char *value;
    if ((value = settings_get(SETTING_FIRST_RUN)) && !strcmp(value, "false"))
        settings.first_run = false;
    if ((value = settings_get(SETTING_CONTROLS_TYPE))) {
        settings.controller_type = atoi(value);
        // A type beyond the known ones becomes -1 rather than an index past the end.
        if (settings.controller_type >= CONTROLLER_TYPES)
            settings.controller_type = -1;
    }
    for (int mode = 0; mode < GAME_MODES; mode++) {
        if ((value = settings_get(SETTING_HIGH_SCORE[mode])))
            settings.high_score[mode] = atoi(value);
    }
    // Here the unexpected turns the setting off: any value other than "true" stops score uploads.
    if ((value = settings_get(SETTING_UPLOAD)) && strcmp(value, "true"))
        settings.upload_scores = false;
    if ((value = settings_get(SETTING_NETWORK_ID)) && value[0])
        ovx_utf8_copy(settings.network_id, NETWORK_ID_SIZE, value);
    if ((value = settings_get(SETTING_DISPLAY_TYPE))) {
        settings.display_type = atoi(value);
        if (settings.display_type < 0 || settings.display_type >= DISPLAY_TYPES)
            settings.display_type = 0;
    }
    if ((value = settings_get(SETTING_FORCE_ASPECT)))
        settings.force_aspect = !strcmp(value, "true");
    // Anything but the two words written here is damage: the default stays.
    if ((value = settings_get(SETTING_PAUSE_WHEN_INACTIVE)))
        settings.pause_when_inactive = strcmp(value, "false") != 0;
    settings.music_volume = read_volume(SETTING_MUSIC_VOLUME);
    settings.effects_volume = read_volume(SETTING_EFFECTS_VOLUME);
    value = settings_get(SETTING_SERVER);
    // A missing or refused address is passed on as null.
    ivranet_set_server(value && is_web_address(value) ? value : nullptr);
}

void settings_apply_sound()
{
    // VOLUME_MAX maps to 1.0 and 0 to 0.0; the cast makes this a float division, as integers would
    // give 0 for everything below the maximum.
    const float music = static_cast<float>(settings.music_volume) / VOLUME_MAX;
    ovx_set_music_volume(music);
    ovx_set_sound_volume(static_cast<float>(settings.effects_volume) / VOLUME_MAX);
    write_volume(SETTING_MUSIC_VOLUME, settings.music_volume);
    write_volume(SETTING_EFFECTS_VOLUME, settings.effects_volume);
}
