// Replays: the file format (a fixed header, then the inputs compressed with zstd), its limits, the
// recorder that watches the controls of every game, and the source that feeds a replay back.
#include "game/record/replay.h"

#include "game/play/game.h"
#include "game/record/bot.h"
#include "game/settings.h"
#include "ovx/file.h"
#include "ovx/ovx.h"

#include <zstd.h>

#include <cmath>
#include <cstdio>
#include <cstring>

// Game controls pass through two hooks here: observe appends each input read to the recorder's own
// REPLAY, and feed hands out the inputs of a replay being played. One file-wide recorder holds
// both states, so one recording and one playback exist at a time. replay_record_start must come
// before replay_record_finish, which completes the record and, when replay_keep_files is set,
// writes it to the data directory. Encoding writes a little-endian header and a zstd body;
// decoding checks each header field against its limit before it unpacks the body and rebuilds the
// inputs.
bool replay_keep_files = true;

namespace
{

// 60 ticks a second for 20 minutes, 72,000 inputs; a longer game still records, but the vector
// then reallocates.
constexpr size_t RECORDED_TICKS_RESERVED = 60 * 60 * 20; // a long game records without growing
constexpr const char *LAST_REPLAY = "last.vxr";
constexpr const char *BEST_REPLAY[GAME_MODES] = {"best-story.vxr", "best-story-easy.vxr", "best-eternal.vxr"};

// The recorder and the playback, with their values before start-up.
struct RECORDER {
    // Owned here and reused by each game; replay_recorded gives out a pointer to it, so its
    // contents change when the next recording starts.
    REPLAY recording = {};
    bool recording_on = false;
    // True only between a successful finish and the next start; replay_recorded and
    // replay_keep_pending refuse while it is false.
    bool recording_complete = false;
    const REPLAY *playing = nullptr; // fed back as the controls, when not null
    size_t play_position = 0;
};

// Shared by recording and playback, which use separate fields, so a game that is fed a replay can
// be recorded at the same time.
RECORDER recorder;

// Bytes of one input in each layout: held bits; held bits, button, pointer; four axes.
size_t input_size(int32_t layout)
{
    // The sizes must match what write_input emits: mouse is 1 + 1 + 4 + 4 = 10 bytes, analog is 16
    // bytes of 4-byte floats. 0 means the layout cannot be held in a replay, which limits_kept,
    // replay_decode and replay_record_start all test for.
    switch (layout) {
    case CONTROLLER_TYPE_NORMAL:
        return 1;
    case CONTROLLER_TYPE_MOUSE:
        return 10;
    case CONTROLLER_TYPE_ANALOG:
        return 16;
    default:
        return 0;
    }
}

// Little-endian fields whatever the machine, so replays travel.
struct WRITER {
    std::vector<uint8_t> &out;
    // Keeps the low 8 bits only, which u16 relies on for its high byte: u16(0x1234) writes 34 and
    // then 12.
    void u8(uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v)
    {
        u8(v & 0xFF);
        u8(v >> 8);
    }
    void u32(uint32_t v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void u64(uint64_t v)
    {
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(v >> 32));
    }
    void f32(float f)
    {
        uint32_t v;
        // Copies the bits unchanged, so playback gets exactly the float the logic read and no
        // rounding can make the game diverge.
        memcpy(&v, &f, sizeof v);
        u32(v);
    }
};

// Reads without any bounds check and moves p on; the caller must have made sure that enough bytes
// remain.
struct READER {
    const uint8_t *p;
    uint32_t u8() { return *p++; }
    uint32_t u16()
    {
        // The low part is read in a statement of its own because C++ does not fix the order in
        // which the operands of | are evaluated, and each read moves p.
        uint32_t lo = u8();
        return lo | u8() << 8;
    }
    uint32_t u32()
    {
        uint32_t lo = u16();
        return lo | u16() << 16;
    }
    uint64_t u64()
    {
        uint64_t lo = u32();
        return lo | uint64_t{u32()} << 32;
    }
    float f32()
    {
        uint32_t v = u32();
        float f;
        memcpy(&f, &v, sizeof f);
        return f;
    }
};

// Writes the fields in the order read_input takes them back; a change to one needs the same change
// in the other, in input_size and in the format version.
void write_input(WRITER &w, int32_t layout, const PLAYER_INPUT &in)
{
    if (layout == CONTROLLER_TYPE_ANALOG) {
        for (float a : in.axis)
            w.f32(a);
        return;
    }
    w.u8(in.held);
    if (layout == CONTROLLER_TYPE_MOUSE) {
        w.u8(in.button);
        w.f32(in.x);
        w.f32(in.y);
    }
}

// A non-finite pointer or axis would make NaN positions that the logic was never meant to meet.
bool read_input(READER &r, int32_t layout, PLAYER_INPUT *in)
{
    *in = PLAYER_INPUT{};
    // An analog input carries axes alone, so held, button and pointer keep the defaults of a fresh
    // PLAYER_INPUT.
    if (layout == CONTROLLER_TYPE_ANALOG) {
        for (float &a : in->axis) {
            a = r.f32();
            if (!std::isfinite(a))
                return false;
        }
        return true;
    }
    in->held = static_cast<uint8_t>(r.u8());
    if (layout == CONTROLLER_TYPE_MOUSE) {
        // The raw byte is kept for the test below: a button byte of 2 would turn into true, yet it
        // is refused, as write_input stores a flag.
        uint32_t button = r.u8();
        in->button = button != 0;
        in->x = r.f32();
        in->y = r.f32();
        return button <= 1 && std::isfinite(in->x) && std::isfinite(in->y);
    }
    return true;
}

// Always returns false, so that a check can set the reason and leave in one statement; callers
// with no use for the reason pass null.
bool fail(std::string *reason, const char *why)
{
    if (reason)
        *reason = why;
    return false;
}

// What replay_encode demands before writing. Fewer inputs than ticks are allowed, more are not,
// and an unknown flag bit is refused just as replay_decode refuses it.
bool limits_kept(const REPLAY &r)
{
    return r.mode >= 0 && r.mode < GAME_MODES && input_size(r.layout) > 0 && r.ticks >= 0 &&
           r.ticks <= REPLAY_MAX_TICKS && r.input.size() <= static_cast<size_t>(r.ticks) && r.score >= 0 &&
           r.level >= 0 && (r.flags & ~REPLAY_FLAG_BOT) == 0;
}

void feed(PLAYER_INPUT *in)
{
    // Once the inputs run out, *in is left as the caller passed it and the position stays at the
    // end.
    if (recorder.playing && recorder.play_position < recorder.playing->input.size())
        *in = recorder.playing->input[recorder.play_position++];
}

void observe(PLAYER_INPUT *in)
{
    // Stops growing at REPLAY_MAX_TICKS, 432,000 inputs, which bounds the memory of an endless
    // game; replay_record_finish drops a game that ran longer.
    if (recorder.recording_on && recorder.recording.input.size() < static_cast<size_t>(REPLAY_MAX_TICKS))
        recorder.recording.input.push_back(*in);
}

// Written beside its final name and moved over it, so a crash never leaves half a replay.
void keep_file(const char *name)
{
    // part has 16 bytes more than path, enough for ".part" after the longest path.
    char path[1024] = "", part[1040];
    if (!ovx_data_path || !ovx_get_filename(ovx_data_path, name, path, sizeof path) || !path[0])
        return;
    ovx_setup_directories(ovx_data_path);
    snprintf(part, sizeof part, "%s.part", path);
    if (replay_save(recorder.recording, part) && rename(part, path) == 0)
        return;
    remove(part);
}

void keep_files()
{
    keep_file(LAST_REPLAY);
    char path[1024] = "";
    const char *best = BEST_REPLAY[recorder.recording.mode];
    if (!ovx_data_path || !ovx_get_filename(ovx_data_path, best, path, sizeof path) || !path[0])
        return;
    REPLAY held;
    // The held file gives way when it cannot be loaded, which includes one of another logic
    // version, or when its score is lower. On an equal score the older replay stays.
    if (!replay_load(path, &held, nullptr) || held.score < recorder.recording.score)
        keep_file(best);
}

// Ids come from the score queue's file, which the user may edit: hexadecimal digits only, so a
// name made from one stays inside the data directory.
bool pending_path(const char *id, char *path, int size)
{
    // At most 64 digits, so "pending-" (8), the id, ".vxr" (4) and the terminator take 77 bytes
    // and fit name.
    size_t n = strlen(id);
    if (n == 0 || n > 64 || strspn(id, "0123456789abcdef") != n || !ovx_data_path)
        return false;
    char name[80];
    snprintf(name, sizeof name, "pending-%s.vxr", id);
    path[0] = '\0';
    return ovx_get_filename(ovx_data_path, name, path, size) && path[0];
}

} // namespace

