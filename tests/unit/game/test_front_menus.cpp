// The menu tree and its actions, run in the real game: start-up builds the menus in a real window,
// the tests choose items or feed the title screen's input and look at menus, state and the
// settings the game writes.
#include "game/front/cinema.h"
#include "game/front/controls.h"
#include "game/front/daily.h"
#include "game/front/detect.h"
#include "game/front/how_to_play.h"
#include "game/front/leaderboard.h"
#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/front/title.h"
#include "game/play/enemy.h"
#include "game/play/game.h"
#include "game/settings.h"
#include "ivranet/leaderboard.h"
#include "ovx/ovx.h"
#include "ovx/view.h"
#include "support/front_game.h"
#include "support/net_server.h"
#include "support/net_wait.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Opens, leaves and operates the menus of a running game, then compares what they show, the state
// they lead to and the settings they store. The tests choose items through helpers or call
// `menu_back()` directly; those that run ticks go to the title first, so that its own input
// handling sees the keys and typed characters. All of it works on shared globals: the menus with
// their text buffers, the settings, the front-end and session state, the held keys and the
// configuration. Several tests therefore blank or remove a value before an action, so that a value
// found afterwards must come from that action.
class FrontMenus : public FrontGameTest
{
  protected:
    // Flattens a menu into strings, so that one comparison covers the number of elements, their
    // order, their text and whether they can be selected.
    static std::vector<std::string> texts(int m)
    {
        std::vector<std::string> out;
        for (int i = 0; i < menu[m]->elements; i++) {
            const OVX_GUI_ELEMENT &e = menu[m]->element[i];
            // A static element with no text comes out as "#" and a selectable one as "", so blank
            // labels and blank binding slots stay distinct in the expected lists.
            out.push_back(std::string(e.flags & OVX_GUI_FLAG_STATIC ? "#" : "") + e.text);
        }
        return out;
    }
};

// Every menu, its elements in selection order, labels marked "#"; values shown as start-up left them.
TEST_F(FrontMenus, EveryMenuHoldsItsElementsInOrder)
{
    // Points at the live text buffer. The control type found at start-up goes into the expected
    // list as it stands, and the last check of the table ties it to the settings.
    const char *type = menu_text[0];
    const struct {
        int menu;
        std::vector<std::string> texts;
    } expected[] = {
        {MENU_MAIN, {"Play Game", "View Story", "Leaderboards", "Settings", "Privacy", "Exit to OS"}},
        {MENU_STORY, {"Easy", "Normal", "Back"}},
        {MENU_SETTINGS, {"Controls", "Internet Options", "Display Options", "Sound Options", "Back"}},
        {MENU_NORMAL_CONTROLS,
         {"#Move Up", "", "#Move Down", "", "#Move Left", "", "#Move Right", "", "#Fire Up", "", "#Fire Down",
          "", "#Fire Left", "", "#Fire Right", "", "Done"}},
        {MENU_MOUSE_CONTROLS,
         {"#Move Up", "", "#Move Down", "", "#Move Left", "", "#Move Right", "", "Done"}},
        {MENU_ANALOG_CONTROLS,
         {"#Move Vertically", "", "#Move Horizontally", "", "#Fire Vertically", "", "#Fire Horizontally", "",
          "Done"}},
        {MENU_CONTROLS,
         {"#Control Type", std::string("#") + type, "<", ">", "Autodetect", "Configure", "Done"}},
        {MENU_INTERNET, {"#Upload Scores", "#Yes", "<", ">", "Network ID", "Done"}},
        {MENU_LEADERBOARD, {"#", "<", ">", "Done"}},
        {MENU_PLAY, {"Story", "Eternal", "Daily Challenge", "How to Play", "Back"}},
        {10, {"Resume Game", "Quit"}},
        {MENU_FIRST_RUN, {"#Would you like your scores", "#to be uploaded to ivraNet?", "Yes", "No"}},
        {MENU_DISPLAY,
         {"#Display Type", "#Small Window", "<", ">", "#Force 4:3 Aspect Ratio", "#Yes", "<", ">",
          "#Pause When Inactive", "#Yes", "<", ">", "Done"}},
        {MENU_CALIBRATION, {"#", "Done"}},
        {MENU_NETWORK_ID, {"#Network ID", "#Anonymous", "Done"}},
        {MENU_TITLE, {"Game"}},
        {MENU_PRIVACY, {"Done"}},
        {MENU_SOUND, {"#Music Volume", "#100%", "<", ">", "#Effects Volume", "#100%", "<", ">", "Done"}},
    };
    for (const auto &m : expected)
        EXPECT_EQ(texts(m.menu), m.texts) << "menu " << m.menu;
    // Slots past the last menu must stay null, so that a menu built outside the known range is
    // noticed.
    for (int i = MENU_COUNT; i < MAX_MENUS; i++)
        EXPECT_EQ(menu[i], nullptr);
    EXPECT_STREQ(type, controller_type_name[settings.controller_type]);

    // The value elements show the buffers themselves.
    strcpy(menu_text[9], "No");
    strcpy(settings.network_id, "Wanderer");
    // Element 1 is the value label, after the heading at 0. The menus are not rebuilt between the
    // copy and this check, so an element with its own copy of the text would still show the old
    // value.
    EXPECT_EQ(texts(MENU_INTERNET)[1], "#No");
    EXPECT_EQ(texts(MENU_NETWORK_ID)[1], "#Wanderer");
}

