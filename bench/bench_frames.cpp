// What a player's machine pays for the game's frames, measured from outside on one X server: the
// real vexmoor binary on its title and in early Eternal play (driven by X input through xdotool, as
// the end-to-end tests do), in a 640x480 and a 1280x960 window, beside a bare Allegro loop drawing
// the game's sprites over one full-screen background. Prints CPU-seconds per second of wall time
// (all threads of the process), presented frames per second, the ratios, peak RSS and the time from
// exec to the first presented frame over five starts. Beside them, the floor that no drawing change
// removes: a loop that only clears and flips, at both sizes, and one that also draws a 640x480
// picture enlarged (linear) into the large window, as the game's one scaled pass does.
//
// VEXMOOR_BENCH_BASELINE=DIR (a directory holding another vexmoor binary and its data/) measures that
// one too, in the same run, so that before and after are compared under the same load.
// VEXMOOR_BENCH_AUDIO=DRIVER plays the sound through that Allegro audio driver instead of OpenAL
// into a file: "pulseaudio", with a sound server running (PULSE_SERVER), as on a player's desktop,
// where the game keeps no OpenAL context (8.5 MB of voices, whatever its settings). bench/run starts
// such a server and sets it when PulseAudio is installed.
#include "bench/frame_program.h"
#include "support/shell_x11.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int STARTS = 5;
constexpr const char *BARE_TITLE = "Bare Loop";

// ---- The bare loops: one background and the sprites of early play, from one atlas, held drawing;
// or only a clear and a flip; or only one 640x480 picture drawn enlarged into the window.

enum BARE_KIND { BARE_SPRITES, BARE_FLOOR, BARE_ENLARGE };
constexpr const char *BARE_OPTION[] = {"--bare", "--floor", "--enlarge"};

int bare_loop(BARE_KIND kind, int width, int height)
{
    // The floor is the game's: with the one rasteriser thread the game chooses for software rendering.
    if (kind != BARE_SPRITES)
        setenv("LP_NUM_THREADS", "0", 0);
    if (!al_init() || !al_init_image_addon())
        return 1;
    al_set_new_window_title(BARE_TITLE);
    ALLEGRO_DISPLAY *display = al_create_display(width, height);
    if (!display)
        return 1;
    al_set_new_bitmap_flags(ALLEGRO_MIN_LINEAR | ALLEGRO_MAG_LINEAR);
    ALLEGRO_BITMAP *background = al_load_bitmap("data/graphics/bg01.png");
    const char *const files[] = {"player", "demon", "archdemon", "player_shot", "spirit0", "crosshair"};
    // Sprites per file in one frame: 1 player, 8 demons, 2 archdemons, 6 shots, 2 spirits, the cross-hair.
    const int counts[] = {1, 8, 2, 6, 2, 1};
    ALLEGRO_BITMAP *atlas = al_create_bitmap(256, 64);
    if (!background || !atlas)
        return 1;
    std::vector<ALLEGRO_BITMAP *> sprites;
    al_set_target_bitmap(atlas);
    al_clear_to_color(al_map_rgba(0, 0, 0, 0));
    for (int i = 0; i < 6; i++) {
        ALLEGRO_BITMAP *image = al_load_bitmap((std::string("data/graphics/") + files[i] + ".png").c_str());
        if (!image)
            return 1;
        int w = al_get_bitmap_width(image), h = al_get_bitmap_height(image);
        al_draw_bitmap(image, i * 34.0f, 0.0f, 0);
        al_destroy_bitmap(image);
        for (int k = 0; k < counts[i]; k++)
            sprites.push_back(al_create_sub_bitmap(atlas, i * 34, 0, w, h));
    }
    // The enlarged picture: the background drawn once into a 640x480 buffer, as the game's scene
    // buffer is, copied scaled into the window each frame.
    ALLEGRO_BITMAP *picture = nullptr;
    if (kind == BARE_ENLARGE) {
        al_set_new_bitmap_flags(ALLEGRO_VIDEO_BITMAP | ALLEGRO_MIN_LINEAR | ALLEGRO_MAG_LINEAR);
        if (!(picture = al_create_bitmap(640, 480)))
            return 1;
        al_set_target_bitmap(picture);
        al_draw_bitmap(background, 0.0f, 0.0f, 0);
    }
    al_set_target_backbuffer(display);
    ALLEGRO_TRANSFORM scale;
    al_identity_transform(&scale);
    al_scale_transform(&scale, width / 640.0f, height / 480.0f);
    al_use_transform(&scale);

    ALLEGRO_TIMER *timer = al_create_timer(1.0 / 60.0);
    ALLEGRO_EVENT_QUEUE *queue = al_create_event_queue();
    al_register_event_source(queue, al_get_timer_event_source(timer));
    al_register_event_source(queue, al_get_display_event_source(display));
    al_start_timer(timer);
    bool redraw = false;
    for (int64_t tick = 0;;) {
        ALLEGRO_EVENT event;
        al_wait_for_event(queue, &event);
        if (event.type == ALLEGRO_EVENT_DISPLAY_CLOSE)
            break;
        if (event.type == ALLEGRO_EVENT_TIMER) {
            tick++;
            redraw = true;
        }
        if (!redraw || !al_is_event_queue_empty(queue))
            continue;
        redraw = false;
        if (kind != BARE_SPRITES) {
            if (kind == BARE_FLOOR) {
                al_clear_to_color(al_map_rgb(0, 0, 0));
            } else {
                al_set_blender(ALLEGRO_ADD, ALLEGRO_ONE, ALLEGRO_ZERO);
                al_draw_bitmap(picture, 0.0f, 0.0f, 0);
            }
            al_flip_display();
            continue;
        }
        al_draw_bitmap(background, 0.0f, 0.0f, 0);
        al_hold_bitmap_drawing(true);
        for (size_t i = 0; i < sprites.size(); i++) {
            float a = static_cast<float>(tick) * 0.02f + static_cast<float>(i);
            al_draw_bitmap(sprites[i], 304.0f + 200.0f * std::cos(a), 224.0f + 150.0f * std::sin(a * 1.3f),
                           0);
        }
        al_hold_bitmap_drawing(false);
        al_flip_display();
    }
    return 0;
}

