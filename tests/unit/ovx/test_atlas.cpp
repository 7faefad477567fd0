// Sprite atlases: the row rule, both placement types, full pages, and re-packing after an unload.
#include "ovx/atlas.h"

#include "ovx/animation.h"
#include "ovx/resource.h"
#include "support/core_bitmaps.h"
#include "support/test_env.h"

#include <allegro5/allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{

class Atlas : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(core_init_allegro());
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    }
    void TearDown() override
    {
        // Owners first: their sub-bitmaps die with the page.
        for (ALLEGRO_BITMAP *bp : owned)
            al_destroy_bitmap(bp);
        while (ovx_atlases > 0)
            ovx_destroy_atlas(ovx_atlas[0]);
    }
    // A bitmap the fixture destroys; the returned slot is where the owner keeps it.
    ALLEGRO_BITMAP **own(int w, int h, int seed = 0)
    {
        owned.push_back(core_make_bitmap(w, h, seed));
        return &owned.back();
    }
    // Keeps the addresses of the owners stable while bitmaps are added.
    void SetUpOwned(size_t n) { owned.reserve(n); }
    std::vector<ALLEGRO_BITMAP *> owned;
};

std::pair<int, int> where(ALLEGRO_BITMAP *bp)
{
    return {al_get_bitmap_x(bp), al_get_bitmap_y(bp)};
}

} // namespace

TEST_F(Atlas, PlacementsOnA512Page)
{
    SetUpOwned(64);
    OVX_ATLAS *atlas = ovx_create_atlas(512, 512);
    ASSERT_TRUE(atlas);
    ALLEGRO_BITMAP **first = own(32, 32, 1);
    ALLEGRO_BITMAP *original = *first;
    ALLEGRO_BITMAP *copy = al_clone_bitmap(original);
    ASSERT_TRUE(ovx_add_bitmap_to_atlas(atlas, first, OVX_ATLAS_PLAIN));
    EXPECT_EQ(al_get_parent_bitmap(*first), atlas->page);
    EXPECT_EQ(where(*first), std::make_pair(2, 2)); // slot corner (1, 1)
    EXPECT_TRUE(core_same_pixels(*first, copy));
    al_destroy_bitmap(copy);
    ALLEGRO_BITMAP **second = own(32, 32, 2);
    ASSERT_TRUE(ovx_add_bitmap_to_atlas(atlas, second, OVX_ATLAS_PLAIN));
    EXPECT_EQ(where(*second), std::make_pair(36, 2));
    EXPECT_EQ(atlas->bitmaps, 2);
    EXPECT_EQ(atlas->bitmap[1], second);
    EXPECT_FALSE(ovx_add_bitmap_to_atlas(atlas, nullptr, OVX_ATLAS_PLAIN));
    ALLEGRO_BITMAP *none = nullptr;
    EXPECT_FALSE(ovx_add_bitmap_to_atlas(atlas, &none, OVX_ATLAS_PLAIN));
}

TEST_F(Atlas, RowRule)
{
    SetUpOwned(64);
    OVX_ATLAS *atlas = ovx_create_atlas(512, 512);
    ASSERT_TRUE(atlas);
    // A 397-wide, 40-high bitmap leaves the cursor at x = 400 in a row of height 42.
    ASSERT_TRUE(ovx_add_bitmap_to_atlas(atlas, own(397, 40), OVX_ATLAS_PLAIN));
    EXPECT_EQ(atlas->x, 400);
    ALLEGRO_BITMAP **wide = own(110, 10);
    ASSERT_TRUE(ovx_add_bitmap_to_atlas(atlas, wide, OVX_ATLAS_PLAIN)); // 400 + 110 + 2 >= 512
    EXPECT_EQ(where(*wide), std::make_pair(2, 1 + 42 + 1));
    // Rows of 10-high bitmaps still advance by the tallest so far (42).
    ALLEGRO_BITMAP **next_row = own(400, 10);
    ASSERT_TRUE(ovx_add_bitmap_to_atlas(atlas, next_row, OVX_ATLAS_PLAIN));
    EXPECT_EQ(where(*next_row), std::make_pair(2, 1 + 42 + 42 + 1));
    EXPECT_EQ(atlas->line_height, 42);
    // A bitmap that could never fit a row is left alone, and costs no row.
    ALLEGRO_BITMAP **too_wide = own(510, 4);
    ALLEGRO_BITMAP *before = *too_wide;
    int y = atlas->y;
    EXPECT_TRUE(ovx_add_bitmap_to_atlas(atlas, too_wide, OVX_ATLAS_PLAIN));
    EXPECT_EQ(*too_wide, before);
    EXPECT_EQ(atlas->y, y);
}

