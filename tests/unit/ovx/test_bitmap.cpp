// Bitmap helpers: embedded images, bilinear resize, squeeze and the depth-projected draws.
#include "ovx/bitmap.h"

#include "ovx/ovx.h"
#include "support/core_bitmaps.h"
#include "support/core_bytes.h"
#include "support/test_env.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_memfile.h>
#include <gtest/gtest.h>
#include <spng.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace
{

// Bitmaps handed to keep() live until the end of the test, even when a failed ASSERT leaves it
// early. The set-up also puts back the thread's bitmap flags, which DecodesAsAllegrosReaderDoes
// changes.
class Bitmap : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(core_init_allegro());
        // Memory bitmaps need no display, so the tests can run headless.
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    }
    void TearDown() override
    {
        // Allegro ignores a null bitmap here, so the result of a failed load may be kept as well.
        for (ALLEGRO_BITMAP *bp : owned)
            al_destroy_bitmap(bp);
        // DepthProjectedDraws points this global at a view on its own stack, which is gone by now.
        ovx_current_view = nullptr;
    }
    // It returns its argument so that it can wrap a call in place. A bitmap must be kept only
    // once, or it would be destroyed twice.
    ALLEGRO_BITMAP *keep(ALLEGRO_BITMAP *bp)
    {
        owned.push_back(bp);
        return bp;
    }
    std::vector<ALLEGRO_BITMAP *> owned;
};

// The position tells where reading stopped, for failed loads too. It has to be taken before the
// file is closed. The caller owns the returned bitmap, which may be null.
ALLEGRO_BITMAP *load_embedded(std::vector<uint8_t> &bytes, int64_t *position)
{
    ALLEGRO_FILE *fp = core_open_bytes(bytes);
    ALLEGRO_BITMAP *bp = ovx_load_bitmap_f(fp);
    *position = al_ftell(fp);
    al_fclose(fp);
    return bp;
}

// The box covered by pixels with any alpha, as (left, top, right, bottom), right and bottom exclusive.
std::array<int, 4> covered(ALLEGRO_BITMAP *bp)
{
    // The box starts inside out, so the first covered pixel sets all four sides. If nothing is
    // covered, right and bottom stay -1, which the last check of DepthProjectedDraws relies on.
    std::array<int, 4> box = {INT32_MAX, INT32_MAX, -1, -1};
    for (int y = 0; y < al_get_bitmap_height(bp); y++) {
        for (int x = 0; x < al_get_bitmap_width(bp); x++) {
            // A pixel counts only if its alpha is above one half, so faint edge pixels do not
            // widen the box.
            if (al_get_pixel(bp, x, y).a > 0.5f)
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1),
                       std::max(box[3], y + 1)};
        }
    }
    return box;
}

// A PNG file of any colour type, bit depth and interlacing, with an optional palette and tRNS chunk.
struct PngSpec {
    const char *name;
    int width, height;
    // The colour is the PNG colour type, which encode_png also uses as an index into its channel
    // table. The depth is in bits per sample, not per pixel.
    uint8_t depth, colour;
    bool interlaced;
    std::vector<uint8_t> palette; // RGB triples
    std::vector<uint16_t> trns;   // palette alphas, one grey level, or one RGB colour
    bool ancillary = false;       // text, gamma, time and pixel-size chunks, as image editors write
};

