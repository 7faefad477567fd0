// Enemies: spawning from the points around the arena, demons, archdemons, the dark orb and its
// shield, enemy fire, and their drawing.
#pragma once

#include <cstdint>

constexpr int32_t ENEMY_TYPE_DEMON = 0;
constexpr int32_t ENEMY_TYPE_ARCHDEMON = 1;
constexpr int32_t ENEMY_TYPE_DARK_ORB = 2;
constexpr int32_t ENEMY_TYPE_ORB_SHIELD = 3;

// Spawn procedures, one of which runs every tick of normal play through enemy_spawn_logic.
void enemy_spawn_logic_normal();
void enemy_spawn_logic_easy();
// Puts the boss in slot 0 and its 32 shield segments in slots 1 to 32.
void enemy_spawn_dark_orb();
void enemy_logic();
void enemy_fire_shot(bool bounce, float x, float y, float angle);
// Active enemies; while slot 0 holds the dark orb, active enemy shots instead.
int32_t enemy_count();
void enemy_render_shadow();
void enemy_render();
