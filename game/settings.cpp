// The game's settings globals and its own keys in the settings file, read at start-up.
#include "game/settings.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "game/display.h"
#include "ivranet/leaderboard.h"
#include "ovx/ovx.h"

bool first_run = true;
int32_t controller_type = -1;
int32_t high_score[HIGH_SCORES] = {10000, 10000, 10000};
bool upload_scores = true;
char network_id[NETWORK_ID_SIZE] = "Anonymous";
int32_t display_type = 0;
bool force_aspect = true;
uint64_t rng_state = 0;
OVX_CONTROLLER *controller = nullptr;

namespace
{

const char *setting(const char *section, const char *key)
{
    return al_get_config_value(ovx_config, section, key);
}

// Cuts to NETWORK_ID_SIZE - 1 bytes at most, never inside a UTF-8 sequence.
void copy_network_id(const char *value)
{
    size_t length = strlen(value);
    if (length >= NETWORK_ID_SIZE) {
        length = NETWORK_ID_SIZE - 1;
        while (length > 0 && (static_cast<unsigned char>(value[length]) & 0xC0) == 0x80)
            length--;
    }
    memcpy(network_id, value, length);
    network_id[length] = '\0';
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
        copy_network_id(value);
    if ((value = setting("Display", "Type"))) {
        display_type = atoi(value);
        if (display_type < 0 || display_type >= DISPLAY_TYPES)
            display_type = 0;
    }
    if ((value = setting("OVX", "force_aspect_ratio")))
        force_aspect = !strcmp(value, "true");
    value = setting("Network", "Server");
    ivranet_set_server(value && is_web_address(value) ? value : nullptr);
}
