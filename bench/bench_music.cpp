// How long ovx_play_music keeps the main thread (it must hand the work to the loader, not decode),
// and the longest gap between 60 Hz logic ticks while the track changes every second.
#include "ovx/music.h"
#include "ovx/ovx.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_acodec.h>
#include <allegro5/allegro_audio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// OpenAL Soft's null device: real mixing at real time, output dropped. The framework's start-up
// does the rest.
bool start_audio(const std::string &dir)
{
    const std::string conf = dir + "/alsoft.conf";
    if (FILE *file = fopen(conf.c_str(), "w")) {
        fputs("[general]\ndrivers = null\n", file);
        fclose(file);
    }
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    if (!al_init())
        return false;
    al_set_config_value(al_get_system_config(), "audio", "driver", "openal");
    if (!al_install_audio() || !al_reserve_samples(16) || !al_init_acodec_addon())
        return false;
    ovx_flags |= OVX_FLAG_SOUND;
    return true;
}

void put16(FILE *file, unsigned value)
{
    fputc(static_cast<int>(value & 0xff), file);
    fputc(static_cast<int>(value >> 8 & 0xff), file);
}

void put32(FILE *file, uint32_t value)
{
    put16(file, value & 0xffff);
    put16(file, value >> 16);
}

// A stereo 16-bit WAV of a slow chord, `seconds` long.
bool write_track(const std::string &path, double seconds, double frequency)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const uint32_t frames = static_cast<uint32_t>(seconds * 44100);
    fputs("RIFF", file);
    put32(file, 36 + frames * 4);
    fputs("WAVEfmt ", file);
    put32(file, 16);
    put16(file, 1);
    put16(file, 2);
    put32(file, 44100);
    put32(file, 44100 * 4);
    put16(file, 4);
    put16(file, 16);
    fputs("data", file);
    put32(file, frames * 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = i / 44100.0;
        const auto value = static_cast<int16_t>(
            6000.0 * (std::sin(2 * M_PI * frequency * t) + std::sin(2 * M_PI * frequency * 1.5 * t)));
        put16(file, static_cast<uint16_t>(value));
        put16(file, static_cast<uint16_t>(value));
    }
    return fclose(file) == 0;
}

bool wait_playing()
{
    const double deadline = al_get_time() + 10.0;
    while (ovx_get_music_state() != OVX_MUSIC_STATE_PLAYING) {
        if (al_get_time() > deadline)
            return false;
        al_rest(0.0005);
    }
    return true;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

// The time ovx_play_music takes to return, each time after the previous loader is done, and the
// time the loader then takes to start the track.
void time_requests(const char *label, const std::string &path)
{
    constexpr int RUNS = 50;
    std::vector<double> returns, loads;
    for (int i = 0; i < RUNS; ++i) {
        const double start = al_get_time();
        if (!ovx_play_music(path.c_str()))
            return;
        const double returned = al_get_time();
        if (!wait_playing()) {
            printf("%s: the track did not start\n", label);
            return;
        }
        returns.push_back((returned - start) * 1e6);
        loads.push_back((al_get_time() - start) * 1e6);
    }
    printf("%-28s ovx_play_music returns in %8.1f us median, %8.1f us max; the loader starts the track in "
           "%8.1f us median\n",
           label, percentile(returns, 0.5), percentile(returns, 1.0), percentile(loads, 0.5));
}

// A 60 Hz loop as the framework runs it for `seconds`, changing the track every 60 ticks when
// tracks are given; prints the longest gap between ticks.
void time_ticks(const char *label, double seconds, const std::string *a, const std::string *b)
{
    ALLEGRO_TIMER *timer = al_create_timer(1.0 / 60.0);
    ALLEGRO_EVENT_QUEUE *queue = al_create_event_queue();
    if (!timer || !queue)
        return;
    al_register_event_source(queue, al_get_timer_event_source(timer));
    al_start_timer(timer);
    double last = -1.0, longest = 0.0, longest_call = 0.0;
    const int ticks = static_cast<int>(seconds * 60.0);
    for (int tick = 0; tick < ticks; ++tick) {
        ALLEGRO_EVENT event;
        al_wait_for_event(queue, &event);
        const double now = al_get_time();
        if (last >= 0.0)
            longest = std::max(longest, now - last);
        last = now;
        if (a && tick % 60 == 0) {
            ovx_play_music((tick / 60 % 2 ? *b : *a).c_str());
            longest_call = std::max(longest_call, al_get_time() - now);
        }
    }
    al_destroy_event_queue(queue);
    al_destroy_timer(timer);
    printf("60 Hz loop, %-34s longest gap between ticks %6.2f ms (period 16.67 ms)", label, longest * 1e3);
    if (a)
        printf(", longest ovx_play_music call %.1f us", longest_call * 1e6);
    printf("\n");
}

} // namespace

int main()
{
    const char *home = getenv("HOME");
    const std::string dir = std::string(home ? home : "/tmp");
    if (!start_audio(dir)) {
        printf("bench_music: no audio device\n");
        return 1;
    }
    const std::string large = dir + "/bench-large.wav";
    const std::string other = dir + "/bench-other.wav";
    if (!write_track(large, 600.0, 220.0) || !write_track(other, 60.0, 330.0)) {
        printf("bench_music: cannot write the tracks\n");
        return 1;
    }
    time_requests("WAV, 10 min, 101 MiB", large);
    for (const char *name : {"title", "game", "boss"}) {
        const std::string path = std::string(VEXMOOR_BUILD_DIR) + "/data/music/" + name + ".xm";
        if (al_filename_exists(path.c_str()))
            time_requests((std::string("data/music/") + name + ".xm").c_str(), path);
    }
    ovx_stop_music();
    time_ticks("no music, 5 s:", 5.0, nullptr, nullptr);
    time_ticks("new track every second, 10 s:", 10.0, &large, &other);
    ovx_stop_music();
    remove(large.c_str());
    remove(other.c_str());
    return 0;
}