TEST_F(FrontMenus, MenusAreCentredAndTheTitleIsLaidOutInTheView)
{
    // Expected positions are worked out from the heights of the loaded fonts, so the checks follow
    // a change of font size.
    const float lh0 = al_get_font_line_height(font[FONT_LARGE]);
    const float lh1 = al_get_font_line_height(font[FONT_MEDIUM]);
    // Six lines one line height apart, centred between 20 and 480.
    EXPECT_EQ(menu[MENU_MAIN]->oy, static_cast<int>(250.0f - 3.0f * lh0));
    // Item offsets count from the menu's `oy`. With a line height of 40 the menu starts at 250 -
    // 120 = 130 and its items at offsets 0, 40 and so on up to 200; the last line ends at 370,
    // leaving 110 both above and below.
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(menu[MENU_MAIN]->element[i].ox, 320);
        EXPECT_EQ(menu[MENU_MAIN]->element[i].oy, static_cast<int>(lh0 * i));
        // Compared as a whole, not bit by bit, so a stray static flag, which would make the item
        // impossible to select, fails too.
        EXPECT_EQ(menu[MENU_MAIN]->element[i].flags, OVX_GUI_FLAG_CENTERED | OVX_GUI_FLAG_SHADOW);
    }
    EXPECT_EQ(menu[MENU_CONTROLS]->element[0].flags,
              OVX_GUI_FLAG_STATIC | OVX_GUI_FLAG_CENTERED | OVX_GUI_FLAG_SHADOW);
    // The two columns of the Normal bindings and the "Done" below them.
    EXPECT_EQ(menu[MENU_NORMAL_CONTROLS]->element[0].ox, 160);
    // Elements 0 to 7 are the four Move labels with their bindings, 8 to 15 the Fire ones. The
    // second column starts again at offset 0, and element 16, "Done", goes below the eight rows of
    // either column.
    EXPECT_EQ(menu[MENU_NORMAL_CONTROLS]->element[8].ox, 480);
    EXPECT_EQ(menu[MENU_NORMAL_CONTROLS]->element[8].oy, 0);
    EXPECT_EQ(menu[MENU_NORMAL_CONTROLS]->element[16].oy, static_cast<int>(8 * lh1));

    // Gap, logo, gap, "Game", gap, then the copyright line at the bottom of the view.
    const OVX_VIEW *v = ovx_default_view;
    ALLEGRO_BITMAP *eyes = ovx_animation_get_bitmap(animation[ANIMATION_TITLE_EYES], 0);
    const float w = al_get_bitmap_width(eyes), h = al_get_bitmap_height(eyes);
    // The gap is measured above the logo, then required again below the logo and below "Game"; no
    // pixel value is fixed here.
    const float gap = front.logo_pos_y - v->top;
    EXPECT_GT(gap, 0.0f);
    // Half the width is rounded down, which keeps the logo on a whole pixel: a width of 301 gives
    // 320 - 150 = 170.
    EXPECT_EQ(front.logo_pos_x, 320.0f - std::floor(w / 2.0f));
    const OVX_GUI_ELEMENT &game = menu[MENU_TITLE]->element[0];
    EXPECT_EQ(menu[MENU_TITLE]->oy, 0);
    EXPECT_EQ(game.oy, static_cast<int>(front.logo_pos_y + h + gap));
    // The item's position is cut to a whole number, hence the tolerance. With a view from 0 to
    // 480, a logo 200 high and lines of 40 and 20, the gap is 220 / 3 = 73.33; "Game" lands at 346
    // instead of 346.67, and the gap left below it is 74.
    EXPECT_NEAR(v->bottom - lh1 - (game.oy + lh0), gap, 1.0f);
    EXPECT_EQ(menu[MENU_PRIVACY]->element[0].oy, static_cast<int>(v->bottom - lh0));
}

