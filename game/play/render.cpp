// One frame of the game: the cross-fading background, shadows and sprites, the radar, the status
// line anchored to the visible corners, the boss bar, touch sticks, the finale's flash and the
// pause veil. Runs with held drawing on; primitives and clipping changes step out of it.
#include "game/play/render.h"

#include "game/play/enemy.h"
#include "game/play/game.h"
#include "game/play/particle.h"
#include "game/play/player.h"
#include "game/play/projectile.h"
#include "game/settings.h"
#include "ovx/animation.h"
#include "ovx/bitmap.h"
#include "ovx/hold.h"
#include "ovx/ovx.h"
#include "ovx/view.h"

#include <allegro5/allegro_font.h>
#include <allegro5/allegro_primitives.h>

#include <cmath>
#include <cstdio>

namespace
{

void draw_shadowed_text(ALLEGRO_FONT *f, float shadow_alpha, float x, float y, int flags, const char *format,
                        int32_t value)
{
    al_draw_textf(f, al_map_rgba_f(0.0f, 0.0f, 0.0f, shadow_alpha), x + 2.0f, y + 2.0f, flags, format, value);
    al_draw_textf(f, ovx_color_white, x, y, flags, format, value);
}

void draw_shadowed_label(ALLEGRO_FONT *f, float shadow_alpha, float x, float y, int flags, const char *text)
{
    al_draw_text(f, al_map_rgba_f(0.0f, 0.0f, 0.0f, shadow_alpha), x + 2.0f, y + 2.0f, flags, text);
    al_draw_text(f, ovx_color_white, x, y, flags, text);
}

void fill_screen(float r, float g, float b, float a)
{
    OVX_DRAWING_HOLD pause(false);
    al_draw_filled_rectangle(0.0f, 0.0f, 640.0f, 480.0f, al_map_rgba_f(r, g, b, a));
}

void render_status()
{
    const OVX_VIEW *v = ovx_default_view;
    ALLEGRO_FONT *f = font[FONT_MEDIUM];
    float h = static_cast<float>(al_get_font_line_height(f));
    bool story = session.game_mode != GAME_MODE_ETERNAL;
    int32_t shown_level =
        story && session.current_level > 9 ? session.current_level : session.current_level + 1;
    draw_shadowed_text(f, 0.8f, v->left + 4.0f, v->top + 4.0f, ALLEGRO_ALIGN_LEFT, "Score: %06d",
                       session.score);
    draw_shadowed_text(f, 0.8f, v->left + 4.0f, v->top + 4.0f + h, ALLEGRO_ALIGN_LEFT, "Multiplier: %d",
                       session.multiplier);
    draw_shadowed_text(f, 0.8f, v->right - 4.0f, v->top + 4.0f, ALLEGRO_ALIGN_RIGHT, "Level: %2d",
                       shown_level);
    draw_shadowed_text(f, 0.8f, v->right - 4.0f, v->top + 4.0f + h, ALLEGRO_ALIGN_RIGHT, "Lives: %2d",
                       session.lives);
    draw_shadowed_text(f, 0.5f, 320.0f, v->top + 4.0f, ALLEGRO_ALIGN_CENTRE, "High Score: %06d",
                       settings.high_score[session.game_mode]);
}

void render_boss_status()
{
    const ENTITY &orb = enemy[0];
    if (orb.type != ENEMY_TYPE_DARK_ORB || !orb.active)
        return;
    float b = ovx_default_view->bottom;
    draw_shadowed_label(font[FONT_SMALL], 0.8f, 320.0f, b - 40.0f, ALLEGRO_ALIGN_CENTRE, "Dark Power Orb");
    float hp = static_cast<float>(orb.count);
    OVX_DRAWING_HOLD pause(false);
    al_draw_filled_rectangle(322.0f - hp, b - 18.0f, 322.0f + hp, b - 10.0f,
                             al_map_rgba_f(0.0f, 0.0f, 0.0f, 0.8f));
    al_draw_filled_rectangle(320.0f - hp, b - 20.0f, 320.0f + hp, b - 12.0f,
                             al_map_rgba_f(0.0f, 1.0f, 0.0f, 1.0f));
}

// A radar dot at `radius` from the player's centre in direction `a`.
void radar_dot(ALLEGRO_COLOR tint, float cx, float cy, float radius, float a)
{
    ovx_draw_animation(animation[ANIMATION_RADAR_DOT], tint, 0, cx + radius * cosf(a) - 2.0f,
                       cy + radius * sinf(a) - 2.0f, 0.0f, 0);
}

int first_bitmap_width(const OVX_ANIMATION *ap)
{
    return al_get_bitmap_width(ap->bitmaps->bitmap[0]);
}

// The two backgrounds as the cross-fade shows them at `t`, drawn straight.
void draw_background_layers(ALLEGRO_BITMAP *under, ALLEGRO_BITMAP *over, float t)
{
    if (under)
        al_draw_bitmap(under, 0.0f, 0.0f, 0);
    if (over)
        al_draw_tinted_bitmap(over, al_map_rgba_f(t, t, t, t), 0.0f, 0.0f, 0);
}

// At 8 bits a channel the cross-fade shows a new picture only every few ticks, so the mix is
// composed once per step of 1/255 into a bitmap and drawn as one layer. Stepping the weight to the
// nearest 1/255 moves no channel by more than half a level.
constexpr float MIX_STEPS = 255.0f;
struct BACKGROUND_MIX {
    ALLEGRO_BITMAP *bitmap;
    ALLEGRO_BITMAP *under, *over; // what it was composed from
    int32_t level, mode;          // the bitmaps of a slot change from level to level
    int step;
    bool refused; // the display cannot draw into bitmaps
    bool linear;  // filtered, for a frame that is scaled or off the pixel grid
};
BACKGROUND_MIX mix_cache;

// The composed mix for this frame, or null when the layers must be drawn straight.
ALLEGRO_BITMAP *background_mix(ALLEGRO_BITMAP *under, ALLEGRO_BITMAP *over, float t)
{
    BACKGROUND_MIX &c = mix_cache;
    if (c.refused || !under)
        return nullptr;
    int step = over ? static_cast<int>(std::lround(t * MIX_STEPS)) : 0;
    const bool linear = !ovx_frame_one_to_one();
    if (c.bitmap && c.linear != linear) {
        al_destroy_bitmap(c.bitmap);
        c.bitmap = nullptr;
    }
    if (c.bitmap && c.under == under && c.over == over && c.level == session.current_level &&
        c.mode == session.game_mode && c.step == step)
        return c.bitmap;
    if (!c.bitmap) {
        c.bitmap = ovx_create_canvas_bitmap(640, 480, linear);
        c.linear = linear;
    }
    if (!c.bitmap) {
        c.refused = true;
        fprintf(stderr, "the display cannot draw into bitmaps; the backgrounds are drawn as two layers\n");
        return nullptr;
    }
    OVX_DRAWING_HOLD pause(false);
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP | ALLEGRO_STATE_BLENDER);
    al_set_target_bitmap(c.bitmap);
    al_set_blender(ALLEGRO_ADD, ALLEGRO_ONE, ALLEGRO_INVERSE_ALPHA);
    al_clear_to_color(ovx_color_black);
    draw_background_layers(under, over, static_cast<float>(step) / MIX_STEPS);
    al_restore_state(&state);
    c.under = under;
    c.over = over;
    c.level = session.current_level;
    c.mode = session.game_mode;
    c.step = step;
    return c.bitmap;
}

} // namespace

