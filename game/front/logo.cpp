// The maker-logo intro: the logo sampled into a mosaic of squares that fly in from in front of the
// viewer, the real logo fading in over it with its jingle, then a fade to black.
#include "game/front/logo.h"

#include "game/front/menus.h"
#include "ovx/bitmap.h"
#include "ovx/file.h"
#include "ovx/ovx.h"
#include "ovx/sound.h"
#include "ovx/view.h"

#include <allegro5/allegro_primitives.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

// Prepares, advances and draws a short intro around one shared state, ivra_logo. Setup loads the
// images, turns the logo's opaque cells into squares, gives each a flight and sorts them; it must
// succeed before render runs, which draws the loaded bitmaps. Each logic call then moves the
// squares and two counters: tick times the mosaic, the sound and the logo's appearance, while fade
// times the blackout and the end, so input can hasten the end without making squares jump. Render
// only reads this state, and finish releases the bitmaps and the sound.
ALLEGRO_BITMAP *ivra_logo_bitmap = nullptr;
ALLEGRO_BITMAP *ivra_logo_pixel_parent_bitmap = nullptr;
ALLEGRO_BITMAP *ivra_logo_pixel_bitmap = nullptr;
ALLEGRO_SAMPLE *ivra_logo_sample = nullptr;
LOGO_STATE ivra_logo;

void logo_reset()
{
    ivra_logo = LOGO_STATE{};
}

namespace
{

constexpr int GRID = 40;       // cells per side of the sampled logo
constexpr int CELL = 10;       // logo pixels (and screen pixels) per cell
constexpr float LEFT = 120.0f; // where the 400 x 400 mosaic sits on the 640 x 480 screen
constexpr float TOP = 40.0f;
constexpr uint64_t SOUND_TICK = 180;
constexpr uint64_t FADE_START = 270; // the fade clock value a skip jumps to
constexpr uint64_t DONE_TICK = 330;
constexpr uint64_t MOSAIC_LAST_TICK = 209;
constexpr char LOGO_PIXEL_FILE[] = "data/graphics/intro_pixel.png"; // the square every cell is drawn with

void sample_logo()
{
    // Without the lock no squares are made, and the intro runs with the real logo alone.
    if (!al_lock_bitmap(ivra_logo_bitmap, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_READONLY))
        return;
    for (int r = 0; r < GRID; r++) {
        for (int c = 0; c < GRID; c++) {
            // The table holds fewer squares than the grid has cells; later cells are left out.
            if (ivra_logo.pixels >= LOGO_MAX_PIXELS)
                break;
            // Each cell takes the colour of its centre: column 3 is read at x = 35.
            ALLEGRO_COLOR colour = al_get_pixel(ivra_logo_bitmap, CELL * c + CELL / 2, CELL * r + CELL / 2);
            unsigned char cr, cg, cb, ca;
            al_unmap_rgba(colour, &cr, &cg, &cb, &ca);
            if (ca != 255)
                continue;
            LOGO_PIXEL &p = ivra_logo.pixel[ivra_logo.pixels];
            p.x = LEFT + static_cast<float>(CELL * c);
            p.y = TOP + static_cast<float>(CELL * r);
            p.z = 0.0f;
            p.vz = 0.0f;
            p.color = colour;
            ivra_logo.pixel_list[ivra_logo.pixel_list_size++] = ivra_logo.pixels++;
        }
    }
    al_unlock_bitmap(ivra_logo_bitmap);
}

// Deals flights in random order by removing a random index from pixel_list each round. The list
// starts with one entry per square, so it cannot run empty within the loop.
void launch_squares()
{
    for (int32_t k = 0; k < ivra_logo.pixels; k++) {
        int32_t at = rand() % ivra_logo.pixel_list_size;
        int32_t index = ivra_logo.pixel_list[at];
        std::memmove(&ivra_logo.pixel_list[at], &ivra_logo.pixel_list[at + 1],
                     sizeof(int32_t) * static_cast<size_t>(ivra_logo.pixel_list_size - at - 1));
        ivra_logo.pixel_list_size--;
        // Later squares are faster and start further off, landing after about 120 + k / 10 ticks:
        // k = 100 gets speed 10 and z = -1300, so 130 ticks.
        double vz = 5.0 + 0.05 * k;
        ivra_logo.pixel[index].vz = static_cast<float>(vz);
        ivra_logo.pixel[index].z = static_cast<float>(-vz * (120 + k / 10));
    }
}

} // namespace

int pixel_sorter(const void *a, const void *b)
{
    float za = static_cast<const LOGO_PIXEL *>(a)->z, zb = static_cast<const LOGO_PIXEL *>(b)->z;
    if (za < zb)
        return 1;
    if (za > zb)
        return -1;
    return 0;
}

