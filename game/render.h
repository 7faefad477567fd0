// Drawing of one game frame: background, shadows, sprites, radar, status texts, boss bar, touch
// sticks, the finale's flash and fade, and the pause overlay.
#pragma once

void game_render();
void game_render_bg();
void game_render_radar();
void game_render_touch_helpers();
