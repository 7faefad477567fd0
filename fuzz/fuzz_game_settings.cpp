// The game's own settings keys: any values must read into settings globals within their ranges.
// The input is the values of the keys in reading order, one a line.
#include "game/settings.h"
#include "ivranet/leaderboard.h"
#include "ovx/ovx.h"

#include <allegro5/allegro.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

const char *const KEYS[][2] = {
    {"Settings", "First Run"},
    {"Controls", "Type"},
    {"Save Data", "High Score (S)"},
    {"Save Data", "High Score (SE)"},
    {"Save Data", "High Score (E)"},
    {"Network", "Upload"},
    {"Network", "ID"},
    {"Display", "Type"},
    {"OVX", "force_aspect_ratio"},
    {"Network", "Server"},
};

void check(bool ok)
{
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return al_init() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    ovx_config = al_create_config();
    std::string id;
    size_t start = 0;
    for (const auto &key : KEYS) {
        if (start > text.size())
            break;
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string value = text.substr(start, end - start);
        value = value.substr(0, strlen(value.c_str())); // a text value ends at its first NUL
        al_set_config_value(ovx_config, key[0], key[1], value.c_str());
        start = end + 1;
    }
    // The ID as the settings object holds it (it trims surrounding blanks).
    if (const char *stored = al_get_config_value(ovx_config, "Network", "ID"))
        id = stored;
    strcpy(settings.network_id, "Anonymous");
    settings_read();
    al_destroy_config(ovx_config);
    ovx_config = nullptr;

    check(settings.controller_type < 6);
    check(settings.display_type >= 0 && settings.display_type <= 3);
    size_t length = strnlen(settings.network_id, NETWORK_ID_SIZE);
    check(length < NETWORK_ID_SIZE);
    check(id.empty() ? !strcmp(settings.network_id, "Anonymous")
                     : id.compare(0, length, settings.network_id) == 0);
    // The base address is a web address with a host, or the default.
    const char *host = !strncmp(ivranet_server, "http://", 7)    ? ivranet_server + 7
                       : !strncmp(ivranet_server, "https://", 8) ? ivranet_server + 8
                                                                 : nullptr;
    check(host && host[0] && host[0] != '/');
    return 0;
}