void replay_reset()
{
    // Playback stops as well, since playing becomes null; the input hooks themselves are not
    // touched, and feed and observe do nothing until the recorder is used again.
    replay_keep_files = true;
    recorder = RECORDER{};
}

int32_t replay_shown_level()
{
    bool story = session.game_mode != GAME_MODE_ETERNAL;
    // current_level counts from 0, so 1 is added, except in a story game past 9: there 9 and 10
    // both show as 10, and 11 shows as 11.
    return story && session.current_level > 9 ? session.current_level : session.current_level + 1;
}

bool replay_encode(const REPLAY &replay, std::vector<uint8_t> *bytes)
{
    // Checked before *bytes is cleared, so a refused replay leaves the caller's buffer alone.
    if (!limits_kept(replay))
        return false;
    std::vector<uint8_t> raw;
    raw.reserve(replay.input.size() * input_size(replay.layout));
    WRITER body{raw};
    for (const PLAYER_INPUT &in : replay.input)
        write_input(body, replay.layout, in);

    bytes->clear();
    WRITER w{*bytes};
    for (char c : REPLAY_MAGIC)
        w.u8(static_cast<uint8_t>(c));
    w.u16(REPLAY_FORMAT_VERSION);
    w.u8(static_cast<uint32_t>(replay.mode));
    w.u8(static_cast<uint32_t>(replay.layout));
    // The last byte is forced to 0 because replay_decode refuses a version without a terminator
    // there.
    for (int i = 0; i < REPLAY_VERSION_SIZE; i++)
        w.u8(i < REPLAY_VERSION_SIZE - 1 ? static_cast<uint8_t>(replay.game_version[i]) : 0);
    w.u64(replay.seed);
    w.u32(static_cast<uint32_t>(replay.ticks));
    w.u32(static_cast<uint32_t>(replay.score));
    w.u32(static_cast<uint32_t>(replay.level));
    w.u32(static_cast<uint32_t>(replay.input.size()));

    ZSTD_CCtx *cctx = ZSTD_createCCtx();
    if (!cctx)
        return false;
    // The frame's checksum turns a damaged file into a refusal rather than a different game.
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 9);
    // The worst-case size, so compression cannot fail for lack of room.
    std::vector<uint8_t> packed(ZSTD_compressBound(raw.size()));
    size_t n = ZSTD_compress2(cctx, packed.data(), packed.size(), raw.data(), raw.size());
    ZSTD_freeCCtx(cctx);
    if (ZSTD_isError(n))
        return false;
    // The packed size is known only after compression, so the last two header fields are written
    // here, before the body.
    w.u32(static_cast<uint32_t>(n));
    w.u32(replay.flags);
    bytes->insert(bytes->end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(n));
    return bytes->size() <= REPLAY_MAX_SIZE;
}

