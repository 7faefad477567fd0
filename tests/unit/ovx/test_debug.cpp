// Debug log, primitive cache and directory utilities.
#include "ovx/debug.h"

#include "support/core_bitmaps.h"
#include "support/core_bytes.h"
#include "support/test_env.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_primitives.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

// Exercises the debug log, the primitive cache and the directory helpers against real files in the
// test home and a small memory bitmap. The fixture brings up Allegro with its primitives addon
// before each test. The log test follows the global ovx_debug_file through open and close, and the
// cache test watches the vertex count as the cache fills, is flushed and refuses input. The
// directory tests build a small tree, then scan it through a callback that records each name or
// remove part of it.
class Debug : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(core_init_allegro());
        ASSERT_TRUE(al_init_primitives_addon());
        // Memory bitmaps need no display, so the cache test can draw into its target and read
        // pixels back.
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    }
};

// A directory counts as well as a file, and a failing stat for whatever reason counts as absent.
bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace

TEST_F(Debug, LogFileIsCreatedAndMessagesWriteNothing)
{
    std::string path = test_env_home() + "/debug.log";
    // The old content is there so that an empty file afterwards proves the open truncated it.
    ASSERT_TRUE(core_write_file(path, {'o', 'l', 'd'}));
    ASSERT_TRUE(ovx_open_debug_log(path.c_str()));
    EXPECT_NE(ovx_debug_file, nullptr);
    ovx_debug_message("Total resources: %d\n", 3);
    // Closing comes before the read, since text still buffered in an open log would make the file
    // look empty.
    ovx_close_debug_log();
    EXPECT_EQ(ovx_debug_file, nullptr);
    EXPECT_TRUE(core_read_file(path).empty()); // truncated, and debug output is off
    EXPECT_FALSE(ovx_open_debug_log((test_env_home() + "/no/dir/debug.log").c_str()));
    // This close follows a failed open, so it has to cope with there being no log to close.
    ovx_close_debug_log();
}

TEST_F(Debug, CacheCollectsAndFlushesInOneDraw)
{
    OVX_PRIMITIVES_CACHE *cache = ovx_create_primitives_cache(8);
    ASSERT_TRUE(cache);
    ALLEGRO_COLOR white = al_map_rgb(255, 255, 255);
    // Two triangles covering (0, 0) to (4, 4), and a fifth vertex that the flush draws nothing with.
    float points[5][2] = {{0, 0}, {4, 0}, {0, 4}, {4, 4}, {9, 9}};
    for (auto &p : points)
        ASSERT_TRUE(ovx_cache_vertex(cache, p[0], p[1], 0, white, 0, 0));
    EXPECT_EQ(cache->vertices, 5);
    ALLEGRO_BITMAP *target = al_create_bitmap(8, 8);
    al_set_target_bitmap(target);
    al_clear_to_color(al_map_rgba(0, 0, 0, 0));
    ovx_flush_cached_primitives(cache, nullptr, ALLEGRO_PRIM_TRIANGLE_STRIP);
    EXPECT_EQ(cache->vertices, 0);
    EXPECT_EQ(core_pixel(target, 1, 1), 0xFFFFFFFFu);
    // Pixel (6, 6) lies outside the 4 by 4 square and keeps the transparent black of the clear.
    EXPECT_EQ(core_pixel(target, 6, 6), 0u);
    al_destroy_bitmap(target);

    std::vector<ALLEGRO_VERTEX> eight(8, ALLEGRO_VERTEX{0, 0, 0, 0, 0, white});
    EXPECT_FALSE(ovx_cache_primitive(cache, eight.data(), 8)); // in-use + n must stay below the size
    EXPECT_EQ(cache->vertices, 0);
    // A block of 7 fits because 0 + 7 is below 8. The single vertex after it may still take the
    // last slot, and only the next one is refused.
    EXPECT_TRUE(ovx_cache_primitive(cache, eight.data(), 7));
    EXPECT_TRUE(ovx_cache_vertex(cache, 0, 0, 0, white, 0, 0));
    EXPECT_FALSE(ovx_cache_vertex(cache, 0, 0, 0, white, 0, 0));
    // With 8 in use, 8 + -1 = 7 would pass the size comparison alone, so a negative count has to
    // be refused for itself.
    EXPECT_FALSE(ovx_cache_primitive(cache, eight.data(), -1));
    ovx_destroy_primitives_cache(cache);
    EXPECT_EQ(ovx_create_primitives_cache(0), nullptr);
}

namespace
{

// The vector keeps the order of the reports and would show duplicates; the set allows a comparison
// that ignores order.
struct Seen {
    std::vector<std::string> names;
    std::set<std::string> directories;
};

// The scan hands its last argument back as data, which is how the results reach the caller's Seen.
void note(const char *name, bool is_directory, void *data)
{
    Seen *seen = static_cast<Seen *>(data);
    seen->names.emplace_back(name);
    if (is_directory)
        seen->directories.insert(name);
}

// a/b/c with a file at every level.
std::string make_tree()
{
    std::string root = test_env_make_dir("tree");
    std::string dirs[] = {root + "/a", root + "/a/b", root + "/a/b/c"};
    // Parents come before children because mkdir creates one level at a time.
    for (const std::string &d : dirs) {
        mkdir(d.c_str(), 0700);
        core_write_file(d + "/file.txt", {'x'});
    }
    core_write_file(root + "/top.txt", {'y'});
    return root;
}

} // namespace

TEST_F(Debug, ScanReportsDirectoriesBeforeTheirContents)
{
    std::string root = make_tree();
    Seen seen;
    ASSERT_TRUE(ovx_scan_files((root + "/").c_str(), note, false, &seen));
    // Three directories, a file.txt in each of them and top.txt make 7; the root itself is not
    // reported.
    EXPECT_EQ(seen.names.size(), 7u);
    EXPECT_EQ(seen.directories, (std::set<std::string>{root + "/a", root + "/a/b", root + "/a/b/c"}));
    // Gives the index of a name in report order. Only relative positions are compared, because the
    // order of entries within a directory is not fixed.
    auto at = [&](const std::string &name) {
        return std::find(seen.names.begin(), seen.names.end(), name) - seen.names.begin();
    };
    EXPECT_LT(at(root + "/a"), at(root + "/a/file.txt"));
    EXPECT_LT(at(root + "/a/b"), at(root + "/a/b/c/file.txt"));
    EXPECT_FALSE(ovx_scan_files((root + "/missing").c_str(), note, false, &seen));
    EXPECT_FALSE(ovx_scan_files((root + "/a/./").c_str(), note, true, &seen)); // "./" is not followed
}

TEST_F(Debug, RemoveDirectoryTree)
{
    std::string root = make_tree();
    EXPECT_TRUE(ovx_remove_directory((root + "/a").c_str()));
    EXPECT_FALSE(exists(root + "/a"));
    // top.txt sits beside the removed directory, so its survival shows that the removal stayed
    // inside a.
    EXPECT_TRUE(exists(root + "/top.txt"));
    // Without subdirectories the result is false, but the directory is gone all the same.
    std::string flat = root + "/flat";
    mkdir(flat.c_str(), 0700);
    core_write_file(flat + "/one.txt", {'1'});
    EXPECT_FALSE(ovx_remove_directory(flat.c_str()));
    EXPECT_FALSE(exists(flat));
}