// The result is empty if the encoder refuses the description, so callers check it before use. The
// pixel data is made up here from a fixed formula, so the same description gives the same image.
std::vector<uint8_t> encode_png(const PngSpec &spec)
{
    spng_ctx *ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    // The encoder must be told to write to memory before it starts; spng_get_png_buffer has
    // nothing to return otherwise.
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr = {static_cast<uint32_t>(spec.width),
                      static_cast<uint32_t>(spec.height),
                      spec.depth,
                      spec.colour,
                      0,
                      0,
                      static_cast<uint8_t>(spec.interlaced)};
    spng_set_ihdr(ctx, &ihdr);
    if (!spec.palette.empty()) {
        spng_plte plte{};
        plte.n_entries = static_cast<uint32_t>(spec.palette.size() / 3);
        // The fourth value is not used for transparency, which a PNG palette keeps in the separate
        // tRNS chunk set below.
        for (size_t i = 0; i < plte.n_entries; i++)
            plte.entries[i] = {spec.palette[i * 3], spec.palette[i * 3 + 1], spec.palette[i * 3 + 2], 0};
        spng_set_plte(ctx, &plte);
    }
    if (!spec.trns.empty()) {
        spng_trns trns{};
        // The chunk has a different form for each colour type. For a palette it may be shorter
        // than the palette itself, and the PNG standard makes the remaining entries opaque: alphas
        // {0, 99} for four colours leave the last two solid.
        if (spec.colour == SPNG_COLOR_TYPE_INDEXED) {
            trns.n_type3_entries = static_cast<uint32_t>(spec.trns.size());
            for (size_t i = 0; i < spec.trns.size(); i++)
                trns.type3_alpha[i] = static_cast<uint8_t>(spec.trns[i]);
        } else if (spec.colour == SPNG_COLOR_TYPE_GRAYSCALE) {
            trns.gray = spec.trns[0];
        } else {
            trns.red = spec.trns[0];
            trns.green = spec.trns[1];
            trns.blue = spec.trns[2];
        }
        spng_set_trns(ctx, &trns);
    }
    if (spec.ancillary) {
        // Several short text chunks: what the decoder keeps of each outweighs its bytes in the file.
        // The encoder keeps pointers to the text until it writes the file.
        static char keyword[] = "Comment", text[] = "a test";
        spng_text comments[8] = {};
        for (spng_text &comment : comments) {
            // The keyword is copied with its terminator, while the length set below counts the six
            // characters of the text without one.
            memcpy(comment.keyword, keyword, sizeof(keyword));
            comment.type = SPNG_TEXT;
            comment.length = sizeof(text) - 1;
            comment.text = text;
        }
        spng_set_text(ctx, comments, 8);
        spng_set_gama(ctx, 0.45455);
        spng_time time = {2026, 12, 18, 21, 0, 0};
        spng_set_time(ctx, &time);
        spng_phys phys = {2835, 2835, 1};
        spng_set_phys(ctx, &phys);
    }
    // Every sample of the raw image differs from its neighbours, whatever its size.
    static const int channels[] = {1, 0, 3, 1, 2, 0, 4};
    // The channel count is looked up by PNG colour type. Types 1 and 5 do not exist, hence the
    // zeros in the table.
    size_t row_bits = static_cast<size_t>(spec.width) * channels[spec.colour] * spec.depth;
    // Rows start on a byte boundary, so the bits are rounded up per row and not for the whole
    // image. A 19-pixel row at 1 bit takes 3 bytes, and five rows take 15.
    std::vector<uint8_t> raw((row_bits + 7) / 8 * static_cast<size_t>(spec.height));
    for (size_t i = 0; i < raw.size(); i++)
        raw[i] = static_cast<uint8_t>(i * 151 + i / 7);
    if (spec.colour == SPNG_COLOR_TYPE_INDEXED) {
        uint8_t mask = static_cast<uint8_t>((1 << spec.depth) - 1);
        size_t entries = spec.palette.size() / 3;
        // Indices stay within the palette.
        for (uint8_t &byte : raw) {
            // The byte is taken apart into samples, each is reduced by the palette size, and the
            // byte is put together again. With 4 bits and six colours, 0x97 becomes 0x31: 7 modulo
            // 6 is 1 and 9 modulo 6 is 3.
            uint8_t packed = 0;
            for (int shift = 0; shift < 8; shift += spec.depth)
                packed |= static_cast<uint8_t>((((byte >> shift) & mask) % entries) << shift);
            byte = packed;
        }
    }
    std::vector<uint8_t> out;
    // The format constant says that the raw bytes are already laid out in the image's own colour
    // type and depth, so the encoder converts nothing. The finalize flag writes the closing IEND
    // chunk.
    if (spng_encode_image(ctx, raw.data(), raw.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0) {
        size_t size = 0;
        int error = 0;
        // The buffer passes to the caller here, so it is copied into the vector and then released
        // with free, apart from the context.
        void *png = spng_get_png_buffer(ctx, &size, &error);
        if (png)
            out.assign(static_cast<uint8_t *>(png), static_cast<uint8_t *>(png) + size);
        free(png);
    }
    spng_ctx_free(ctx);
    return out;
}

// What Allegro's own PNG reader makes of the bytes.
ALLEGRO_BITMAP *allegro_load(std::vector<uint8_t> &png)
{
    ALLEGRO_FILE *fp = core_open_bytes(png);
    ALLEGRO_BITMAP *bp = al_load_bitmap_f(fp, ".png");
    al_fclose(fp);
    return bp;
}

// An embedded image is a 32-bit little-endian length followed by that many bytes of PNG, so the
// prefix is added before loading.
ALLEGRO_BITMAP *embedded_load(const std::vector<uint8_t> &png)
{
    std::vector<uint8_t> bytes = CoreBytes().le32(static_cast<int64_t>(png.size())).append(png).data;
    int64_t position;
    return load_embedded(bytes, &position);
}

} // namespace