bool replay_logic_known(const REPLAY &replay)
{
    return strcmp(replay.game_version, GAME_LOGIC_VERSION) == 0;
}

// On false, *replay may be partly filled and must not be used.
bool replay_decode(const uint8_t *bytes, size_t size, REPLAY *replay, std::string *reason, bool any_version)
{
    if (size > REPLAY_MAX_SIZE)
        return fail(reason, "larger than any replay");
    // The shorter format 1 header is enough for the magic and the format number; the full length
    // is tested again once the format is known.
    if (size < REPLAY_FORMAT_1_HEADER_SIZE)
        return fail(reason, "shorter than a replay header");
    if (memcmp(bytes, REPLAY_MAGIC, sizeof REPLAY_MAGIC) != 0)
        return fail(reason, "not a replay");
    READER r{bytes + REPLAY_FORMAT_AT};
    uint32_t format = r.u16();
    if (format != 1 && format != REPLAY_FORMAT_VERSION)
        return fail(reason, "another replay format version");
    size_t header = format == 1 ? REPLAY_FORMAT_1_HEADER_SIZE : REPLAY_HEADER_SIZE;
    if (size < header)
        return fail(reason, "shorter than a replay header");
    replay->mode = static_cast<int32_t>(r.u8());
    replay->layout = static_cast<int32_t>(r.u8());
    memcpy(replay->game_version, r.p, REPLAY_VERSION_SIZE);
    r.p += REPLAY_VERSION_SIZE;
    // Must precede replay_logic_known, whose strcmp needs a terminator inside the array.
    if (replay->game_version[REPLAY_VERSION_SIZE - 1] != '\0')
        return fail(reason, "unterminated game version");
    if (!any_version && !replay_logic_known(*replay))
        return fail(reason, "recorded by another version of the game");
    replay->seed = r.u64();
    // Declarators in one declaration are evaluated left to right, so these five reads follow the
    // file's order.
    uint32_t ticks = r.u32(), score = r.u32(), level = r.u32(), inputs = r.u32(), packed = r.u32();
    replay->flags = format == 1 ? 0 : r.u32();
    if (replay->flags & ~REPLAY_FLAG_BOT)
        return fail(reason, "unknown flags");
    if (replay->mode >= GAME_MODES)
        return fail(reason, "unknown game mode");
    if (input_size(replay->layout) == 0)
        return fail(reason, "unknown control layout");
    if (ticks > static_cast<uint32_t>(REPLAY_MAX_TICKS))
        return fail(reason, "longer than any game");
    if (inputs > ticks)
        return fail(reason, "more inputs than ticks");
    // Tested while unsigned: beyond INT32_MAX the casts below would give negative numbers.
    if (score > INT32_MAX || level > INT32_MAX)
        return fail(reason, "score or level out of range");
    // Equality also refuses a file with extra bytes after the body.
    if (packed != size - header)
        return fail(reason, "body size does not match the file");
    replay->ticks = static_cast<int32_t>(ticks);
    replay->score = static_cast<int32_t>(score);
    replay->level = static_cast<int32_t>(level);

    // The header bounds the output before anything is decompressed.
    size_t expected = size_t{inputs} * input_size(replay->layout);
    const uint8_t *body = bytes + header;
    // zstd reports an unknown size or a bad frame as values near the top of the 64-bit range,
    // which can never equal expected, at most 432,000 * 16 = 6,912,000.
    unsigned long long content = ZSTD_getFrameContentSize(body, packed);
    if (content != expected)
        return fail(reason, "damaged input data");
    std::vector<uint8_t> raw(expected);
    size_t n = ZSTD_decompress(raw.data(), raw.size(), body, packed);
    if (ZSTD_isError(n) || n != expected)
        return fail(reason, "damaged input data");
    replay->input.resize(inputs);
    // raw holds exactly inputs * input_size bytes, so the unchecked reader ends at its end.
    READER in{raw.data()};
    for (PLAYER_INPUT &i : replay->input) {
        if (!read_input(in, replay->layout, &i))
            return fail(reason, "input out of range");
    }
    return true;
}