// From the fade-in through the title, main and play menus into Eternal; false if a menu was not
// where it should be.
bool to_title(const Program &p)
{
    shell_run({"xdotool", "windowfocus", "--sync", std::to_string(p.window)});
    usleep(500000);
    p.click(320, 240); // skips the fade-in
    return p.red_items().size() == 1;
}

bool title_to_eternal(const Program &p)
{
    std::vector<double> items = p.red_items();
    if (items.size() != 1)
        return false;
    p.click(320, items[0]);
    // The main menu, whatever its length: Play Game comes first.
    items = p.red_items();
    if (items.size() < 4)
        return false;
    p.click(320, items[0]); // Play Game
    // The play menu, whatever its length: Eternal comes second.
    items = p.red_items();
    if (items.size() < 3)
        return false;
    p.point_at(480, 240);
    p.click(320, items[1]); // Eternal
    // The hand-over dissolves for up to 64 ticks; then the first enemies come in.
    usleep(2000000);
    return p.white_in_corner() > 20;
}

struct RESULTS {
    FIGURES title640, play640, title1280, play1280;
    long peak_rss_kb = -1, play_rss_kb = -1, threads = -1;
    std::vector<std::pair<long, std::string>> resident;
    std::vector<double> first_frame_ms;
    bool ok = false;
};

// Early Eternal play: the pointer off to the right of the player, the fire button held.
FIGURES measure_play(const Program &p, const char *name)
{
    p.point_at(480, 240);
    shell_run({"xdotool", "mousedown", "1"});
    FIGURES f = p.measure(name);
    shell_run({"xdotool", "mouseup", "1"});
    return f;
}