// The arrows stand clear of every value their line can show, and the same distance from the centre.
TEST_F(FrontMenus, ArrowsNeverCoverTheValueBetweenThem)
{
    const struct {
        // `label` is the index of the element showing the value; its two arrows must be the next
        // two elements.
        int menu, label;
        std::vector<const char *> values;
    } lines[] = {
        {MENU_CONTROLS, 1, {std::begin(controller_type_name), std::end(controller_type_name)}},
        {MENU_INTERNET, 1, {"Yes", "No"}},
        {MENU_LEADERBOARD, 0, {"Story Mode", "Story Mode (Easy)", "Eternal Mode"}},
        {MENU_DISPLAY, 1, {"Small Window", "Medium Window", "Large Window", "Full Screen"}},
        {MENU_DISPLAY, 5, {"Yes", "No"}},
        {MENU_DISPLAY, 9, {"Yes", "No"}},
    };
    ALLEGRO_FONT *f = font[FONT_LARGE];
    for (const auto &line : lines) {
        const OVX_GUI_ELEMENT &left = menu[line.menu]->element[line.label + 1];
        const OVX_GUI_ELEMENT &right = menu[line.menu]->element[line.label + 2];
        ASSERT_STREQ(left.text, "<");
        ASSERT_STREQ(right.text, ">");
        EXPECT_EQ(left.oy, menu[line.menu]->element[line.label].oy);
        EXPECT_EQ(320 - left.ox, right.ox - 320) << "menu " << line.menu;
        // The arrow positions are read once from the built menu, while the width is measured for
        // each value listed, so the widest one decides. A new or longer value belongs in the table
        // above.
        for (const char *value : line.values) {
            float half = al_get_text_width(f, value) / 2.0f;
            // Value and arrows are centred on their positions, so half widths are compared. A
            // value 200 wide covers 220 to 420; an arrow 20 wide must then be centred at 210 or
            // less on the left, and at 430 or more on the right.
            EXPECT_LE(left.ox + al_get_text_width(f, "<") / 2.0f, 320.0f - half) << value;
            EXPECT_GE(right.ox - al_get_text_width(f, ">") / 2.0f, 320.0f + half) << value;
        }
    }
}

TEST_F(FrontMenus, ItemsOpenTheirMenusWithTheFirstItemSelected)
{
    const struct {
        int in;
        const char *item;
        int opens;
        const char *selected;
    } cases[] = {
        {MENU_TITLE, "Game", MENU_MAIN, "Play Game"},
        {MENU_MAIN, "Play Game", MENU_PLAY, "Story"},
        {MENU_PLAY, "Story", MENU_STORY, "Easy"},
        {MENU_MAIN, "Settings", MENU_SETTINGS, "Controls"},
        {MENU_MAIN, "Privacy", MENU_PRIVACY, "Done"},
        {MENU_SETTINGS, "Controls", MENU_CONTROLS, "<"},
        {MENU_SETTINGS, "Internet Options", MENU_INTERNET, "<"},
        {MENU_SETTINGS, "Display Options", MENU_DISPLAY, "<"},
        {MENU_INTERNET, "Network ID", MENU_NETWORK_ID, "Done"},
        {MENU_SETTINGS, "Sound Options", MENU_SOUND, "<"},
    };
    for (const auto &c : cases) {
        // Each case starts from the title menu, so the menu opened by the case before cannot pass
        // for this one's result.
        select_menu(MENU_TITLE);
        EXPECT_TRUE(front_choose(c.in, c.item));
        EXPECT_EQ(front.current_menu, c.opens);
        // Option screens open on "<" because the heading and value before it are static, and
        // selection passes over static elements.
        EXPECT_EQ(selected_text(), c.selected) << "menu " << c.opens;
    }
    // Down from the controls menu's "<" goes to ">", then past the value to "Autodetect".
    select_menu(MENU_CONTROLS);
    ovx_select_next_gui_element(menu[MENU_CONTROLS]);
    EXPECT_EQ(selected_text(), ">");
    ovx_select_next_gui_element(menu[MENU_CONTROLS]);
    EXPECT_EQ(selected_text(), "Autodetect");
}

