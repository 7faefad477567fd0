// Text floats, length-prefixed strings and file sizes.
#include "ovx/chars.h"
#include "ovx/file.h"
#include "ovx/resource.h"

#include "support/core_bytes.h"
#include "support/test_env.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_memfile.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Checks how floats, strings and whole files go to and from disk, byte by byte. Expected bytes are
// built with CoreBytes and compared with what core_capture collects from a writer, or opened
// through core_open_bytes and fed to a reader. The float and string cases also fix where reading
// stops, since the next field starts there. FileKinds builds on this fixture and adds special
// files and files around the size limits. Allegro must be initialised before its file calls are
// used, so a failed al_init ends the test at once.
class FileUtils : public testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(al_init()); }
};

std::vector<uint8_t> float_bytes(float f)
{
    // The writer's result is checked inside the callback, so a test that compares the bytes also
    // covers the return value.
    return core_capture([&](ALLEGRO_FILE *fp) { EXPECT_TRUE(ovx_fwrite_float(fp, f)); });
}

float read_float(std::vector<uint8_t> bytes, int64_t *position = nullptr)
{
    ALLEGRO_FILE *fp = core_open_bytes(bytes);
    float f = ovx_fread_float(fp);
    // The position has to be taken before al_fclose, which ends the life of the handle.
    if (position)
        *position = al_ftell(fp);
    al_fclose(fp);
    return f;
}

} // namespace

TEST_F(FileUtils, TextFloatsAreByteExact)
{
    struct Case {
        float value;
        const char *printed;
    } cases[] = {
        {1.5f, "1.500000"},
        {-0.25f, "-0.250000"},
        {0.0f, "0.000000"},
        {640.0f, "640.000000"},
        {0.1f, "0.100000"},
        {1e-7f, "0.000000"},
        {FLT_MAX, "340282346638528859811704183484516925440.000000"},
    };
    // Reading is compared with the printed text and not with the value, because six decimals lose
    // precision: 1e-7f is written as "0.000000" and comes back as 0.
    for (const Case &c : cases) {
        EXPECT_EQ(float_bytes(c.value), CoreBytes().text_float(c.printed).data) << c.printed;
        EXPECT_EQ(read_float(CoreBytes().text_float(c.printed).data), std::strtof(c.printed, nullptr));
    }
    // Spelled out once without the builder: a length byte of 8, then eight characters and no
    // terminator.
    EXPECT_EQ(float_bytes(1.5f), (std::vector<uint8_t>{8, '1', '.', '5', '0', '0', '0', '0', '0'}));
}

