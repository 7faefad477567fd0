// Rockfield: a line-art shooter built on the OVX framework.
//
// What it shows:
//   - vector shapes (the ship, its flame, three rock outlines, the shot) loaded from files and
//     drawn turned, stretched and tinted,
//   - a vector font for the title (extruded into depth) and the score,
//   - a bitmap font made by the font generator, whose text layout wraps the longer texts,
//   - the framework's key state and random numbers, read directly without a controller.
// Data is read from data/ beside the program (or the working directory).
#include <ovx/data.h>
#include <ovx/font.h>
#include <ovx/ovx.h>
#include <ovx/random.h>
#include <ovx/vector.h>

#include <allegro5/allegro_primitives.h>

#include <cmath>
#include <cstdio>
#include <ctime>

namespace
{

constexpr int SCREEN_W = 640, SCREEN_H = 480;
constexpr float PI = 3.14159265f;

constexpr float TURN_SPEED = 0.07f, THRUST = 0.12f, DRAG = 0.992f, SHOT_SPEED = 7.5f;
constexpr int SHOT_TICKS = 55, FIRE_DELAY = 9, SAFE_TICKS = 120, START_LIVES = 3;
constexpr float SHIP_RADIUS = 10;
// A rock of size 3 splits into two of size 2, those into two of size 1, which break up.
constexpr float ROCK_RADIUS[] = {0, 9, 18, 36};
constexpr int ROCK_SCORE[] = {0, 100, 50, 20};
constexpr int MAX_ROCKS = 48, MAX_SHOTS = 8, ROCK_SHAPES = 3;

enum Screen { SCREEN_TITLE, SCREEN_PLAY, SCREEN_PAUSE, SCREEN_OVER };

struct Rock {
    bool active;
    int size, shape;
    float x, y, vx, vy, angle, spin;
};

struct Shot {
    bool active;
    float x, y, vx, vy;
    int ticks;
};

struct Game {
    OVX_VECTOR_OBJECT *ship_shape = nullptr, *flame_shape = nullptr, *shot_shape = nullptr;
    OVX_VECTOR_OBJECT *rock_shape[ROCK_SHAPES] = {};
    OVX_VECTOR_FONT *vector_font = nullptr;
    OVX_FONT *text_font = nullptr;