// The current menu is set directly and no tick runs, so this checks only where `menu_back()` leads
// from each menu, whatever path a player took to it.
TEST_F(FrontMenus, BackLeadsUpTheTree)
{
    const struct {
        int from, to;
    } cases[] = {
        {MENU_MAIN, MENU_TITLE},
        {MENU_STORY, MENU_PLAY},
        {MENU_SETTINGS, MENU_MAIN},
        {MENU_NORMAL_CONTROLS, MENU_CONTROLS},
        {MENU_MOUSE_CONTROLS, MENU_CONTROLS},
        {MENU_ANALOG_CONTROLS, MENU_CONTROLS},
        {MENU_CONTROLS, MENU_SETTINGS},
        {MENU_INTERNET, MENU_SETTINGS},
        {MENU_LEADERBOARD, MENU_MAIN},
        {MENU_PLAY, MENU_MAIN},
        {10, MENU_MAIN},
        {MENU_FIRST_RUN, MENU_MAIN},
        {MENU_DISPLAY, MENU_SETTINGS},
        {MENU_CALIBRATION, MENU_MAIN},
        {MENU_NETWORK_ID, MENU_INTERNET},
        {MENU_PRIVACY, MENU_MAIN},
        {MENU_SOUND, MENU_SETTINGS},
        {MENU_HOW_TO_PLAY, MENU_PLAY},
        {20, MENU_MAIN},
    };
    for (const auto &c : cases) {
        front.current_menu = c.from;
        menu_back();
        EXPECT_EQ(front.current_menu, c.to) << "from " << c.from;
    }
    // None of the steps above may ask the game to quit; only then does the flag seen after going
    // back from the title menu prove that this last step set it.
    EXPECT_FALSE(ovx_quit);
    select_menu(MENU_TITLE);
    menu_back();
    EXPECT_TRUE(ovx_quit);
}

// Leaving a bindings menu stores the type's bindings in its own section; touch types have none.
TEST_F(FrontMenus, LeavingTheBindingsMenusStoresTheBindings)
{
    const struct {
        int type, menu;
        const char *section;
    } cases[] = {
        {CONTROLLER_TYPE_NORMAL, MENU_NORMAL_CONTROLS, "Normal Controls"},
        {CONTROLLER_TYPE_MOUSE, MENU_MOUSE_CONTROLS, "Mouse Controls"},
        {CONTROLLER_TYPE_ANALOG, MENU_ANALOG_CONTROLS, "Analog Controls"},
    };
    // With the sections gone, a binding found later can only have been written by `menu_back()` in
    // this test.
    for (const char *section : {"Normal Controls", "Mouse Controls", "Analog Controls"})
        al_remove_config_section(ovx_config, section);
    // The touch types are the last ones in the enumeration, so the loop takes in any type added
    // after them. Each is tried with all three bindings menus, since the control type, not the
    // menu being left, decides whether something is stored.
    for (int touch = CONTROLLER_TYPE_TOUCH; touch < CONTROLLER_TYPES; touch++) {
        settings.controller_type = touch;
        for (int m : {MENU_NORMAL_CONTROLS, MENU_MOUSE_CONTROLS, MENU_ANALOG_CONTROLS}) {
            front.current_menu = m;
            menu_back();
            EXPECT_EQ(front.current_menu, MENU_CONTROLS);
        }
    }
    // A missing key reads as an empty string. This has to be checked before the next loop, which
    // fills the same sections.
    for (const char *section : {"Normal Controls", "Mouse Controls", "Analog Controls"})
        EXPECT_EQ(front_setting(section, "Binding 0 Type"), "") << section;
    for (const auto &c : cases) {
        settings.controller_type = c.type;
        // Changes the binding in the live controller only; it reaches the configuration when
        // `menu_back()` saves the section of the type in force.
        controller->binding[3].button = ALLEGRO_KEY_L;
        // Blanked so that the check below shows leaving the menu writes the type's name again.
        strcpy(menu_text[0], "");
        front.current_menu = c.menu;
        menu_back();
        EXPECT_EQ(front_setting(c.section, "Binding 3 Button"), std::to_string(ALLEGRO_KEY_L));
        EXPECT_STREQ(menu_text[0], controller_type_name[c.type]);
    }
}