RESULTS measure_game(const std::string &dir)
{
    RESULTS r;
    std::vector<std::string> argv = {dir + "/vexmoor"};
    {
        Program p;
        if (!p.start(argv, dir, 640, 480, "Vexmoor") || !to_title(p)) {
            printf("  %s: the title did not come up at 640x480\n", dir.c_str());
            return r;
        }
        r.title640 = p.measure("title640");
        if (!title_to_eternal(p)) {
            printf("  %s: Eternal play did not start at 640x480\n", dir.c_str());
            return r;
        }
        r.play640 = measure_play(p, "play640");
        r.peak_rss_kb = p.status("VmHWM");
        r.play_rss_kb = p.status("VmRSS");
        r.threads = p.status("Threads");
        r.resident = p.resident_by_mapping();
    }
    {
        Program p;
        if (!p.start(argv, dir, 1280, 960, "Vexmoor") || !to_title(p)) {
            printf("  %s: the title did not come up at 1280x960\n", dir.c_str());
            return r;
        }
        r.title1280 = p.measure("title1280");
        if (!title_to_eternal(p)) {
            printf("  %s: Eternal play did not start at 1280x960\n", dir.c_str());
            return r;
        }
        r.play1280 = measure_play(p, "play1280");
    }
    for (int i = 0; i < STARTS; i++) {
        // The X server is still tearing down the last program's window and buffers for a while after
        // it exits, and a start meanwhile waits for the server: a player never starts that soon.
        usleep(500000);
        Program p;
        if (!p.start(argv, dir, 640, 480, "Vexmoor"))
            return r;
        r.first_frame_ms.push_back(p.first_frame_ms());
    }
    r.ok = true;
    return r;
}

FIGURES measure_bare(const char *self, BARE_KIND kind, int width, int height)
{
    Program p;
    char cwd[4096];
    const std::string option = BARE_OPTION[kind];
    if (!getcwd(cwd, sizeof cwd) || !p.start({self, option, std::to_string(width), std::to_string(height)},
                                             cwd, width, height, BARE_TITLE)) {
        printf("  the loop %s did not start at %dx%d\n", option.c_str(), width, height);
        return FIGURES{};
    }
    usleep(1000000);
    FIGURES f = p.measure((option.substr(2) + std::to_string(width)).c_str());
    f.peak_rss_kb = p.status("VmHWM");
    return f;
}

void print_figures(const char *label, const FIGURES &f)
{
    // Per frame too: a large window that cannot keep 60 fps costs less per second than it should.
    printf("  %-34s %5.2f CPU-s/s  %5.1f fps  %5.1f CPU-ms/frame", label, f.cpu_per_second, f.fps,
           1e3 * f.cpu_per_second / f.fps);
    if (f.peak_rss_kb >= 0)
        printf("  peak RSS %.1f MB", f.peak_rss_kb / 1024.0);
    printf("\n");
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? NAN : v[v.size() / 2];
}

// The floor of the window sizes, beside the ratio the game is held to.
struct FLOOR {
    FIGURES clear640, clear1280, enlarge1280;
};

