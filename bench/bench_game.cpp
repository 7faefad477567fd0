// The game's tick and frame: the worst-case tick (every entity array full) in microseconds, a heap
// check that ticks allocate nothing (malloc and operator new counted on the main thread), and the
// CPU-seconds per second of drawing a full game scene at 60 Hz, with frames per second unthrottled;
// then once more with one rasteriser thread (LP_NUM_THREADS=0).
#include "bench/bench_support.h"
#include "game/front/detect.h"
#include "game/front/state.h"
#include "game/front/title.h"
#include "game/play/enemy.h"
#include "game/play/game.h"
#include "game/play/level.h"
#include "game/play/particle.h"
#include "game/settings.h"
#include "ovx/collision.h"
#include "ovx/ovx.h"
#include "ovx/random.h"
#include "ovx/resource.h"

#include <allegro5/allegro.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t n, size_t size);
void *__libc_realloc(void *p, size_t size);
void __libc_free(void *p);
void *__libc_memalign(size_t alignment, size_t size);
}

namespace
{

// Allocations counted while the main thread has counting on; other threads (audio, the
// rasteriser) are not the game's tick.
thread_local bool counting = false;
long allocations = 0;

void count()
{
    if (counting)
        allocations++;
}

} // namespace

extern "C" {
void *malloc(size_t size)
{
    count();
    return __libc_malloc(size);
}
void *calloc(size_t n, size_t size)
{
    count();
    return __libc_calloc(n, size);
}
void *realloc(void *p, size_t size)
{
    count();
    return __libc_realloc(p, size);
}
void free(void *p)
{
    __libc_free(p);
}
int posix_memalign(void **out, size_t alignment, size_t size)
{
    count();
    *out = __libc_memalign(alignment, size);
    return *out ? 0 : ENOMEM;
}
void *aligned_alloc(size_t alignment, size_t size)
{
    count();
    return __libc_memalign(alignment, size);
}
}