TEST_F(FrontMenus, FirstRunQuestionIsAskedOnceAndItsAnswerStored)
{
    // The fixture's game is already running, and each case needs a start of its own to be asked
    // the question.
    stop();
    const struct {
        const char *answer; // null: Escape
        bool upload;
        const char *stored;
        int opens;
    } cases[] = {
        {"Yes", true, "true", MENU_INTERNET},
        {"No", false, "false", MENU_MAIN},
        {nullptr, true, "", MENU_MAIN},
    };
    for (const auto &c : cases) {
        start(FRONT_OFFLINE);
        EXPECT_EQ(front.current_menu, MENU_FIRST_RUN);
        // The flag is already stored when the question appears, before any answer is given.
        EXPECT_EQ(front_setting("Settings", "First Run"), "false");
        to_title();
        // Going on to the title must not replace the question with the title menu.
        EXPECT_EQ(front.current_menu, MENU_FIRST_RUN);
        if (c.answer) {
            front_choose(MENU_FIRST_RUN, c.answer);
        } else {
            ovx_key[ALLEGRO_KEY_ESCAPE] = true;
            front_ticks(1);
            // The press is used up by the question; were it still set, the main menu would take it
            // on the next tick as a step back.
            EXPECT_FALSE(ovx_key[ALLEGRO_KEY_ESCAPE]);
        }
        EXPECT_EQ(settings.upload_scores, c.upload);
        // Escape leaves uploading on for this run but stores no choice, so the key stays missing,
        // unlike after "Yes", which stores "true".
        EXPECT_EQ(front_setting("Network", "Upload"), c.stored);
        EXPECT_STREQ(menu_text[9], c.upload ? "Yes" : "No");
        EXPECT_EQ(front.current_menu, c.opens);
        stop();
    }
}

// The arrows change the choice at once; the settings get it only when the Network ID screen is left.
TEST_F(FrontMenus, UploadChoiceIsStoredWhenTheNetworkIdScreenIsLeft)
{
    select_menu(MENU_INTERNET);
    front_choose_slot(MENU_INTERNET, MENU_TEXT_UPLOAD, 1);
    EXPECT_FALSE(settings.upload_scores);
    EXPECT_STREQ(menu_text[9], "No");
    menu_back();
    // Going back from the internet options keeps the choice in memory alone, and the key is still
    // absent from the configuration.
    EXPECT_EQ(front_setting("Network", "Upload"), "");
    select_menu(MENU_INTERNET);
    front_choose(MENU_INTERNET, "Network ID");
    EXPECT_TRUE(front.network_id_entry);
    menu_back();
    EXPECT_FALSE(front.network_id_entry);
    EXPECT_EQ(front.current_menu, MENU_INTERNET);
    // Leaving the name entry writes the upload choice and the name together, even though the name
    // was not edited.
    EXPECT_EQ(front_setting("Network", "Upload"), "false");
    EXPECT_EQ(front_setting("Network", "ID"), "Anonymous");
}