bool render_visible(float x, float y, float w, float h)
{
    const OVX_VIEW *v = ovx_default_view;
    return x + w > v->left && x < v->right && y + h > v->top && y < v->bottom;
}

void render_game()
{
    render_background();
    powerup_render();
    player_render_shadow();
    enemy_render_shadow();
    particle_render();
    player_render();
    enemy_render();
    projectile_render();
    particle_text_render();
    const ENTITY &p = player[0];
    if (settings.controller_type == CONTROLLER_TYPE_MOUSE && p.active &&
        session.game_state != GAME_STATE_PAUSED)
        ovx_draw_animation(animation[ANIMATION_CROSSHAIR], ovx_color_white, p.tick, ovx_mouse_x - 8.0f,
                           ovx_mouse_y - 8.0f, 0.0f, 0);
    render_radar();
    render_status();
    render_boss_status();
    if (settings.controller_type >= CONTROLLER_TYPE_TOUCH)
        render_touch_helpers();
    if (session.flash_time > 0) {
        float f = static_cast<float>(session.flash_time) / 30.0f;
        fill_screen(f, f, f, f);
    } else if (session.fade_time > 0) {
        float f = static_cast<float>(session.fade_time) / 60.0f;
        fill_screen(f, f, f, f);
    }
    // The state machine draws the pause menu over this veil.
    if (session.game_state == GAME_STATE_PAUSED)
        fill_screen(0.0f, 0.0f, 0.0f, 0.5f);
}