TEST_F(Bitmap, DecodesAsAllegrosReaderDoes)
{
    // Every colour value against every alpha, through Allegro's writer as the game's files are made.
    ALLEGRO_BITMAP *ramp = keep(al_create_bitmap(256, 256));
    al_set_target_bitmap(ramp);
    // One lock around the loop spares Allegro from locking the bitmap again for each of the 65536
    // pixels.
    al_lock_bitmap(ramp, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_WRITEONLY);
    for (int y = 0; y < 256; y++) {
        for (int x = 0; x < 256; x++)
            al_put_pixel(x, y, al_map_rgba(x, 255 - x, (x * 7 + y) & 0xFF, y));
    }
    al_unlock_bitmap(ramp);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {{"RGBA ramp", core_png_bytes(ramp)}};
    // There are six colours here. The last description below takes only the first 12 bytes, which
    // are four colours, as many as 2-bit samples can address.
    const std::vector<uint8_t> palette = {0,  0,  0,  255, 0,   0,  0,   255, 0,
                                          10, 20, 30, 200, 100, 50, 255, 255, 255};
    const PngSpec specs[] = {
        {"grey 1-bit", 19, 5, 1, SPNG_COLOR_TYPE_GRAYSCALE, false, {}, {}},
        {"grey 2-bit", 9, 4, 2, SPNG_COLOR_TYPE_GRAYSCALE, false, {}, {}},
        {"grey 4-bit with tRNS", 7, 6, 4, SPNG_COLOR_TYPE_GRAYSCALE, false, {}, {5}},
        {"grey 16-bit", 8, 8, 16, SPNG_COLOR_TYPE_GRAYSCALE, false, {}, {}},
        {"grey and alpha", 16, 16, 8, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, false, {}, {}},
        {"RGB with a transparent colour", 32, 8, 8, SPNG_COLOR_TYPE_TRUECOLOR, false, {}, {0, 151, 46}},
        {"RGB 16-bit", 5, 5, 16, SPNG_COLOR_TYPE_TRUECOLOR, false, {}, {}},
        {"RGBA 16-bit", 6, 3, 16, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, false, {}, {}},
        {"palette 4-bit, half transparent",
         11,
         7,
         4,
         SPNG_COLOR_TYPE_INDEXED,
         false,
         palette,
         {0, 128, 255, 64}},
        {"palette 8-bit", 9, 9, 8, SPNG_COLOR_TYPE_INDEXED, false, palette, {}},
        {"interlaced RGBA", 13, 11, 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, true, {}, {}},
        {"RGBA with ancillary chunks", 3, 3, 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, false, {}, {}, true},
        {"interlaced palette 2-bit",
         10,
         10,
         2,
         SPNG_COLOR_TYPE_INDEXED,
         true,
         {palette.begin(), palette.begin() + 12},
         {0, 99}},
    };
    for (const PngSpec &spec : specs)
        files.emplace_back(spec.name, encode_png(spec));
    // Allegro multiplies colours by alpha on loading unless told not to, so each file is compared
    // both ways. Both readers run under the same flag. The int{} gives the two list elements one
    // type, which the list needs.
    for (int flags : {int{ALLEGRO_MEMORY_BITMAP}, ALLEGRO_MEMORY_BITMAP | ALLEGRO_NO_PREMULTIPLIED_ALPHA}) {
        al_set_new_bitmap_flags(flags);
        for (auto &[name, png] : files) {
            // The trace adds the file and the alpha mode to a failure message, which would
            // otherwise not tell which pass of the loops failed.
            SCOPED_TRACE(name + (flags & ALLEGRO_NO_PREMULTIPLIED_ALPHA ? ", straight alpha" : ""));
            // An empty file means that the encoder refused the description. Without this check,
            // two readers that both fail might be taken for agreement.
            ASSERT_FALSE(png.empty());
            ALLEGRO_BITMAP *expected = keep(allegro_load(png));
            ASSERT_TRUE(expected);
            EXPECT_TRUE(core_same_pixels(keep(embedded_load(png)), expected));
        }
    }
}

