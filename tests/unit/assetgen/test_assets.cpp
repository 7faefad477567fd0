// The generated data directory, loaded through Allegro the way the game loads it.
#include "support/ocr.h"
#include "support/test_env.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_acodec.h>
#include <allegro5/allegro_audio.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_image.h>
#include <allegro5/allegro_ttf.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

std::string data_path(const std::string &rel)
{
    return test_build_dir() + "/data/" + rel;
}

// Reads in binary mode so bytes come back unchanged. A file that cannot be opened gives an empty
// string, so callers that check for content also catch a missing file.
std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// One display for the whole run, so bitmaps load as the game's video bitmaps do.
class Assets : public testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        // The order matters: the system comes first, then the font addon before the TTF addon that
        // plugs into it, and the display last so that bitmaps loaded afterwards can live on it.
        ASSERT_TRUE(al_init());
        ASSERT_TRUE(al_init_image_addon());
        ASSERT_TRUE(al_init_font_addon());
        ASSERT_TRUE(al_init_ttf_addon());
        if (!display)
            display = al_create_display(640, 480);
    }
    static void TearDownTestSuite()
    {
        if (display)
            al_destroy_display(display);
        // Back to null so that a repeated run of the suite in the same process creates a new
        // display instead of using the destroyed one.
        display = nullptr;
    }
    // A fatal failure here keeps the test body from running, so tests in this fixture can load
    // bitmaps without checking the display again.
    void SetUp() override { ASSERT_NE(display, nullptr) << "needs an X display (run under xvfb-run)"; }

    static ALLEGRO_DISPLAY *display;
};
ALLEGRO_DISPLAY *Assets::display = nullptr;

// A loaded bitmap, freed at the end of the scope.
struct Bitmap {
    // Null when the file did not load. Tests assert on it before calling w(), h() or at(), which
    // pass it straight to Allegro; the destructor may still run, as al_destroy_bitmap does nothing
    // for null.
    ALLEGRO_BITMAP *bmp;
    explicit Bitmap(const std::string &rel) : bmp(al_load_bitmap(data_path("graphics/" + rel).c_str())) {}
    ~Bitmap() { al_destroy_bitmap(bmp); }
    int w() const { return al_get_bitmap_width(bmp); }
    int h() const { return al_get_bitmap_height(bmp); }
    ALLEGRO_COLOR at(int x, int y) const { return al_get_pixel(bmp, x, y); }
};

float luminance(ALLEGRO_COLOR c)
{
    return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
}

struct Size {
    const char *file;
    int w, h;
};

// Sizes the game's drawing code depends on.
const Size fixed_sizes[] = {
    {"player.png", 32, 32},      {"demon.png", 32, 32},      {"archdemon.png", 32, 32},
    {"player_shot.png", 16, 16}, {"enemy_shot.png", 16, 16}, {"spirit0.png", 16, 16},
    {"spirit1.png", 16, 16},     {"crosshair.png", 16, 16},  {"dark_orb_shield.png", 16, 16},
    {"dark_orb0.png", 64, 64},   {"dark_orb1.png", 64, 64},  {"radar_dot.png", 4, 4},
    {"logo.png", 400, 400},      {"bg00.png", 640, 480},     {"bg01.png", 640, 480},
    {"bg02.png", 640, 480},      {"bg03.png", 640, 480},     {"bg04.png", 640, 480},
    {"bg05.png", 640, 480},      {"bg06.png", 640, 480},     {"bg07.png", 640, 480},
    {"bg08.png", 640, 480},      {"bg09.png", 640, 480},     {"bg10.png", 640, 480},
};

