// Drawing of one game frame: background, shadows, sprites, radar, status texts, boss bar, touch
// sticks, the finale's flash and fade, and the pause overlay.
#pragma once

void game_render();
// True when a w x h rectangle at (x, y) meets the visible part of the default view; sprites that
// do not are not drawn.
bool render_visible(float x, float y, float w, float h);
void game_render_bg();
// Lets go of the composed background; the next frame composes it again.
void game_render_free();
void game_render_radar();
void game_render_touch_helpers();
