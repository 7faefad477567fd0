// X11 helpers for display tests: find a top-level window by its exact title, read its geometry,
// ask it to close the way a window manager does, and run a command such as xdotool.
#pragma once

#include <allegro5/allegro.h>
#include <map>
#include <string>
#include <vector>

// The mapped top-level window titled exactly `title` (and owned by process `pid` when it is not
// 0), waiting up to `timeout_s`; 0 if none.
unsigned long shell_x11_find_window(const char *title, double timeout_s, int pid = 0);
// The X window of an Allegro display.
unsigned long shell_x11_window_of(ALLEGRO_DISPLAY *display);
// Position and size of a top-level window on the screen.
bool shell_x11_window_geometry(unsigned long window, int *x, int *y, int *w, int *h);
// The window's X class as "NAME CLASS", empty when it has none.
std::string shell_x11_window_class(unsigned long window);
// The size of the first icon the window carries for the desktop (_NET_WM_ICON); false for none.
bool shell_x11_window_icon(unsigned long window, int *w, int *h);
// The colour of a window pixel as the X server shows it (what was last presented).
bool shell_x11_pixel(unsigned long window, int x, int y, unsigned char *r, unsigned char *g,
                     unsigned char *b);
// Sends WM_DELETE_WINDOW, as a window manager's close button does.
bool shell_x11_close_window(unsigned long window);
// Runs a program (searched in PATH) with the given arguments and returns its exit status.
int shell_run(const std::vector<std::string> &argv);
// Starts a program, its standard output going to `stdout_path`, its standard error to
// `stderr_path`, its working directory `cwd` and its whole environment `env` (NAME=VALUE
// entries) when given; -1 on failure.
int shell_spawn(const std::vector<std::string> &argv, const char *stdout_path = nullptr,
                const char *cwd = nullptr, const char *stderr_path = nullptr,
                const std::vector<std::string> *env = nullptr);
// Waits up to `timeout_s` for the program to end and returns its exit status; on time-out it is
// killed and -1 returned.
int shell_wait(int pid, double timeout_s);
// This process's environment with some variables replaced (or removed, for an empty value), as
// NAME=VALUE entries for shell_spawn.
std::vector<std::string> shell_environment(const std::map<std::string, std::string> &changes);
// How a program run to its end went: its exit status as shell_wait gives it (-1 for a time-out or
// a death by signal), how long it took, and what it wrote.
struct SHELL_OUTCOME {
    int status;
    double seconds;
    std::string out, err;
};
// Runs a program in `cwd` with the environment changed as shell_environment says, waiting up to
// `timeout_s`; its output is kept in files in `cwd`.
SHELL_OUTCOME shell_run_to_end(const std::vector<std::string> &argv, const std::string &cwd,
                               const std::map<std::string, std::string> &changes = {},
                               double timeout_s = 10.0);
// The whole window as the X server shows it, 8-bit RGB row by row.
bool shell_x11_snapshot(unsigned long window, std::vector<unsigned char> *rgb, int *width, int *height);
