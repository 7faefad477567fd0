// The player: the four control layouts, movement, firing, the loss of a life, and its drawing.
#pragma once

extern float touch_size; // radius of a touch stick's full deflection, virtual pixels

void player_logic();
// Each sets the player's velocity, possibly its facing and the fire request.
void player_control_normal();
void player_control_mouse();
void player_control_analog();
void player_control_touch();
// Assigns fingers to the two touch sticks.
void read_touch_controls();
void player_fire_shot(float angle);
void player_lose_life();
void player_render_shadow();
void player_render();
