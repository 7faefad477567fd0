// The game's settings keys as start-up reads them from a real settings file through the framework.
#include "game/settings.h"
#include "game/startup.h"
#include "ivranet/leaderboard.h"
#include "ovx/ovx.h"
#include "support/game_shell.h"
#include "support/shell_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{

// Each case writes a settings file or removes it, starts the framework with no display, lets
// settings_read fill the globals, and then checks settings and ivranet_server. All cases go
// through read_settings_file, which resets the globals before each start, so a check sees the
// outcome of its own text alone. One test pins the values that hold with no file, and the other
// walks a table that pairs a file text with a check. The framework is already finished when a
// check runs, so checks may look only at plain globals, not at ovx_config.
void no_proc(void *) {}

// Starts the framework on the given settings file (none when null) and reads the game's keys.
void read_settings_file(const char *text)
{
    // Null differs from an empty text: the file is removed, so one left by an earlier case cannot
    // be read.
    if (text)
        shell_write_settings("Vexmoor", text);
    else
        shell_remove_settings("Vexmoor");
    // The globals outlive each start, so without this reset a value from the previous case could
    // pass for one read here.
    reset_game_globals();
    settings_name_the_game();
    // The name must match the one the file was written under. A failed ASSERT leaves only this
    // function, skipping settings_read and ovx_finish, while the calling test carries on with its
    // checks.
    ASSERT_TRUE(ovx_initialize("Vexmoor", 640, 480, 60.0, no_proc, no_proc, OVX_FLAG_NO_DISPLAY, nullptr));
    settings_read();
    ovx_finish();
}

TEST(GameSettings, WithoutASettingsFileEverythingKeepsItsDefault)
{
    read_settings_file(nullptr);
    EXPECT_TRUE(settings.first_run);
    // -1 means that no usable type is stored; the table below expects it for the out-of-range
    // types 6 and 7 too.
    EXPECT_EQ(settings.controller_type, -1);
    EXPECT_EQ(settings.high_score[0], 10000);
    EXPECT_EQ(settings.high_score[1], 10000);
    EXPECT_EQ(settings.high_score[2], 10000);
    EXPECT_TRUE(settings.upload_scores);
    EXPECT_STREQ(settings.network_id, "Anonymous");
    EXPECT_EQ(settings.display_type, 0);
    EXPECT_TRUE(settings.force_aspect);
    EXPECT_EQ(settings.music_volume, 100);
    EXPECT_EQ(settings.effects_volume, 100);
    EXPECT_STREQ(ivranet_server, IVRANET_DEFAULT_SERVER);
}