TEST_F(Assets, EveryImageLoadsAtItsSize)
{
    for (const Size &s : fixed_sizes) {
        Bitmap b(s.file);
        ASSERT_NE(b.bmp, nullptr) << s.file;
        EXPECT_EQ(b.w(), s.w) << s.file;
        EXPECT_EQ(b.h(), s.h) << s.file;
    }
    // No exact size is demanded of these images, just that they load and have an area.
    for (const char *f : {"cursor.png", "player_shot_particle.png", "radar.png", "title_logo.png",
                          "title_logo_eyes.png", "intro_pixel.png", "icon.png"}) {
        Bitmap b(f);
        ASSERT_NE(b.bmp, nullptr) << f;
        EXPECT_GT(b.w() * b.h(), 0) << f;
    }
}

TEST_F(Assets, SpritesStandOnTransparencyWithSomethingToSee)
{
    for (const char *f : {"player.png", "demon.png", "archdemon.png", "player_shot.png", "enemy_shot.png",
                          "spirit0.png", "spirit1.png", "crosshair.png", "dark_orb_shield.png",
                          "dark_orb0.png", "dark_orb1.png", "player_shot_particle.png", "cursor.png"}) {
        Bitmap b(f);
        ASSERT_NE(b.bmp, nullptr) << f;
        int opaque = 0;
        for (int y = 0; y < b.h(); y++)
            for (int x = 0; x < b.w(); x++)
                opaque += b.at(x, y).a > 0.5f;
        // The bottom-right pixel stands for the corners: any alpha there would show as the edge of
        // a box around the sprite.
        EXPECT_EQ(b.at(b.w() - 1, b.h() - 1).a, 0.0f) << f << ": a corner is not clear";
        // The limits scale with the image. A 32x32 sprite has 1024 pixels, so it needs more than
        // 25 opaque ones and fewer than 768.
        EXPECT_GT(opaque, b.w() * b.h() / 40) << f << ": almost nothing is drawn";
        EXPECT_LT(opaque, b.w() * b.h() * 3 / 4) << f << ": fills its whole box";
    }
}

TEST_F(Assets, SpritesFaceRightAtAngleZero)
{
    // The eyes look along the heading, so the brightest pixels lie right of the centre.
    for (const char *f : {"demon.png", "archdemon.png"}) {
        Bitmap b(f);
        ASSERT_NE(b.bmp, nullptr);
        // Starts below any luminance, so the first opaque pixel is taken even if it is black. With
        // no opaque pixel at all, bx stays 0 and the checks below fail.
        float best = -1;
        int bx = 0;
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) {
                ALLEGRO_COLOR c = b.at(x, y);
                // Strictly greater, so among equally bright pixels the first in row order wins.
                if (c.a > 0.9f && luminance(c) > best) {
                    best = luminance(c);
                    bx = x;
                }
            }
        // The centre of a 32-pixel sprite is at 16, so 20 asks for a clear offset to the right
        // rather than a near tie.
        EXPECT_GT(bx, 20) << f;
        EXPECT_GT(best, 0.5f) << f << ": no glowing eyes";
    }
}

TEST_F(Assets, RadarDotsSitOnTheRing)
{
    Bitmap ring("radar.png"), dot("radar_dot.png");
    ASSERT_NE(ring.bmp, nullptr);
    ASSERT_NE(dot.bmp, nullptr);
    // The game centres the ring on the player with integer halves and puts dots at radius 40.
    int cx = ring.w() / 2, cy = ring.h() / 2;
    // Steps of 15 degrees probe 24 points around the circle.
    for (int deg = 0; deg < 360; deg += 15) {
        float a = deg * 3.14159265f / 180;
        // Subtracting a half turns a position into the index of the pixel whose centre is nearest.
        // At 30 degrees the offset is 40 * 0.866 = 34.64, less 0.5 is 34.14, so the pixel cx + 34
        // is read.
        int x = int(std::lround(cx + 40 * std::cos(a) - 0.5f)),
            y = int(std::lround(cy + 40 * std::sin(a) - 0.5f));
        EXPECT_GT(ring.at(x, y).a, 0.3f) << "angle " << deg;
    }
    // The centre and a point at radius 30 must be clear, which tells a ring from a filled disc.
    EXPECT_EQ(ring.at(cx, cy).a, 0.0f);
    EXPECT_EQ(ring.at(cx + 30, cy).a, 0.0f);
    // In the 4x4 dot these are two diagonal pixels of the middle 2x2 block, so the dot has to be
    // solid at its heart.
    EXPECT_GT(dot.at(1, 1).a, 0.9f);
    EXPECT_GT(dot.at(2, 2).a, 0.9f);
}

