// OpenAL Soft's file backend as the audio device of a test, the reader of what it wrote, and the
// small WAV and XM fixtures the audio tests play.
#include "support/audio_capture.h"

#include "ovx/ovx.h"
#include "support/test_env.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_acodec.h>
#include <allegro5/allegro_audio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Sends a test's sound through OpenAL Soft's wave writer into a WAV file, finds where its samples
// begin, and measures them by level, loud stretch or single frequency. audio_start writes the
// settings, opens the device and attaches to the file; waiting and reading then rely on the
// data_offset that attaching stored, until audio_stop clears it. Separately, a wrapper around
// Allegro's standard file interface holds opens back with a mutex and a condition variable. The
// remaining functions build tones and complete WAV and XM files in memory and write them to disk.
constexpr int RATE = 44100;
constexpr int CHANNELS = 2;
constexpr int FRAME_BYTES = CHANNELS * 2;

// Empty until audio_capture_setup has run, which takes a filled path as the sign that its work is
// done.
std::string wav_path;
// While this is -1, audio_capture_seconds reports 0 and audio_capture_read fails.
long data_offset = -1; // where the sample data of the file being written starts

// The offset of the "data" chunk's contents, or -1 while the header is not complete.
long find_data_offset(FILE *file)
{
    unsigned char riff[12];
    if (fseek(file, 0, SEEK_SET) != 0 || fread(riff, 1, 12, file) != 12 || memcmp(riff, "RIFF", 4) != 0 ||
        memcmp(riff + 8, "WAVE", 4) != 0)
        return -1;
    unsigned char chunk[8];
    // Each chunk is a four-byte name and a little-endian size, then the contents. A short read
    // here ends in -1, which makes the caller try again later.
    while (fread(chunk, 1, 8, file) == 8) {
        const uint32_t size =
            chunk[4] | chunk[5] << 8 | chunk[6] << 16 | static_cast<uint32_t>(chunk[7]) << 24;
        // The position is just past the chunk's own eight bytes: 44 for a header of 12 + 8 + 16 +
        // 8 bytes.
        if (memcmp(chunk, "data", 4) == 0)
            return ftell(file);
        if (memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char fmt[16];
            if (size < 16 || fread(fmt, 1, 16, file) != 16)
                return -1;
            const int channels = fmt[2] | fmt[3] << 8;
            const int rate = fmt[4] | fmt[5] << 8 | fmt[6] << 16 | fmt[7] << 24;
            const int bits = fmt[14] | fmt[15] << 8;
            // Other formats are refused because the later arithmetic takes RATE and FRAME_BYTES as
            // given.
            if (channels != CHANNELS || rate != RATE || bits != 16)
                return -1;
            // 16 bytes of the chunk are already read, so a 40-byte format chunk leaves 24 to skip.
            if (fseek(file, size - 16, SEEK_CUR) != 0)
                return -1;
        } else if (fseek(file, size, SEEK_CUR) != 0) {
            return -1;
        }
    }
    return -1;
}

void put16(std::string &out, unsigned value)
{
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>(value >> 8 & 0xff));
}

void put32(std::string &out, uint32_t value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

void put_text(std::string &out, const char *text, size_t size)
{
    // Short text is padded with zero bytes and long text is cut, so the field is exactly `size`
    // bytes and the offsets after it hold.
    std::string field(size, '\0');
    memcpy(field.data(), text, std::min(size, strlen(text)));
    out += field;
}

int16_t to_pcm(float value)
{
    // Clamping comes first so that the result fits 16 bits: 1.0 and anything above it give 32767,
    // -1.0 gives -32767, and 0.25 gives 8192.
    return static_cast<int16_t>(std::lround(std::fmax(-1.0f, std::fmin(1.0f, value)) * 32767.0f));
}

} // namespace

// LeakSanitizer reads this, in the executables that use this helper, beside the project's list:
// DUMB leaks what it had read of a module that is cut short, which the broken-track tests do.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libdumb.so\n";
}