// The two switches have opposite rules. First Run turns off only for the exact text "false", so
// "False" and an empty value leave it on, while Upload stays on only for the exact text "true", so
// "TRUE" and an empty value turn it off. A server needs http or https and a host, and loses its
// trailing slash.
TEST(GameSettings, EachKeyFollowsItsRule)
{
    // Longer than the 255 bytes kept of network_id, so the row using it expects a plain cut.
    const std::string long_ascii(300, 'x');
    // 254 ASCII bytes and a two-byte character that would end at byte 256.
    const std::string long_utf8 = std::string(254, 'y') + "\xc3\xa9";
    // Two checks capture the long strings by reference, so those strings have to outlive the
    // table.
    struct Case {
        std::string text;
        std::function<void()> check;
    } const cases[] = {
        {"[Settings]\nFirst Run=false\n", [] { EXPECT_FALSE(settings.first_run); }},
        {"[Settings]\nFirst Run=False\n", [] { EXPECT_TRUE(settings.first_run); }},
        {"[Settings]\nFirst Run=\n", [] { EXPECT_TRUE(settings.first_run); }},
        {"[Controls]\nType=7\n", [] { EXPECT_EQ(settings.controller_type, -1); }},
        {"[Controls]\nType=6\n", [] { EXPECT_EQ(settings.controller_type, -1); }},
        {"[Controls]\nType=5\n", [] { EXPECT_EQ(settings.controller_type, 5); }},
        {"[Controls]\nType=4\n", [] { EXPECT_EQ(settings.controller_type, 4); }},
        {"[Controls]\nType=-2\n", [] { EXPECT_EQ(settings.controller_type, -2); }},
        {"[Controls]\nType=mouse\n", [] { EXPECT_EQ(settings.controller_type, 0); }},
        {"[Save Data]\nHigh Score (SE)=123\n",
         [] {
             // A mode's key changes that mode's score alone; the other two keep 10000.
             EXPECT_EQ(settings.high_score[0], 10000);
             EXPECT_EQ(settings.high_score[1], 123);
             EXPECT_EQ(settings.high_score[2], 10000);
         }},
        {"[Save Data]\nHigh Score (S)=5\nHigh Score (E)=lots\n",
         [] {
             // Text that is no number reads as 0, whereas a missing key keeps 10000.
             EXPECT_EQ(settings.high_score[0], 5);
             EXPECT_EQ(settings.high_score[2], 0);
         }},
        {"[Network]\nUpload=true\n", [] { EXPECT_TRUE(settings.upload_scores); }},
        {"[Network]\nUpload=TRUE\n", [] { EXPECT_FALSE(settings.upload_scores); }},
        {"[Network]\nUpload=\n", [] { EXPECT_FALSE(settings.upload_scores); }},
        {"[Network]\nUpload=false\n", [] { EXPECT_FALSE(settings.upload_scores); }},
        {"[Network]\nID=\n", [] { EXPECT_STREQ(settings.network_id, "Anonymous"); }},
        {"[Network]\nID=Morwen of the Fen\n", [] { EXPECT_STREQ(settings.network_id, "Morwen of the Fen"); }},
        {"[Network]\nID=" + long_ascii + "\n",
         [&] { EXPECT_EQ(std::string(settings.network_id), long_ascii.substr(0, 255)); }},
        {"[Network]\nID=" + long_utf8 + "\n",
         [&] { EXPECT_EQ(std::string(settings.network_id), long_utf8.substr(0, 254)); }},
        {"[Display]\nType=9\n", [] { EXPECT_EQ(settings.display_type, 0); }},
        {"[Display]\nType=-1\n", [] { EXPECT_EQ(settings.display_type, 0); }},
        {"[Display]\nType=3\n", [] { EXPECT_EQ(settings.display_type, 3); }},
        {"[OVX]\nforce_aspect_ratio=true\n", [] { EXPECT_TRUE(settings.force_aspect); }},
        {"[OVX]\nforce_aspect_ratio=yes\n", [] { EXPECT_FALSE(settings.force_aspect); }},
        {"[Network]\nServer=http://127.0.0.1:9000/\n",
         [] { EXPECT_STREQ(ivranet_server, "http://127.0.0.1:9000"); }},
        {"[Network]\nServer=https://127.0.0.1:9443\n",
         [] { EXPECT_STREQ(ivranet_server, "https://127.0.0.1:9443"); }},
        {"[Network]\nServer=file:///etc/passwd\n",
         [] { EXPECT_STREQ(ivranet_server, IVRANET_DEFAULT_SERVER); }},
        {"[Network]\nServer=http://\n", [] { EXPECT_STREQ(ivranet_server, IVRANET_DEFAULT_SERVER); }},
        {"[Network]\nServer=https:///x\n", [] { EXPECT_STREQ(ivranet_server, IVRANET_DEFAULT_SERVER); }},
        // Volumes are whole steps of 10 from 0 to 100; a newer or damaged file's values give the default.
        {"[Sound]\nMusic Volume=40\nEffects Volume=0\n",
         [] {
             EXPECT_EQ(settings.music_volume, 40);
             EXPECT_EQ(settings.effects_volume, 0);
         }},
        {"[Sound]\nMusic Volume=-5\nEffects Volume=250\n",
         [] {
             // Out-of-range volumes are not clamped: -5 gives 100, not 0.
             EXPECT_EQ(settings.music_volume, 100);
             EXPECT_EQ(settings.effects_volume, 100);
         }},
        {"[Sound]\nMusic Volume=loud\nEffects Volume=55\n",
         [] {
             // 55 lies within 0 to 100 but is no multiple of 10, so it is refused like a word.
             EXPECT_EQ(settings.music_volume, 100);
             EXPECT_EQ(settings.effects_volume, 100);
         }},
        {"[Sound]\nMusic Volume=\nEffects Volume=70%\n",
         [] {
             // The whole value has to be a number: "70%" is refused although it begins with a
             // valid 70.
             EXPECT_EQ(settings.music_volume, 100);
             EXPECT_EQ(settings.effects_volume, 100);
         }},
    };
    for (const Case &c : cases) {
        // The rows share the same few expectations, so a failure message needs the file text to
        // tell which row it came from.
        SCOPED_TRACE(c.text);
        read_settings_file(c.text.c_str());
        c.check();
    }
}

} // namespace
