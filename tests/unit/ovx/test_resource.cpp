// Resource registry: records per owner, destroy/unload/reload in place, clones, handler slots,
// fonts, the capacity, and reloading through the file interface a resource was loaded with.
#include "ovx/resource.h"

#include "support/core_bitmaps.h"
#include "support/core_bytes.h"
#include "support/test_env.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_ttf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

constexpr char SYSTEM_FONT[] = "/usr/share/fonts/truetype/blankenburg/Blankenburg_UNZ1A.ttf";

// The registry is global and outlives a test, so each test must destroy whatever it registered;
// TearDown checks that no record is left.
class Resource : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(core_init_allegro());
        ASSERT_TRUE(al_init_font_addon());
        ASSERT_TRUE(al_init_ttf_addon());
        // Memory bitmaps need no display, so these tests run without a window.
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        picture = core_make_bitmap(10, 6, 4);
        path = test_env_home() + "/picture.png";
        ASSERT_TRUE(core_save_png(picture, path));
    }
    void TearDown() override
    {
        al_destroy_bitmap(picture);
        EXPECT_EQ(ovx_resources, 0);
    }
    // The address of the caller's variable is registered as the owner. The registry later writes
    // null or a new bitmap through it, so the variable must stay in place until the resource is
    // destroyed.
    ALLEGRO_BITMAP *load(ALLEGRO_BITMAP **owner, const std::string &name)
    {
        return static_cast<ALLEGRO_BITMAP *>(ovx_load_resource(
            reinterpret_cast<void **>(owner), OVX_RESOURCE_TYPE_BITMAP, name.c_str(), 0, 0, 0));
    }
    ALLEGRO_BITMAP *picture;
    std::string path;
};

} // namespace

TEST_F(Resource, RecordsPerOwner)
{
    ALLEGRO_BITMAP *a = nullptr, *b = nullptr;
    ASSERT_TRUE(load(&a, path));
    ASSERT_TRUE(load(&b, path));
    // Loading the same file twice shares nothing: each owner gets its own bitmap and its own
    // record.
    EXPECT_NE(a, b);
    ASSERT_EQ(ovx_resources, 2);
    EXPECT_STREQ(ovx_resource[1].filename, path.c_str());
    EXPECT_EQ(ovx_resource[1].owner, reinterpret_cast<void **>(&b));
    // The resource is found by its pointer value, and the variable that owns it is cleared through
    // the recorded address.
    EXPECT_TRUE(ovx_destroy_resource(a));
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(ovx_resources, 1);
    EXPECT_TRUE(core_same_pixels(b, picture)); // the other one is untouched
    EXPECT_FALSE(ovx_destroy_resource(nullptr));
    EXPECT_TRUE(ovx_destroy_resource(b));
}

TEST_F(Resource, LoadFailuresAndEmptySlots)
{
    // Starting from a non-null pointer shows that a failed load really writes null to the owner.
    // The picture itself still belongs to the fixture.
    ALLEGRO_BITMAP *bp = picture;
    EXPECT_EQ(load(&bp, test_env_home() + "/missing.png"), nullptr);
    EXPECT_EQ(bp, nullptr);
    EXPECT_EQ(ovx_resources, 0);
    // Slots without a handler load nothing and leave the owner as it was.
    void *owner = &bp;
    for (int type : {9, -1, 16})
        EXPECT_EQ(ovx_load_resource(&owner, type, path.c_str(), 0, 0, 0), nullptr) << type;
    EXPECT_EQ(owner, &bp);
    EXPECT_EQ(ovx_resources, 0);
}

TEST_F(Resource, UnregisteredResourcesAreLeftToTheCaller)
{
    // A bitmap cloned by Allegro itself has no record, so destroy, unload and clone all refuse it
    // and the test has to free it.
    ALLEGRO_BITMAP *by_hand = al_clone_bitmap(picture);
    EXPECT_FALSE(ovx_destroy_resource(by_hand));
    EXPECT_EQ(ovx_unload_resource(by_hand), -1);
    ALLEGRO_BITMAP *copy = picture;
    EXPECT_EQ(ovx_clone_resource(reinterpret_cast<void **>(&copy), by_hand), nullptr);
    EXPECT_EQ(copy, nullptr);
    al_destroy_bitmap(by_hand);
}