TEST_F(Atlas, FullPageLeavesBitmapsSeparate)
{
    SetUpOwned(64);
    OVX_ATLAS *atlas = ovx_create_atlas(64, 40);
    ASSERT_TRUE(atlas);
    // Rows of 18: y = 1 and 19 fit (19 + 18 < 40); the third row would not.
    int placed = 0;
    for (int i = 0; i < 12; i++) {
        ALLEGRO_BITMAP **slot = own(16, 16, i);
        ALLEGRO_BITMAP *before = *slot;
        EXPECT_TRUE(ovx_add_bitmap_to_atlas(atlas, slot, OVX_ATLAS_PLAIN));
        if (*slot != before)
            placed++;
        else
            EXPECT_EQ(al_get_parent_bitmap(*slot), nullptr);
    }
    EXPECT_EQ(placed, 6); // three per row: 1 + 3 x 18 = 55 < 64, a fourth would reach 73
    EXPECT_EQ(atlas->bitmaps, 6);
}

TEST_F(Atlas, SlotBordersByType)
{
    SetUpOwned(8);
    OVX_ATLAS *atlas = ovx_create_atlas(64, 64);
    ASSERT_TRUE(atlas);
    ALLEGRO_BITMAP **tile = own(4, 3, 3);
    ALLEGRO_BITMAP *copy = al_clone_bitmap(*tile);
    ASSERT_TRUE(ovx_add_bitmap_to_atlas(atlas, tile, OVX_ATLAS_EXTEND_EDGES));
    ALLEGRO_BITMAP *page = atlas->page;
    // The border repeats the nearest edge pixel, corners included; the slot starts at (1, 1).
    for (int y = 0; y < 5; y++) {
        for (int x = 0; x < 6; x++) {
            int sx = std::min(std::max(x - 1, 0), 3), sy = std::min(std::max(y - 1, 0), 2);
            EXPECT_EQ(core_pixel(page, 1 + x, 1 + y), core_pixel(copy, sx, sy)) << x << "," << y;
        }
    }
    ALLEGRO_BITMAP **sprite = own(4, 3, 4);
    ALLEGRO_BITMAP *sprite_copy = al_clone_bitmap(*sprite);
    ASSERT_TRUE(ovx_add_bitmap_to_atlas(atlas, sprite, OVX_ATLAS_PLAIN));
    int left = 1 + 6; // the next slot
    for (int x = 0; x < 6; x++) {
        EXPECT_EQ(core_pixel(page, left + x, 1), 0u);
        EXPECT_EQ(core_pixel(page, left + x, 5), 0u);
    }
    EXPECT_EQ(core_pixel(page, left, 3), 0u);
    EXPECT_EQ(core_pixel(page, left + 5, 3), 0u);
    EXPECT_TRUE(core_same_pixels(*sprite, sprite_copy));
    // Any other type reserves the slot and draws nothing.
    ALLEGRO_BITMAP **reserved = own(4, 3, 5);
    ASSERT_TRUE(ovx_add_bitmap_to_atlas(atlas, reserved, 7));
    EXPECT_EQ(where(*reserved), std::make_pair(14, 2));
    EXPECT_EQ(core_pixel(*reserved, 1, 1), 0u);
    al_destroy_bitmap(copy);
    al_destroy_bitmap(sprite_copy);
}