void audio_capture_setup(const std::string &allegro_config)
{
    if (!wav_path.empty())
        return;
    const std::string home = test_env_home();
    wav_path = home + "/audio-out.wav";
    const std::string conf = home + "/alsoft.conf";
    audio_write_file(conf,
                     "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n"
                     "[wave]\nfile = " +
                         wav_path + "\n");
    // Must be set before OpenAL Soft reads its configuration, hence before audio is installed. The
    // 1 replaces a value inherited from the environment.
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    // Read by Allegro when it starts, so a program started with this home uses OpenAL too.
    audio_write_file(home + "/allegro5rc", "[audio]\ndriver = openal\n" + allegro_config);
}

const std::string &audio_capture_path()
{
    return wav_path;
}

bool audio_capture_attach()
{
    // The device writes the header from its own thread, shortly after it opens.
    data_offset = -1;
    const double deadline = al_get_time() + 5.0;
    while (data_offset < 0 && al_get_time() < deadline) {
        // The file is reopened on each try, since it may not exist yet or may hold only part of
        // its header.
        if (FILE *file = fopen(wav_path.c_str(), "rb")) {
            data_offset = find_data_offset(file);
            fclose(file);
        }
        if (data_offset < 0)
            al_rest(0.002);
    }
    return data_offset >= 0;
}

bool audio_start()
{
    audio_capture_setup();
    if (!al_init())
        return false;
    // Allegro has loaded its configuration by now, so the driver is also set in the loaded copy,
    // where al_install_audio looks it up.
    al_set_config_value(al_get_system_config(), "audio", "driver", "openal");
    if (!al_install_audio())
        return false;
    // A failure in any of these steps closes the audio again, so a false return leaves no device
    // running.
    if (!al_reserve_samples(16) || !al_init_acodec_addon() || !audio_capture_attach()) {
        al_uninstall_audio();
        return false;
    }
    ovx_flags |= OVX_FLAG_SOUND;
    return true;
}

void audio_stop()
{
    ovx_flags &= ~OVX_FLAG_SOUND;
    // The check lets this run after a failed audio_start too.
    if (al_is_audio_installed())
        al_uninstall_audio();
    // Read the clip before stopping: without the offset audio_capture_read returns false.
    data_offset = -1;
}

double audio_capture_seconds()
{
    struct stat info;
    if (data_offset < 0 || stat(wav_path.c_str(), &info) != 0 || info.st_size < data_offset)
        return 0.0;
    // The length comes from the file's size, not from its header. The integer division drops a
    // frame that is only partly written; 176400 bytes of samples are 44100 frames, or 1 s.
    return static_cast<double>((info.st_size - data_offset) / FRAME_BYTES) / RATE;
}

bool audio_capture_wait(double seconds)
{
    const double deadline = al_get_time() + 10.0;
    // With no device attached the time stays at 0, so a positive request runs into the deadline.
    while (audio_capture_seconds() < seconds) {
        if (al_get_time() > deadline)
            return false;
        al_rest(0.005);
    }
    return true;
}

bool audio_capture_read(AUDIO_CLIP *clip)
{
    FILE *file = fopen(wav_path.c_str(), "rb");
    // On failure the clip is left as it was.
    if (!file || data_offset < 0 || fseek(file, data_offset, SEEK_SET) != 0) {
        if (file)
            fclose(file);
        return false;
    }
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    fclose(file);
    clip->rate = RATE;
    clip->channels = CHANNELS;
    // Dividing first keeps whole frames only: 10 bytes are 2 frames, so 4 values.
    const size_t values = bytes.size() / FRAME_BYTES * CHANNELS;
    clip->samples.resize(values);
    // The cast restores the sign: bytes 00 C0 make 0xC000, which is -16384 and becomes -0.5.
    for (size_t i = 0; i < values; ++i)
        clip->samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8) / 32768.0f;
    return true;
}

float audio_clip_level(const AUDIO_CLIP &clip, int channel, double from, double to)
{
    // Negative times are raised to 0 before the conversion to an unsigned type. At 44100 Hz, 0.5 s
    // is frame 22050; `last` is exclusive and stops at the clip's end.
    const size_t first = static_cast<size_t>(std::max(0.0, from) * clip.rate);
    const size_t last = std::min(clip.frames(), static_cast<size_t>(std::max(0.0, to) * clip.rate));
    // A span that is empty or starts past the end of the clip reads as 0, the same as silence, so
    // a test must make sure that it recorded enough.
    if (first >= last)
        return 0.0f;
    double sum = 0.0;
    for (size_t frame = first; frame < last; ++frame) {
        const double value = clip.samples[frame * clip.channels + channel];
        sum += value * value;
    }
    // Over whole periods, a sine of peak 0.25 gives about 0.177.
    return static_cast<float>(std::sqrt(sum / static_cast<double>(last - first)));
}