bool replay_save(const REPLAY &replay, const char *filename)
{
    std::vector<uint8_t> bytes;
    if (!replay_encode(replay, &bytes))
        return false;
    FILE *fp = fopen(filename, "wb");
    if (!fp)
        return false;
    bool written = fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    // fclose runs first so the file is closed even after a short write; its result counts because
    // buffered bytes may fail only then.
    return fclose(fp) == 0 && written;
}

bool replay_load(const char *filename, REPLAY *replay, std::string *reason, bool any_version)
{
    if (!ovx_is_regular_file(filename, static_cast<int64_t>(REPLAY_MAX_SIZE)))
        return fail(reason, "no readable file of at most the largest replay's size");
    FILE *fp = fopen(filename, "rb");
    if (!fp)
        return fail(reason, "cannot be opened");
    // One byte above the limit, so a file that grew after the check reads as too large and
    // replay_decode refuses it.
    std::vector<uint8_t> bytes(REPLAY_MAX_SIZE + 1);
    size_t n = fread(bytes.data(), 1, bytes.size(), fp);
    bool read_error = ferror(fp);
    fclose(fp);
    if (read_error)
        return fail(reason, "cannot be read");
    return replay_decode(bytes.data(), n, replay, reason, any_version);
}

void replay_record_start()
{
    snprintf(recorder.recording.game_version, sizeof recorder.recording.game_version, "%s",
             GAME_LOGIC_VERSION);
    recorder.recording.mode = session.game_mode;
    recorder.recording.layout = settings.controller_type;
    // The generator's state now is the seed, so this has to run before the game draws its first
    // random number.
    recorder.recording.seed = session.rng_state;
    recorder.recording.ticks = 0;
    recorder.recording.score = recorder.recording.level = 0;
    recorder.recording.flags = player_input_source == bot_input ? REPLAY_FLAG_BOT : 0;
    recorder.recording.input.clear();
    recorder.recording.input.reserve(RECORDED_TICKS_RESERVED);
    // In a layout without a size the observer is still installed but stores nothing, and finish
    // returns at once.
    recorder.recording_on = input_size(settings.controller_type) > 0;
    recorder.recording_complete = false;
    player_input_observer = observe;
}