void render_background()
{
    float t = static_cast<float>(session.state_ticks % 1800) / 1800.0f;
    int32_t shown, next;
    if (session.game_mode == GAME_MODE_ETERNAL) {
        shown = session.current_level % LEVEL_BACKGROUNDS;
        next = (session.current_level + 1) % LEVEL_BACKGROUNDS;
    } else {
        shown = session.current_level;
        next = session.current_level <= 9 ? session.current_level + 1 : -1;
    }
    ALLEGRO_BITMAP *under = shown >= 0 && shown < LEVEL_BACKGROUNDS ? bitmap[shown] : nullptr;
    // At the start of a level the next background is still fully transparent.
    ALLEGRO_BITMAP *over = next >= 0 && t > 0.0f ? bitmap[next] : nullptr;
    if (ALLEGRO_BITMAP *mix = background_mix(under, over, t)) {
        OVX_DRAWING_HOLD pause(false);
        // The mix is opaque: nothing beneath it needs reading.
        ALLEGRO_STATE blender;
        al_store_state(&blender, ALLEGRO_STATE_BLENDER);
        al_set_blender(ALLEGRO_ADD, ALLEGRO_ONE, ALLEGRO_ZERO);
        al_draw_bitmap(mix, 0.0f, 0.0f, 0);
        al_restore_state(&blender);
        return;
    }
    draw_background_layers(under, over, t);
}

void render_free()
{
    if (mix_cache.bitmap)
        al_destroy_bitmap(mix_cache.bitmap);
    mix_cache = BACKGROUND_MIX{};
}

void render_radar()
{
    const ENTITY &p = player[0];
    if (!p.active)
        return;
    float cx = p.x + 16.0f, cy = p.y + 16.0f;
    OVX_ANIMATION *ring = animation[ANIMATION_RADAR];
    int w = first_bitmap_width(ring);
    int h = al_get_bitmap_height(ring->bitmaps->bitmap[0]);
    ALLEGRO_COLOR faint = al_map_rgba_f(0.25f, 0.25f, 0.25f, 0.25f);
    ovx_draw_animation(ring, faint, 0, cx - static_cast<float>(w / 2), cy - static_cast<float>(h / 2), 0.0f,
                       0);
    for (const ENTITY &e : enemy) {
        if (e.active)
            radar_dot(faint, cx, cy, 40.0f, atan2f(e.y - p.y, e.x - p.x));
    }
    ALLEGRO_COLOR yellow = al_map_rgba_f(0.75f, 0.75f, 0.0f, 0.75f);
    radar_dot(yellow, cx, cy, 37.0f, session.fire_angle);
    radar_dot(yellow, cx, cy, 25.0f, p.angle);
}

void render_touch_helpers()
{
    OVX_ANIMATION *ring = animation[ANIMATION_RADAR];
    float s = 2.0f * touch_size / static_cast<float>(first_bitmap_width(ring));
    {
        OVX_DRAWING_HOLD pause(false);
        // The sticks may reach over the window's bars.
        al_set_clipping_rectangle(0, 0, al_get_display_width(ovx_display),
                                  al_get_display_height(ovx_display));
    }
    ALLEGRO_COLOR tint = al_map_rgba_f(0.0f, 0.25f, 0.0f, 0.25f);
    for (const TOUCH_STICK &t : session.touch_stick) {
        if (!t.active)
            continue;
        ovx_draw_scaled_animation(ring, tint, 0, t.pin_x - touch_size, t.pin_y - touch_size, 0.0f, s, 0);
        ovx_draw_animation(animation[ANIMATION_RADAR_DOT], tint, 0, t.pos_x - 2.0f, t.pos_y - 2.0f, 0.0f, 0);
    }
    OVX_DRAWING_HOLD pause(false);
    ovx_set_clipping_rectangle(0.0f, 0.0f, 0.0f, 0.0f);
}