TEST_F(Bitmap, EmbeddedImageRoundTrip)
{
    ALLEGRO_BITMAP *source = keep(core_make_bitmap(13, 7, 3));
    std::vector<uint8_t> written = core_capture([&](ALLEGRO_FILE *fp) {
        // The marker bytes on both sides show that the writer starts at the current position and
        // leaves the file just behind the image.
        al_fputc(fp, 0xAB); // the image goes at the current position
        EXPECT_TRUE(ovx_save_bitmap_f(fp, source));
        al_fputc(fp, 0xCD);
    });
    std::vector<uint8_t> png = core_png_bytes(source);
    ASSERT_FALSE(png.empty());
    // The expected bytes are spelled out: first marker, length, the PNG itself, second marker. The
    // length counts only the PNG and not its own four bytes.
    EXPECT_EQ(written, CoreBytes().u8(0xAB).le32(static_cast<int64_t>(png.size())).append(png).u8(0xCD).data);
    EXPECT_FALSE(al_filename_exists((test_env_home() + "/ivrasaver.png").c_str())); // scratch removed

    // Only the first marker is dropped, because the loader must start at the length. The second
    // stays, so that a loader reading too far would show in the position.
    std::vector<uint8_t> embedded(written.begin() + 1, written.end());
    int64_t position;
    ALLEGRO_BITMAP *loaded = keep(load_embedded(embedded, &position));
    EXPECT_TRUE(core_same_pixels(source, loaded));
    EXPECT_EQ(position, static_cast<int64_t>(4 + png.size())); // just past the image
}

TEST_F(Bitmap, EmbeddedImageBadInput)
{
    std::vector<uint8_t> png = core_png_bytes(keep(core_make_bitmap(4, 4, 1)));
    // A length that is not positive or exceeds the rest of the file uses up only its own four
    // bytes. If the bytes are there but are not a PNG, the whole record is consumed: 4 + 16 = 20
    // for the text and 4 + 8 = 12 for the bare signature. A file of one byte ends inside the
    // length, at 1.
    struct Case {
        std::vector<uint8_t> bytes;
        int64_t position;
    } cases[] = {
        {CoreBytes().le32(0).append(png).data, 4},          // no image: only the length is consumed
        {CoreBytes().le32(-7).append(png).data, 4},         // negative length
        {CoreBytes().le32(0x7FFFFFFF).append(png).data, 4}, // longer than the file
        {CoreBytes().le32(static_cast<int64_t>(png.size()) + 1).append(png).data, 4},
        {CoreBytes().le32(16).text("not a png at all").data, 20},
        {CoreBytes().le32(8).append(std::vector<uint8_t>(png.begin(), png.begin() + 8)).data,
         12}, // signature only
        {CoreBytes().u8(1).data, 1},
    };
    for (Case &c : cases) {
        int64_t position;
        EXPECT_EQ(load_embedded(c.bytes, &position), nullptr);
        EXPECT_EQ(position, c.position);
    }
}