void replay_record_finish()
{
    if (!recorder.recording_on)
        return;
    // Cleared first, so a second call for the same game does nothing.
    recorder.recording_on = false;
    // A game longer than any replay may be is played on, unrecorded.
    if (session.ticks_played > REPLAY_MAX_TICKS)
        return;
    recorder.recording.ticks = session.ticks_played;
    recorder.recording.score = session.score;
    recorder.recording.level = replay_shown_level();
    recorder.recording_complete = true;
    if (replay_keep_files)
        keep_files();
}

bool replay_find_kept(int32_t mode, int32_t score, REPLAY *replay)
{
    if (mode < 0 || mode >= GAME_MODES || !ovx_data_path)
        return false;
    // The best replay is tried before the last; both mode and score must match, and *replay may
    // hold a rejected one when this returns false.
    for (const char *name : {BEST_REPLAY[mode], LAST_REPLAY}) {
        char path[1024] = "";
        if (ovx_get_filename(ovx_data_path, name, path, sizeof path) && path[0] &&
            replay_load(path, replay, nullptr) && replay->mode == mode && replay->score == score)
            return true;
    }
    return false;
}

bool replay_recorded(const REPLAY **replay)
{
    if (recorder.recording_complete)
        *replay = &recorder.recording;
    return recorder.recording_complete;
}

bool replay_keep_pending(const char *id)
{
    char path[1024];
    if (!recorder.recording_complete || !pending_path(id, path, sizeof path))
        return false;
    ovx_setup_directories(ovx_data_path);
    return replay_save(recorder.recording, path);
}

bool replay_take_pending(const char *id, std::vector<uint8_t> *bytes)
{
    char path[1024];
    if (!pending_path(id, path, sizeof path) ||
        !ovx_is_regular_file(path, static_cast<int64_t>(REPLAY_MAX_SIZE)))
        return false;
    FILE *fp = fopen(path, "rb");
    if (!fp)
        return false;
    // The raw bytes are handed over undecoded, cut below to the length read; the file is then
    // removed, so a second call for the id finds nothing.
    bytes->resize(REPLAY_MAX_SIZE);
    size_t n = fread(bytes->data(), 1, bytes->size(), fp);
    fclose(fp);
    bytes->resize(n);
    remove(path);
    return n > 0;
}

void replay_play(const REPLAY *replay)
{
    // Only the pointer is kept. The position restarts at 0, so the same replay can be played
    // repeatedly.
    recorder.playing = replay;
    recorder.play_position = 0;
    player_input_source = replay ? feed : nullptr;
}

size_t replay_played_inputs()
{
    return recorder.play_position;
}