TEST_F(Resource, UnloadAndReloadInPlace)
{
    ALLEGRO_BITMAP *a = nullptr, *b = nullptr;
    ASSERT_TRUE(load(&a, path));
    ASSERT_TRUE(load(&b, path));
    // Unloading frees the bitmap but keeps its record; that is why the count is still 2 below and
    // the reload can fill both owners again.
    EXPECT_EQ(ovx_unload_resource(b), 1);
    EXPECT_EQ(b, nullptr);
    ovx_unload_resources();
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(ovx_resources, 2);
    ovx_reload_resources();
    EXPECT_TRUE(core_same_pixels(a, picture));
    EXPECT_TRUE(core_same_pixels(b, picture));
    // A reload that fails leaves null and keeps the record for the next attempt.
    std::string moved = test_env_home() + "/moved.png";
    ovx_unload_resources();
    ASSERT_EQ(rename(path.c_str(), moved.c_str()), 0);
    ovx_reload_resources();
    EXPECT_EQ(a, nullptr);
    ASSERT_EQ(rename(moved.c_str(), path.c_str()), 0);
    ovx_reload_resources();
    EXPECT_TRUE(core_same_pixels(a, picture));
    ovx_destroy_resource(a);
    ovx_destroy_resource(b);
}

TEST_F(Resource, LoadsWithoutTexturePreservation)
{
    int flags = al_get_new_bitmap_flags();
    ALLEGRO_BITMAP *bp = nullptr;
    ASSERT_TRUE(load(&bp, path));
    // SetUp's flags do not include this one, so the loader adds it for the load and must put the
    // previous flags back.
    EXPECT_TRUE(al_get_bitmap_flags(bp) & ALLEGRO_NO_PRESERVE_TEXTURE);
    EXPECT_EQ(al_get_new_bitmap_flags(), flags);
    ovx_destroy_resource(bp);
}

TEST_F(Resource, EmbeddedBitmapFromAnOpenFile)
{
    std::vector<uint8_t> png = core_png_bytes(picture);
    std::string container = test_env_home() + "/container.bin";
    ASSERT_TRUE(core_write_file(
        container, CoreBytes().text("head").le32(static_cast<int64_t>(png.size())).append(png).data));
    ALLEGRO_FILE *fp = al_fopen(container.c_str(), "rb");
    // The container holds 4 bytes of text, a 32-bit length and then the PNG. Loading starts at the
    // length field, so the recorded position is 4 and not 8, where the image data begins.
    al_fseek(fp, 4, ALLEGRO_SEEK_SET);
    ALLEGRO_BITMAP *bp = nullptr;
    ASSERT_TRUE(ovx_load_resource_f(reinterpret_cast<void **>(&bp), OVX_RESOURCE_TYPE_BITMAP, fp,
                                    container.c_str(), 0, 0));
    // The file can be closed because a later clone or reload opens the container again by its
    // recorded name and position. The name passed with the open file must therefore be the real
    // one.
    al_fclose(fp);
    EXPECT_EQ(ovx_resource[0].position, 4);
    ALLEGRO_BITMAP *copy = nullptr;
    ASSERT_TRUE(ovx_clone_resource(reinterpret_cast<void **>(&copy), bp));
    EXPECT_NE(copy, bp);
    EXPECT_EQ(ovx_resources, 2);
    ovx_unload_resources();
    ovx_reload_resources();
    EXPECT_TRUE(core_same_pixels(bp, picture));
    EXPECT_TRUE(core_same_pixels(copy, picture));
    ovx_destroy_resource(bp);
    ovx_destroy_resource(copy);
}