void print_results(const char *label, const RESULTS &r, const FIGURES &bare640, const FLOOR &floor)
{
    printf("%s\n", label);
    print_figures("title, 640x480", r.title640);
    print_figures("early Eternal play, 640x480", r.play640);
    print_figures("title, 1280x960", r.title1280);
    print_figures("early Eternal play, 1280x960", r.play1280);
    printf("  peak RSS %.1f MB (in play now %.1f MB), %ld threads\n", r.peak_rss_kb / 1024.0,
           r.play_rss_kb / 1024.0, r.threads);
    printf("  resident in play, largest first (MB):");
    for (size_t i = 0; i < r.resident.size() && i < 12; i++) {
        const std::string &n = r.resident[i].second;
        printf("%s %.1f %s", i ? "," : "", r.resident[i].first / 1024.0, n.substr(n.rfind('/') + 1).c_str());
    }
    printf("\n");
    printf("  first presented frame after exec (ms):");
    for (double ms : r.first_frame_ms)
        printf(" %.0f", ms);
    printf("; median %.0f\n", median(r.first_frame_ms));
    const auto ratio = [](const char *what, double a, double b, double target) {
        printf("  %-42s %5.2f  (target <= %.1f: %s)\n", what, a / b, target,
               a / b <= target ? "met" : "MISSED");
    };
    ratio("play / bare loop, 640x480", r.play640.cpu_per_second, bare640.cpu_per_second, 1.1);
    ratio("title / play, 640x480", r.title640.cpu_per_second, r.play640.cpu_per_second, 1.0);
    ratio("play 1280x960 / play 640x480", r.play1280.cpu_per_second, r.play640.cpu_per_second, 1.6);
    // Play at 640x480 plus what the large window adds with nothing but the enlarging pass and the
    // present: the least ratio any drawing inside the 640x480 scene could reach.
    const double least =
        r.play640.cpu_per_second + floor.enlarge1280.cpu_per_second - floor.clear640.cpu_per_second;
    printf("  %-42s %5.2f  (play 640x480 + enlarging loop 1280x960 - clear loop 640x480)\n",
           "  least possible with one enlarging pass", least / r.play640.cpu_per_second);
    printf("  %-42s %5.1f  (target <= 100: %s)\n", "peak RSS in play, MB", r.peak_rss_kb / 1024.0,
           r.peak_rss_kb / 1024.0 <= 100.0 ? "met" : "MISSED");
    printf("  %-42s %5.0f  (target <= 150: %s)\n", "first frame, median of 5 starts, ms",
           median(r.first_frame_ms), median(r.first_frame_ms) <= 150.0 ? "met" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    for (int kind = BARE_SPRITES; kind <= BARE_ENLARGE && argc == 4; kind++) {
        if (!strcmp(argv[1], BARE_OPTION[kind]))
            return bare_loop(static_cast<BARE_KIND>(kind), atoi(argv[2]), atoi(argv[3]));
    }
    signal(SIGPIPE, SIG_IGN);
    // The bare loop and the game read data/ from where they run.
    if (chdir(VEXMOOR_BUILD_DIR) != 0)
        return 1;
    const char *baseline = getenv("VEXMOOR_BENCH_BASELINE");
    printf("one X server; CPU-s/s = user + system seconds of all the process's threads per wall second, "
           "over %.0f s; LP_NUM_THREADS %s; the game's sound through %s\n",
           MEASURE_SECONDS, getenv("LP_NUM_THREADS") ? getenv("LP_NUM_THREADS") : "not set",
           getenv("VEXMOOR_BENCH_AUDIO") ? getenv("VEXMOOR_BENCH_AUDIO") : "openal (into a file)");
    FIGURES bare640 = measure_bare(argv[0], BARE_SPRITES, 640, 480);
    FIGURES bare1280 = measure_bare(argv[0], BARE_SPRITES, 1280, 960);
    FLOOR floor{measure_bare(argv[0], BARE_FLOOR, 640, 480), measure_bare(argv[0], BARE_FLOOR, 1280, 960),
                measure_bare(argv[0], BARE_ENLARGE, 1280, 960)};
    RESULTS game = measure_game(VEXMOOR_BUILD_DIR);
    RESULTS before;
    if (baseline)
        before = measure_game(baseline);
    printf("bare Allegro loop, one background and 20 sprites\n");
    print_figures("640x480", bare640);
    print_figures("1280x960", bare1280);
    printf("floor: a loop that only clears and flips, and one that draws a 640x480 picture enlarged (linear) "
           "and flips\n");
    print_figures("clear and flip, 640x480", floor.clear640);
    print_figures("clear and flip, 1280x960", floor.clear1280);
    print_figures("enlarged picture and flip, 1280x960", floor.enlarge1280);
    printf("  %-42s %5.2f\n", "clear loop 1280x960 / 640x480",
           floor.clear1280.cpu_per_second / floor.clear640.cpu_per_second);
    print_results("vexmoor (this build)", game, bare640, floor);
    if (baseline)
        print_results((std::string("vexmoor (baseline ") + baseline + ")").c_str(), before, bare640, floor);
    return game.ok && (!baseline || before.ok) ? 0 : 1;
}
