// Sound options in the real game: the arrows step each volume by 10 % between 0 and 100 %, the
// player and the effects follow at once, the settings keep it, and start-up reads it back; the
// music's level in the device's output follows the setting.
#include "game/front/menus.h"
#include "game/settings.h"
#include "ovx/music.h"
#include "ovx/sound.h"
#include "support/audio_music.h"
#include "support/front_game.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace
{

class SoundOptions : public FrontGameTest
{
  protected:
    void SetUp() override
    {
        // The game's own start-up opens the device, so it must write to a file this test reads.
        audio_capture_setup();
        FrontGameTest::SetUp();
        select_menu(MENU_SOUND);
    }
};

TEST_F(SoundOptions, ArrowsStepTheVolumesAndApplyThemAtOnce)
{
    EXPECT_STREQ(menu_text[MENU_TEXT_MUSIC_VOLUME], "100%");
    EXPECT_FLOAT_EQ(ovx_get_music_volume(), 1.0f);
    front_choose_slot(MENU_SOUND, MENU_TEXT_MUSIC_VOLUME, 1);
    EXPECT_EQ(settings.music_volume, 100);
    for (int i = 0; i < 3; i++)
        front_choose_slot(MENU_SOUND, MENU_TEXT_MUSIC_VOLUME, -1);
    EXPECT_EQ(settings.music_volume, 70);
    EXPECT_STREQ(menu_text[MENU_TEXT_MUSIC_VOLUME], "70%");
    EXPECT_FLOAT_EQ(ovx_get_music_volume(), 0.7f);
    EXPECT_EQ(front_setting("Sound", "Music Volume"), "70");

    for (int i = 0; i < 12; i++)
        front_choose_slot(MENU_SOUND, MENU_TEXT_EFFECTS_VOLUME, -1);
    EXPECT_EQ(settings.effects_volume, 0);
    EXPECT_STREQ(menu_text[MENU_TEXT_EFFECTS_VOLUME], "0%");
    EXPECT_FLOAT_EQ(ovx_get_sound_volume(), 0.0f);
    front_choose_slot(MENU_SOUND, MENU_TEXT_EFFECTS_VOLUME, 1);
    EXPECT_FLOAT_EQ(ovx_get_sound_volume(), 0.1f);
    EXPECT_EQ(front_setting("Sound", "Effects Volume"), "10");
    // Music stays where it was set.
    EXPECT_FLOAT_EQ(ovx_get_music_volume(), 0.7f);
}

TEST_F(SoundOptions, StartUpAppliesTheSavedVolumes)
{
    stop();
    start("[Settings]\nFirst Run=false\n" FRONT_OFFLINE "[Sound]\nMusic Volume=30\nEffects Volume=60\n");
    EXPECT_FLOAT_EQ(ovx_get_music_volume(), 0.3f);
    EXPECT_FLOAT_EQ(ovx_get_sound_volume(), 0.6f);
    menu_fix_sound_text();
    EXPECT_STREQ(menu_text[MENU_TEXT_MUSIC_VOLUME], "30%");
    EXPECT_STREQ(menu_text[MENU_TEXT_EFFECTS_VOLUME], "60%");
}

// The same opening of the game's music at 100 % and at 50 %: half the amplitude, -6 dB.
TEST_F(SoundOptions, HalfTheMusicVolumeIsSixDecibelsDown)
{
    ASSERT_TRUE(audio_capture_attach());
    const auto level = [] {
        const double t0 = audio_play("data/music/game.xm");
        EXPECT_GE(t0, 0.0);
        const AUDIO_CLIP clip = audio_record(t0 + 3.0);
        return audio_clip_level(clip, t0 + 0.5, t0 + 3.0);
    };
    const float full = level();
    ASSERT_GT(full, AUDIO_LOUD);
    for (int i = 0; i < 5; i++)
        front_choose_slot(MENU_SOUND, MENU_TEXT_MUSIC_VOLUME, -1);
    const float half = level();
    const double db = 20.0 * std::log10(half / full);
    std::printf("music at 50 %%: %+.2f dB against 100 %%\n", db);
    EXPECT_NEAR(db, -6.02, 1.0);
    ovx_stop_music();
}

} // namespace