TEST_F(Assets, IntroSquareAndMakerLogoFitTheMosaic)
{
    Bitmap px("intro_pixel.png");
    ASSERT_NE(px.bmp, nullptr);
    // Indexes 1 to 10 must exist for the square tested below, so 11 is the least width and height
    // that will do.
    ASSERT_GE(px.w(), 11);
    ASSERT_GE(px.h(), 11);
    for (int y = 0; y < px.h(); y++)
        for (int x = 0; x < px.w(); x++) {
            // The white square is exactly 10x10 and starts at (1, 1). Pixels outside it must be
            // fully clear, and those inside fully opaque white, with no soft edge allowed.
            bool inside = x >= 1 && x <= 10 && y >= 1 && y <= 10;
            ALLEGRO_COLOR c = px.at(x, y);
            if (inside)
                EXPECT_TRUE(c.a == 1.0f && c.r == 1.0f && c.g == 1.0f && c.b == 1.0f) << x << "," << y;
            else
                EXPECT_EQ(c.a, 0.0f) << x << "," << y;
        }
    Bitmap logo("logo.png");
    ASSERT_NE(logo.bmp, nullptr);
    int opaque = 0;
    for (int r = 0; r < 40; r++)
        for (int c = 0; c < 40; c++) {
            unsigned char cr, cg, cb, ca;
            // Treats the 400x400 logo as 40x40 cells of 10 pixels and samples near each cell's
            // middle: cell (39, 39) reads pixel (395, 395). Unmapping to bytes makes "fully
            // opaque" a plain comparison with 255.
            al_unmap_rgba(logo.at(10 * c + 5, 10 * r + 5), &cr, &cg, &cb, &ca);
            opaque += ca == 255;
        }
    // Out of 1600 cells, more than 200 and fewer than 1024 must be opaque, so neither an empty nor
    // a filled logo passes.
    EXPECT_GT(opaque, 200);
    EXPECT_LT(opaque, 1024);
}

TEST_F(Assets, BackgroundsAreDarkOpaqueAndEachItsOwnPlace)
{
    std::vector<std::vector<float>> lum;
    for (int n = 0; n <= 10; n++) {
        char name[32];
        snprintf(name, sizeof name, "bg%02d.png", n);
        Bitmap b(name);
        ASSERT_NE(b.bmp, nullptr) << name;
        // One lock around the whole loop: without it al_get_pixel would lock and unlock the bitmap
        // for each sample, which is slow for a video bitmap.
        al_lock_bitmap(b.bmp, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_READONLY);
        std::vector<float> l;
        double sum = 0;
        int bright = 0;
        // A coarse grid of samples is plenty for brightness and likeness.
        for (int y = 2; y < 480; y += 4)
            for (int x = 2; x < 640; x += 4) {
                ALLEGRO_COLOR c = b.at(x, y);
                EXPECT_EQ(c.a, 1.0f);
                l.push_back(luminance(c));
                sum += l.back();
                bright += l.back() > 0.4f;
            }
        al_unlock_bitmap(b.bmp);
        double mean = sum / l.size();
        EXPECT_GT(mean, 0.03) << name << " is black";
        EXPECT_LT(mean, 0.14) << name << " is too bright for sprites to read";
        // The grid has 160 x 120 = 19200 samples, so fewer than 192 of them may be brighter than
        // 0.4. This catches small glaring areas that the mean would hide.
        EXPECT_LT(bright, int(l.size() / 100)) << name << " has too many bright spots";
        lum.push_back(l);
    }
    // Compares each pair once, by the mean absolute difference of luminance at the same grid
    // points. The lists must be equally long, which holds because the grid is fixed. Two
    // backgrounds with the same mean brightness still pass if their light lies in different
    // places.
    for (size_t i = 0; i < lum.size(); i++)
        for (size_t j = i + 1; j < lum.size(); j++) {
            double diff = 0;
            for (size_t k = 0; k < lum[i].size(); k++)
                diff += std::fabs(lum[i][k] - lum[j][k]);
            EXPECT_GT(diff / lum[i].size(), 0.01) << "bg" << i << " and bg" << j << " look alike";
        }
}