    Screen screen = SCREEN_TITLE;
    uint64_t rng = 0;
    float x = 0, y = 0, vx = 0, vy = 0, angle = 0;
    bool thrusting = false;
    int safe_ticks = 0, fire_ticks = 0, lives = 0, score = 0, wave = 0, tick = 0;
    Rock rock[MAX_ROCKS] = {};
    Shot shot[MAX_SHOTS] = {};
};

Game game;

// The longer texts, wrapped by the font generator's layout into lines of at most this width.
constexpr float TEXT_WIDTH = 460;
constexpr const char *HELP_TEXT =
    "Turn with Left and Right, thrust with Up and fire with Space. Big rocks split in two when shot; "
    "clear the field to bring on a bigger wave. Escape pauses.\n\nPress Space to start.";
constexpr const char *PAUSE_TEXT = "Press Escape or Space to fly on, or Q to give up this game.";
constexpr const char *OVER_TEXT = "The rocks won this time. Press Space to fly again, or Escape to quit.";

// Takes a press of the key: the framework sets the entry again only on the next press (or repeat).
bool key_pressed(int key)
{
    bool down = ovx_key[key];
    ovx_key[key] = false;
    return down;
}

float wrap(float v, float size)
{
    return v < 0 ? v + size : (v >= size ? v - size : v);
}

// ---- the field ----------------------------------------------------------------------------

void add_rock(int size, float x, float y)
{
    for (Rock &r : game.rock) {
        if (r.active)
            continue;
        float heading = float(ovx_drandom(&game.rng, 2 * PI));
        float speed = 0.4f + float(ovx_drandom(&game.rng, 1.6f)) / size;
        r = {true,
             size,
             ovx_random(&game.rng, ROCK_SHAPES),
             x,
             y,
             cosf(heading) * speed,
             sinf(heading) * speed,
             0,
             float(ovx_drandom(&game.rng, 0.04)) - 0.02f};
        return;
    }
}

// Big rocks along the edges, away from the ship in the middle.
void start_wave()
{
    game.wave++;
    for (int i = 0; i < 2 + game.wave; i++) {
        bool side = ovx_random(&game.rng, 2);
        float along = float(ovx_drandom(&game.rng, side ? SCREEN_H : SCREEN_W));
        add_rock(3, side ? 0 : along, side ? along : 0);
    }
}

void place_ship()
{
    game.x = SCREEN_W / 2;
    game.y = SCREEN_H / 2;
    game.vx = game.vy = 0;
    game.angle = -PI / 2;
    game.safe_ticks = SAFE_TICKS;
}

void start_game()
{
    for (Rock &r : game.rock)
        r.active = false;
    for (Shot &s : game.shot)
        s.active = false;
    game.score = game.wave = 0;
    game.lives = START_LIVES;
    place_ship();
    start_wave();
    game.screen = SCREEN_PLAY;
}

void break_rock(Rock &r)
{
    r.active = false;
    game.score += ROCK_SCORE[r.size];
    if (r.size > 1) {
        add_rock(r.size - 1, r.x, r.y);
        add_rock(r.size - 1, r.x, r.y);
    }
}

void ship_logic()
{
    if (ovx_key[ALLEGRO_KEY_LEFT])
        game.angle -= TURN_SPEED;
    if (ovx_key[ALLEGRO_KEY_RIGHT])
        game.angle += TURN_SPEED;
    game.thrusting = ovx_key[ALLEGRO_KEY_UP];
    if (game.thrusting) {
        game.vx += cosf(game.angle) * THRUST;
        game.vy += sinf(game.angle) * THRUST;
    }
    game.vx *= DRAG;
    game.vy *= DRAG;
    game.x = wrap(game.x + game.vx, SCREEN_W);
    game.y = wrap(game.y + game.vy, SCREEN_H);
    if (game.safe_ticks > 0)
        game.safe_ticks--;

    // Holding Space fires every few ticks.
    if (game.fire_ticks > 0)
        game.fire_ticks--;
    if (ovx_key[ALLEGRO_KEY_SPACE] && game.fire_ticks == 0) {
        for (Shot &s : game.shot) {
            if (s.active)
                continue;
            float c = cosf(game.angle), n = sinf(game.angle);
            s = {true,
                 game.x + c * 14,
                 game.y + n * 14,
                 c * SHOT_SPEED + game.vx,
                 n * SHOT_SPEED + game.vy,
                 SHOT_TICKS};
            game.fire_ticks = FIRE_DELAY;
            break;
        }
    }
}

void rocks_logic()
{
    for (Rock &r : game.rock) {
        if (!r.active)
            continue;
        r.x = wrap(r.x + r.vx, SCREEN_W);
        r.y = wrap(r.y + r.vy, SCREEN_H);
        r.angle += r.spin;
    }
}

void field_logic()
{
    bool rocks_left = false;
    for (Rock &r : game.rock) {
        if (!r.active)
            continue;
        rocks_left = true;
        if (game.safe_ticks == 0 &&
            ovx_distance(r.x, r.y, game.x, game.y) < ROCK_RADIUS[r.size] + SHIP_RADIUS) {
            break_rock(r);
            if (--game.lives == 0) {
                game.screen = SCREEN_OVER;
                return;
            }
            place_ship();
        }
    }
    for (Shot &s : game.shot) {
        if (!s.active)
            continue;
        s.x = wrap(s.x + s.vx, SCREEN_W);
        s.y = wrap(s.y + s.vy, SCREEN_H);
        s.active = --s.ticks > 0;
        for (Rock &r : game.rock) {
            if (s.active && r.active && ovx_distance(r.x, r.y, s.x, s.y) < ROCK_RADIUS[r.size]) {
                s.active = false;
                break_rock(r);
            }
        }
    }
    if (!rocks_left)
        start_wave();
}

// ---- the loop -----------------------------------------------------------------------------

void logic(void *)
{
    game.tick++;
    switch (game.screen) {
    case SCREEN_TITLE:
        rocks_logic();
        if (key_pressed(ALLEGRO_KEY_SPACE))
            start_game();
        else if (key_pressed(ALLEGRO_KEY_ESCAPE))
            ovx_exit();
        break;
    case SCREEN_PLAY:
        if (key_pressed(ALLEGRO_KEY_ESCAPE)) {
            game.screen = SCREEN_PAUSE;
            break;
        }
        ship_logic();
        rocks_logic();
        field_logic();
        break;
    case SCREEN_PAUSE:
        if (key_pressed(ALLEGRO_KEY_ESCAPE) || key_pressed(ALLEGRO_KEY_SPACE))
            game.screen = SCREEN_PLAY;
        else if (key_pressed(ALLEGRO_KEY_Q))
            game.screen = SCREEN_OVER;
        break;
    case SCREEN_OVER:
        if (key_pressed(ALLEGRO_KEY_SPACE))
            start_game();
        else if (key_pressed(ALLEGRO_KEY_ESCAPE))
            ovx_exit();
        break;
    }
}

// Vector objects are drawn through the current transformation, so turning one is a rotation
// composed in front of it.
void draw_turned(OVX_VECTOR_OBJECT *shape, float x, float y, float angle, float scale)
{
    ALLEGRO_TRANSFORM saved = *al_get_current_transform(), turned;
    al_identity_transform(&turned);
    al_rotate_transform(&turned, angle);
    al_translate_transform(&turned, x, y);
    al_compose_transform(&turned, &saved);
    al_use_transform(&turned);
    ovx_draw_morphed_vector_object(shape, 0, 0, 0, scale, scale, 1, 2);
    al_use_transform(&saved);
}

// A vector-font text centred on x, `size` pixels per font unit.
void draw_vector_text(const char *text, float x, float y, float size, ALLEGRO_COLOR color)
{
    float w = ovx_get_morphed_vector_text_width(game.vector_font, text, size);
    ovx_draw_morphed_vector_text(game.vector_font, color, x - w / 2, y, 0, size, size, 1, 2, text);
}

// A paragraph wrapped by the text layout, its block centred on x.
void draw_paragraph(const char *text, float x, float y, ALLEGRO_COLOR color)
{
    static OVX_TEXT_LINES lines;
    ovx_create_text_line_data(&lines, game.text_font, text, TEXT_WIDTH, 0);
    ovx_draw_text_lines(&lines, color, x - TEXT_WIDTH / 2, y, 0);
}

void draw_title()
{
    const char *title = "ROCKFIELD";
    const float size = 7, w = ovx_get_morphed_vector_text_width(game.vector_font, title, size);
    const float x = (SCREEN_W - w) / 2, y = 70;
    const ALLEGRO_COLOR front = al_map_rgb(120, 230, 255), side = al_map_rgb(40, 90, 140);
    // The letters stand out of the screen: their back face, the edges joining it, their face.
    ovx_draw_morphed_vector_text(game.vector_font, side, x, y, 40, size, size, 1, 2, title);
    ovx_draw_morphed_vector_text_extrusion(game.vector_font, side, x, y, 0, size, size, 1, 40, 1.5f, title);
    ovx_draw_morphed_vector_text(game.vector_font, front, x, y, 0, size, size, 1, 3, title);
}

void render(void *)
{
    const ALLEGRO_COLOR white = al_map_rgb(255, 255, 255), dim = al_map_rgb(150, 170, 190);
    al_clear_to_color(al_map_rgb(4, 6, 18));
    for (const Rock &r : game.rock)
        if (r.active)
            draw_turned(game.rock_shape[r.shape], r.x, r.y, r.angle, ROCK_RADIUS[r.size]);
    if (game.screen == SCREEN_TITLE) {
        draw_title();
        draw_paragraph(HELP_TEXT, SCREEN_W / 2, 220, dim);
        return;
    }
    for (const Shot &s : game.shot)
        if (s.active)
            draw_turned(game.shot_shape, s.x, s.y, atan2f(s.vy, s.vx), 1);
    // A ship just placed blinks while rocks cannot hurt it.
    if (game.screen != SCREEN_OVER && (game.safe_ticks / 6) % 2 == 0) {
        if (game.thrusting && game.tick % 4 < 3)
            draw_turned(game.flame_shape, game.x, game.y, game.angle, 1);
        draw_turned(game.ship_shape, game.x, game.y, game.angle, 1);
    }
    char status[64];
    snprintf(status, sizeof status, "SCORE %d", game.score);
    ovx_draw_morphed_vector_text(game.vector_font, white, 16, 14, 0, 3, 3, 1, 1.5f, status);
    snprintf(status, sizeof status, "SHIPS %d", game.lives);
    const float w = ovx_get_morphed_vector_text_width(game.vector_font, status, 3);
    ovx_draw_morphed_vector_text(game.vector_font, white, SCREEN_W - 16 - w, 14, 0, 3, 3, 1, 1.5f, status);

    if (game.screen == SCREEN_PAUSE || game.screen == SCREEN_OVER) {
        al_draw_filled_rectangle(0, 0, SCREEN_W, SCREEN_H, al_map_rgba(0, 0, 0, 150));
        draw_vector_text(game.screen == SCREEN_PAUSE ? "PAUSED" : "GAME OVER", SCREEN_W / 2, 150, 6,
                         al_map_rgb(255, 220, 120));
        draw_paragraph(game.screen == SCREEN_PAUSE ? PAUSE_TEXT : OVER_TEXT, SCREEN_W / 2, 230, white);
    }
}

// ---- start-up and shut-down ---------------------------------------------------------------

// Every file is read through the framework's loaders; a missing or damaged one ends the program.
bool load(const char *name, bool loaded)
{
    if (!loaded)
        fprintf(stderr, "rockfield: data/%s is missing or damaged\n", name);
    return loaded;
}

// The font's settings file lists the glyphs; one that lost some of them is damaged.
bool has_printable_glyphs(OVX_FONT *font)
{
    for (int c = ' '; c <= '~'; c++)
        if (!font->glyph[c].bitmap)
            return false;
    return true;
}

bool setup()
{
    if (const char *error = ovx_data_error()) {
        fprintf(stderr, "%s\n", error);
        return false;
    }
    bool ok = load("ship.vec", (game.ship_shape = ovx_load_vector_object("data/ship.vec"))) &&
              load("flame.vec", (game.flame_shape = ovx_load_vector_object("data/flame.vec"))) &&
              load("shot.vec", (game.shot_shape = ovx_load_vector_object("data/shot.vec")));
    const char *rock_files[ROCK_SHAPES] = {"rock0.vec", "rock1.vec", "rock2.vec"};
    for (int i = 0; ok && i < ROCK_SHAPES; i++) {
        char path[64];
        snprintf(path, sizeof path, "data/%s", rock_files[i]);
        ok = load(rock_files[i], (game.rock_shape[i] = ovx_load_vector_object(path)));
    }
    ok = ok && load("strokes.vecfont", (game.vector_font = ovx_load_vector_font("data/strokes.vecfont"))) &&
         load("text.png", (game.text_font = ovx_load_font("data/text.png"))) &&
         load("text.ini", has_printable_glyphs(game.text_font));
    ovx_srand(&game.rng, uint64_t(time(nullptr)));
    return ok;
}

void unload()
{
    ovx_destroy_font(game.text_font);
    ovx_destroy_vector_font(game.vector_font);
    for (OVX_VECTOR_OBJECT *shape : game.rock_shape)
        ovx_destroy_vector_object(shape);
    ovx_destroy_vector_object(game.shot_shape);
    ovx_destroy_vector_object(game.flame_shape);
    ovx_destroy_vector_object(game.ship_shape);
}

} // namespace

int main()
{
    // Settings in $XDG_CONFIG_HOME/ovx-examples/<title>/, data found as the package "rockfield"'s.
    ovx_set_package("ovx-examples", "rockfield");
    if (!ovx_initialize("Rockfield", SCREEN_W, SCREEN_H, 60, logic, render,
                        OVX_FLAG_KEYBOARD | OVX_FLAG_KEEP_ASPECT, nullptr))
        return 1;
    bool ok = setup();
    if (ok) {
        // The rocks of the first wave drift behind the title.
        start_wave();
        ovx_run();
    }
    unload();
    ovx_finish();
    return ok ? 0 : 1;
}