float audio_clip_level(const AUDIO_CLIP &clip, double from, double to)
{
    const float left = audio_clip_level(clip, 0, from, to);
    const float right = audio_clip_level(clip, 1, from, to);
    // Averages the squares, not the levels: 0.3 on the left and 0 on the right give about 0.212.
    // The clip must have two channels.
    return std::sqrt((left * left + right * right) / 2.0f);
}

std::vector<std::pair<double, double>> audio_clip_loud_runs(const AUDIO_CLIP &clip, double from,
                                                            double window, float threshold)
{
    std::vector<std::pair<double, double>> runs;
    bool in_run = false;
    // Only whole windows are measured; a shorter rest at the end of the clip is left out.
    for (double t = from; t + window <= clip.seconds(); t += window) {
        const bool loud = audio_clip_level(clip, t, t + window) > threshold;
        // A run starts with both ends equal, and further loud windows move its second end. With
        // windows of 0.01 s, loud ones at 0.10, 0.11 and 0.12 give the pair (0.10, 0.12), so the
        // sound itself lasts until about 0.13. One quiet window splits a run in two.
        if (loud && !in_run)
            runs.emplace_back(t, t);
        if (loud)
            runs.back().second = t;
        in_run = loud;
    }
    return runs;
}

float audio_clip_tone(const AUDIO_CLIP &clip, int channel, double frequency, double from, double to)
{
    const size_t first = static_cast<size_t>(std::max(0.0, from) * clip.rate);
    const size_t last = std::min(clip.frames(), static_cast<size_t>(std::max(0.0, to) * clip.rate));
    if (first >= last)
        return 0.0f;
    // Correlating with both a cosine and a sine makes the result independent of the tone's phase.
    double re = 0.0, im = 0.0;
    for (size_t frame = first; frame < last; ++frame) {
        const double phase = 2.0 * M_PI * frequency * static_cast<double>(frame) / clip.rate;
        const double value = clip.samples[frame * clip.channels + channel];
        re += value * std::cos(phase);
        im += value * std::sin(phase);
    }
    // Over whole periods a sine of peak A sums to A times half the frame count, hence the factor
    // 2. A span of few periods, or other tones close by, blurs the result.
    return static_cast<float>(2.0 * std::hypot(re, im) / static_cast<double>(last - first));
}

namespace
{

// Guards gate_shut, which the test's thread changes while a loader thread may be waiting on it.
std::mutex gate_mutex;
std::condition_variable gate_changed;
bool gate_shut = false;
// Atomic because audio_gate_opens reads it without taking the mutex.
std::atomic<int> gate_opens{0};
ALLEGRO_FILE_INTERFACE gate;
const ALLEGRO_FILE_INTERFACE *standard = nullptr; // what the gate forwards to

ALLEGRO_FILE *inner(ALLEGRO_FILE *file)
{
    // The userdata of a gate file is the standard file that gate_fopen returned for it.
    return static_cast<ALLEGRO_FILE *>(al_get_file_userdata(file));
}

void *gate_fopen(const char *path, const char *mode)
{
    std::unique_lock<std::mutex> lock(gate_mutex);
    // Waiting releases the mutex, so audio_gate_open can take it; the condition is checked again
    // after every wake-up.
    gate_changed.wait(lock, [] { return !gate_shut; });
    // Counts opens that passed the gate, including those that then fail. A thread still waiting is
    // not counted.
    ++gate_opens;
    // The mutex is still held here, so opens run one at a time and audio_gate_shut waits for one
    // in progress.
    return al_fopen_interface(standard, path, mode);
}

bool gate_fclose(ALLEGRO_FILE *file)
{
    // Closes the wrapped file only; Allegro frees the outer handle itself.
    return al_fclose(inner(file));
}

size_t gate_fread(ALLEGRO_FILE *file, void *buffer, size_t size)
{
    return al_fread(inner(file), buffer, size);
}

size_t gate_fwrite(ALLEGRO_FILE *file, const void *buffer, size_t size)
{
    return al_fwrite(inner(file), buffer, size);
}

bool gate_fflush(ALLEGRO_FILE *file)
{
    return al_fflush(inner(file));
}

int64_t gate_ftell(ALLEGRO_FILE *file)
{
    return al_ftell(inner(file));
}

bool gate_fseek(ALLEGRO_FILE *file, int64_t offset, int whence)
{
    return al_fseek(inner(file), offset, whence);
}

bool gate_feof(ALLEGRO_FILE *file)
{
    return al_feof(inner(file));
}

int gate_ferror(ALLEGRO_FILE *file)
{
    return al_ferror(inner(file));
}

const char *gate_ferrmsg(ALLEGRO_FILE *file)
{
    return al_ferrmsg(inner(file));
}

void gate_fclearerr(ALLEGRO_FILE *file)
{
    al_fclearerr(inner(file));
}

int gate_fungetc(ALLEGRO_FILE *file, int c)
{
    return al_fungetc(inner(file), c);
}

off_t gate_fsize(ALLEGRO_FILE *file)
{
    return al_fsize(inner(file));
}

} // namespace