TEST_F(Assets, TitleLogoLeavesRoomForTheMenuAndShowsTheEyes)
{
    Bitmap logo("title_logo.png"), eyes("title_logo_eyes.png");
    ASSERT_NE(logo.bmp, nullptr);
    ASSERT_NE(eyes.bmp, nullptr);
    // Equal sizes let one pair of coordinates address both images in the overlap count below.
    EXPECT_EQ(logo.w(), eyes.w());
    EXPECT_EQ(logo.h(), eyes.h());
    ALLEGRO_FONT *big = al_load_ttf_font(data_path("fonts/isle_of_the_dead.ttf").c_str(), 60, 0);
    ALLEGRO_FONT *mid = al_load_ttf_font(data_path("fonts/isle_of_the_dead.ttf").c_str(), 24, 0);
    ASSERT_NE(big, nullptr);
    ASSERT_NE(mid, nullptr);
    // The title layout: gap, logo, gap, "Game", gap, copyright line, on a 480-line screen.
    float gap = (480.0f - al_get_font_line_height(mid) - (eyes.h() + al_get_font_line_height(big))) / 3;
    EXPECT_GE(gap, 12.0f);
    EXPECT_LE(eyes.w(), 640);
    al_destroy_font(big);
    al_destroy_font(mid);
    // The logo is drawn over the eyes, so the eyes must glow where the logo is clear.
    int seen = 0;
    // Counts a pixel when the eyes are opaque and bright there and the logo is almost clear. Eyes
    // that are drawn but covered by the logo add nothing.
    for (int y = 0; y < eyes.h(); y++)
        for (int x = 0; x < eyes.w(); x++)
            seen += eyes.at(x, y).a > 0.9f && luminance(eyes.at(x, y)) > 0.6f && logo.at(x, y).a < 0.05f;
    EXPECT_GT(seen, 60);
}

TEST_F(Assets, FontsLoadAtTheGameSizesWithTheirLicences)
{
    const struct {
        const char *font, *licence, *licence_title, *copyright;
    } fonts[] = {
        {"fonts/isle_of_the_dead.ttf", "fonts/isle_of_the_dead.LICENSE.txt",
         "SIL OPEN FONT LICENSE Version 1.1", "Copyright (c) 2009"},
        {"fonts/moor_text.otf", "fonts/moor_text.LICENSE.txt", "SIL Open Font License, Version 1.1",
         "Copyright \u00a9 2003"},
    };
    for (const auto &f : fonts) {
        SCOPED_TRACE(f.font);
        for (int size : {60, 36, 24, 16}) {
            ALLEGRO_FONT *font = al_load_ttf_font(data_path(f.font).c_str(), size, 0);
            ASSERT_NE(font, nullptr) << size;
            // A loose lower bound that shows the font yields real glyph widths: at size 16 the 13
            // characters must span more than 48 pixels.
            EXPECT_GT(al_get_text_width(font, "Score: 012345"), size * 3);
            al_destroy_font(font);
        }
        std::string licence = read_all(data_path(f.licence));
        EXPECT_NE(licence.find(f.licence_title), std::string::npos);
        EXPECT_NE(licence.find("Open Font License (OFL)"), std::string::npos) << "the licence's own text";
        EXPECT_NE(licence.find(f.copyright), std::string::npos);
        EXPECT_EQ(licence.find("\n ."), std::string::npos) << "packaging markup left in the licence";
    }
    EXPECT_FALSE(read_all(data_path("ovx.dat")).empty());
}