TEST_F(Bitmap, DamagedPngIsRefusedInOneLine)
{
    std::vector<uint8_t> png = encode_png({"", 40, 30, 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, false, {}, {}});
    // The changes below write at fixed offsets, so the file must be long enough to have them.
    ASSERT_GT(png.size(), 100u);
    // This works on a copy, so the cases do not add up. The callers combine the old byte with a
    // nonzero value by exclusive or, which is sure to change it.
    auto changed = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = png;
        bytes[at] = value;
        return bytes;
    };
    // IHDR's width at 16, height at 20, its checksum at 29; the first IDAT's data at 41.
    std::vector<uint8_t> too_many = png;
    too_many[16 + 2] = 0x40; // 16384 wide
    too_many[20 + 2] = 0x04; // 1054 high: under the side limit, over the pixel limit
    too_many[20 + 3] = 0x1E;
    struct Case {
        const char *name;
        std::vector<uint8_t> png;
    } cases[] = {
        {"IHDR checksum", changed(29, png[29] ^ 1)},
        {"image data", changed(45, png[45] ^ 0x55)},
        {"too many pixels", too_many},
        {"cut before IEND", {png.begin(), png.end() - 12}},
    };
    for (Case &c : cases) {
        // The output is captured separately for each case, so that the line count below belongs to
        // a single load.
        testing::internal::CaptureStdout();
        EXPECT_EQ(embedded_load(c.png), nullptr) << c.name;
        std::string printed = testing::internal::GetCapturedStdout();
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // output begins with the message.
        EXPECT_EQ(printed.rfind("damaged PNG image (", 0), 0u) << c.name << ": " << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << c.name << ": " << printed;
    }
}

TEST_F(Bitmap, BarePngEndsAtItsIendChunk)
{
    std::vector<uint8_t> png = core_png_bytes(keep(core_make_bitmap(5, 4, 2)));
    // Here no length comes first, so the reader has to find the end from the chunks themselves.
    // The bytes are taken by value, and this copy lives until the file on it is closed.
    auto load_bare = [](std::vector<uint8_t> bytes, int64_t *position) {
        ALLEGRO_FILE *fp = core_open_bytes(bytes);
        ALLEGRO_BITMAP *bp = ovx_load_png_f(fp);
        *position = al_ftell(fp);
        al_fclose(fp);
        return bp;
    };
    int64_t position;
    // The text after the image must stay unread: the position checked below is the size of the PNG
    // alone.
    std::vector<uint8_t> followed = CoreBytes().append(png).text("next record").data;
    ALLEGRO_BITMAP *loaded = keep(load_bare(followed, &position));
    EXPECT_TRUE(core_same_pixels(loaded, allegro_load(png)));
    EXPECT_EQ(position, static_cast<int64_t>(png.size()));
    // A chunk claiming 2 GiB in a small file is refused before anything of that size is made.
    std::vector<uint8_t> huge_chunk = {png.begin(), png.begin() + 33};
    // The 33 bytes kept are the 8-byte signature and the IHDR chunk: 4 for the length, 4 for the
    // type, 13 of data and 4 for the checksum. The four bytes added next are a big-endian chunk
    // length of 2147483647, with only 16 bytes behind its type.
    huge_chunk =
        CoreBytes().append(huge_chunk).u8(0x7F).u8(0xFF).u8(0xFF).u8(0xFF).text("IDAT").zeros(16).data;
    for (auto *bytes : {&huge_chunk, &png}) {
        std::vector<uint8_t> cut = *bytes;
        // The first input is used whole, since it is already incomplete. The good PNG loses its
        // last byte, which belongs to the checksum of IEND, and that alone must make it
        // incomplete.
        cut.resize(cut.size() - (bytes == &png ? 1 : 0));
        testing::internal::CaptureStdout();
        EXPECT_EQ(load_bare(cut, &position), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "damaged PNG image (not a complete PNG file), not read\n");
    }
}

