// Frames drawn while a replay is watched: the real vexmoor binary playing the longest recorded game
// (--replay) in a 640x480 window on this machine's software renderer, at 1x and then at 8x (its 4
// key, through xdotool). Prints presented frames per second, CPU-seconds per second and CPU-ms per
// frame at each speed, and logic ticks per presented frame from the 8x press to the replay's end.
#include "bench/frame_program.h"
#include "game/record/replay.h"

#include <csignal>

namespace
{

constexpr const char *REPLAY_FILE = "story-keys.vxr";

void print_figures(const char *label, const FIGURES &f)
{
    printf("  %-24s %5.2f CPU-s/s  %5.1f fps  %5.1f CPU-ms/frame\n", label, f.cpu_per_second, f.fps,
           1e3 * f.cpu_per_second / f.fps);
}

} // namespace

int main()
{
    signal(SIGPIPE, SIG_IGN);
    if (chdir(VEXMOOR_BUILD_DIR) != 0)
        return 1;
    const std::string file = std::string(VEXMOOR_SOURCE_DIR) + "/tests/replays/" + REPLAY_FILE;
    REPLAY replay;
    std::string reason;
    if (!replay_load(file.c_str(), &replay, &reason)) {
        printf("bench_watch: %s: %s\n", file.c_str(), reason.c_str());
        return 1;
    }
    printf("watching %s (%d ticks) at 640x480; LP_NUM_THREADS %s; over %.0f s each\n", REPLAY_FILE,
           replay.ticks, getenv("LP_NUM_THREADS") ? getenv("LP_NUM_THREADS") : "not set (the game chooses)",
           MEASURE_SECONDS);
    Program p;
    if (!p.start({std::string(VEXMOOR_BUILD_DIR) + "/vexmoor", "--replay", file}, VEXMOOR_BUILD_DIR, 640, 480,
                 "Vexmoor")) {
        printf("  the replay's window did not come up\n");
        return 1;
    }
    shell_run({"xdotool", "windowfocus", "--sync", std::to_string(p.window)});
    if (std::isnan(p.first_frame_ms())) {
        printf("  the replay's window drew nothing\n");
        return 1;
    }
    usleep(1000000);
    const FIGURES one = p.measure("watch1x");
    // Until the press the game ran at 1x, 60 ticks a second from its first frame.
    const CPU_SAMPLE pressed = p.sample();
    shell_run({"xdotool", "key", "4"});
    const double ticks_before = (pressed.wall - static_cast<double>(p.probe->first_ns) / 1e9) * 60.0;
    const FIGURES eight = p.measure("watch8x");
    const std::string out = p.home + "/out.txt";
    const double limit = replay.ticks / 60.0;
    CPU_SAMPLE ended = p.sample();
    for (int i = 0; i < limit * 10 && shell_read_file(out).find(": played to ") == std::string::npos; i++) {
        usleep(100000);
        ended = p.sample();
    }
    print_figures("1x", one);
    print_figures("8x", eight);
    if (shell_read_file(out).find(": played to ") == std::string::npos) {
        printf("  the replay did not end within %.0f s of the 8x press\n", limit);
        return 1;
    }
    const double frames = static_cast<double>(ended.frames - pressed.frames);
    printf("  8x, press to end: %.1f s, %.0f frames, %.2f logic ticks per presented frame (ticks before the "
           "press taken as 60 a second)\n",
           ended.wall - pressed.wall, frames, (replay.ticks - ticks_before) / frames);
    return 0;
}