TEST_F(Atlas, GlobalListLimit)
{
    std::vector<OVX_ATLAS *> made;
    for (int i = 0; i < OVX_MAX_ATLASES; i++) {
        made.push_back(ovx_create_atlas(8, 8));
        ASSERT_TRUE(made.back());
    }
    EXPECT_EQ(ovx_create_atlas(8, 8), nullptr);
    ovx_destroy_atlas(made[5]);
    EXPECT_EQ(ovx_atlases, OVX_MAX_ATLASES - 1);
    EXPECT_EQ(ovx_atlas[5], made[6]);
    EXPECT_TRUE(ovx_create_atlas(8, 8));
}

TEST_F(Atlas, UnloadReloadRebuildKeepsOwnersOnThePage)
{
    // Headless here (memory bitmaps); the display version drives the framework's own handling.
    ALLEGRO_BITMAP *pictures[3] = {core_make_bitmap(32, 32, 1), core_make_bitmap(16, 16, 2),
                                   core_make_bitmap(20, 8, 3)};
    ALLEGRO_BITMAP *owners[3];
    for (int i = 0; i < 3; i++) {
        std::string path = test_env_home() + "/sprite" + std::to_string(i) + ".png";
        ASSERT_TRUE(core_save_png(pictures[i], path));
        ASSERT_TRUE(ovx_load_resource(reinterpret_cast<void **>(&owners[i]), OVX_RESOURCE_TYPE_BITMAP,
                                      path.c_str(), 0, 0, 0));
    }
    OVX_ATLAS *atlas = ovx_create_atlas(128, 128);
    ASSERT_TRUE(atlas);
    for (ALLEGRO_BITMAP *&owner : owners)
        ASSERT_TRUE(ovx_add_bitmap_to_atlas(atlas, &owner, OVX_ATLAS_PLAIN));
    ovx_unload_atlases();
    EXPECT_EQ(atlas->page, nullptr);
    ovx_unload_resources();
    ovx_reload_resources();
    ASSERT_TRUE(ovx_rebuild_atlases());
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(al_get_parent_bitmap(owners[i]), atlas->page) << i;
        EXPECT_TRUE(core_same_pixels(owners[i], pictures[i])) << i;
    }
    EXPECT_EQ(where(owners[1]), std::make_pair(36, 2));
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(ovx_destroy_resource(owners[i]));
        al_destroy_bitmap(pictures[i]);
    }
    EXPECT_EQ(ovx_resources, 0);
}

TEST_F(Atlas, AnimationHandOff)
{
    OVX_ATLAS *atlas = ovx_create_atlas(64, 64);
    ASSERT_TRUE(atlas);
    OVX_ANIMATION *ap = ovx_create_animation();
    ovx_animation_add_bitmap(ap, core_make_bitmap(8, 8, 1));
    ovx_animation_add_bitmap(ap, core_make_bitmap(62, 8, 2)); // wider than a row: stays separate
    ovx_animation_add_bitmap(ap, core_make_bitmap(8, 8, 3));
    EXPECT_TRUE(ovx_add_animation_to_atlas(atlas, ap, OVX_ATLAS_PLAIN));
    EXPECT_EQ(al_get_parent_bitmap(ap->bitmaps->bitmap[0]), atlas->page);
    EXPECT_EQ(al_get_parent_bitmap(ap->bitmaps->bitmap[1]), nullptr);
    EXPECT_EQ(where(ap->bitmaps->bitmap[2]), std::make_pair(12, 2));
    // A destroyed animation's entries are forgotten: a rebuild must not reach its freed list.
    ovx_destroy_animation(ap);
    ovx_unload_atlases();
    EXPECT_TRUE(ovx_rebuild_atlases());
}