TEST_F(Bitmap, DeclaredSizeIsCapped)
{
    // Real PNGs either side of the limit; a few bytes may claim far more than any file holds.
    for (int width : {16384, 16385}) {
        // A strip one pixel high brings only the side length near its limit; the number of pixels
        // stays small. Its contents do not matter, as only success and position are checked.
        ALLEGRO_BITMAP *strip = keep(al_create_bitmap(width, 1));
        std::vector<uint8_t> png = core_png_bytes(strip);
        std::vector<uint8_t> bytes = CoreBytes().le32(static_cast<int64_t>(png.size())).append(png).data;
        int64_t position;
        ALLEGRO_BITMAP *loaded = keep(load_embedded(bytes, &position));
        // The limit is inclusive: a side of 16384 loads and 16385 gives null.
        EXPECT_EQ(loaded != nullptr, width == 16384) << width;
        // A refused image is still read to its end, so whatever follows it in a file can be read
        // next.
        EXPECT_EQ(position, static_cast<int64_t>(bytes.size()));
    }
}

TEST_F(Bitmap, FailedSaveWritesNothing)
{
    ALLEGRO_BITMAP *source = keep(core_make_bitmap(4, 4, 1));
    // The path is a global that other tests use, so it is put aside here and put back below, after
    // the temporary one is destroyed.
    ALLEGRO_PATH *saved = ovx_data_path;
    // The scratch PNG cannot be created in a directory that does not exist, which makes the save
    // fail.
    ovx_data_path = al_create_path_for_directory((test_env_home() + "/no/such/dir").c_str());
    std::vector<uint8_t> written =
        core_capture([&](ALLEGRO_FILE *fp) { EXPECT_FALSE(ovx_save_bitmap_f(fp, source)); });
    al_destroy_path(ovx_data_path);
    ovx_data_path = saved;
    // Not even the length may be written, so the saver has to have the finished PNG before it
    // touches the file.
    EXPECT_TRUE(written.empty());
}

TEST_F(Bitmap, BilinearSamplesOfTwoByTwo)
{
    ALLEGRO_BITMAP *source = keep(al_create_bitmap(2, 2));
    ALLEGRO_COLOR p00 = al_map_rgb(0, 0, 0), p10 = al_map_rgb(200, 100, 40), p01 = al_map_rgb(0, 255, 0),
                  p11 = al_map_rgb(255, 255, 255);
    al_set_target_bitmap(source);
    al_put_pixel(0, 0, p00);
    al_put_pixel(1, 0, p10);
    al_put_pixel(0, 1, p01);
    al_put_pixel(1, 1, p11);
    ALLEGRO_BITMAP *out = keep(ovx_resize_bitmap(source, 4, 4));
    ASSERT_TRUE(out);
    ASSERT_EQ(al_get_bitmap_width(out), 4);
    // Columns and rows sample at i / 4 x (2 - 1): 0, 0.25, 0.5, 0.75 (never the last pixel itself).
    const float t[4] = {0.0f, 0.25f, 0.5f, 0.75f};
    for (int j = 0; j < 4; j++) {
        for (int i = 0; i < 4; i++) {
            // This blends along the two rows first and then between them. For green at column 1,
            // row 2, the top gives 0 + 100 x 0.25 = 25, the bottom stays 255, and halfway between
            // them is 140.
            auto mix = [&](float a00, float a10, float a01, float a11) {
                float top = a00 + (a10 - a00) * t[i];
                float bottom = a01 + (a11 - a01) * t[i];
                return top + (bottom - top) * t[j];
            };
            ALLEGRO_COLOR c = al_get_pixel(out, i, j);
            // The tolerance is one step of an 8-bit channel, which allows for rounding when the
            // pixel is stored.
            EXPECT_NEAR(c.r, mix(p00.r, p10.r, p01.r, p11.r), 1.0 / 255) << i << "," << j;
            EXPECT_NEAR(c.g, mix(p00.g, p10.g, p01.g, p11.g), 1.0 / 255) << i << "," << j;
            EXPECT_NEAR(c.b, mix(p00.b, p10.b, p01.b, p11.b), 1.0 / 255) << i << "," << j;
        }
    }
    // Column 2 samples at 0.5, so the channels are 100, 50 and 20, or 64, 32 and 14 in
    // hexadecimal, with full alpha.
    EXPECT_EQ(core_pixel(out, 2, 0), 0x643214FFu); // halfway between (0, 0, 0) and (200, 100, 40)
}

