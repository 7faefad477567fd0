// The player: the four control layouts, movement, firing, the loss of a life, and its drawing.
#pragma once

#include <cstdint>

// What the logic reads from the controls in one tick, whichever layout is in use.
struct PLAYER_INPUT {
    uint8_t held;  // bindings 0 to 7, one bit each (keys and mouse layouts)
    bool button;   // mouse layout: the first mouse button
    float x, y;    // mouse layout: the pointer, virtual coordinates
    float axis[4]; // analog layout: positions of bindings 0, 2, 4 and 6
};
typedef void (*PLAYER_INPUT_PROC)(PLAYER_INPUT *input);

// Pixels a tick of the player's shots.
constexpr float PLAYER_SHOT_SPEED = 12.0f;

// Where the controls come from instead of the devices (a replay, the bot); null: the devices.
extern PLAYER_INPUT_PROC player_input_source;
// Sees every input the logic reads, wherever it came from (the recorder); may be null.
extern PLAYER_INPUT_PROC player_input_observer;

extern float touch_size; // radius of a touch stick's full deflection, virtual pixels

// The player's globals back to their values before start-up.
void player_reset();
void player_logic();
// Whether the player is moving or firing on the devices now (not the replay or the bot), read
// without taking anything from the game's next read of the controls.
bool player_controls_touched();
// Each sets the player's velocity, possibly its facing and the fire request.
void player_control_normal();
void player_control_mouse();
void player_control_analog();
void player_control_touch();
// Assigns fingers to the two touch sticks.
void player_read_touch_controls();
void player_fire_shot(float angle);
void player_lose_life();
void player_render_shadow();
void player_render();