const ALLEGRO_FILE_INTERFACE *audio_gate_interface()
{
    // The standard interface is selected before it is fetched. If the gate were the current one,
    // it would otherwise be stored here and forward to itself. As a side effect, the first call
    // resets the calling thread's interface.
    if (!standard) {
        al_set_standard_file_interface();
        standard = al_get_new_file_interface();
    }
    // The order must match the members of ALLEGRO_FILE_INTERFACE. The table is static because open
    // files keep using it.
    gate = {gate_fopen, gate_fclose, gate_fread,   gate_fwrite,    gate_fflush,  gate_ftell, gate_fseek,
            gate_feof,  gate_ferror, gate_ferrmsg, gate_fclearerr, gate_fungetc, gate_fsize};
    return &gate;
}

void audio_gate_shut()
{
    std::lock_guard<std::mutex> lock(gate_mutex);
    // Files that are already open can still be read; only new opens wait.
    gate_shut = true;
}

void audio_gate_open()
{
    {
        std::lock_guard<std::mutex> lock(gate_mutex);
        gate_shut = false;
    }
    // Notifying after the mutex is released lets woken threads take it at once. A test that shut
    // the gate must call this before anything joins a thread waiting in gate_fopen.
    gate_changed.notify_all();
}

int audio_gate_opens()
{
    return gate_opens;
}

