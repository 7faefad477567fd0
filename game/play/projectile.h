// Shots and power-ups: movement, every hit and every point scored, spirits and the multiplier.
#pragma once

#include <cstdint>

// Player shots, then enemy shots.
void projectile_logic();
void projectile_render();
void generate_powerup(int32_t type, float x, float y, float vx, float vy);
void powerup_logic();
void powerup_render();
