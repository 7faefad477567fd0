// Cutscenes: the file format against fixtures built byte by byte (header, frames, events, an
// embedded animation), round trips, damaged files refused without leaks, the caption font and
// background, the speaker prefix, and playback timing, advancing and skipping without a display.
#include "game/front/cinema.h"

#include "game/front/state.h"
#include "ovx/animation.h"
#include "ovx/ovx.h"
#include "ovx/resource.h"
#include "support/core_bitmaps.h"
#include "support/core_bytes.h"
#include "support/test_env.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_ttf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{

// Gives the cinema back through destroy_cinema when the pointer goes out of scope, also when an
// ASSERT leaves a test early. The resource count checked in TearDown depends on this.
struct CinemaDeleter {
    void operator()(CINEMA *c) const { destroy_cinema(c); }
};
using Cinema = std::unique_ptr<CINEMA, CinemaDeleter>;

class CinemaTest : public testing::Test
{
  protected:
    // No display is created here. Memory bitmaps need none, so the flags must be set before a test
    // makes or loads its first bitmap.
    void SetUp() override
    {
        ASSERT_TRUE(core_init_allegro());
        ASSERT_TRUE(al_init_font_addon() && al_init_ttf_addon());
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        reset_input();
    }
    void TearDown() override
    {
        reset_input();
        // Whatever a test loaded it destroyed again, so nothing may stay registered.
        EXPECT_EQ(ovx_resources, 0);
    }
    // Clears the shared input state that cinema_logic reads. It runs before and after each test,
    // so a key, finger or button left down by one test cannot advance a cutscene in the next.
    static void reset_input()
    {
        std::memset(ovx_key, 0, sizeof(ovx_key));
        std::memset(ovx_touch, 0, sizeof(ovx_touch));
        std::memset(ovx_joystick_state, 0, sizeof(ovx_joystick_state));
        front.click = false;
    }
};

// The fixed start of a file: five bytes of magic and eleven zeros, 16 bytes in all. The animation
// count comes next, then the frame count.
CoreBytes cinema_header()
{
    return CoreBytes().text("CINMA").zeros(11);
}

// An event with all five floats 0.
CoreBytes &text_event(CoreBytes &b, const std::string &text)
{
    // An event is stored as a type byte, a 16-bit parameter, five floats written as text, a 16-bit
    // text length and the text. The floats are x, y, z and the two extras.
    b.u8(0).le16(0);
    for (int i = 0; i < 5; i++)
        b.text_float("0.000000");
    // The length counts the characters without a terminator, so "A: hi" is stored as 5 and five
    // bytes. Returning the builder lets the caller append what follows the event.
    return b.le16(static_cast<int>(text.size())).text(text);
}

CINEMA_EVENT make_event(int type, int param, float x, float y, float z, const char *text)
{
    // Zeroing the whole event sets the extras to 0 and ends the text: strncpy copies at most one
    // byte less than the buffer holds, so the last byte stays null even when a long text is cut.
    CINEMA_EVENT e{};
    e.type = type;
    e.param = param;
    e.x = x;
    e.y = y;
    e.z = z;
    std::strncpy(e.text, text, sizeof(e.text) - 1);
    return e;
}

std::string save_to_bytes_path(const char *name)
{
    return test_env_home() + "/" + name;
}

// Runs the reader on bytes in memory and closes the file whether or not it succeeded. The result
// is null when the reader refuses the data. The filename matters only for the embedded pictures,
// which are registered under it.
Cinema read_bytes(std::vector<uint8_t> &bytes, const char *filename = "memory.cin")
{
    ALLEGRO_FILE *fp = core_open_bytes(bytes);
    Cinema c(read_cinema_f(fp, filename));
    al_fclose(fp);
    return c;
}