TEST_F(Bitmap, ResizeEdgesAndCopies)
{
    ALLEGRO_BITMAP *source = keep(core_make_bitmap(5, 3, 2));
    ALLEGRO_BITMAP *copy = keep(ovx_resize_bitmap(source, 5, 3));
    // Even when the size does not change, the result is a new bitmap, so the caller has two to
    // destroy.
    EXPECT_NE(copy, source);
    EXPECT_TRUE(core_same_pixels(source, copy));
    // A one-pixel-wide or -high source repeats its edge instead of reading past it.
    ALLEGRO_BITMAP *column = keep(core_make_bitmap(1, 3, 4));
    // Bilinear sampling needs a right and a lower neighbour. A column of one pixel has none to the
    // right, so its own value must be used across the width.
    ALLEGRO_BITMAP *wide = keep(ovx_resize_bitmap(column, 3, 3));
    ASSERT_TRUE(wide);
    EXPECT_EQ(core_pixel(wide, 2, 0), core_pixel(column, 0, 0));
    ALLEGRO_BITMAP *row = keep(core_make_bitmap(3, 1, 4));
    ALLEGRO_BITMAP *tall = keep(ovx_resize_bitmap(row, 3, 5));
    ASSERT_TRUE(tall);
    EXPECT_EQ(core_pixel(tall, 0, 4), core_pixel(row, 0, 0));
    testing::internal::CaptureStdout();
    // A size of zero is refused with null and a message on standard output, which is captured so
    // that its exact text can be compared.
    EXPECT_EQ(ovx_resize_bitmap(source, 0, 4), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "failed to create return bitmap\n");
}

TEST_F(Bitmap, SqueezeWithoutDisplayIsACopy)
{
    ALLEGRO_BITMAP *source = keep(core_make_bitmap(6, 9, 5));
    int w = 0, h = 0;
    testing::internal::CaptureStdout();
    ALLEGRO_BITMAP *out = keep(ovx_squeeze_bitmap(source, &w, &h));
    std::string printed = testing::internal::GetCapturedStdout();
    // Without a display the limit is reported as 0. That must be taken as no limit, not as a size
    // to shrink to, so the bitmap is cloned at its own size.
    EXPECT_EQ(printed, "max size = 0\nclone (6, 9) (6, 9)\n");
    EXPECT_TRUE(core_same_pixels(source, out));
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 9);
}

TEST_F(Bitmap, SqueezeToTheDisplayLimit)
{
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display";
    al_set_new_display_flags(ALLEGRO_OPENGL);
    ALLEGRO_DISPLAY *display = al_create_display(64, 64);
    ASSERT_TRUE(display);
    // The limit depends on the graphics driver, so the sizes and the expected message are worked
    // out from it and not fixed.
    int maximum = al_get_display_option(display, ALLEGRO_MAX_BITMAP_SIZE);
    ASSERT_GT(maximum, 0);
    // The source is twice as wide as the display allows, so it has to be a memory bitmap to exist
    // at all.
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    ALLEGRO_BITMAP *source = keep(core_make_bitmap(maximum * 2, 2, 1));
    int w = 0, h = 0;
    testing::internal::CaptureStdout();
    ALLEGRO_BITMAP *out = keep(ovx_squeeze_bitmap(source, &w, &h));
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "max size = " + std::to_string(maximum) + "\n");
    ASSERT_TRUE(out);
    // Only the side over the limit shrinks: the height stays 2, so the proportions are not kept.
    EXPECT_EQ(al_get_bitmap_width(out), maximum);
    EXPECT_EQ(al_get_bitmap_height(out), 2);
    // The two outputs give the size before squeezing, not that of the returned bitmap.
    EXPECT_EQ(w, maximum * 2);
    EXPECT_EQ(h, 2);
    // The bitmaps are destroyed while the display still exists, and the list is then emptied so
    // that TearDown does not destroy them again.
    for (ALLEGRO_BITMAP *bp : owned)
        al_destroy_bitmap(bp);
    owned.clear();
    al_destroy_display(display);
}