TEST_F(FileUtils, TextFloatsIgnoreTheLocale)
{
    // A German locale writes and reads a decimal comma; build one in the test home, since this
    // machine installs none.
    std::string dir = test_env_make_dir("locales");
    std::string command = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (system(command.c_str()) != 0)
        GTEST_SKIP() << "localedef cannot build de_DE.UTF-8";
    // LOCPATH tells setlocale where to look for the locale built above, so it has to be set first.
    setenv("LOCPATH", dir.c_str(), 1);
    ASSERT_NE(setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    char probe[16];
    snprintf(probe, sizeof(probe), "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5"); // the locale really is in force
    // Both directions run while the comma is in force. A locale-bound writer would give
    // "-0,250000", and a locale-bound reader would stop at the point in "2.750000" and return 2.
    std::vector<uint8_t> written = float_bytes(-0.25f);
    float read = read_float(CoreBytes().text_float("2.750000").data);
    // The locale belongs to the whole process, so it goes back to "C" before the comparisons and
    // before other tests run.
    setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    EXPECT_EQ(written, CoreBytes().text_float("-0.250000").data);
    EXPECT_EQ(read, 2.75f);
}

TEST_F(FileUtils, TextFloatReadEdges)
{
    int64_t position;
    EXPECT_EQ(read_float({}, &position), 0.0f); // no length byte
    // The length byte says how many characters belong to the value; the rest is the next field.
    EXPECT_EQ(read_float(CoreBytes().u8(3).text("12.75").data, &position), 12.0f);
    EXPECT_EQ(position, 4);
    // atof conventions: leading junk gives 0, trailing junk is ignored, a short file reads what is there.
    EXPECT_EQ(read_float(CoreBytes().text_float("x1.0").data), 0.0f);
    EXPECT_EQ(read_float(CoreBytes().text_float("2.5abc").data), 2.5f);
    // The length byte promises 200 characters but four follow; those four still count.
    EXPECT_EQ(read_float(CoreBytes().u8(200).text("7.25").data), 7.25f);
    EXPECT_EQ(read_float(CoreBytes().u8(0).data, &position), 0.0f);
    EXPECT_EQ(position, 1);
    // The longest length byte still fits the buffer with its terminator.
    std::string digits(255, '9');
    EXPECT_TRUE(std::isinf(read_float(CoreBytes().text_float(digits).data)));
}

TEST_F(FileUtils, StringsAreByteExact)
{
    auto saved = [](const char *s, bool expect_ok) {
        return core_capture([&](ALLEGRO_FILE *fp) { EXPECT_EQ(ovx_save_string_f(fp, s), expect_ok); });
    };
    // The length is a 16-bit little-endian number, here 07 00, followed by the characters without
    // a terminator.
    EXPECT_EQ(saved("Vexmoor", true), CoreBytes().le16(7).text("Vexmoor").data);
    EXPECT_EQ(saved("", true), CoreBytes().le16(0).data);
    // A null string is written like an empty one, so the difference is lost in the file.
    EXPECT_EQ(saved(nullptr, true), CoreBytes().le16(0).data);
}

TEST_F(FileUtils, StringsReadBack)
{
    // A null `expected` means that the load must fail; `position` is the offset the reader must
    // leave behind. For "moors!" with length 5 that is 2 + 5 = 7, with the "!" left for the next
    // field.
    struct Case {
        std::vector<uint8_t> bytes;
        const char *expected;
        int64_t position;
    } cases[] = {
        {CoreBytes().le16(5).text("moors!").data, "moors", 7},
        {CoreBytes().le16(0).data, "", 2},
        {CoreBytes().le16(0).text("x").data, "", 2},
        {CoreBytes().le16(-1).text("abc").data, nullptr, 2}, // negative length
        {CoreBytes().le16(-32768).data, nullptr, 2},
        {CoreBytes().u8(4).data, nullptr, 1}, // no complete length
        {{}, nullptr, 0},
        {CoreBytes().le16(10).text("abc").data, "abc", 5}, // cut short: what is there
    };
    for (Case &c : cases) {
        ALLEGRO_FILE *fp = core_open_bytes(c.bytes);
        char *s = ovx_load_string_f(fp);
        if (c.expected) {
            ASSERT_NE(s, nullptr) << c.expected;
            EXPECT_STREQ(s, c.expected);
        } else {
            EXPECT_EQ(s, nullptr) << c.bytes.size();
        }
        if (!c.bytes.empty()) {
            EXPECT_EQ(al_ftell(fp), c.position);
        }
        // The loaded string belongs to the caller and is released with Allegro's al_free.
        al_free(s);
        al_fclose(fp);
    }
}

TEST_F(FileUtils, StringWriteFailureIsReported)
{
    // Three bytes hold the two-byte length and one of the eight characters, so the text is what
    // fails to fit.
    uint8_t small[3];
    ALLEGRO_FILE *fp = al_open_memfile(small, sizeof(small), "w");
    ASSERT_NE(fp, nullptr);
    EXPECT_FALSE(ovx_save_string_f(fp, "too long"));
    al_fclose(fp);
    // One byte is too small even for the length, which a null string needs as well.
    fp = al_open_memfile(small, 1, "w");
    EXPECT_FALSE(ovx_save_string_f(fp, nullptr));
    al_fclose(fp);
}

TEST_F(FileUtils, FileSize)
{
    std::string path = test_env_home() + "/sized.bin";
    ASSERT_TRUE(core_write_file(path, std::vector<uint8_t>(12345, 7)));
    EXPECT_EQ(ovx_file_size(path.c_str()), 12345u);
    // A missing file is reported as size 0, not as a separate error value.
    EXPECT_EQ(ovx_file_size((test_env_home() + "/absent").c_str()), 0u);
}

TEST(Utf8, WellFormedTextOnly)
{
    struct Case {
        const char *text;
        bool valid;
    };
    // The rejected forms sit right at the borders: f4 90 80 80 would decode to 0x110000, one past
    // the last code point, c0 af to 0x2F, which fits in one byte, and ed a0 80 to 0xD800, the
    // first surrogate.
    const Case cases[] = {
        {"", true},
        {"plain [Section]\nkey=value", true},
        {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x91\xbb", true}, // 2-, 3- and 4-byte forms
        {"\xf4\x8f\xbf\xbf", true},                                // U+10FFFF, the last code point
        {"\xf4\x90\x80\x80", false},                               // beyond U+10FFFF
        {"\xf4\xbd\x96\x91", false},
        {"\xf5\x80\x80\x80", false},
        {"\xc0\xaf", false},         // overlong "/"
        {"\xe0\x80\xaf", false},     // overlong
        {"\xf0\x80\x80\xaf", false}, // overlong
        {"\xed\xa0\x80", false},     // a surrogate
        {"\x80", false},             // stray continuation byte
        {"\xc3", false},             // cut short
        {"\xe2\x82", false},
        {"\xe2\x28\xa1", false}, // continuation byte missing
        {"\xff", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ovx_is_valid_utf8(c.text, strlen(c.text)), c.valid) << c.text;
    // The length is given by hand because strlen would stop after the "a".
    EXPECT_TRUE(ovx_is_valid_utf8("a\0b", 3)); // NUL is a character like any other here
}

TEST_F(FileUtils, NamedFormsOpenHandOverAndClose)
{
    std::string name = test_env_make_dir("named") + "/file.bin";
    EXPECT_TRUE(
        ovx_save_file(name.c_str(), [](ALLEGRO_FILE *fp) { return al_fwrite32le(fp, 0x12345678) == 4; }));
    // The pointer the loader returns is passed through as the result, so the caller owns the
    // integer and deletes it below.
    int32_t *read =
        ovx_load_file(name.c_str(), [](ALLEGRO_FILE *fp) { return new int32_t(al_fread32le(fp)); });
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(*read, 0x12345678);
    delete read;

    // A saver's failure is the result, even though the file was made.
    EXPECT_FALSE(ovx_save_file(name.c_str(), [](ALLEGRO_FILE *) { return false; }));
    // The loader would return a non-null pointer, so a null result together with an unset flag
    // shows that it was not run for a missing file.
    bool called = false;
    EXPECT_EQ(ovx_load_file((name + ".missing").c_str(),
                            [&called](ALLEGRO_FILE *) {
                                called = true;
                                return &called;
                            }),
              nullptr);
    EXPECT_FALSE(called);
    // The parent of this path is a regular file, so opening fails and the saver's `true` does not
    // become the result.
    EXPECT_FALSE(ovx_save_file((name + "/below-a-file").c_str(), [](ALLEGRO_FILE *) { return true; }));
}

// Files that would block a reader, never end or fill memory, beside the ones that are read.
class FileKinds : public FileUtils
{
  protected:
    void SetUp() override
    {
        FileUtils::SetUp();
        dir = test_env_make_dir("kinds");
        // mkfifo, symlink and mkdir fail on a name that exists, so the directory must not hold
        // these entries yet.
        ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
        ASSERT_EQ(symlink("/dev/zero", path("zero").c_str()), 0);
        ASSERT_EQ(mkdir(path("folder").c_str(), 0700), 0);
        write(path("plain"), "[Settings]\nFirst Run=false\n", 0);
        // One file exactly at the limit and one a byte above it pin the comparison as inclusive.
        write(path("settings-size"), "[a]\n", OVX_MAX_SETTINGS_FILE_SIZE);
        write(path("settings-over"), "[a]\n", OVX_MAX_SETTINGS_FILE_SIZE + 1);
        write(path("data-over"), "[a]\n", OVX_MAX_DATA_FILE_SIZE + 1);
    }
    std::string path(const char *name) const { return dir + "/" + name; }
    // `text`, then zeros up to `size` bytes (the file stays sparse).
    static void write(const std::string &name, const char *text, int64_t size)
    {
        FILE *f = fopen(name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs(text, f);
        // Closing flushes the text before truncate extends the file; a size of 0 skips that step
        // and leaves the text alone.
        fclose(f);
        if (size > 0) {
            ASSERT_EQ(truncate(name.c_str(), size), 0);
        }
    }
    std::string dir;
};

TEST_F(FileKinds, OnlyRegularFilesWithinTheLimitAreReadAsSettings)
{
    // A missing file gives null silently, while something that exists but is unsuitable gives null
    // and one line of output naming its path.
    const struct {
        const char *name;
        bool read;
        bool logged;
    } cases[] = {
        {"plain", true, false},         {"settings-size", true, false}, {"missing", false, false},
        {"fifo", false, true},          {"zero", false, true},          {"folder", false, true},
        {"settings-over", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        ALLEGRO_CONFIG *config = ovx_load_config_file(path(c.name).c_str());
        // Flushed so that output still in stdio's buffer lands in this capture and not in the next
        // one.
        fflush(stdout);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(config != nullptr, c.read);
        if (c.logged) {
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
            EXPECT_NE(out.find(path(c.name)), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, "");
        }
        if (config)
            al_destroy_config(config);
    }
}

TEST_F(FileKinds, DataLoadersNeverOpenWhatIsNoDataFile)
{
    for (const char *name : {"fifo", "zero", "folder", "data-over"}) {
        SCOPED_TRACE(name);
        bool opened = false;
        // The callback would return a non-null pointer and set the flag, so both checks catch a
        // loader that opens the file. The bitmap resource below must refuse the same names.
        EXPECT_EQ(ovx_load_file(path(name).c_str(),
                                [&opened](ALLEGRO_FILE *) {
                                    opened = true;
                                    return &opened;
                                }),
                  nullptr);
        EXPECT_FALSE(opened);
        void *resource = nullptr;
        EXPECT_EQ(ovx_load_resource(&resource, OVX_RESOURCE_TYPE_BITMAP, path(name).c_str(), 0, 0, 0),
                  nullptr);
    }
    // The limit is the data limit, not the settings one.
    EXPECT_TRUE(ovx_is_data_file(path("settings-over").c_str()));
}