void *operator new(size_t size)
{
    count();
    if (void *p = __libc_malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void *operator new[](size_t size)
{
    return operator new(size);
}
void operator delete(void *p) noexcept
{
    __libc_free(p);
}
void operator delete[](void *p) noexcept
{
    __libc_free(p);
}
void operator delete(void *p, size_t) noexcept
{
    __libc_free(p);
}
void operator delete[](void *p, size_t) noexcept
{
    __libc_free(p);
}

namespace
{

constexpr double MEASURE_SECONDS = 3.0;

struct SNAPSHOT {
    WORLD world;
    TEXT_PARTICLE text[MAX_TEXT_PARTICLES];
};
SNAPSHOT full_scene;

template <int N> void fill(ENTITY (&array)[N], int32_t type, float speed, unsigned salt)
{
    for (int i = 0; i < N; i++) {
        ENTITY &e = array[i];
        // Everywhere but within 80 pixels of the player, so that it survives the tick.
        float x, y;
        unsigned h = (i + 1) * 2654435761u ^ salt;
        do {
            x = static_cast<float>(h % 620);
            h = h * 1103515245u + 12345u;
            y = static_cast<float>(h % 460);
            h = h * 1103515245u + 12345u;
        } while (std::abs(x - 304.0f) < 80.0f && std::abs(y - 224.0f) < 80.0f);
        e.type = type;
        e.x = x;
        e.y = y;
        e.angle = static_cast<float>(h % 628) / 100.0f;
        e.vx = std::cos(e.angle) * speed;
        e.vy = std::sin(e.angle) * speed;
        e.speed = speed;
        e.timer = 60;
        e.count = 60;
        e.active = true;
    }
}

// Every array full: demons and archdemons, shots of both sides crossing them, spirits, sparks, texts.
void build_full_scene()
{
    fill(enemy, ENEMY_TYPE_DEMON, 2.5f, 1);
    for (int i = 0; i < MAX_ENEMIES; i += 4)
        enemy[i].type = ENEMY_TYPE_ARCHDEMON;
    fill(player_shot, 0, 12.0f, 2);
    fill(enemy_shot, 0, 6.0f, 3);
    for (int i = 0; i < MAX_ENEMY_SHOTS; i++) {
        enemy_shot[i].timer = i % 2; // half of them bounce
        enemy_shot[i].count = 3;
    }
    fill(powerup, 0, 0.5f, 4);
    for (ENTITY &p : powerup)
        p.timer = 120;
    fill(particle, 0, 1.0f, 5);
    for (int i = 0; i < MAX_PARTICLES; i++)
        particle[i].type = i % 11;
    for (int i = 0; i < MAX_TEXT_PARTICLES; i++)
        generate_text_particle("2500", 30, 40.0f + 18.0f * i, 100.0f + 8.0f * (i % 5));
    session.level = LEVEL{1000, 3.0f, 1000, 1000};
    full_scene.world = world;
    memcpy(full_scene.text, text_particle, sizeof text_particle);
}

// Back to the full scene; the boxes stay where the entities' owners keep them.
void restore_full_scene()
{
    world = full_scene.world;
    memcpy(text_particle, full_scene.text, sizeof text_particle);
    session.game_state = GAME_STATE_PLAY;
    session.lives = 3;
    session.state_ticks = 100;
}

double now_us()
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The counter must see what the game's code and the libraries under it would allocate.
void check_counter()
{
    allocations = 0;
    counting = true;
    delete new int(1);
    al_free(al_malloc(32));
    al_ustr_free(al_ustr_new("spirit"));
    counting = false;
    printf("  heap counter check: %ld allocations seen for a new, an al_malloc and a string (4 made)\n",
           allocations);
}

void tick_figures()
{
    check_counter();
    std::vector<double> us;
    long allocating_ticks = 0, total = 0, destroyed = 0;
    for (int i = 0; i < 3000; i++) {
        restore_full_scene();
        allocations = 0;
        double t0 = now_us();
        counting = true;
        level_game_logic();
        counting = false;
        us.push_back(now_us() - t0);
        for (const ENTITY &e : enemy)
            destroyed += !e.active;
        total += allocations;
        allocating_ticks += allocations > 0;
    }
    std::sort(us.begin(), us.end());
    double mean = 0.0;
    for (double u : us)
        mean += u / us.size();
    printf("  worst-case tick (all arrays full): %.1f us mean, %.1f us median, %.1f us 99th percentile\n",
           mean, us[us.size() / 2], us[us.size() * 99 / 100]);
    printf("  (each of those ticks destroys %.0f of the 256 enemies and makes their bursts, spirits and "
           "texts)\n",
           static_cast<double>(destroyed) / us.size());
    printf("  heap: %ld allocations in %zu full ticks (%ld ticks allocated)\n", total, us.size(),
           allocating_ticks);

    // A real stretch of play: spawning, homing, firing, hits, spirits, within one level.
    end_game();
    title_free_data();
    srand(1);
    ovx_srand(&session.rng_state, 1);
    session.enemy_spawn_logic = enemy_spawn_logic_normal;
    play_game(GAME_MODE_ETERNAL);
    session.state_ticks = 1;
    ovx_key[ALLEGRO_KEY_RIGHT] = true; // fire right all the time
    allocations = 0;
    int ticks = 0;
    counting = true;
    for (; ticks < 1700 && front.state == STATE_GAME; ticks++) {
        session.lives = 3; // lives lost are respawned; the end of a game is not a tick's business
        level_game_logic();
    }
    counting = false;
    ovx_key[ALLEGRO_KEY_RIGHT] = false;
    printf("  heap: %ld allocations in %d ticks of Eternal play\n", allocations, ticks);
}

double cpu_seconds()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

void frame()
{
    restore_full_scene();
    level_game_logic();
    ovx_render(true);
}

void draw_figures()
{
    for (int i = 0; i < 30; i++)
        frame();
    double start = al_get_time();
    int frames = 0;
    while (al_get_time() - start < MEASURE_SECONDS) {
        frame();
        frames++;
    }
    double fps = frames / (al_get_time() - start);
    double wall = al_get_time(), cpu = cpu_seconds();
    for (int i = 0; i < 60 * MEASURE_SECONDS; i++) {
        frame();
        al_rest(wall + (i + 1) / 60.0 - al_get_time());
    }
    double per_second = (cpu_seconds() - cpu) / (al_get_time() - wall);
    printf("  full game scene with its tick: %.1f fps unthrottled, %.2f CPU-s/s at 60 Hz\n", fps, per_second);
}

// Sound into a WAV file in the (temporary) home: OpenAL's file backend, chosen for Allegro by its
// settings file there, so that the ticks measured play their samples as a player would hear them.
void sound_to_file()
{
    const char *home = getenv("HOME");
    if (!home)
        return;
    std::string conf = std::string(home) + "/alsoft.conf";
    if (FILE *f = fopen(conf.c_str(), "w")) {
        fprintf(f, "[general]\ndrivers = wave\n[wave]\nfile = %s/bench-audio.wav\n", home);
        fclose(f);
        setenv("ALSOFT_CONF", conf.c_str(), 1);
    }
    if (FILE *f = fopen((std::string(home) + "/allegro5rc").c_str(), "w")) {
        fprintf(f, "[audio]\ndriver = openal\n");
        fclose(f);
    }
}

int run(const char *label, bool ticks)
{
    sound_to_file();
    uint32_t flags = OVX_FLAG_KEEP_ASPECT | OVX_FLAG_FILL | OVX_FLAG_SOUND;
    settings_name_the_game();
    if (!ovx_initialize("Vexmoor", 640, 480, 60.0, logic, render, flags, nullptr) || !ovx_display) {
        printf("bench_game: no display\n");
        return 1;
    }
    for (int i = 0; i < 3; i++) {
        const int sizes[3] = {60, 24, 16};
        ovx_load_resource(reinterpret_cast<void **>(&font[i]), OVX_RESOURCE_TYPE_TTF_FONT,
                          "data/fonts/moor_text.otf", sizes[i], 0, 0);
    }
    controller = ovx_create_controller(8);
    detect_controller_desktop(CONTROLLER_TYPE_NORMAL);
    settings.controller_type = CONTROLLER_TYPE_NORMAL;
    front.mouse_disabled = true;
    settings.upload_scores = false;
    session.enemy_spawn_logic = enemy_spawn_logic_normal;
    play_game(GAME_MODE_STORY);
    if (front.state != STATE_GAME) {
        printf("bench_game: the game did not start\n");
        return 1;
    }
    build_full_scene();
    printf("%s (sound %s)\n", label, ovx_flags & OVX_FLAG_SOUND ? "on, into a file" : "off");
    draw_figures();
    if (ticks)
        tick_figures();
    if (front.state == STATE_GAME)
        end_game();
    ovx_finish();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (chdir(VEXMOOR_BUILD_DIR) != 0)
        return 1;
    if (argc > 1 && !strcmp(argv[1], "--one-thread"))
        return run("one rasteriser thread (LP_NUM_THREADS=0)", false);
    int status = run(getenv("LP_NUM_THREADS") ? "LP_NUM_THREADS as set" : "default rasteriser threads", true);
    return bench_rerun_with_one_rasteriser_thread(argv[0], status);
}