// Typing the name, one character per tick, as the title screen reads it.
TEST_F(FrontMenus, NetworkIdEntryTakesPrintableCharactersUpToTheBufferSize)
{
    to_title();
    // Queues one character code and runs one tick for it, so each code is handled before the next
    // is added.
    const auto type = [](const std::vector<int32_t> &codes) {
        for (int32_t code : codes) {
            ovx_add_key(code);
            front_ticks(1);
        }
    };
    const struct {
        const char *before;
        // Codes 8 and 127 both delete the last character and do nothing on an empty name. Of the
        // rest, 32 to 126 are taken: 9, 31, 200 and 0x263A are dropped, while space and "~" at the
        // two ends stay. "Ab" with 127 and then "x" becomes "A", then "Ax".
        std::vector<int32_t> typed;
        const char *after;
    } cases[] = {
        {"Anonymous", {8, 8, 8, 8, 8, 8, 8, 8, 8}, ""},
        {"", {8, 127}, ""},
        {"", {'M', 'o', 9, 31, 200, 0x263A, 'o', 'r', ' ', '~'}, "Moor ~"},
        {"Ab", {127, 'x'}, "Ax"},
    };
    for (const auto &c : cases) {
        // Set before the screen is opened, because entry goes on from the end of the name it finds
        // there.
        strcpy(settings.network_id, c.before);
        select_menu(MENU_INTERNET);
        front_choose(MENU_INTERNET, "Network ID");
        type(c.typed);
        EXPECT_STREQ(settings.network_id, c.after) << c.before;
        // The position always equals the length, as characters are added and deleted only at the
        // end.
        EXPECT_EQ(front.network_id_pos, static_cast<int32_t>(strlen(c.after)));
        EXPECT_EQ(front.current_menu, MENU_NETWORK_ID);
    }

    // Past 255 characters nothing more is taken and the buffer stays terminated.
    settings.network_id[0] = '\0';
    front_choose(MENU_INTERNET, "Network ID");
    type(std::vector<int32_t>(300, 'z'));
    EXPECT_EQ(strlen(settings.network_id), 255u);
    EXPECT_EQ(front.network_id_pos, 255);

    // Return on an empty name gives "Anonymous", stores it and goes back to the internet options.
    type(std::vector<int32_t>(255, 8));
    // Return is given both as a held key and as character 13. The character ends the entry, and
    // the key must be cleared with it, or the menu returned to would act on the same press.
    ovx_key[ALLEGRO_KEY_ENTER] = true;
    type({13});
    EXPECT_FALSE(front.network_id_entry);
    EXPECT_FALSE(ovx_key[ALLEGRO_KEY_ENTER]);
    EXPECT_STREQ(settings.network_id, "Anonymous");
    EXPECT_EQ(front.current_menu, MENU_INTERNET);
    EXPECT_EQ(front_setting("Network", "ID"), "Anonymous");

    // Leaving with Escape keeps an empty name empty.
    front_choose(MENU_INTERNET, "Network ID");
    // Nine deletions for the nine letters of "Anonymous".
    type(std::vector<int32_t>(9, 8));
    ovx_key[ALLEGRO_KEY_ESCAPE] = true;
    front_ticks(1);
    EXPECT_STREQ(settings.network_id, "");
    // "Anonymous" was stored just above, so an empty value here shows that Escape saved the empty
    // name over it.
    EXPECT_EQ(front_setting("Network", "ID"), "");
    EXPECT_EQ(front.current_menu, MENU_INTERNET);
}

TEST_F(FrontMenus, PlayItemsHandOverToTheGameOnAPlainBackground)
{
    to_title();
    const struct {
        int in;
        const char *item;
        GAME_PROC spawn;
        int mode;
    } cases[] = {
        {MENU_STORY, "Easy", enemy_spawn_logic_easy, GAME_MODE_STORY_EASY},
        {MENU_STORY, "Normal", enemy_spawn_logic_normal, GAME_MODE_STORY},
        {MENU_PLAY, "Eternal", enemy_spawn_logic_normal, GAME_MODE_ETERNAL},
    };
    for (const auto &c : cases) {
        // "Normal" and "Eternal" use the same spawn logic, so without this the pointer left by one
        // case would satisfy the next.
        session.enemy_spawn_logic = nullptr;
        front_choose(c.in, c.item);
        // Choosing an item only enters the hand-over state, with the mode kept aside in
        // `title_game_mode`; the game itself starts some ticks later.
        EXPECT_EQ(front.state, STATE_TITLE_GAME);
        EXPECT_EQ(front.title_game_mode, c.mode);
        EXPECT_EQ(session.enemy_spawn_logic, c.spawn);
        // Put back by hand before a tick can run, so that no game starts in this loop.
        front.state = STATE_TITLE;
    }
    // From 505 the next multiple of 512 is 7 ahead: one tick. From 0 it is 512 ahead: 64 ticks.
    for (int flicker : {505, 512 * 3}) {
        front_choose(MENU_PLAY, "Eternal");
        // Set after the item is chosen, so that the hand-over counts from exactly this value. The
        // count moves by 8 a tick and stops on the multiple itself: 505 goes to 512, not 513. 1536
        // is a multiple already and still runs a full round to 2048, 512 / 8 = 64 ticks.
        front.title_flicker = flicker;
        int ticks = 0;
        // The limit turns a hand-over that never ends into a failed check instead of a hang.
        while (front.state == STATE_TITLE_GAME && ticks < 100) {
            front_ticks(1);
            ticks++;
        }
        EXPECT_EQ(ticks, flicker == 505 ? 1 : 64);
        EXPECT_EQ(front.title_flicker % 512, 0);
        EXPECT_EQ(front.state, STATE_GAME);
        EXPECT_EQ(session.game_mode, GAME_MODE_ETERNAL);
        // The title's logo is released for the length of the game and must be loaded again once
        // the title returns.
        EXPECT_EQ(animation[ANIMATION_TITLE_LOGO], nullptr);
        end_game();
        EXPECT_EQ(front.state, STATE_TITLE);
        EXPECT_NE(animation[ANIMATION_TITLE_LOGO], nullptr);
    }
}

