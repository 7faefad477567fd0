// Display loss on a real display: bitmaps loaded from files and embedded in an animation file,
// placed on an atlas, come back after the framework's own handling of the halt, resume and
// display-found events, with the same size and pixels and every owner on the new page.
#include "ovx/animation.h"
#include "ovx/atlas.h"
#include "ovx/ovx.h"
#include "ovx/resource.h"
#include "support/core_bitmaps.h"
#include "support/test_env.h"

#include <allegro5/allegro.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Starts the framework with a real 640 x 480 display for each test. A test then hands display
// events to the framework through deliver(), so loss and recovery happen at known points in its
// body.
class DisplayLoss : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Skipping returns from SetUp with started still false. GoogleTest calls TearDown even
        // then, and the flag keeps it from finishing a framework that was not started.
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "needs a display";
        ASSERT_TRUE(ovx_initialize("Vexmoor core test", 640, 480, 60.0, nullptr, nullptr, 0, nullptr));
        ASSERT_TRUE(ovx_display);
        started = true;
    }
    void TearDown() override
    {
        if (started)
            ovx_finish();
    }
    // Every event the system would send, delivered to the framework's handler as it arrives.
    void deliver(ALLEGRO_EVENT_TYPE type)
    {
        ALLEGRO_EVENT event{};
        event.display.type = type;
        event.display.source = ovx_display;
        event.display.timestamp = al_get_time();
        // A direct call, with no event queue between, so the handler has returned before the
        // test's next check.
        ovx_event_handler(&event);
    }
    bool started = false;
};

// A memory copy of a picture, to compare against after the display bitmaps were lost.
ALLEGRO_BITMAP *memory_picture(int w, int h, int seed)
{
    // The creation flags stay in force for later bitmaps. Without restoring them the pictures
    // loaded by the test would also become memory bitmaps, which a lost display does not touch.
    int flags = al_get_new_bitmap_flags();
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    ALLEGRO_BITMAP *bp = core_make_bitmap(w, h, seed);
    al_set_new_bitmap_flags(flags);
    return bp;
}

} // namespace

TEST_F(DisplayLoss, OwnersSurviveHaltResumeAndDisplayFound)
{
    // The pictures: two stand-alone files and an animation file with two embedded images.
    std::vector<ALLEGRO_BITMAP *> pictures = {memory_picture(32, 32, 1), memory_picture(24, 16, 2),
                                              memory_picture(32, 32, 3), memory_picture(16, 16, 4)};
    std::string sprite_path = test_env_home() + "/sprite.png";
    std::string cursor_path = test_env_home() + "/cursor.png";
    std::string animation_path = test_env_home() + "/demon.ani";
    ASSERT_TRUE(core_save_png(pictures[0], sprite_path));
    ASSERT_TRUE(core_save_png(pictures[1], cursor_path));
    OVX_ANIMATION *made = ovx_create_animation();
    // The animation owns what it is given and is destroyed below, so it gets clones; pictures
    // keeps the originals for the comparisons.
    ovx_animation_add_bitmap(made, al_clone_bitmap(pictures[2]));
    ovx_animation_add_bitmap(made, al_clone_bitmap(pictures[3]));
    ovx_animation_add_frame(made, 0, 0, 0, 0, -1, -1, 0, 4, 0);
    ovx_animation_add_frame(made, 1, 8, 8, 0, -1, -1, 0, 4, 0);
    ASSERT_TRUE(ovx_save_animation(made, animation_path.c_str()));
    ovx_destroy_animation(made);

    ALLEGRO_BITMAP *sprite = nullptr;
    // The address of sprite is passed because the framework keeps it as the owner and writes
    // through it when the bitmap goes and comes back. The variable must therefore stay in place
    // until the resource is destroyed.
    ASSERT_TRUE(ovx_load_resource(reinterpret_cast<void **>(&sprite), OVX_RESOURCE_TYPE_BITMAP,
                                  sprite_path.c_str(), 0, 0, 0));
    OVX_ANIMATION *cursor = ovx_load_animation_from_bitmap(cursor_path.c_str());
    OVX_ANIMATION *demon = ovx_load_animation(animation_path.c_str());
    ASSERT_TRUE(cursor);
    ASSERT_TRUE(demon);
    // One for the sprite, one for the cursor and two for the images embedded in the animation
    // file.
    ASSERT_EQ(ovx_resources, 4);
    for (int i = 0; i < ovx_resources; i++)
        EXPECT_FALSE(al_get_bitmap_flags(static_cast<ALLEGRO_BITMAP *>(*ovx_resource[i].owner)) &
                     ALLEGRO_MEMORY_BITMAP);

    OVX_ATLAS *atlas = ovx_create_atlas(512, 512);
    ASSERT_TRUE(atlas);
    ASSERT_TRUE(ovx_add_bitmap_to_atlas(atlas, &sprite, OVX_ATLAS_PLAIN));
    ASSERT_TRUE(ovx_add_animation_to_atlas(atlas, cursor, OVX_ATLAS_PLAIN));
    ASSERT_TRUE(ovx_add_animation_to_atlas(atlas, demon, OVX_ATLAS_EXTEND_EDGES));
    // Addresses of the owning pointers, since the bitmaps themselves are replaced. The order
    // matches pictures, so index i names the same image in both.
    ALLEGRO_BITMAP **owners[4] = {&sprite, &cursor->bitmaps->bitmap[0], &demon->bitmaps->bitmap[0],
                                  &demon->bitmaps->bitmap[1]};

    auto expect_restored = [&](const char *after) {
        ASSERT_TRUE(atlas->page) << after;
        EXPECT_FALSE(al_get_bitmap_flags(atlas->page) & ALLEGRO_MEMORY_BITMAP) << after;
        for (int i = 0; i < 4; i++) {
            ALLEGRO_BITMAP *bp = *owners[i];
            ASSERT_TRUE(bp) << after << " " << i;
            // Having the page as parent shows that the owner holds a region of the current page
            // and not a separate bitmap.
            EXPECT_EQ(al_get_parent_bitmap(bp), atlas->page) << after << " " << i;
            EXPECT_TRUE(core_same_pixels(bp, pictures[i])) << after << " " << i;
        }
    };
    expect_restored("placing");
    // Each frame lasts 4 ticks, so tick 5 falls in the second one. The value is kept to show that
    // recovery leaves the frames alone.
    int tick_frame = ovx_animation_get_frame(demon, 5)->bitmap;

    deliver(ALLEGRO_EVENT_DISPLAY_HALT_DRAWING);
    EXPECT_EQ(atlas->page, nullptr);
    for (ALLEGRO_BITMAP **owner : owners)
        EXPECT_EQ(*owner, nullptr);
    deliver(ALLEGRO_EVENT_DISPLAY_RESUME_DRAWING);
    expect_restored("resume");

    // The bitmaps are already back at this point, so this event must cope with live ones; the
    // count below shows that no resource is registered twice.
    deliver(ALLEGRO_EVENT_DISPLAY_FOUND);
    expect_restored("display found");
    EXPECT_EQ(ovx_resources, 4);
    EXPECT_EQ(ovx_animation_get_frame(demon, 5)->bitmap, tick_frame);

    // The bitmaps of the animations and the sprite are parts of the atlas page, so they are
    // released before the atlas.
    ovx_destroy_animation(cursor);
    ovx_destroy_animation(demon);
    EXPECT_TRUE(ovx_destroy_resource(sprite));
    ovx_destroy_atlas(atlas);
    EXPECT_EQ(ovx_resources, 0);
    for (ALLEGRO_BITMAP *bp : pictures)
        al_destroy_bitmap(bp);
}