// The word of the title art, over black as the title shows it, read back by OCR.
TEST_F(Assets, TheTitleWordReadsVexmoor)
{
    std::vector<std::string> words = ocr_words(data_path("graphics/title_logo.png"));
    EXPECT_EQ(words, std::vector<std::string>{"Vexmoor"});
}

// Audio through OpenAL Soft's file backend: a real device whose output lands in a WAV file.
class AudioAssets : public testing::Test
{
  protected:
    // Prepares the configuration but opens no device. The variable and the driver choice must be
    // in place before SetUp installs audio, because they are read when the device is opened.
    static void SetUpTestSuite()
    {
        std::string dir = test_env_make_dir("audio");
        wav_path = dir + "/out.wav";
        std::string conf = dir + "/alsoft.conf";
        // The temporary stream is closed at the end of this statement, so the file is complete on
        // disk before anything reads it.
        std::ofstream(conf)
            << "[general]\ndrivers = wave\nfrequency = 44100\nchannels = stereo\nsample-type = int16\n"
               "[wave]\nfile = "
            << wav_path << "\n";
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        ASSERT_TRUE(al_init());
        al_set_config_value(al_get_system_config(), "audio", "driver", "openal");
    }
    void SetUp() override
    {
        // Each test opens the device afresh, so the WAV file holds that test's output only.
        ASSERT_TRUE(al_install_audio());
        ASSERT_TRUE(al_init_acodec_addon());
    }
    // Closes the device, so that the next SetUp can open it again and start a new WAV file.
    void TearDown() override { al_uninstall_audio(); }

    static std::string wav_path;
};
std::string AudioAssets::wav_path;

struct Level {
    double peak = 0, rms = 0; // of full scale
    size_t frames = 0;
    size_t clipped = 0; // samples at or beyond full scale
};

// Measures interleaved 16-bit samples, with all channels taken together. Here n counts single
// values, not frames: 88200 stereo values are 44100 frames. Empty input gives zeros.
Level measure(const int16_t *v, size_t n, size_t channels)
{
    Level l;
    double sum = 0;
    for (size_t i = 0; i < n; i++) {
        // Dividing by 32768 maps the lowest value, -32768, to exactly -1.0, so the peak never
        // exceeds 1.
        double x = v[i] / 32768.0;
        l.peak = std::max(l.peak, std::fabs(x));
        sum += x * x;
        // The limits are symmetric: -32767 counts as clipped just as 32767 does, along with
        // -32768.
        l.clipped += v[i] >= 32767 || v[i] <= -32767;
    }
    l.rms = n ? std::sqrt(sum / n) : 0;
    l.frames = n / channels;
    return l;
}

// The PCM data of a 16-bit WAV file written by the audio device (its sizes may be unfinished).
std::vector<int16_t> read_wav(const std::string &path)
{
    std::string b = read_all(path);
    // Skips the 12-byte RIFF header. After it come chunks with a 4-byte id, a 4-byte length and
    // then the contents.
    size_t pos = 12;
    while (pos + 8 <= b.size()) {
        uint32_t len;
        memcpy(&len, b.data() + pos + 4, 4);
        if (b.compare(pos, 4, "data") == 0) {
            // A length of 0 means the device has not filled it in yet, so everything up to the end
            // of the file is taken. The minimum also cuts off a length that reaches past the end.
            size_t start = pos + 8, end = std::min(b.size(), start + (len ? len : b.size()));
            std::vector<int16_t> out((end - start) / 2);
            memcpy(out.data(), b.data() + start, out.size() * 2);
            return out;
        }
        // Chunks are padded to an even size: one of length 5 takes 8 + 5 + 1 = 14 bytes.
        pos += 8 + len + (len & 1);
    }
    return {};
}

// Both limits are in seconds and inclusive.
struct Effect {
    const char *name;
    double min_secs, max_secs;
};

