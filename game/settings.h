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

// A key of the settings file, in its section.
struct SETTINGS_KEY {
    const char *section;
    const char *key;
};

// Every key the game reads or writes: the files players have keep working, so none may change.
inline constexpr SETTINGS_KEY SETTING_FIRST_RUN = {"Settings", "First Run"};
inline constexpr SETTINGS_KEY SETTING_PLAYED = {"Settings", "Played"}; // the how-to-play hints were shown
inline constexpr SETTINGS_KEY SETTING_CONTROLS_TYPE = {"Controls", "Type"};
inline constexpr SETTINGS_KEY SETTING_UPLOAD = {"Network", "Upload"};
inline constexpr SETTINGS_KEY SETTING_NETWORK_ID = {"Network", "ID"};
inline constexpr SETTINGS_KEY SETTING_SERVER = {"Network", "Server"};
inline constexpr SETTINGS_KEY SETTING_DISPLAY_TYPE = {"Display", "Type"};
inline constexpr SETTINGS_KEY SETTING_PAUSE_WHEN_INACTIVE = {"Display", "Pause When Inactive"};
inline constexpr SETTINGS_KEY SETTING_MUSIC_VOLUME = {"Sound", "Music Volume"};
inline constexpr SETTINGS_KEY SETTING_EFFECTS_VOLUME = {"Sound", "Effects Volume"};
// The framework's own display keys, which the game's display menu sets.
inline constexpr SETTINGS_KEY SETTING_FORCE_ASPECT = {"OVX", "force_aspect_ratio"};
inline constexpr SETTINGS_KEY SETTING_FORCE_FULLSCREEN = {"OVX", "force_fullscreen"};
// Each game mode's best score.
inline constexpr SETTINGS_KEY SETTING_HIGH_SCORE[GAME_MODES] = {
    {"Save Data", "High Score (S)"}, {"Save Data", "High Score (SE)"}, {"Save Data", "High Score (E)"}};
// The sections of the bindings of the control layouts that have them (normal, mouse, analog).
inline constexpr const char *SETTINGS_CONTROLS_SECTION[] = {"Normal Controls", "Mouse Controls",
                                                            "Analog Controls"};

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
// The value of `key` in ovx_config, or null when it has none.
const char *settings_get(SETTINGS_KEY key);
// Sets the value in ovx_config; the file is written by the next settings_write_changes.
void settings_set(SETTINGS_KEY key, const char *value);
// Something else changed ovx_config (the controller's bindings): the file is due to be written.
void settings_changed();
// Writes the settings file (atomically) when a change is due; the state machine calls it after
// every tick, so that nothing a player set is lost to a kill, a logout or a power cut.
void settings_write_changes();
// The settings back to their defaults; the controller is not touched.
void settings_reset();
// Reads the game's keys from ovx_config into the settings.
void settings_read();
// Hands music_volume and effects_volume to the music player and the sound effects, and writes them
// to ovx_config.
void settings_apply_sound();
