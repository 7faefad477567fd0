// Coin Hollow: a side-on platformer built on the OVX framework.
//
// What it shows:
//   - a tileset and a two-layer tilemap (hills scrolling at half speed behind the level),
//   - a collision tilemap with solid ground, planks that can be jumped through from below, slopes,
//     and tile data marking the start and the coins,
//   - a controller whose bindings are read from and written to the settings file and can be
//     changed from a menu,
//   - menus (title, pause, controls) made with the menu GUI, driven by keys and the mouse.
// Data is read from data/ beside the program (or the working directory).
#include <ovx/animation.h>
#include <ovx/collision.h>
#include <ovx/collision_tilemap.h>
#include <ovx/controller.h>
#include <ovx/data.h>
#include <ovx/font.h>
#include <ovx/gui.h>
#include <ovx/ovx.h>
#include <ovx/tilemap.h>

#include <allegro5/allegro_font.h>
#include <allegro5/allegro_primitives.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace
{

constexpr int SCREEN_W = 640, SCREEN_H = 480;
constexpr int LAYER_HILLS = 0, LAYER_LEVEL = 1;
// The collision tiles' first data value.
constexpr int DATA_START = 1, DATA_COIN = 2;

// Movement in pixels per tick (and per tick squared).
constexpr float RUN_SPEED = 3.2f, GRAVITY = 0.45f, JUMP_SPEED = -11.5f, MAX_FALL = 9.0f;
// How far a player on the ground is pulled down each tick, so that it follows a slope down.
constexpr float GROUND_SNAP = 6.0f;
// The player's collision box, and where its picture sits relative to the box.
constexpr float BOX_W = 20, BOX_H = 28, SPRITE_DX = -2, SPRITE_DY = -4;
// The lowest part of the box's sides that walls ignore, so that the feet can walk up a slope
// onto the ground it leads to.
constexpr float FEET = 10;

enum Binding { BIND_LEFT, BIND_RIGHT, BIND_UP, BIND_DOWN, BIND_JUMP, BIND_PAUSE, BINDINGS };
constexpr const char *BINDING_NAME[BINDINGS] = {"Left", "Right", "Up", "Down", "Jump", "Pause"};
constexpr int DEFAULT_KEY[BINDINGS] = {ALLEGRO_KEY_LEFT, ALLEGRO_KEY_RIGHT, ALLEGRO_KEY_UP,
                                       ALLEGRO_KEY_DOWN, ALLEGRO_KEY_SPACE, ALLEGRO_KEY_ESCAPE};
constexpr const char *CONTROLS_SECTION = "Controls";

enum Screen { SCREEN_TITLE, SCREEN_PLAY, SCREEN_PAUSE, SCREEN_CONTROLS };

struct Game {
    OVX_TILESET *tiles = nullptr;
    OVX_TILEMAP *map = nullptr;
    OVX_COLLISION_TILEMAP *solid = nullptr;
    OVX_ANIMATION *run = nullptr, *jump = nullptr;
    ALLEGRO_FONT *font = nullptr;
    OVX_CONTROLLER *controller = nullptr;
    OVX_GUI *title_menu = nullptr, *pause_menu = nullptr, *controls_menu = nullptr;

    Screen screen = SCREEN_TITLE;
    Screen controls_return = SCREEN_TITLE; // where Back leads from the controls menu
    int rebinding = -1;                    // a binding waiting for its new input
    bool prompt_shown = false;             // its prompt has been drawn, so the capture can start
    char binding_text[BINDINGS][64] = {};

    OVX_COLLISION_OBJECT *player = nullptr;
    float vx = 0, vy = 0;
    bool on_ground = false, facing_left = false;
    int run_ticks = 0;
    float camera_x = 0, camera_y = 0;
    int coins = 0, coins_total = 0;
    int tick = 0;
};

Game game;

float map_width()
{
    return float(game.solid->width * game.solid->tile_width);
}

float map_height()
{
    return float(game.solid->height * game.solid->tile_height);
}

// ---- the level ----------------------------------------------------------------------------

// Puts the player on the start tile and every coin back.
void reset_level()
{
    // The tilemap file is read again so that the coins taken come back.
    if (OVX_TILEMAP *fresh = ovx_load_tilemap("data/level.tilemap")) {
        ovx_destroy_tilemap(game.map);
        game.map = fresh;
    }
    game.coins = game.coins_total = 0;
    const int tw = game.solid->tile_width, th = game.solid->tile_height;
    for (int row = 0; row < game.solid->height; row++)
        for (int col = 0; col < game.solid->width; col++) {
            OVX_COLLISION_TILE &t = game.solid->tile[row][col];
            int kind = t.data ? t.data[0] : 0;
            if (kind == DATA_COIN)
                game.coins_total++;
            if (kind == DATA_START) {
                ovx_recreate_collision_object(game.player, 0, 0, BOX_W, BOX_H, 8, 8, 0);
                // Stand on the floor of the start tile's row.
                game.player->x = game.player->ox = col * tw + (tw - BOX_W) / 2;
                game.player->y = game.player->oy = (row + 1) * th - BOX_H;
            }
        }
    for (OVX_COLLISION_LIST *side : {&game.player->left, &game.player->right})
        for (int i = 0; i < side->points; i++)
            side->point[i].y = fminf(side->point[i].y, BOX_H - 1 - FEET);
    game.vx = game.vy = 0;
    game.on_ground = true;
}

// A coin under the player's middle is taken off the level layer.
void take_coins()
{
    const float cx = game.player->x + BOX_W / 2, cy = game.player->y + BOX_H / 2;
    const int col = ovx_get_collision_tile_x(game.solid, cx), row = ovx_get_collision_tile_y(game.solid, cy);
    int16_t &cell = game.map->layer[LAYER_LEVEL]->data[row][col];
    if (ovx_get_collision_tilemap_data(game.solid, 0, cx, cy) == DATA_COIN && cell != 0) {
        cell = 0;
        game.coins++;
    }
}

// ---- the player ---------------------------------------------------------------------------

void player_logic()
{
    OVX_CONTROLLER_STATE *in = game.controller->state;
    OVX_COLLISION_OBJECT *box = game.player;

    // Running eases towards the wanted speed, faster on the ground than in the air.
    float want = (in[BIND_RIGHT].held - in[BIND_LEFT].held) * RUN_SPEED;
    game.vx += (want - game.vx) * (game.on_ground ? 0.3f : 0.12f);
    if (want != 0)
        game.facing_left = want < 0;
    if (game.on_ground && in[BIND_JUMP].pressed) {
        game.vy = JUMP_SPEED;
        game.on_ground = false;
    }
    // Letting go of jump early makes a lower jump.
    if (!in[BIND_JUMP].held && game.vy < JUMP_SPEED / 3)
        game.vy = JUMP_SPEED / 3;
    game.vy = fminf(game.vy + GRAVITY, MAX_FALL);

    // Across: a wall stops the side of the box that runs into it.
    ovx_move_collision_object_x(box, box->x + game.vx);
    if (ovx_check_tilemap_collision_left(box, game.solid) ||
        ovx_check_tilemap_collision_right(box, game.solid)) {
        box->x = ovx_get_tilemap_collision_x(box, game.solid);
        game.vx = 0;
    }

    // Down or up: floors (and slopes) stop a falling box, ceilings a rising one. On the ground
    // the box is pulled a little further down, so it follows a slope and notices a ledge.
    const float snap = game.on_ground ? GROUND_SNAP : 0;
    ovx_move_collision_object_y(box, box->y + game.vy + snap);
    if (ovx_check_tilemap_collision_bottom(box, game.solid)) {
        box->y = ovx_get_tilemap_collision_y(box, game.solid);
        game.vy = 0;
        game.on_ground = true;
    } else if (ovx_check_tilemap_collision_top(box, game.solid)) {
        box->y = ovx_get_tilemap_collision_y(box, game.solid);
        game.vy = 0;
    } else {
        box->y -= snap;
        game.on_ground = false;
    }
    game.run_ticks = game.on_ground && fabsf(game.vx) > 0.5f ? game.run_ticks + 1 : 0;
}

// The camera moves `ease` of the way towards centring the point, never showing beyond the
// level's edges.
void camera_logic(float target_x, float target_y, float ease)
{
    target_x = fmaxf(0, fminf(target_x - SCREEN_W / 2, map_width() - SCREEN_W));
    target_y = fmaxf(0, fminf(target_y - SCREEN_H / 2, map_height() - SCREEN_H));
    game.camera_x += (target_x - game.camera_x) * ease;
    game.camera_y += (target_y - game.camera_y) * ease;
}

void camera_follow_player(float ease)
{
    camera_logic(game.player->x + BOX_W / 2, game.player->y + BOX_H / 2, ease);
}

// ---- menus --------------------------------------------------------------------------------

void open_menu(Screen screen)
{
    game.screen = screen;
    OVX_GUI *menu = screen == SCREEN_TITLE   ? game.title_menu
                    : screen == SCREEN_PAUSE ? game.pause_menu
                                             : game.controls_menu;
    if (menu) {
        menu->selected = -1;
        ovx_select_next_gui_element(menu);
    }
    ovx_clear_controller_state(game.controller);
}

OVX_GUI *current_menu()
{
    switch (game.screen) {
    case SCREEN_TITLE:
        return game.title_menu;
    case SCREEN_PAUSE:
        return game.pause_menu;
    case SCREEN_CONTROLS:
        return game.controls_menu;
    default:
        return nullptr;
    }
}

void refresh_binding_text()
{
    for (int i = 0; i < BINDINGS; i++)
        snprintf(game.binding_text[i], sizeof game.binding_text[i], "%s: %s", BINDING_NAME[i],
                 ovx_get_controller_binding_name(game.controller, i));
}

int menu_play(void *, int, OVX_GUI *)
{
    reset_level();
    camera_follow_player(1);
    game.screen = SCREEN_PLAY;
    ovx_clear_controller_state(game.controller);
    return 0;
}

int menu_resume(void *, int, OVX_GUI *)
{
    game.screen = SCREEN_PLAY;
    ovx_clear_controller_state(game.controller);
    return 0;
}

int menu_controls(void *, int, OVX_GUI *)
{
    game.controls_return = game.screen;
    refresh_binding_text();
    open_menu(SCREEN_CONTROLS);
    return 0;
}

int menu_back(void *, int, OVX_GUI *)
{
    open_menu(game.controls_return);
    return 0;
}

int menu_to_title(void *, int, OVX_GUI *)
{
    open_menu(SCREEN_TITLE);
    return 0;
}

int menu_quit(void *, int, OVX_GUI *)
{
    ovx_exit();
    return 0;
}

// The controls menu's binding rows come first, in binding order.
int menu_rebind(void *, int element, OVX_GUI *gui)
{
    game.rebinding = element - (gui->elements - BINDINGS - 1);
    game.prompt_shown = false;
    return 0;
}

struct MenuItem {
    const char *text;
    OVX_GUI_PROC proc; // null: a heading that cannot be selected
};

constexpr MenuItem TITLE_MENU[] = {{"Play", menu_play}, {"Controls", menu_controls}, {"Quit", menu_quit}};
constexpr MenuItem PAUSE_MENU[] = {{"Paused", nullptr},
                                   {"Resume", menu_resume},
                                   {"Controls", menu_controls},
                                   {"Quit to title", menu_to_title}};

// One centred line per item, centred as a block between top and bottom.
OVX_GUI *build_menu(const MenuItem *items, int count, float top, float bottom)
{
    OVX_GUI *gui = ovx_create_gui(SCREEN_W / 2, 0);
    if (!gui)
        return nullptr;
    const int line = al_get_font_line_height(game.font) + 6;
    for (int i = 0; i < count; i++) {
        int flags = OVX_GUI_FLAG_CENTERED | OVX_GUI_FLAG_SHADOW | (items[i].proc ? 0 : OVX_GUI_FLAG_STATIC);
        ALLEGRO_COLOR color = items[i].proc ? al_map_rgb(255, 255, 255) : al_map_rgb(255, 220, 90);
        ovx_add_gui_text_element(gui, items[i].proc, items[i].text, &game.font, 0, i * line, color, flags);
    }
    ovx_center_gui(gui, top, bottom);
    return gui;
}

OVX_GUI *build_controls_menu()
{
    OVX_GUI *gui = ovx_create_gui(SCREEN_W / 2, 0);
    if (!gui)
        return nullptr;
    const int line = al_get_font_line_height(game.font) + 6;
    const int flags = OVX_GUI_FLAG_CENTERED | OVX_GUI_FLAG_SHADOW;
    ovx_add_gui_text_element(gui, nullptr, "Controls", &game.font, 0, 0, al_map_rgb(255, 220, 90),
                             flags | OVX_GUI_FLAG_STATIC);
    for (int i = 0; i < BINDINGS; i++)
        ovx_add_gui_text_element(gui, menu_rebind, game.binding_text[i], &game.font, 0, (i + 1) * line,
                                 al_map_rgb(255, 255, 255), flags);
    ovx_add_gui_text_element(gui, menu_back, "Back", &game.font, 0, (BINDINGS + 1) * line + line / 2,
                             al_map_rgb(255, 255, 255), flags);
    ovx_center_gui(gui, 40, SCREEN_H);
    return gui;
}

// Waits for the new input of the binding whose prompt is on screen, with the logic timer
// stopped so that no ticks pile up meanwhile.
void capture_binding()
{
    al_stop_timer(ovx_timer);
    if (ovx_bind_controller(game.controller, game.rebinding))
        ovx_write_controller_config(ovx_config, CONTROLS_SECTION, game.controller);
    // The captured key also reached the main queue; it must not act on the menu as well. Keys
    // released meanwhile were thrown away with it, so every key starts up again.
    ovx_process_events(true);
    for (bool &key : ovx_key)
        key = false;
    al_start_timer(ovx_timer);
    game.rebinding = -1;
    refresh_binding_text();
    ovx_clear_controller_state(game.controller);
}

void menu_logic(OVX_GUI *menu)
{
    OVX_CONTROLLER_STATE *in = game.controller->state;
    if (game.rebinding >= 0) {
        if (game.prompt_shown)
            capture_binding();
        return;
    }
    ovx_process_gui(menu, nullptr);
    if (in[BIND_UP].pressed)
        ovx_select_previous_gui_element(menu);
    if (in[BIND_DOWN].pressed)
        ovx_select_next_gui_element(menu);
    if (in[BIND_JUMP].pressed || ovx_key[ALLEGRO_KEY_ENTER]) {
        ovx_key[ALLEGRO_KEY_ENTER] = false;
        ovx_activate_selected_gui_element(menu, nullptr);
    } else if (in[BIND_PAUSE].pressed) {
        if (game.screen == SCREEN_PAUSE)
            menu_resume(nullptr, 0, menu);
        else if (game.screen == SCREEN_CONTROLS)
            menu_back(nullptr, 0, menu);
    }
}

// ---- the loop -----------------------------------------------------------------------------

void logic(void *)
{
    game.tick++;
    ovx_read_controller(game.controller);
    ovx_update_controller(game.controller);
    if (game.screen == SCREEN_PLAY) {
        if (game.controller->state[BIND_PAUSE].pressed) {
            open_menu(SCREEN_PAUSE);
            return;
        }
        player_logic();
        take_coins();
        camera_follow_player(0.12f);
    } else {
        if (game.screen == SCREEN_TITLE) // the title drifts slowly over the level
            camera_logic(map_width() / 2 + sinf(game.tick / 400.0f) * map_width() / 2, map_height(), 0.12f);
        menu_logic(current_menu());
    }
}

void draw_menu(OVX_GUI *menu)
{
    al_draw_filled_rectangle(0, 0, SCREEN_W, SCREEN_H, al_map_rgba(0, 0, 0, 150));
    // The selected line is underlined: the GUI itself only lifts it a little.
    if (menu->selected >= 0) {
        const OVX_GUI_ELEMENT &e = menu->element[menu->selected];
        float w = al_get_text_width(game.font, e.text), x = menu->ox + e.ox - w / 2;
        float y = menu->oy + e.oy + al_get_font_line_height(game.font) - 8;
        al_draw_filled_rectangle(x, y, x + w, y + 3, al_map_rgb(255, 220, 90));
    }
    ovx_render_gui(menu);
}

void render(void *)
{
    al_clear_to_color(al_map_rgb(132, 196, 236));
    const ALLEGRO_COLOR white = al_map_rgb(255, 255, 255);
    const int tile_tick = game.tick / 8;
    ovx_render_tilemap(game.map, game.tiles, LAYER_HILLS, tile_tick, game.camera_x, game.camera_y, 0, white);
    ovx_render_tilemap(game.map, game.tiles, LAYER_LEVEL, tile_tick, game.camera_x, game.camera_y, 0, white);

    // The title and the controls reached from it show the level without the player.
    const bool playing = game.screen == SCREEN_PLAY || game.screen == SCREEN_PAUSE ||
                         (game.screen == SCREEN_CONTROLS && game.controls_return == SCREEN_PAUSE);
    if (playing) {
        OVX_ANIMATION *pose = game.on_ground ? game.run : game.jump;
        ovx_draw_animation(pose, white, game.run_ticks, roundf(game.player->x + SPRITE_DX - game.camera_x),
                           roundf(game.player->y + SPRITE_DY - game.camera_y), 0,
                           game.facing_left ? ALLEGRO_FLIP_HORIZONTAL : 0);
        al_draw_textf(game.font, white, 12, 8, 0, "Coins %d/%d", game.coins, game.coins_total);
        if (game.coins == game.coins_total)
            al_draw_text(game.font, al_map_rgb(255, 220, 90), SCREEN_W / 2, 60, ALLEGRO_ALIGN_CENTRE,
                         "Every coin found!");
    }
    if (game.screen != SCREEN_PLAY)
        draw_menu(current_menu());
    if (game.screen == SCREEN_TITLE) {
        ALLEGRO_TRANSFORM saved = *al_get_current_transform(), big;
        al_identity_transform(&big);
        al_scale_transform(&big, 2, 2);
        al_translate_transform(&big, SCREEN_W / 2, 70);
        al_compose_transform(&big, &saved);
        al_use_transform(&big);
        al_draw_text(game.font, al_map_rgba(0, 0, 0, 128), 2, 2, ALLEGRO_ALIGN_CENTRE, "Coin Hollow");
        al_draw_text(game.font, al_map_rgb(255, 220, 90), 0, 0, ALLEGRO_ALIGN_CENTRE, "Coin Hollow");
        al_use_transform(&saved);
    }
    if (game.rebinding >= 0) {
        al_draw_filled_rectangle(0, SCREEN_H / 2 - 40, SCREEN_W, SCREEN_H / 2 + 40,
                                 al_map_rgba(0, 0, 0, 230));
        al_draw_textf(game.font, white, SCREEN_W / 2, SCREEN_H / 2 - 28, ALLEGRO_ALIGN_CENTRE,
                      "Press a key for %s", BINDING_NAME[game.rebinding]);
        al_draw_text(game.font, white, SCREEN_W / 2, SCREEN_H / 2 + 4, ALLEGRO_ALIGN_CENTRE,
                     "Escape keeps the old one");
        game.prompt_shown = true;
    }
}

// ---- start-up and shut-down ---------------------------------------------------------------

// Every file is read through the framework's loaders; a missing or damaged one ends the program.
bool load(const char *name, bool loaded)
{
    if (!loaded)
        fprintf(stderr, "platformer: data/%s is missing or damaged\n", name);
    return loaded;
}

bool load_data()
{
    return load("tiles.tileset", (game.tiles = ovx_load_tileset("data/tiles.tileset"))) &&
           load("level.tilemap", (game.map = ovx_load_tilemap("data/level.tilemap"))) &&
           load("level.ctilemap", (game.solid = ovx_load_collision_tilemap("data/level.ctilemap"))) &&
           load("player_run.ani", (game.run = ovx_load_animation("data/player_run.ani"))) &&
           load("player_jump.ani", (game.jump = ovx_load_animation("data/player_jump.ani"))) &&
           load("font.png", (game.font = ovx_load_bitmap_font("data/font.png"))) &&
           // The level is drawn from the map; the two must be the same size to line up.
           load("level.tilemap", game.map->layers == 2 &&
                                     game.map->layer[LAYER_LEVEL]->width == game.solid->width &&
                                     game.map->layer[LAYER_LEVEL]->height == game.solid->height &&
                                     game.tiles->width == game.solid->tile_width &&
                                     game.tiles->height == game.solid->tile_height && game.solid->width > 0);
}

void unload()
{
    ovx_destroy_gui(game.controls_menu);
    ovx_destroy_gui(game.pause_menu);
    ovx_destroy_gui(game.title_menu);
    ovx_destroy_collision_object(game.player);
    ovx_destroy_controller(game.controller);
    if (game.font)
        al_destroy_font(game.font);
    ovx_destroy_animation(game.jump);
    ovx_destroy_animation(game.run);
    ovx_destroy_collision_tilemap(game.solid);
    ovx_destroy_tilemap(game.map);
    ovx_destroy_tileset(game.tiles);
}

bool setup()
{
    if (const char *error = ovx_data_error()) {
        fprintf(stderr, "%s\n", error);
        return false;
    }
    if (!load_data())
        return false;
    // One atlas for every tile, so a layer is drawn in one batch.
    ovx_atlas_tileset(game.tiles);

    game.controller = ovx_create_controller(BINDINGS);
    game.player = ovx_create_collision_object(0, 0, BOX_W, BOX_H, 8, 8, 0);
    if (!game.controller || !game.player)
        return false;
    if (!ovx_read_controller_config(ovx_config, CONTROLS_SECTION, game.controller)) {
        for (int i = 0; i < BINDINGS; i++) {
            game.controller->binding[i].type = OVX_CONTROLLER_BINDING_KEY;
            game.controller->binding[i].button = DEFAULT_KEY[i];
        }
        ovx_write_controller_config(ovx_config, CONTROLS_SECTION, game.controller);
    }

    ovx_set_gui_driver(nullptr);
    game.title_menu = build_menu(TITLE_MENU, 3, 200, SCREEN_H);
    game.pause_menu = build_menu(PAUSE_MENU, 4, 0, SCREEN_H);
    game.controls_menu = build_controls_menu();
    if (!game.title_menu || !game.pause_menu || !game.controls_menu)
        return false;
    reset_level();
    open_menu(SCREEN_TITLE);
    return true;
}

} // namespace

int main()
{
    // Settings in $XDG_CONFIG_HOME/ovx-examples/<title>/, data found as the package "platformer"'s.
    ovx_set_package("ovx-examples", "platformer");
    if (!ovx_initialize("Coin Hollow", SCREEN_W, SCREEN_H, 60, logic, render,
                        OVX_FLAG_KEYBOARD | OVX_FLAG_MOUSE | OVX_FLAG_KEEP_ASPECT, nullptr))
        return 1;
    bool ok = setup();
    if (ok)
        ovx_run();
    unload();
    ovx_finish();
    return ok ? 0 : 1;
}