// How long each event's sound may last: short where it repeats often, long where it marks an end.
const Effect effects[] = {
    {"shoot", 0.04, 0.15},        {"enemy_shoot", 0.1, 0.4}, {"hit", 0.15, 0.6},
    {"powerup", 0.1, 0.5},        {"multiplier", 0.15, 0.6}, {"die", 0.5, 1.6},
    {"twin_shot", 0.3, 1.2},      {"triple_shot", 0.3, 1.2}, {"level_up", 0.4, 1.5},
    {"max_multiplier", 0.6, 2.0}, {"high_score", 0.6, 2.0},  {"game_over", 1.5, 4.0},
    {"orb_die", 1.5, 5.0},        {"rejected", 1.0, 4.0},    {"logo", 0.8, 3.0},
};

TEST_F(AudioAssets, EveryEffectLoadsFitsItsEventAndNeitherWhispersNorClips)
{
    for (const Effect &e : effects) {
        std::string path = data_path(std::string("sounds/") + e.name + ".ogg");
        ALLEGRO_SAMPLE *smp = al_load_sample(path.c_str());
        ASSERT_NE(smp, nullptr) << path;
        // Fatal, because the sample data is read as int16_t below and any other depth would be
        // misread.
        ASSERT_EQ(al_get_sample_depth(smp), ALLEGRO_AUDIO_DEPTH_INT16) << e.name;
        size_t channels = al_get_channel_count(al_get_sample_channels(smp));
        // The sample length is in frames, so dividing by the frequency gives seconds whatever the
        // channel count: 22050 frames at 44100 Hz last 0.5 s. For measure the length is multiplied
        // by the channels instead.
        double secs = double(al_get_sample_length(smp)) / al_get_sample_frequency(smp);
        Level l = measure(static_cast<const int16_t *>(al_get_sample_data(smp)),
                          al_get_sample_length(smp) * channels, channels);
        EXPECT_GE(secs, e.min_secs) << e.name;
        EXPECT_LE(secs, e.max_secs) << e.name;
        EXPECT_EQ(l.clipped, 0u) << e.name;
        // The peak must lie between 0.5 and 0.95, loud enough to hear with some headroom left. The
        // RMS limit below catches a sound that has one loud click and is otherwise near silence.
        EXPECT_LT(l.peak, 0.95) << e.name;
        EXPECT_GT(l.peak, 0.5) << e.name << " is not normalised";
        EXPECT_GT(l.rms, 0.03) << e.name << " is nearly silent";
        al_destroy_sample(smp);
    }
}

TEST_F(AudioAssets, EachModuleStreamsForOverAMinuteAndPlaysAudiblyWithoutClipping)
{
    // Allegro's own default voice and mixer, as the game plays through.
    ASSERT_TRUE(al_restore_default_mixer());
    ALLEGRO_MIXER *mixer = al_get_default_mixer();
    ASSERT_NE(mixer, nullptr);
    const double listen = 2.5;
    for (const char *track : {"title", "game", "boss"}) {
        std::string path = data_path(std::string("music/") + track + ".xm");
        // A stream left alive would keep its feeder thread running past the test.
        std::unique_ptr<ALLEGRO_AUDIO_STREAM, void (*)(ALLEGRO_AUDIO_STREAM *)> s(
            al_load_audio_stream(path.c_str(), 4, 4096), al_destroy_audio_stream);
        ASSERT_NE(s, nullptr) << path;
        // The module's own length, up to where its order loops back.
        EXPECT_GT(al_get_audio_stream_length_secs(s.get()), 60.0) << track;
        // The tracks share one growing WAV file, so this marks where the current track begins and
        // keeps earlier output out of its measurement.
        size_t before = read_wav(wav_path).size();
        ASSERT_TRUE(al_attach_audio_stream_to_mixer(s.get(), mixer));
        // The stream plays in the background once attached, so the test has to wait in real time
        // for the device to write.
        std::this_thread::sleep_for(std::chrono::duration<double>(listen));
        // Ends the stream before the file is read, so the track adds nothing more while it is
        // measured, and the next one starts alone on the mixer.
        s.reset();
        std::vector<int16_t> out = read_wav(wav_path);
        ASSERT_GT(out.size(), before) << "the device wrote nothing";
        Level l = measure(out.data() + before, out.size() - before, 2);
        // The device writes 44100 frames a second, so 2.5 s make 110250. Asking for more than 80
        // percent, 88200, leaves room for start-up and buffering delays.
        EXPECT_GT(l.frames, size_t(44100 * listen * 0.8)) << track;
        EXPECT_EQ(l.clipped, 0u) << track;
        EXPECT_GT(l.rms, 0.02) << track << " is nearly silent";
    }
}