// An animation of one bitmap and one frame, and the bytes the format gives for it.
OVX_ANIMATION *picture(ALLEGRO_BITMAP *bp, CoreBytes *bytes)
{
    OVX_ANIMATION *ap = ovx_create_animation();
    ovx_animation_add_bitmap(ap, bp);
    ovx_animation_add_frame(ap, 0, 1.5f, -2, 0, -1, -1, 0, 3, 1);
    bytes->text("ZRVAS").zeros(6).u8(1).le16(1);
    // The picture is stored as a PNG behind a 32-bit byte count. Encoding it here gives the
    // expected bytes without calling the cinema writer.
    std::vector<uint8_t> png = core_png_bytes(bp);
    bytes->le32(static_cast<int64_t>(png.size())).append(png).le16(1).le16(0);
    // The -1 and -1 passed to ovx_animation_add_frame are stored as 4 and 3, the size of the
    // bitmap in the one test that compares these bytes. Another bitmap size would need other
    // values here.
    for (const char *f : {"1.500000", "-2.000000", "0.000000", "4.000000", "3.000000", "0.000000"})
        bytes->text_float(f);
    bytes->le32(3).le32(1).le32(0);
    return ap;
}

// Writer and reader are each checked against the same handmade bytes. The reader is not given the
// saved file, so matching mistakes on both sides cannot cancel out.
TEST_F(CinemaTest, OneTextFrameMatchesTheFormatByteForByte)
{
    // The three counts are 0 animations, 1 frame and 1 event in that frame. The 16-bit zero added
    // after the event is the frame's spare value.
    CoreBytes expected = cinema_header().le16(0).le16(1).le16(1);
    text_event(expected, "A: hi").le16(0);

    Cinema c(create_cinema());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->animations, 0);
    EXPECT_EQ(c->frames, 0);
    c->frames = 1;
    c->frame[0].events = 1;
    c->frame[0].event[0] = make_event(0, 0, 0, 0, 0, "A: hi");
    std::string path = save_to_bytes_path("one.cin");
    ASSERT_TRUE(save_cinema(c.get(), path.c_str()));
    EXPECT_EQ(core_read_file(path), expected.data);

    Cinema back = read_bytes(expected.data);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->frames, 1);
    ASSERT_EQ(back->frame[0].events, 1);
    EXPECT_EQ(back->frame[0].event[0].type, 0);
    EXPECT_STREQ(back->frame[0].event[0].text, "A: hi");
    EXPECT_EQ(back->frame[0].spare, 0);
}