TEST_F(Resource, TrueTypeFontsByNameAndPosition)
{
    std::vector<uint8_t> ttf = core_read_file(SYSTEM_FONT);
    if (ttf.empty())
        GTEST_SKIP() << "no TrueType font at " << SYSTEM_FONT;
    std::string font_path = test_env_home() + "/font.ttf";
    std::string container = test_env_home() + "/fonts.bin";
    ASSERT_TRUE(core_write_file(font_path, ttf));
    // The font starts after 100 bytes of padding, so it loads only if the position argument is
    // honoured.
    ASSERT_TRUE(core_write_file(container, CoreBytes().zeros(100).append(ttf).data));
    ALLEGRO_FONT *plain = nullptr, *inside = nullptr, *none = nullptr;
    ASSERT_TRUE(ovx_load_resource(reinterpret_cast<void **>(&plain), OVX_RESOURCE_TYPE_TTF_FONT,
                                  font_path.c_str(), 24, 0, 0));
    ASSERT_TRUE(ovx_load_resource(reinterpret_cast<void **>(&inside), OVX_RESOURCE_TYPE_TTF_FONT,
                                  container.c_str(), 12, 0, 100));
    int plain_height = al_get_font_line_height(plain), inside_height = al_get_font_line_height(inside);
    EXPECT_GT(plain_height, inside_height);
    ALLEGRO_FILE *fp = al_fopen(font_path.c_str(), "rb");
    // Fonts are refused from an open file. No record is made, and the file stays open for the
    // caller to close.
    EXPECT_EQ(ovx_load_resource_f(reinterpret_cast<void **>(&none), OVX_RESOURCE_TYPE_TTF_FONT, fp,
                                  font_path.c_str(), 12, 0),
              nullptr);
    al_fclose(fp);
    ovx_unload_resources();
    EXPECT_EQ(plain, nullptr);
    ovx_reload_resources();
    ASSERT_TRUE(plain);
    ASSERT_TRUE(inside);
    // Equal heights show that the reload reused the recorded size, 24 or 12, and for the second
    // font the position as well.
    EXPECT_EQ(al_get_font_line_height(plain), plain_height);
    EXPECT_EQ(al_get_font_line_height(inside), inside_height);
    EXPECT_TRUE(ovx_destroy_resource(plain));
    EXPECT_TRUE(ovx_destroy_resource(inside));
}

namespace
{

int custom_loads, custom_destroys;

// Packs its arguments into the resource, so the test can read back exactly what the registry
// passed, at the first load and again at the reload.
void *custom_load(ALLEGRO_FILE *, const char *filename, int option, int flags, int64_t position)
{
    custom_loads++;
    return new std::string(std::string(filename) + ":" + std::to_string(option) + ":" +
                           std::to_string(flags) + ":" + std::to_string(position));
}

void custom_destroy(void *resource)
{
    custom_destroys++;
    delete static_cast<std::string *>(resource);
}

} // namespace

TEST_F(Resource, RegisteredHandlersAreUsed)
{
    ovx_register_resource_handler(7, custom_load, custom_destroy);
    std::string *text = nullptr;
    ASSERT_TRUE(ovx_load_resource(reinterpret_cast<void **>(&text), 7, "level", 3, 4, 5));
    EXPECT_EQ(*text, "level:3:4:5");
    ovx_unload_resources();
    EXPECT_EQ(custom_destroys, 1);
    ovx_reload_resources();
    EXPECT_EQ(custom_loads, 2);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "level:3:4:5");
    EXPECT_TRUE(ovx_destroy_resource(text));
    EXPECT_EQ(custom_destroys, 2);
    // The handler table is global too, so the slot is emptied to keep these functions away from
    // other tests.
    ovx_register_resource_handler(7, nullptr, nullptr);
}

TEST_F(Resource, BeyondCapacityWorksUnregistered)
{
    // Sized once, because the registry holds the addresses of the elements and a growing vector
    // would move them.
    std::vector<ALLEGRO_BITMAP *> owners(OVX_MAX_RESOURCES + 1, nullptr);
    for (ALLEGRO_BITMAP *&owner : owners)
        ASSERT_TRUE(load(&owner, path));
    EXPECT_EQ(ovx_resources, OVX_MAX_RESOURCES);
    // The last load succeeded without a record, so destroy refuses it and the test frees the
    // bitmap itself.
    EXPECT_FALSE(ovx_destroy_resource(owners.back()));
    al_destroy_bitmap(owners.back());
    owners.pop_back();
    // The loop variable is a copy on purpose: destroying a resource sets the vector's element to
    // null through its owner address.
    for (ALLEGRO_BITMAP *owner : owners)
        ASSERT_TRUE(ovx_destroy_resource(owner));
}

