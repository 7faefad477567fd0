// Drawing 1,100 32 x 32 sprites per frame through the framework: from one atlas with held
// drawing, and from separate bitmaps. Prints unthrottled frames per second of each and their
// ratio, and the CPU-seconds per second each costs at 60 frames per second; then runs itself once
// more with one rasteriser thread (LP_NUM_THREADS=0), a stand-in for a small machine.
#include "bench/bench_support.h"
#include "ovx/animation.h"
#include "ovx/atlas.h"
#include "ovx/ovx.h"

#include <allegro5/allegro.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <vector>

namespace
{

constexpr int SPRITES = 1100;
constexpr int KINDS = 16; // distinct sprites, drawn in turn so that separate bitmaps switch textures
constexpr double MEASURE_SECONDS = 3.0;

// Builds KINDS animations of one frame each around a 32 x 32 bitmap: an opaque 24 x 24 square
// inside a transparent border 4 pixels wide. The display must exist already, and run() destroys
// the animations.
std::vector<OVX_ANIMATION *> make_sprites()
{
    std::vector<OVX_ANIMATION *> sprites;
    for (int k = 0; k < KINDS; k++) {
        ALLEGRO_BITMAP *bp = al_create_bitmap(32, 32);
        al_set_target_bitmap(bp);
        al_clear_to_color(al_map_rgba(0, 0, 0, 0));
        for (int y = 4; y < 28; y++) {
            // Red peaks at 40 + 15 * 13 = 235 and green falls to 200 - 15 * 9 = 65, so both stay
            // within a byte; blue is masked to wrap.
            for (int x = 4; x < 28; x++)
                al_put_pixel(x, y, al_map_rgb(40 + k * 13, 200 - k * 9, (x * y + k) & 0xFF));
        }
        OVX_ANIMATION *ap = ovx_create_animation();
        ovx_animation_add_bitmap(ap, bp);
        ovx_animation_add_frame(ap, 0, 0, 0, 0, -1, -1, 0, 1, 0);
        sprites.push_back(ap);
    }
    // The loop leaves the last sprite's bitmap as the target; without this, later drawing would go
    // into it.
    al_set_target_backbuffer(ovx_display);
    return sprites;
}

void draw_frame(const std::vector<OVX_ANIMATION *> &sprites, bool hold, int frame)
{
    ovx_select_view(nullptr);
    al_clear_to_color(al_map_rgb(10, 12, 20));
    if (hold)
        al_hold_bitmap_drawing(true);
    for (int i = 0; i < SPRITES; i++) {
        // The moduli are 640 - 32 and 480 - 32, which keeps whole sprites in the window. Sprite 20
        // in frame 10 lands at x = 750 % 608 = 142, y = 1065 % 448 = 169.
        float x = static_cast<float>((i * 37 + frame) % 608);
        float y = static_cast<float>((i * 53 + frame / 2) % 448);
        ovx_draw_animation(sprites[i % KINDS], ovx_color_white, frame, x, y, 0, 0);
    }
    // Releasing the hold draws what was batched, so it has to come before the flip.
    if (hold)
        al_hold_bitmap_drawing(false);
    al_flip_display();
}

// User plus system time of all the process's threads, so software rasteriser threads count too;
// callers use the difference of two readings.
double cpu_seconds()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

struct Figures {
    double fps;
    double cpu_per_second; // at 60 frames per second
};

Figures measure(const std::vector<OVX_ANIMATION *> &sprites, bool hold)
{
    Figures f{};
    for (int i = 0; i < 30; i++) // warm-up
        draw_frame(sprites, hold, i);
    double start = al_get_time();
    int frames = 0;
    while (al_get_time() - start < MEASURE_SECONDS)
        draw_frame(sprites, hold, frames++);
    // The clock is read again because the last frame may run past MEASURE_SECONDS.
    f.fps = frames / (al_get_time() - start);

    double wall = al_get_time(), cpu = cpu_seconds();
    for (int i = 0; i < 60 * MEASURE_SECONDS; i++) {
        draw_frame(sprites, hold, i);
        // Each deadline counts from the start of the phase, so a late frame shortens the following
        // rests instead of shifting the whole schedule.
        al_rest(wall + (i + 1) / 60.0 - al_get_time());
    }
    f.cpu_per_second = (cpu_seconds() - cpu) / (al_get_time() - wall);
    return f;
}

int run(const char *label)
{
    if (!ovx_initialize("BenchAtlasDraw", 640, 480, 60.0, nullptr, nullptr, 0, nullptr) || !ovx_display) {
        printf("bench_atlas_draw: no display\n");
        return 1;
    }
    std::vector<OVX_ANIMATION *> sprites = make_sprites();
    // Measured before the atlas exists, since the same animations are added to it afterwards and
    // drawn again.
    Figures separate = measure(sprites, false);
    OVX_ATLAS *atlas = ovx_create_atlas(512, 512);
    for (OVX_ANIMATION *ap : sprites)
        ovx_add_animation_to_atlas(atlas, ap, OVX_ATLAS_PLAIN);
    Figures atlased = measure(sprites, true);
    printf("%s: %d sprites of 32x32 per frame\n", label, SPRITES);
    printf("  separate bitmaps:        %8.1f fps unthrottled, %.2f CPU-s/s at 60 Hz\n", separate.fps,
           separate.cpu_per_second);
    printf("  one atlas, held drawing: %8.1f fps unthrottled, %.2f CPU-s/s at 60 Hz\n", atlased.fps,
           atlased.cpu_per_second);
    printf("  atlas / separate:        %8.2fx frames per second\n", atlased.fps / separate.fps);
    for (OVX_ANIMATION *ap : sprites)
        ovx_destroy_animation(ap);
    ovx_destroy_atlas(atlas);
    ovx_finish();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The rerun takes this branch and returns, so it does not start another.
    if (argc > 1 && !strcmp(argv[1], "--one-thread"))
        return run("one rasteriser thread (LP_NUM_THREADS=0)");
    int status = run(getenv("LP_NUM_THREADS") ? "LP_NUM_THREADS as set" : "default rasteriser threads");
    return bench_rerun_with_one_rasteriser_thread(argv[0], status);
}