TEST_F(CinemaTest, EmbeddedAnimationAndEventFieldsMatchTheFormat)
{
    ALLEGRO_BITMAP *bp = core_make_bitmap(4, 3, 7);
    CoreBytes anim;
    Cinema c(create_cinema());
    // The call to picture also fills anim, so it has to come before the expected file is put
    // together.
    add_cinema_animation(c.get(), picture(bp, &anim));
    ASSERT_EQ(c->animations, 1);
    c->frames = 2;
    c->frame[0].events = 1;
    // These values are exact both in binary and with six decimals, so the loaded floats can be
    // compared with plain equality.
    c->frame[0].event[0] = make_event(1, 0, 12.5f, -3.25f, 100, "");
    c->frame[0].event[0].extra[0] = 0.5f;
    c->frame[0].event[0].extra[1] = -1;
    c->frame[0].spare = -2;
    c->frame[1].events = 1;
    // A type the player ignores is kept, with its parameter and text.
    c->frame[1].event[0] = make_event(200, 300, 0, 0, 0, "x");

    CoreBytes expected = cinema_header().le16(1).append(anim.data).le16(2);
    expected.le16(1).u8(1).le16(0);
    for (const char *f : {"12.500000", "-3.250000", "100.000000", "0.500000", "-1.000000"})
        expected.text_float(f);
    expected.le16(0).le16(-2);
    // 200 does not fit a signed byte and 300 needs both bytes of the parameter, so a reader that
    // narrows or sign-extends either field fails the checks below.
    expected.le16(1).u8(200).le16(300);
    for (int i = 0; i < 5; i++)
        expected.text_float("0.000000");
    expected.le16(1).text("x").le16(0);

    std::string path = save_to_bytes_path("anim.cin");
    ASSERT_TRUE(save_cinema(c.get(), path.c_str()));
    EXPECT_EQ(core_read_file(path), expected.data);

    // The saved file's real path is passed instead of the default name, because the embedded
    // picture is registered under it and is reloaded further down.
    Cinema back = read_bytes(expected.data, path.c_str());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->animations, 1);
    OVX_ANIMATION *ap = back->animation[0];
    ASSERT_EQ(ap->frames, 1);
    EXPECT_EQ(ap->frame[0]->x, 1.5f);
    EXPECT_EQ(ap->frame[0]->ticks, 3);
    EXPECT_EQ(ap->frame[0]->flags, 1);
    EXPECT_TRUE(core_same_pixels(ap->bitmaps->bitmap[0], bp));
    const CINEMA_EVENT &e = back->frame[0].event[0];
    EXPECT_EQ(e.type, 1);
    EXPECT_EQ(e.x, 12.5f);
    EXPECT_EQ(e.y, -3.25f);
    EXPECT_EQ(e.z, 100.0f);
    EXPECT_EQ(e.extra[0], 0.5f);
    EXPECT_EQ(e.extra[1], -1.0f);
    EXPECT_EQ(back->frame[0].spare, -2);
    EXPECT_EQ(back->frame[1].event[0].type, 200);
    EXPECT_EQ(back->frame[1].event[0].param, 300);
    EXPECT_STREQ(back->frame[1].event[0].text, "x");
    // The embedded picture is registered by the file's name and position, so it survives a
    // lost display.
    ovx_unload_resources();
    EXPECT_EQ(ap->bitmaps->bitmap[0], nullptr);
    ovx_reload_resources();
    // This must stop the test on failure, since the next line reads the bitmap's pixels.
    ASSERT_NE(ap->bitmaps->bitmap[0], nullptr);
    EXPECT_TRUE(core_same_pixels(ap->bitmaps->bitmap[0], bp));
}

TEST_F(CinemaTest, TextEventsMoveBehindTheOthersAndRoundTrip)
{
    // Two text events come first in the file, followed by types 1 and 3. Parameters 7 and 8 tell
    // the latter apart after loading.
    CoreBytes file = cinema_header().le16(0).le16(1).le16(4);
    text_event(file, "T1");
    text_event(file, "T2");
    file.u8(1).le16(7);
    for (int i = 0; i < 5; i++)
        file.text_float("0.000000");
    file.le16(0);
    file.u8(3).le16(8);
    for (int i = 0; i < 5; i++)
        file.text_float("0.000000");
    file.le16(0).le16(5);

    Cinema c = read_bytes(file.data);
    ASSERT_TRUE(c);
    const CINEMA_FRAME &f = c->frame[0];
    ASSERT_EQ(f.events, 4);
    // The order within each group is kept: 7 stays before 8, and T1 before T2. Only the text
    // events as a group move to the end.
    EXPECT_EQ(f.event[0].param, 7);
    EXPECT_EQ(f.event[1].param, 8);
    EXPECT_STREQ(f.event[2].text, "T1");
    EXPECT_STREQ(f.event[3].text, "T2");
    EXPECT_EQ(f.spare, 5);

    // The first save already has the texts last, so it differs from the handmade file. The stable
    // form is tested by loading that save and saving it again, which must give the same bytes.
    std::string first = save_to_bytes_path("first.cin"), second = save_to_bytes_path("second.cin");
    ASSERT_TRUE(save_cinema(c.get(), first.c_str()));
    std::vector<uint8_t> saved = core_read_file(first);
    Cinema again = read_bytes(saved);
    ASSERT_TRUE(again);
    ASSERT_TRUE(save_cinema(again.get(), second.c_str()));
    EXPECT_EQ(core_read_file(second), saved);
    // This compares the complete frame, including unused event slots and the bytes behind each
    // text's terminator, so the reader has to leave those the same on both loads.
    EXPECT_EQ(std::memcmp(&again->frame[0], &c->frame[0], sizeof(CINEMA_FRAME)), 0);
}