// On false, whatever was already loaded stays in the globals until ivra_logo_finish.
bool ivra_logo_setup(const char *logo_filename, const char *sample_filename)
{
    // A second run of the intro starts from the beginning, without what the first one held.
    ivra_logo_finish();
    ivra_logo.pixels = 0;
    ivra_logo.pixel_list_size = 0;
    ivra_logo.tick = 0;
    ivra_logo.fade = 0;
    ivra_logo.done = false;

    ivra_logo_bitmap = ovx_is_data_file(logo_filename) ? al_load_bitmap(logo_filename) : nullptr;
    if (!ivra_logo_bitmap)
        return false;
    ivra_logo_pixel_parent_bitmap =
        ovx_is_data_file(LOGO_PIXEL_FILE) ? al_load_bitmap(LOGO_PIXEL_FILE) : nullptr;
    if (!ivra_logo_pixel_parent_bitmap)
        return false;
    ivra_logo_pixel_bitmap = al_create_sub_bitmap(ivra_logo_pixel_parent_bitmap, 1, 1, CELL, CELL);
    if (!ivra_logo_pixel_bitmap)
        return false;
    ivra_logo_sample = al_is_audio_installed() && ovx_is_data_file(sample_filename)
                           ? al_load_sample(sample_filename)
                           : nullptr;

    sample_logo();
    launch_squares();
    // Sorting must follow the launch, because pixel_list holds indices into the unsorted array.
    // Once is enough: a square with a lower z is also faster and lands no earlier, so none
    // overtakes another in flight.
    qsort(ivra_logo.pixel, static_cast<size_t>(ivra_logo.pixels), sizeof(LOGO_PIXEL), pixel_sorter);
    return true;
}

void ivra_logo_logic()
{
    for (int32_t i = 0; i < ivra_logo.pixels; i++) {
        LOGO_PIXEL &p = ivra_logo.pixel[i];
        if (p.z < 0.0f) {
            p.z += p.vz;
            // An overshoot is clamped to 0, which also ends the square's movement.
            if (p.z > 0.0f)
                p.z = 0.0f;
        }
    }
    ivra_logo.tick++;
    ivra_logo.fade++;
    // Testing for equality plays the sound once; a skip that ends the intro before this tick
    // leaves it silent.
    if (ivra_logo.tick == SOUND_TICK && ivra_logo_sample)
        ovx_play_sample(ivra_logo_sample, 1.0f, 0.0f, 1.0f);
    if (ivra_logo.fade >= DONE_TICK)
        ivra_logo.done = true;
    if (ovx_key[ALLEGRO_KEY_BACK]) {
        ovx_exit();
        return;
    }
    bool skip = ovx_read_key(0) != 0;
    for (int i = 0; !skip && i < OVX_MAX_TOUCHES; i++) {
        if (ovx_touch[i].released) {
            ovx_touch[i].released = false;
            skip = true;
        }
    }
    if (skip || menu_joystick_button_pressed()) {
        // A skip leaves the 60 ticks of blackout to run, and one made during the blackout does not
        // restart it.
        if (ivra_logo.fade < FADE_START)
            ivra_logo.fade = FADE_START;
    }
}

void ivra_logo_render()
{
    ovx_select_view(ovx_default_view);
    al_hold_bitmap_drawing(true);
    al_clear_to_color(al_map_rgb(255, 255, 255));
    // From tick 210 the real logo is drawn at full strength, so the squares are no longer needed.
    if (ivra_logo.tick <= MOSAIC_LAST_TICK) {
        for (int32_t i = 0; i < ivra_logo.pixels; i++) {
            const LOGO_PIXEL &p = ivra_logo.pixel[i];
            // Brightness and alpha rise together as a square nears: z = -320 gives 0.5, landed
            // gives 1.
            float a = static_cast<float>(1.0 - std::fabs(p.z / 640.0));
            ALLEGRO_COLOR tint = al_map_rgba_f(p.color.r * a, p.color.g * a, p.color.b * a, a);
            ovx_draw_bitmap(ivra_logo_pixel_bitmap, tint, p.x, p.y, p.z, 0);
        }
    }
    al_hold_bitmap_drawing(false);
    float b = 0.0f;
    if (ivra_logo.tick >= SOUND_TICK + 30)
        b = 1.0f;
    else if (ivra_logo.tick >= SOUND_TICK)
        b = static_cast<float>(ivra_logo.tick - SOUND_TICK) / 30.0f;
    ovx_draw_bitmap(ivra_logo_bitmap, al_map_rgba_f(b, b, b, b), LEFT, TOP, 0.0f, 0);
    if (ivra_logo.fade >= FADE_START + 1) {
        // Black deepens from 1/60 at 271 to full at 330, the value at which logic sets done.
        float a = static_cast<float>(ivra_logo.fade - FADE_START) / 60.0f;
        al_draw_filled_rectangle(0.0f, 0.0f, 640.0f, 480.0f, al_map_rgba_f(0.0f, 0.0f, 0.0f, a));
    }
}

void ivra_logo_finish()
{
    al_destroy_bitmap(ivra_logo_bitmap);
    ivra_logo_bitmap = nullptr;
    // The sub-bitmap shares its parent's pixels, so it goes first.
    al_destroy_bitmap(ivra_logo_pixel_bitmap);
    ivra_logo_pixel_bitmap = nullptr;
    al_destroy_bitmap(ivra_logo_pixel_parent_bitmap);
    ivra_logo_pixel_parent_bitmap = nullptr;
    if (ivra_logo_sample)
        al_destroy_sample(ivra_logo_sample);
    ivra_logo_sample = nullptr;
}