// Every file below dir, by its path relative to dir, with its bytes.
std::map<std::string, std::string> tree(const std::string &dir)
{
    std::map<std::string, std::string> files;
    // Directories themselves are skipped, so an empty one leaves no trace in the result. Relative
    // names as keys let trees with different roots be compared.
    for (const auto &e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[std::filesystem::relative(e.path(), dir).string()] = read_all(e.path().string());
    return files;
}

TEST(AssetGenerator, TwoRunsWriteTheSameBytesAsTheBuild)
{
    std::string tool = test_build_dir() + "/bin-tools/assetgen";
    std::string a = test_env_make_dir("gen_a"), b = test_env_make_dir("gen_b");
    // The tool runs twice into separate empty directories, so neither run can pick up files left
    // by the other.
    ASSERT_EQ(std::system((tool + " --out " + a + "/data").c_str()), 0);
    ASSERT_EQ(std::system((tool + " --out " + b + "/data").c_str()), 0);
    std::map<std::string, std::string> first = tree(a + "/data"), second = tree(b + "/data");
    std::map<std::string, std::string> built = tree(test_build_dir() + "/data");
    // The build tree may hold files other issues add (the cutscenes); ours must all be there.
    EXPECT_GE(first.size(), 40u);
    for (const auto &[name, bytes] : first) {
        // The check has to come before second[name]: indexing a map with a missing name would
        // insert an empty entry and upset the size comparison at the end.
        ASSERT_TRUE(second.count(name)) << name;
        // Comparing inside EXPECT_TRUE keeps the raw file contents out of a failure message.
        EXPECT_TRUE(second[name] == bytes) << name << " differs between two runs";
        ASSERT_TRUE(built.count(name)) << name;
        EXPECT_TRUE(built[name] == bytes) << name << " differs from the build's copy";
    }
    // Each name of the first run was found in the second, so equal counts prove that the second
    // run wrote no extra files.
    EXPECT_EQ(first.size(), second.size());
}

TEST_F(Assets, ContactSheetShowsEveryImage)
{
    std::string dir = test_env_make_dir("sheet"), sheet = dir + "/sheet.png";
    std::string cmd =
        test_build_dir() + "/bin-tools/assetgen --out " + dir + "/data --contact-sheet " + sheet;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The sheet is thousands of pixels on each side and may exceed the largest texture a display
    // supports, so it is loaded into memory. The flag is cleared right after, as it would
    // otherwise apply to later loads too.
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    ALLEGRO_BITMAP *bmp = al_load_bitmap(sheet.c_str());
    al_set_new_bitmap_flags(0);
    ASSERT_NE(bmp, nullptr);
    // Every background twice its size, two to a row, and once more at game scale.
    EXPECT_GE(al_get_bitmap_width(bmp), 2 * 1280);
    // Eleven backgrounds, two to a row, need 6 rows of 960. At 640 wide, four fit across 2560,
    // which adds 3 rows of 480, so the sheet is at least 7200 high.
    EXPECT_GE(al_get_bitmap_height(bmp), 6 * 960 + 3 * 480);
    al_destroy_bitmap(bmp);
}

} // namespace