TEST_F(FrontMenus, LeaderboardsWhileOfflineOpenTheViewThatSaysSo)
{
    to_title();
    select_menu(MENU_MAIN);
    // Nothing is expected to listen on a port just found free, so each request fails without
    // leaving this machine.
    ivranet_set_server(("http://127.0.0.1:" + std::to_string(net_free_port())).c_str());
    // The view opens on the board of the session's mode, which is also where the walk below
    // starts.
    session.game_mode = GAME_MODE_STORY_EASY;
    front_choose(MENU_MAIN, "Leaderboards");
    EXPECT_EQ(front.state, STATE_LEADERBOARD);
    // The request is still under way when the item has been handled; its failure is seen only
    // after the wait.
    EXPECT_EQ(front.leaderboard_status, LEADERBOARD_LOADING);
    EXPECT_EQ(front.leaderboard_place, -1);
    EXPECT_STREQ(menu_text[10], "Story Mode (Easy)");
    ASSERT_TRUE(net_wait_for_leaderboard());
    EXPECT_EQ(leaderboard, nullptr);
    EXPECT_EQ(front.leaderboard_status, LEADERBOARD_UNAVAILABLE);

    // The mode arrows walk the modes' boards and today's daily one, wrapping, and ask for the new
    // board, staying in the view.
    char today[LEADERBOARD_DATE_SIZE];
    daily_today(today, sizeof today);
    // The date comes as eight digits, year, month and day, and the menu shows it with dashes
    // between them.
    const std::string daily = std::string("Daily ") + std::string(today, 4) + "-" +
                              std::string(today + 4, 2) + "-" + std::string(today + 6, 2);
    // The boards form a ring: Story, Story (Easy), Eternal, daily. From Story (Easy), three steps
    // right pass the daily board and wrap to Story; four steps left wrap back through daily,
    // Eternal and Story (Easy) to Story.
    const struct {
        int arrow; // -1 "<", 1 ">"
        int to;    // the mode shown, or -1 for the daily board
        std::string name;
    } walk[] = {
        {1, GAME_MODE_ETERNAL, "Eternal Mode"},  {1, -1, daily},
        {1, GAME_MODE_STORY, "Story Mode"},      {-1, -1, daily},
        {-1, GAME_MODE_ETERNAL, "Eternal Mode"}, {-1, GAME_MODE_STORY_EASY, "Story Mode (Easy)"},
        {-1, GAME_MODE_STORY, "Story Mode"},
    };
    select_menu(MENU_LEADERBOARD);
    for (const auto &c : walk) {
        SCOPED_TRACE(c.name);
        front_choose_slot(MENU_LEADERBOARD, MENU_TEXT_LEADERBOARD, c.arrow);
        // The daily board is not a game mode, so the session's mode is left unchecked for it.
        if (c.to >= 0) {
            EXPECT_EQ(session.game_mode, c.to);
        }
        EXPECT_EQ(menu_text[10], c.name);
        EXPECT_EQ(front.state, STATE_LEADERBOARD);
        EXPECT_EQ(front.leaderboard_status, LEADERBOARD_LOADING);
        // Waiting here lets each step begin with no request pending, so the loading status checked
        // next belongs to the new one.
        ASSERT_TRUE(net_wait_for_leaderboard());
        EXPECT_EQ(front.leaderboard_status, LEADERBOARD_UNAVAILABLE);
    }
    // "Done" leaves the view for the main menu.
    front_choose(MENU_LEADERBOARD, "Done");
    EXPECT_EQ(front.state, STATE_TITLE);
    EXPECT_EQ(front.current_menu, MENU_MAIN);
    // A mode outside the three leaves the name alone.
    session.game_mode = 5;
    // The walk ended on Story, so that name must survive a call with a mode it does not know.
    menu_fix_leaderboard_text();
    EXPECT_STREQ(menu_text[10], "Story Mode");
}