TEST_F(CinemaTest, DamagedFilesAreRefused)
{
    ALLEGRO_BITMAP *bp = core_make_bitmap(2, 2, 3);
    CoreBytes anim;
    Cinema source(create_cinema());
    add_cinema_animation(source.get(), picture(bp, &anim));
    source->frames = 1;
    source->frame[0].events = 2;
    source->frame[0].event[0] = make_event(1, 0, 1, 2, 3, "");
    source->frame[0].event[1] = make_event(0, 0, 0, 0, 0, "Mara: hello");
    std::string path = save_to_bytes_path("valid.cin");
    ASSERT_TRUE(save_cinema(source.get(), path.c_str()));
    std::vector<uint8_t> valid = core_read_file(path);
    // The whole file must load first, otherwise the refusals below would say nothing about the
    // cuts.
    ASSERT_TRUE(read_bytes(valid));

    // Every cut of the file ends inside some field.
    for (size_t n = 0; n < valid.size(); n++) {
        // The cuts run from an empty file to one that lacks only its last byte.
        std::vector<uint8_t> cut(valid.begin(), valid.begin() + static_cast<long>(n));
        EXPECT_FALSE(read_bytes(cut)) << "cut at " << n;
        // The source cinema is still alive here, but its picture was made in memory and is not
        // counted. Anything above 0 was left behind by the refused load.
        ASSERT_EQ(ovx_resources, 0) << "cut at " << n;
    }

    // The text is 300 characters whatever length is declared, so a declared 256 is not refused for
    // lack of bytes.
    auto with_text = [](int length_field) {
        CoreBytes b = cinema_header().le16(0).le16(1).le16(1).u8(0).le16(0);
        for (int i = 0; i < 5; i++)
            b.text_float("0.000000");
        return b.le16(length_field).text(std::string(300, 'a')).le16(0);
    };
    // Each case names itself in the failure message. Negative counts are written as 16-bit two's
    // complement, so -1 becomes two bytes of 255.
    struct Case {
        const char *what;
        CoreBytes bytes;
    } cases[] = {
        {"wrong magic", CoreBytes().text("CINMB").zeros(11).le16(0).le16(0)},
        {"short header", CoreBytes().text("CINMA").zeros(5)},
        {"negative animation count", cinema_header().le16(-1).le16(0)},
        {"257 animations", cinema_header().le16(257).le16(0)},
        {"not an animation", cinema_header().le16(1).text("ZRVAX").zeros(7).le16(0)},
        {"negative frame count", cinema_header().le16(0).le16(-1)},
        {"65 frames", cinema_header().le16(0).le16(65)},
        {"33 events", cinema_header().le16(0).le16(1).le16(33)},
        {"negative events", cinema_header().le16(0).le16(1).le16(-3).le16(0)},
        {"text of 256", with_text(256)},
        {"negative text length", with_text(-1)},
    };
    for (Case &k : cases)
        EXPECT_FALSE(read_bytes(k.bytes.data)) << k.what;
    // The largest text that fits is read.
    CoreBytes longest = with_text(255);
    longest.data.resize(longest.data.size() - 300 + 255);
    longest.le16(0);
    Cinema c = read_bytes(longest.data);
    ASSERT_TRUE(c);
    // A length of 255 shows that the text was also terminated, as strlen stops only at a null
    // byte.
    EXPECT_EQ(std::strlen(c->frame[0].event[0].text), 255u);
}