namespace
{

// A stand-in pack-file interface: names are looked up below a directory of its own.
std::string pack_root;
int pack_opens;
// Must be set before the pack interface is installed, since pack_open opens its files through it.
const ALLEGRO_FILE_INTERFACE *standard_interface;

// Allegro keeps what pack_open returned as the user data of the outer file; the callbacks below
// forward to that inner file.
ALLEGRO_FILE *inner(ALLEGRO_FILE *f)
{
    return static_cast<ALLEGRO_FILE *>(al_get_file_userdata(f));
}

void *pack_open(const char *path, const char *mode)
{
    pack_opens++;
    // Names the standard interface explicitly. A plain al_fopen would use the current one, which
    // is this pack while it is installed, and call itself without end.
    return al_fopen_interface(standard_interface, (pack_root + "/" + path).c_str(), mode);
}

bool pack_close(ALLEGRO_FILE *f)
{
    return al_fclose(inner(f));
}

// The entries are positional and must keep the order of Allegro's structure: open, close, read,
// write, flush, tell, seek, end of file, error, message, clear, unget, size.
const ALLEGRO_FILE_INTERFACE pack_interface = {
    pack_open,
    pack_close,
    [](ALLEGRO_FILE *f, void *ptr, size_t size) { return al_fread(inner(f), ptr, size); },
    [](ALLEGRO_FILE *f, const void *ptr, size_t size) { return al_fwrite(inner(f), ptr, size); },
    [](ALLEGRO_FILE *f) { return al_fflush(inner(f)); },
    [](ALLEGRO_FILE *f) { return al_ftell(inner(f)); },
    [](ALLEGRO_FILE *f, int64_t offset, int whence) { return al_fseek(inner(f), offset, whence); },
    [](ALLEGRO_FILE *f) { return al_feof(inner(f)); },
    [](ALLEGRO_FILE *f) { return al_ferror(inner(f)); },
    [](ALLEGRO_FILE *f) { return al_ferrmsg(inner(f)); },
    [](ALLEGRO_FILE *f) { al_fclearerr(inner(f)); },
    [](ALLEGRO_FILE *f, int c) { return al_fungetc(inner(f), c); },
    [](ALLEGRO_FILE *f) { return static_cast<off_t>(al_fsize(inner(f))); },
};

} // namespace

TEST_F(Resource, ReloadUsesTheFileInterfaceOfItsLoad)
{
    pack_root = test_env_make_dir("pack");
    ASSERT_TRUE(core_save_png(picture, pack_root + "/packed.png"));
    standard_interface = al_get_new_file_interface();
    al_set_new_file_interface(&pack_interface);
    ALLEGRO_BITMAP *bp = nullptr;
    ASSERT_TRUE(load(&bp, "packed.png"));
    // The standard interface is back before the reload, so the file is found only if the record
    // remembers the interface of its load.
    al_set_standard_file_interface();
    int per_load = pack_opens; // Allegro may open a file more than once to identify it
    ASSERT_GT(per_load, 0);
    ovx_unload_resources();
    ovx_reload_resources();
    EXPECT_EQ(pack_opens, 2 * per_load); // "packed.png" exists only inside the pack
    EXPECT_TRUE(core_same_pixels(bp, picture));
    EXPECT_EQ(al_get_new_file_interface(), standard_interface); // put back afterwards
    ALLEGRO_BITMAP *copy = nullptr;
    ASSERT_TRUE(ovx_clone_resource(reinterpret_cast<void **>(&copy), bp));
    // A clone is a fresh load from the record, again through the pack: load, reload and clone make
    // three times the opens of one load.
    EXPECT_EQ(pack_opens, 3 * per_load);
    EXPECT_EQ(al_get_new_file_interface(), standard_interface);
    ovx_destroy_resource(copy);
    ovx_destroy_resource(bp);
}
