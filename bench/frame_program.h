// The program a frame benchmark measures from outside on one X server: started under a fresh home
// with the frame probe preloaded, its CPU time, presented frames and memory read from /proc and the
// probe, and driven by X input through xdotool, as the end-to-end tests do.
#pragma once

#include "bench/frame_probe.h"
#include "support/shell_settings.h"
#include "support/shell_x11.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

constexpr double MEASURE_SECONDS = 5.0;

struct CPU_SAMPLE {
    double cpu_seconds;
    int64_t frames;
    double wall;
};

struct FIGURES {
    double cpu_per_second = NAN;
    double fps = NAN;
    long peak_rss_kb = -1;
};

class Program
{
  public:
    // Starts `argv` in `dir` under a fresh home whose settings open a window of width x height, and
    // finds its window by its title.
    bool start(const std::vector<std::string> &argv, const std::string &dir, int width, int height,
               const char *title)
    {
        scale = width / 640.0;
        char pattern[] = "/tmp/vexmoor-frames-XXXXXX";
        if (!mkdtemp(pattern))
            return false;
        home = pattern;
        setenv("HOME", home.c_str(), 1);
        for (const char *name : {"config", "data", "cache"}) {
            std::string path = home + "/" + name;
            mkdir(path.c_str(), 0700);
            std::string variable = std::string("XDG_") + name + "_HOME";
            std::transform(variable.begin(), variable.end(), variable.begin(), ::toupper);
            setenv(variable.c_str(), path.c_str(), 1);
        }
        shell_write_settings("Vexmoor",
                             "[Settings]\nFirst Run=false\n[OVX]\ndisplay_width=" + std::to_string(width) +
                                 "\ndisplay_height=" + std::to_string(height) + "\n");
        // Sound as a player hears it, through OpenAL into a file unless another driver was asked for.
        shell_write_file(home + "/alsoft.conf",
                         "[general]\ndrivers = wave\n[wave]\nfile = " + home + "/audio.wav\n");
        const char *audio = getenv("VEXMOOR_BENCH_AUDIO");
        shell_write_file(home + "/allegro5rc",
                         std::string("[audio]\ndriver = ") + (audio ? audio : "openal") + "\n");
        setenv("ALSOFT_CONF", (home + "/alsoft.conf").c_str(), 1);
        std::string probe_path = home + "/probe";
        int fd = open(probe_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ftruncate(fd, sizeof(FRAME_PROBE)) != 0)
            return false;
        void *p = mmap(nullptr, sizeof(FRAME_PROBE), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (p == MAP_FAILED)
            return false;
        probe = static_cast<FRAME_PROBE *>(p);
        setenv("VEXMOOR_FRAME_PROBE", probe_path.c_str(), 1);
        setenv("LD_PRELOAD", VEXMOOR_FRAME_PROBE_LIBRARY, 1);
        started_ns = frame_probe_now_ns();
        pid = shell_spawn(argv, (home + "/out.txt").c_str(), dir.c_str());
        unsetenv("LD_PRELOAD");
        if (pid < 0)
            return false;
        window = shell_x11_find_window(title, 10.0, pid);
        return window != 0;
    }

    ~Program()
    {
        if (pid > 0) {
            shell_x11_close_window(window);
            if (shell_wait(pid, 5.0) != 0)
                printf("  (the program did not end cleanly on close)\n");
        }
        if (probe)
            munmap(probe, sizeof(FRAME_PROBE));
        if (!home.empty())
            shell_run({"rm", "-rf", home});
    }

    // Milliseconds from exec to the first presented frame, waiting up to 10 s; NAN if none came.
    double first_frame_ms() const
    {
        for (int i = 0; i < 1000 && probe->first_ns == 0; i++)
            usleep(10000);
        return probe->first_ns ? static_cast<double>(probe->first_ns - started_ns) / 1e6 : NAN;
    }

    CPU_SAMPLE sample() const
    {
        CPU_SAMPLE s{NAN, probe->frames.load(), static_cast<double>(frame_probe_now_ns()) / 1e9};
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // Fields after the command name (which may hold spaces) in its parentheses.
        size_t end = text.rfind(')');
        if (end == std::string::npos)
            return s;
        std::istringstream fields(text.substr(end + 2));
        std::string field;
        double utime = 0.0, stime = 0.0;
        for (int i = 3; i <= 15 && fields >> field; i++) {
            if (i == 14)
                utime = std::stod(field);
            if (i == 15)
                stime = std::stod(field);
        }
        s.cpu_seconds = (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
        return s;
    }

    // With VEXMOOR_BENCH_PERF=DIR, a call graph of the measured seconds goes to DIR/<name>.data.
    FIGURES measure(const char *name) const
    {
        const char *perf_dir = getenv("VEXMOOR_BENCH_PERF");
        int perf = -1;
        if (perf_dir)
            perf =
                shell_spawn({"perf", "record", "-q", "-g", "-o", std::string(perf_dir) + "/" + name + ".data",
                             "-p", std::to_string(pid), "--", "sleep", std::to_string(MEASURE_SECONDS)},
                            "/dev/null");
        CPU_SAMPLE a = sample();
        usleep(static_cast<useconds_t>(MEASURE_SECONDS * 1e6));
        CPU_SAMPLE b = sample();
        if (perf > 0)
            shell_wait(perf, 30.0);
        FIGURES f;
        f.cpu_per_second = (b.cpu_seconds - a.cpu_seconds) / (b.wall - a.wall);
        f.fps = static_cast<double>(b.frames - a.frames) / (b.wall - a.wall);
        return f;
    }

    // A line of /proc/PID/status, such as "VmHWM", as a number (kB for sizes).
    long status(const char *key) const
    {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.compare(0, strlen(key), key) == 0 && line[strlen(key)] == ':')
                return std::stol(line.substr(strlen(key) + 1));
        return -1;
    }

    // Window pixel of a virtual point.
    void to_screen(double vx, double vy, int *x, int *y) const
    {
        int wx, wy, w, h;
        shell_x11_window_geometry(window, &wx, &wy, &w, &h);
        *x = wx + static_cast<int>(vx * scale);
        *y = wy + static_cast<int>(vy * scale);
    }

    void point_at(double vx, double vy) const
    {
        int x, y;
        to_screen(vx, vy, &x, &y);
        shell_run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
    }

    // A press held long enough for a logic tick to see it.
    void click(double vx, double vy) const
    {
        point_at(vx, vy);
        usleep(100000);
        shell_run({"xdotool", "mousedown", "1"});
        usleep(100000);
        shell_run({"xdotool", "mouseup", "1"});
        usleep(600000);
    }

    // Vertical centres (virtual) of the red menu items across the middle of the window.
    std::vector<double> red_items() const
    {
        std::vector<unsigned char> rgb;
        int w = 0, h = 0;
        std::vector<double> centres;
        if (!shell_x11_snapshot(window, &rgb, &w, &h))
            return centres;
        int first = -1, last = -10;
        for (int y = 0; y < h; y++) {
            bool found = false;
            for (int x = w * 5 / 16; x < w * 11 / 16 && !found; x++) {
                const unsigned char *p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
                found = p[0] > 120 && p[1] < 60 && p[2] < 60;
            }
            if (!found)
                continue;
            if (y - last > 6 * scale) {
                if (first >= 0)
                    centres.push_back((first + last) / 2.0 / scale);
                first = y;
            }
            last = y;
        }
        if (first >= 0)
            centres.push_back((first + last) / 2.0 / scale);
        return centres;
    }

    // Near-white pixels in the top-left corner, where play shows the score.
    int white_in_corner() const
    {
        std::vector<unsigned char> rgb;
        int w = 0, h = 0, n = 0;
        if (!shell_x11_snapshot(window, &rgb, &w, &h))
            return 0;
        for (int y = 0; y < h / 10; y++)
            for (int x = 0; x < w / 4; x++) {
                const unsigned char *p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
                n += p[0] > 220 && p[1] > 220 && p[2] > 220;
            }
        return n;
    }

    // Resident kB of the process by what is mapped (a library, the heap, anonymous memory such as
    // thread stacks and the driver's buffers), largest first.
    std::vector<std::pair<long, std::string>> resident_by_mapping() const
    {
        std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
        std::vector<std::pair<long, std::string>> sums;
        std::string name;
        for (std::string line; std::getline(in, line);) {
            if (line.empty())
                continue;
            if (isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 16) {
                std::istringstream fields(line);
                std::string skip;
                for (int i = 0; i < 5; i++)
                    fields >> skip;
                std::getline(fields, name);
                name.erase(0, name.find_first_not_of(' '));
                if (name.empty())
                    name = "[anonymous]";
                continue;
            }
            if (line.compare(0, 4, "Rss:") != 0)
                continue;
            long kb = std::stol(line.substr(4));
            auto it = std::find_if(sums.begin(), sums.end(), [&](const auto &e) { return e.second == name; });
            if (it == sums.end())
                sums.emplace_back(kb, name);
            else
                it->first += kb;
        }
        std::sort(sums.rbegin(), sums.rend());
        return sums;
    }

    int pid = -1;
    unsigned long window = 0;
    double scale = 1.0;
    std::string home;
    FRAME_PROBE *probe = nullptr;
    int64_t started_ns = 0;
};