TEST_F(CinemaTest, LoadingFromDiskBringsTheFontAndBackground)
{
    std::string path = save_to_bytes_path("disk.cin");
    Cinema source(create_cinema());
    source->frames = 1;
    ASSERT_TRUE(save_cinema(source.get(), path.c_str()));
    // The data directory is found relative to the working directory, so the test changes it twice
    // and then restores it for the tests that follow. The cutscene's own path has to be absolute
    // to stay valid meanwhile.
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));

    // The caption font and the background come from the data directory.
    ASSERT_EQ(chdir(test_build_dir().c_str()), 0);
    Cinema c(load_cinema(path.c_str()));
    ASSERT_TRUE(c);
    EXPECT_NE(c->font, nullptr);
    ASSERT_NE(c->bitmap, nullptr);
    EXPECT_EQ(al_get_bitmap_width(c->bitmap), 640);
    // The file holds no animations, so the two resources are the caption font and the background.
    EXPECT_EQ(ovx_resources, 2);
    EXPECT_FALSE(load_cinema((test_env_home() + "/missing.cin").c_str()));
    c.reset();
    EXPECT_EQ(ovx_resources, 0);

    // Without them the cutscene cannot be shown.
    ASSERT_EQ(chdir(test_env_make_dir("nodata").c_str()), 0);
    // The same file loaded a moment ago, so this refusal comes from the missing data and not from
    // the cutscene. TearDown then checks that the failed load left nothing registered.
    EXPECT_FALSE(load_cinema(path.c_str()));
    ASSERT_EQ(chdir(cwd), 0);

    EXPECT_FALSE(save_cinema(source.get(), (test_env_home() + "/no/such/dir.cin").c_str()));
}

TEST_F(CinemaTest, DeletingAnAnimationClosesTheGap)
{
    Cinema c(create_cinema());
    OVX_ANIMATION *a[3];
    for (OVX_ANIMATION *&ap : a) {
        ap = ovx_create_animation();
        add_cinema_animation(c.get(), ap);
    }
    // A null animation and a null cinema are both ignored, so the count stays at 3.
    add_cinema_animation(c.get(), nullptr);
    add_cinema_animation(nullptr, nullptr);
    ASSERT_EQ(c->animations, 3);
    // With three animations the valid indices are 0 to 2. Index 3 is just past the end and must
    // change nothing.
    delete_cinema_animation(c.get(), 3);
    ASSERT_EQ(c->animations, 3);
    delete_cinema_animation(c.get(), 1);
    ASSERT_EQ(c->animations, 2);
    EXPECT_EQ(c->animation[0], a[0]);
    EXPECT_EQ(c->animation[1], a[2]);
    // Two animations are left after the deletion, so counting from 2 fills the array exactly.
    for (int i = 2; i < CINEMA_MAX_ANIMATIONS; i++)
        add_cinema_animation(c.get(), ovx_create_animation());
    ASSERT_EQ(c->animations, CINEMA_MAX_ANIMATIONS);
    // A full cinema does not take the animation over, so it still belongs to the test, which
    // destroys it itself.
    OVX_ANIMATION *extra = ovx_create_animation();
    add_cinema_animation(c.get(), extra);
    EXPECT_EQ(c->animations, CINEMA_MAX_ANIMATIONS);
    ovx_destroy_animation(extra);
}

TEST(CinemaSpeaker, PrefixEndsAtTheSpaceAfterTheFirstColon)
{
    // The prefix runs through the first colon that has a space directly behind it. In "A:B c: d"
    // the colon at index 1 is followed by B and is passed over; the one at index 5 has its space
    // at index 6, giving a length of 7. Without such a pair the result is 0.
    struct {
        const char *text;
        int prefix;
    } cases[] = {
        {"Mara: Welcome back.", 6}, {"Time: 10:30 now", 6},  {"A:B c: d", 7}, {" : x", 3},
        {"no speaker here", 0},     {"Ends with colon:", 0}, {"", 0},         {": x", 2},
    };
    for (auto &k : cases)
        EXPECT_EQ(cinema_speaker_prefix(k.text), k.prefix) << k.text;
}

// A cinema of `frames` empty frames, started as the menus start one.
Cinema playing(int frames)
{
    Cinema c(create_cinema());
    c->frames = frames;
    c->position = 0;
    c->tick = 0;
    // A true click marks the current press as already used. It stands for the menu press that
    // opened the cutscene, and a tick with no finger or button down clears it.
    front.click = true;
    return c;
}