// "View Story" in a data directory of its own: the game's data, with or without the story.
TEST_F(FrontMenus, ViewStoryStartsTheIntroductionWhenItCanBeLoaded)
{
    namespace fs = std::filesystem;
    to_title();
    // Allegro allocates this string; it is released with `al_free()` at the end of the test.
    char *before = al_get_current_directory();
    for (bool present : {false, true}) {
        fs::path dir = test_env_make_dir("story");
        fs::create_directories(dir / "data" / "cinema");
        for (const auto &entry : fs::directory_iterator(fs::path(test_build_dir()) / "data"))
            if (entry.path().filename() != "cinema")
                fs::create_symlink(entry.path(), dir / "data" / entry.path().filename());
        // The game opens its data by relative path, so changing directory is enough to swap it.
        // All entries but the cinema directory are links to the real data, which leaves the
        // introduction as the only difference.
        ASSERT_TRUE(al_change_directory(dir.c_str()));
        if (present) {
            CINEMA *story = create_cinema();
            ASSERT_NE(story, nullptr);
            // A length of two frames identifies this file when the loaded introduction is checked
            // below.
            story->frames = 2;
            ASSERT_TRUE(save_cinema(story, "data/cinema/intro.cin"));
            destroy_cinema(story);
        }
        front.state = STATE_TITLE;
        select_menu(MENU_MAIN);
        front.click = false;
        front_choose(MENU_MAIN, "View Story");
        // Restored before the checks, since a failing ASSERT leaves the test at once and would
        // leave later tests in the temporary directory.
        ASSERT_TRUE(al_change_directory(before));
        if (!present) {
            EXPECT_EQ(cinema, nullptr);
            EXPECT_EQ(front.state, STATE_TITLE);
            EXPECT_EQ(front.current_menu, MENU_MAIN);
            continue;
        }
        ASSERT_NE(cinema, nullptr);
        EXPECT_EQ(cinema->frames, 2);
        // No tick has run since the choice, so the introduction must stand at its very start.
        EXPECT_EQ(cinema->position, 0);
        EXPECT_EQ(cinema->tick, 0);
        EXPECT_TRUE(front.click);
        EXPECT_EQ(front.state, STATE_INTRO_CINEMA);
        // Escape ends it; the title menu then does not see the key.
        ovx_key[ALLEGRO_KEY_ESCAPE] = true;
        // The second tick gives the title a turn after the introduction has ended, which is when a
        // leftover Escape would reach its menu.
        front_ticks(2);
        EXPECT_EQ(cinema, nullptr);
        EXPECT_EQ(front.state, STATE_TITLE);
        EXPECT_FALSE(ovx_quit);
    }
    al_free(before);
}

// How to Play names the inputs of the control type in force, as bound: a rebound key shows.
TEST_F(FrontMenus, HowToPlayNamesTheBindingsOfTheControlTypeInForce)
{
    const struct {
        int32_t type;
        std::vector<std::string> texts;
    } cases[] = {
        {CONTROLLER_TYPE_NORMAL,
         {"#Move with Q, S, A, D", "#Fire with Up, Down, Left, Right", "#Pause with Escape", "#", "Done"}},
        {CONTROLLER_TYPE_MOUSE,
         {"#Move with Q, S, A, D", "#Aim with the mouse", "#Fire with the left mouse button",
          "#Pause with Escape", "Done"}},
        {CONTROLLER_TYPE_ANALOG,
         {"#Move with the left stick", "#Aim and fire with the right stick", "#Pause with Escape", "#",
          "Done"}},
        {CONTROLLER_TYPE_TOUCH,
         {"#Move with the left touch stick", "#Aim and fire with the right touch stick", "#Pause with Escape",
          "#", "Done"}},
    };
    for (const auto &c : cases) {
        settings.controller_type = c.type;
        // Sets up the bindings for the type, so the Q below has to be put in afterwards or it
        // would be replaced.
        detect_controller(c.type);
        // Binding 0 is Move Up, so Q comes first in the movement line for the keyboard and mouse
        // types. The stick types name their sticks, and the changed button does not show there.
        controller->binding[0].button = ALLEGRO_KEY_Q;
        select_menu(MENU_PLAY);
        for (int i = 0; i < 3; i++)
            ovx_select_next_gui_element(menu[MENU_PLAY]);
        // Stops before the activation below if the order of the items has changed, as the
        // neighbouring items start games.
        ASSERT_EQ(selected_text(), "How to Play");
        ovx_activate_selected_gui_element(menu[MENU_PLAY], menu_item_data(menu[MENU_PLAY]));
        EXPECT_EQ(front.current_menu, MENU_HOW_TO_PLAY);
        EXPECT_EQ(texts(MENU_HOW_TO_PLAY), c.texts) << "type " << c.type;
        // The four lines of text are static, blank ones included, so "Done" is the one element
        // that can be selected.
        EXPECT_EQ(selected_text(), "Done");
    }
}

} // namespace