TEST_F(Bitmap, DepthProjectedDraws)
{
    // A 640-wide view with its vanishing point at the centre: z = 640 halves sizes towards it.
    OVX_VIEW view{};
    view.virtual_width = 640;
    view.virtual_height = 480;
    view.vp_x = 320.0f;
    view.vp_y = 240.0f;
    ovx_current_view = &view;
    // An opaque white sprite makes each pixel it draws count in covered(), so the box found is the
    // full outline of the sprite.
    ALLEGRO_BITMAP *sprite = keep(al_create_bitmap(32, 32));
    al_set_target_bitmap(sprite);
    al_clear_to_color(al_map_rgb(255, 255, 255));
    ALLEGRO_BITMAP *target = keep(al_create_bitmap(640, 480));

    // The scale is 640 / (640 + z). At z = 640 it is one half, and positions move halfway to the
    // centre: 320 + (100 - 320) / 2 = 210 and 240 + (100 - 240) / 2 = 170, with sides of 16. The
    // rotated draws place their pivot instead: 116 moves to 218, and 8 to its left is again 210.
    struct Case {
        const char *name;
        std::function<void()> draw;
        std::array<int, 4> box;
    } cases[] = {
        {"natural size",
         [&] { ovx_draw_bitmap(sprite, ovx_color_white, 100, 100, 0, 0); },
         {100, 100, 132, 132}},
        {"half at z = f",
         [&] { ovx_draw_bitmap(sprite, ovx_color_white, 100, 100, 640, 0); },
         {210, 170, 226, 186}},
        {"scaled",
         [&] { ovx_draw_scaled_bitmap(sprite, ovx_color_white, 10, 20, 0, 64, 8, 0); },
         {10, 20, 74, 28}},
        {"rotated about its centre",
         [&] { ovx_draw_rotated_bitmap(sprite, ovx_color_white, 16, 16, 116, 116, 0, 0, 0); },
         {100, 100, 132, 132}},
        {"rotated at depth",
         [&] { ovx_draw_rotated_bitmap(sprite, ovx_color_white, 16, 16, 116, 116, 640, 0, 0); },
         {210, 170, 226, 186}},
        {"scaled rotated",
         [&] { ovx_draw_scaled_rotated_bitmap(sprite, ovx_color_white, 0, 0, 50, 60, 0, 0, 2, 0.5f, 0); },
         {50, 60, 114, 76}},
    };
    // The cases read this global when they run and not when they are listed, so setting it here is
    // early enough.
    ovx_color_white = al_map_rgb(255, 255, 255);
    for (Case &c : cases) {
        al_set_target_bitmap(target);
        // The target is cleared to full transparency before each case, since covered() would
        // otherwise also count what the case before it drew.
        al_clear_to_color(al_map_rgba(0, 0, 0, 0));
        c.draw();
        EXPECT_EQ(covered(target), c.box) << c.name;
    }
    // At or behind the eye nothing is drawn.
    al_set_target_bitmap(target);
    al_clear_to_color(al_map_rgba(0, 0, 0, 0));
    // At z = -640 the divisor 640 + z is zero, and at -700 it is -60, which would turn the picture
    // over. Both draws must be skipped, which leaves the right side of the box at its starting
    // value of -1.
    ovx_draw_bitmap(sprite, ovx_color_white, 100, 100, -640, 0);
    ovx_draw_rotated_bitmap(sprite, ovx_color_white, 0, 0, 100, 100, -700, 0, 0);
    EXPECT_EQ(covered(target)[2], -1);
}