TEST_F(CinemaTest, AnUntouchedFrameStaysFor601Ticks)
{
    Cinema c = playing(3);
    // Calls 1 to 600 only count the tick up. Call 601 moves to the next frame and sets the tick
    // back to 0, so each frame gets its full time.
    for (int t = 1; t <= 600; t++) {
        cinema_logic(c.get());
        ASSERT_EQ(c->position, 0) << t;
        ASSERT_EQ(c->tick, t);
    }
    cinema_logic(c.get());
    EXPECT_EQ(c->position, 1);
    EXPECT_EQ(c->tick, 0);
}

TEST_F(CinemaTest, KeysAdvanceOncePerPressAndEscapeEnds)
{
    Cinema c = playing(5);
    // The key works on the very first tick although click starts out true. The logic clears the
    // key's entry when it takes it, and that is what limits one press to one frame.
    ovx_key[ALLEGRO_KEY_SPACE] = true;
    cinema_logic(c.get());
    EXPECT_EQ(c->position, 1);
    EXPECT_FALSE(ovx_key[ALLEGRO_KEY_SPACE]);
    // Still held, but the entry was taken: no second advance until auto-repeat sets it again.
    cinema_logic(c.get());
    EXPECT_EQ(c->position, 1);
    ovx_key[ALLEGRO_KEY_SPACE] = true;
    cinema_logic(c.get());
    EXPECT_EQ(c->position, 2);
    ovx_key[ALLEGRO_KEY_ENTER] = true;
    cinema_logic(c.get());
    EXPECT_EQ(c->position, 3);
    EXPECT_FALSE(ovx_key[ALLEGRO_KEY_ENTER]);
    EXPECT_FALSE(front.click);

    ovx_key[ALLEGRO_KEY_ESCAPE] = true;
    cinema_logic(c.get());
    // Escape jumps from frame 3 past the remaining one. The cutscene counts as over once the
    // position reaches the frame count, so the exact value is left open.
    EXPECT_GE(c->position, c->frames);
    EXPECT_FALSE(ovx_key[ALLEGRO_KEY_ESCAPE]);
}

TEST_F(CinemaTest, AHeldButtonOrFingerAdvancesOnlyOnce)
{
    Cinema c = playing(10);
    // A finger still down from the menu that started the cutscene does not skip its first frame.
    ovx_touch[3].active = true;
    for (int i = 0; i < 5; i++)
        cinema_logic(c.get());
    EXPECT_EQ(c->position, 0);
    ovx_touch[3].active = false;
    cinema_logic(c.get());
    // Click has to be false again before the next touch can advance.
    EXPECT_FALSE(front.click);
    ovx_touch[3].active = true;
    cinema_logic(c.get());
    EXPECT_EQ(c->position, 1);
    cinema_logic(c.get());
    EXPECT_EQ(c->position, 1);
    ovx_touch[3].active = false;

    // This tick with nothing held readies the logic again after the touch. Without it the button
    // press below would count as the same hold.
    cinema_logic(c.get());
    // A later joystick and a later button are used, so looking only at the first of either would
    // not be enough.
    ovx_joystick_state[2].button[5] = 1;
    // 30 ticks are far below the 601 after which a frame ends by itself, so the single advance can
    // only come from the button.
    for (int i = 0; i < 30; i++)
        cinema_logic(c.get());
    EXPECT_EQ(c->position, 2);
    ovx_joystick_state[2].button[5] = 0;
    cinema_logic(c.get());
    ovx_joystick_state[2].button[5] = 1;
    cinema_logic(c.get());
    EXPECT_EQ(c->position, 3);
}

TEST_F(CinemaTest, ACinemaWithoutFramesEndsAtOnce)
{
    // Position 0 is already at the end when there are 0 frames. The logic must cope with having no
    // current frame and must not move the position back.
    Cinema c = playing(0);
    cinema_logic(c.get());
    EXPECT_GE(c->position, c->frames);
}

} // namespace