int audio_thread_count()
{
    int count = 0;
    if (DIR *tasks = opendir("/proc/self/task")) {
        // Linux lists one numbered directory per thread; the test on the first character skips "."
        // and "..". If the listing cannot be opened, the count is 0.
        while (const dirent *entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

std::vector<float> audio_tone(double seconds, double frequency, float amplitude)
{
    // A fraction of a sample is dropped; 0.4 s gives 17640 samples.
    std::vector<float> samples(static_cast<size_t>(seconds * RATE));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * frequency * i / RATE));
    return samples;
}

std::vector<float> audio_silence(double seconds)
{
    return std::vector<float>(static_cast<size_t>(seconds * RATE), 0.0f);
}

bool audio_write_wav(const std::string &path, const std::vector<float> &mono)
{
    std::string out = "RIFF";
    const uint32_t data_bytes = static_cast<uint32_t>(mono.size() * 2);
    // The size leaves out the first 8 bytes of the file: 4 for "WAVE", 24 for the format chunk and
    // 8 for the data chunk's header make 36. With 17640 samples it is 36 + 35280 = 35316.
    put32(out, 36 + data_bytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1);
    put32(out, RATE);
    // Bytes per second, then bytes per frame: one channel of two bytes.
    put32(out, RATE * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, data_bytes);
    for (float value : mono)
        put16(out, static_cast<uint16_t>(to_pcm(value)));
    return audio_write_file(path, out);
}

bool audio_write_xm(const std::string &path, const std::vector<int> &orders, int restart, int rows)
{
    constexpr int XM_CHANNELS = 2;
    std::string out = "Extended Module: ";
    put_text(out, "audio test", 20);
    out.push_back('\x1a');
    put_text(out, "vexmoor tests", 20);
    put16(out, 0x0104);
    // 4 bytes for this field, 16 for the eight 16-bit fields after it and 256 for the order table.
    put32(out, 276); // header size, counted from this field
    put16(out, static_cast<unsigned>(orders.size()));
    put16(out, static_cast<unsigned>(restart));
    put16(out, XM_CHANNELS);
    put16(out, 2);   // patterns
    put16(out, 1);   // instruments
    put16(out, 1);   // linear frequency table
    put16(out, 6);   // ticks per row
    put16(out, 125); // beats per minute: a tick is 20 ms, a row 120 ms
    // The table has a fixed size whatever the song's length; unused entries stay 0.
    std::string order_table(256, '\0');
    for (size_t i = 0; i < orders.size() && i < 256; ++i)
        order_table[i] = static_cast<char>(orders[i]);
    out += order_table;

    // Pattern 0 starts a note of the looped instrument; pattern 1 sets the volume to 0 (effect C00).
    for (int pattern = 0; pattern < 2; ++pattern) {
        std::string data;
        for (int row = 0; row < rows; ++row) {
            for (int channel = 0; channel < XM_CHANNELS; ++channel) {
                if (row == 0 && channel == 0 && pattern == 0) {
                    // The high bit marks a packed cell and the low bits tell which fields follow:
                    // 1 for the note, 2 for the instrument.
                    data += "\x83\x31\x01"; // note C-4, instrument 1
                } else if (row == 0 && channel == 0) {
                    // 0x98 announces an effect (8) and its parameter (16). The parameter is 0 and
                    // is pushed separately, since appending a C string stops at a zero byte.
                    data += "\x98\x0c";
                    data.push_back('\0');
                } else {
                    // An empty cell still takes one byte, so that the reader stays in step.
                    data.push_back('\x80');
                }
            }
        }
        // The pattern header's length: 4 + 1 + 2 + 2 bytes. With 4 rows, either pattern packs into
        // 3 + 7 = 10 bytes.
        put32(out, 9);
        out.push_back('\0');
        put16(out, static_cast<unsigned>(rows));
        put16(out, static_cast<unsigned>(data.size()));
        out += data;
    }

    // One instrument of one 16-bit sample: a looped sine of 64 samples.
    constexpr int LENGTH = 64;
    // The instrument header's length, from this field to the 22 reserved bytes: 29 + 4 + 192 + 14
    // + 2 + 22.
    put32(out, 263);
    put_text(out, "sine", 22);
    out.push_back('\0');
    put16(out, 1);
    // The length of the sample header that starts at the next 32-bit size: 12 + 6 + 22 bytes.
    put32(out, 40);
    out += std::string(96 + 48 + 48, '\0'); // note map, volume and panning envelopes
    out += std::string(8 + 2 + 4, '\0');    // envelope counts and loops, types, vibrato
    put16(out, 0);                          // fade-out
    out += std::string(22, '\0');
    // Sample length, loop start and loop length are in bytes, so the loop covers all 128.
    put32(out, LENGTH * 2);
    put32(out, 0);
    put32(out, LENGTH * 2);
    out.push_back('\x40'); // volume 64
    out.push_back('\0');   // fine-tune
    out.push_back('\x11'); // forward loop, 16 bit
    out.push_back('\x80'); // centre
    out.push_back('\0');   // relative note
    out.push_back('\0');
    put_text(out, "sine", 22);
    int16_t previous = 0;
    for (int i = 0; i < LENGTH; ++i) {
        // The 64 samples hold exactly one period, so the loop joins without a click.
        const int16_t value = to_pcm(0.25f * static_cast<float>(std::sin(2.0 * M_PI * i / LENGTH)));
        // XM stores each sample as the difference from the one before, starting from 0: the values
        // 0, 803, 1598 are written as 0, 803, 795.
        put16(out, static_cast<uint16_t>(static_cast<int16_t>(value - previous)));
        previous = value;
    }
    return audio_write_file(path, out);
}

bool audio_write_file(const std::string &path, const std::string &contents)
{
    // Binary mode keeps the bytes as given. If the file cannot be opened, the write fails as well
    // and the result is false.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << contents;
    return static_cast<bool>(file);
}
