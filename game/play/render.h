// Drawing of one game frame: background, shadows, sprites, radar, status texts, boss bar, touch
// sticks, the finale's flash and fade, and the pause overlay.
#pragma once

void render_game();
// True when a w x h rectangle at (x, y) meets the visible part of the default view; sprites that
// do not are not drawn.
bool render_visible(float x, float y, float w, float h);
void render_background();
// Lets go of the composed background; the next frame composes it again.
void render_free();
void render_radar();
void render_touch_helpers();
