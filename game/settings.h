// The game's settings, the keys of the settings file they are read from, and the game's one
// controller that start-up sets up from them.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>

#include "game/modes.h"
#include "ovx/controller.h"

// Control layouts (controller_type); negative means detect.
constexpr int32_t CONTROLLER_TYPE_NORMAL = 0;
constexpr int32_t CONTROLLER_TYPE_MOUSE = 1;
constexpr int32_t CONTROLLER_TYPE_ANALOG = 2;
constexpr int32_t CONTROLLER_TYPE_TOUCH = 3; // 4 and 5 are the larger touch sticks
constexpr int32_t CONTROLLER_TYPES = 6;

constexpr int NETWORK_ID_SIZE = 256;
// Window sizes and full screen (display_type).
constexpr int DISPLAY_TYPES = 4;

// The "Save Data" key of each game mode's best score.
inline constexpr const char *high_score_key[GAME_MODES] = {"High Score (S)", "High Score (SE)",
                                                           "High Score (E)"};

// Music and effects volumes in percent, VOLUME_STEP apart, 0 to VOLUME_MAX.
constexpr int32_t VOLUME_STEP = 10;
constexpr int32_t VOLUME_MAX = 100;

// The player's settings, each with its default: reset by assigning SETTINGS{}.
struct SETTINGS {
    bool first_run = true;                                  // the first-run question has not been shown yet
    int32_t controller_type = -1;                           // CONTROLLER_TYPE_*; negative: detect
    int32_t high_score[GAME_MODES] = {10000, 10000, 10000}; // best score per game mode
    bool upload_scores = true;
    char network_id[NETWORK_ID_SIZE] = "Anonymous"; // the player's name on the leaderboards
    int32_t display_type = 0;
    bool force_aspect = true;
    bool pause_when_inactive = true; // the game pauses when its window loses the focus
    int32_t music_volume = VOLUME_MAX;
    int32_t effects_volume = VOLUME_MAX;
};

extern SETTINGS settings;
extern OVX_CONTROLLER *controller; // the game's one controller, 8 bindings

// The names that place the game's folders: its settings in $XDG_CONFIG_HOME/ivra/Vexmoor, its data
// looked for as the package "vexmoor"'s.
constexpr char GAME_ORGANIZATION[] = "ivra";
constexpr char GAME_PACKAGE[] = "vexmoor";

// Gives the framework the game's names and its install's data directories; before ovx_initialize.
void settings_name_the_game();
// The settings back to their defaults; the controller is not touched.
void settings_reset();
// Reads the game's keys from ovx_config into the settings.
void read_game_settings();
// Hands music_volume and effects_volume to the music player and the sound effects, and writes them
// to ovx_config.
void apply_sound_settings();
