// The top-level state machine on the game as its own start-up leaves it: start-up's end state, the
// dispatch, the end of the cinemas, the event handler and the cursor.
#include "game/front/cinema.h"
#include "game/front/demo.h"
#include "game/front/leaderboard.h"
#include "game/front/logo.h"
#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/front/title.h"
#include "game/play/game.h"
#include "game/play/particle.h"
#include "game/settings.h"
#include "ivranet/score_code.h"
#include "ovx/controller.h"
#include "ovx/ovx.h"
#include "support/game_shell.h"
#include "support/net_server.h"
#include "support/net_wait.h"
#include "support/shell_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// These tests drive the running game through logic, frame and event_handler, then check where the
// state, menus, session and stored settings end up. Most of them write front.state directly to
// jump to a state and let one logic call make the transition. The game lives in globals such as
// front, session, settings, menu and bitmap, so a test first puts in values that differ from the
// expected ones, to show that the code really changed them. Stored settings are read back through
// config, which needs a started game and turns a missing key into a readable text instead of null.
const char *config(const char *section, const char *key)
{
    const char *value = al_get_config_value(ovx_config, section, key);
    return value ? value : "(absent)";
}

class GameState : public GameShellTest
{
};

TEST_F(GameState, AFirstStartAsksTheQuestionAndRecordsThatItDid)
{
    EXPECT_EQ(front.state, STATE_TITLE_IN);
    EXPECT_EQ(session.state_ticks, 0);
    // Menu 11 asks the first-run question; the start below with First Run=false opens menu 15
    // instead.
    EXPECT_EQ(front.current_menu, 11);
    // The record is written while the question is still on screen, so it does not wait for an
    // answer.
    EXPECT_STREQ(config("Settings", "First Run"), "false");
    // Under Xvfb there is a mouse and no joystick.
    EXPECT_EQ(settings.controller_type, CONTROLLER_TYPE_MOUSE);
    // The detected type is stored as well, as the number 1 for the mouse.
    EXPECT_STREQ(config("Controls", "Type"), "1");
    EXPECT_EQ(controller->binding[0].button, ALLEGRO_KEY_W);
    for (int i = 0; i < 3; i++)
        EXPECT_NE(font[i], nullptr);
    EXPECT_NE(animation[ANIMATION_CURSOR], nullptr);

    stop();
    start("[Settings]\nFirst Run=false\n[Controls]\nType=4\n");
    EXPECT_EQ(front.current_menu, 15);
    // A stored type is kept as it is; detection would have given the mouse again.
    EXPECT_EQ(settings.controller_type, 4);
    EXPECT_STREQ(config("Controls", "Type"), "4");
    EXPECT_EQ(controller->binding[0].button, 0); // no bindings for touch sticks
}

TEST_F(GameState, AStartAfterAPlayedSessionBeginsAsTheFirstStartDid)
{
    settings.upload_scores = false;
    strcpy(settings.network_id, "Moor Walker");
    ASSERT_TRUE(play_game(GAME_MODE_ETERNAL));
    // Moving right: the first game starts on the player's first move.
    ovx_key[ALLEGRO_KEY_D] = true;
    for (int i = 0; i < 120; i++)
        logic(nullptr);
    ovx_key[ALLEGRO_KEY_D] = false;
    // Set after the ticks above, and above the default high score of 10000, so that end_game has a
    // new record to store.
    session.score = 20000;
    session.lives = 1;
    session.weapon = WEAPON_TRIPLE;
    generate_text_particle("25", 30, 100.0f, 100.0f);
    logic(nullptr);
    end_game();
    // Without a raised high score here, the later check for 10000 would prove nothing. The
    // comparison allows for points gained in the last tick.
    ASSERT_GE(settings.high_score[GAME_MODE_ETERNAL], 20000);
    // None of these values is what a fresh start gives, so any that survived the restart would
    // show up below.
    front.leaderboard_place = 3;
    front.title_game_mode = GAME_MODE_ETERNAL;
    front.mouse_disabled = true;
    stop();

    // No settings file: the second start must look like the very first one.
    start(nullptr);
    EXPECT_EQ(front.state, STATE_TITLE_IN);
    EXPECT_EQ(session.state_ticks, 0);
    EXPECT_EQ(front.current_menu, MENU_FIRST_RUN);
    EXPECT_TRUE(settings.upload_scores);
    EXPECT_STREQ(settings.network_id, "Anonymous");
    EXPECT_EQ(settings.high_score[GAME_MODE_ETERNAL], 10000);
    EXPECT_EQ(session.score, 0);
    EXPECT_EQ(session.lives, 3);
    EXPECT_EQ(session.weapon, WEAPON_SINGLE);
    EXPECT_EQ(session.game_mode, GAME_MODE_STORY);
    EXPECT_EQ(current_text_particle, 0);
    EXPECT_EQ(front.leaderboard_place, -1);
    EXPECT_EQ(front.title_game_mode, GAME_MODE_STORY);
    EXPECT_FALSE(front.mouse_disabled);
    for (const ENTITY &e : enemy)
        EXPECT_FALSE(e.active);
    EXPECT_EQ(player[0].object, nullptr);
}

TEST_F(GameState, SavedBindingsAreUsedAndAnIncompleteSectionIsDetectedAgain)
{
    controller->binding[0].button = ALLEGRO_KEY_I;
    ovx_write_controller_config(ovx_config, "Normal Controls", controller);
    ASSERT_TRUE(ovx_save_config());
    stop();
    std::string saved = shell_read_file(shell_settings_file("Vexmoor"));
    // The mouse was detected, so the file says type 1, but the bindings were written to the Normal
    // Controls section. Changing the type to 0 makes the next start use that section. The ASSERT
    // is needed because replace throws on npos.
    size_t type = saved.find("Type=1");
    ASSERT_NE(type, std::string::npos) << saved;
    saved.replace(type, 6, "Type=0");

    start(saved.c_str());
    EXPECT_EQ(settings.controller_type, CONTROLLER_TYPE_NORMAL);
    EXPECT_EQ(controller->binding[0].button, ALLEGRO_KEY_I);
    stop();

    // The section exists but holds no bindings, so the stored type 0 is dropped and detection
    // picks the mouse with W again.
    start("[Controls]\nType=0\n[Normal Controls]\n");
    EXPECT_EQ(settings.controller_type, CONTROLLER_TYPE_MOUSE);
    EXPECT_EQ(controller->binding[0].button, ALLEGRO_KEY_W);
}

TEST_F(GameState, TheEndOfTheMakerLogoStartsTheTitleAsStartUpDoes)
{
    // Start-up has already loaded the menus and the title art. Both are released so that finding
    // them below proves that the end of the logo loaded them.
    menus_exit();
    title_free_data();
    // Start-up has already stored "false"; with "true" put back, the "false" checked below can
    // only come from this transition.
    al_set_config_value(ovx_config, "Settings", "First Run", "true");
    ASSERT_TRUE(ivra_logo_setup("data/graphics/logo.png", "data/sounds/logo.ogg"));
    front.state = STATE_LOGO;
    session.state_ticks = 99;
    // Enter counts as a controller button: the menus are then driven without the mouse.
    ovx_key[ALLEGRO_KEY_ENTER] = true;
    // The limit only stops a logo that never ends from hanging the test; Enter also cuts the logo
    // short.
    for (int tick = 0; tick < 3000 && front.state == STATE_LOGO; tick++)
        logic(nullptr);
    ovx_key[ALLEGRO_KEY_ENTER] = false;
    ivra_logo_finish();
    EXPECT_EQ(front.state, STATE_TITLE_IN);
    EXPECT_EQ(session.state_ticks, 0);
    EXPECT_TRUE(front.mouse_disabled);
    ASSERT_NE(menu[11], nullptr);
    EXPECT_EQ(front.current_menu, 11);
    // A menu driven without the mouse needs an item selected from the start; with the mouse in use
    // it would be -1.
    EXPECT_GE(menu[11]->selected, 0);
    EXPECT_STREQ(config("Settings", "First Run"), "false");
    // The fade-in starts from the eyes alone; the rest of the title's art is there after its first
    // frame.
    EXPECT_NE(animation[ANIMATION_TITLE_EYES], nullptr);
    logic(nullptr);
    logic(nullptr);
    EXPECT_NE(bitmap[0], nullptr);
    EXPECT_NE(animation[ANIMATION_TITLE_LOGO], nullptr);
}

TEST_F(GameState, UnusedAndUnknownStatesDoNothing)
{
    for (int32_t s : {STATES, 12, 42, -1}) {
        SCOPED_TRACE(s);
        front.state = s;
        // Both values are nonzero, so a reset would show as clearly as a count up or down.
        session.state_ticks = 7;
        front.title_flicker = 3;
        logic(nullptr);
        EXPECT_EQ(front.state, s);
        EXPECT_EQ(session.state_ticks, 7);
        EXPECT_EQ(front.title_flicker, 3);
        EXPECT_EQ(count(frame(), 0, 0, WIDTH, HEIGHT, game_lit), 0);
        // Drawing left on hold would spill over into whatever is drawn next.
        EXPECT_FALSE(al_is_bitmap_drawing_held());
    }
    // The contrast case: the title lights more than 1000 pixels, so the zeros above come from the
    // states and not from a frame that shows nothing.
    front.state = STATE_TITLE;
    EXPECT_GT(count(frame(), 0, 0, WIDTH, HEIGHT, game_lit), 1000);
}

TEST_F(GameState, TheIntroductionEndsByItsFramesByEscapeOrBackAndIfItIsMissing)
{
    const struct {
        const char *what;
        bool loaded;
        int position;
        int key;
        bool ends;
    } cases[] = {
        {"playing", true, 0, 0, false},
        {"last frame passed", true, 2, 0, true},
        {"escape", true, 0, ALLEGRO_KEY_ESCAPE, true},
        {"back", true, 0, ALLEGRO_KEY_BACK, true},
        {"not loaded", false, 0, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The art is freed so that a bitmap[0] found at the end must have been loaded again by the
        // transition.
        title_free_data();
        select_menu(0);
        cinema = nullptr;
        if (c.loaded) {
            cinema = create_cinema();
            ASSERT_NE(cinema, nullptr);
            // With two frames, position 0 still has frames to play after one tick, while position
            // 2 has already passed the last one.
            cinema->frames = 2;
            cinema->position = c.position;
        }
        if (c.key)
            ovx_key[c.key] = true;
        front.state = STATE_INTRO_CINEMA;
        logic(nullptr);
        if (!c.ends) {
            EXPECT_EQ(front.state, STATE_INTRO_CINEMA);
            EXPECT_NE(cinema, nullptr);
            // The cinema is still playing and nothing has released it, so the test does so before
            // the next case makes its own.
            destroy_cinema(cinema);
            cinema = nullptr;
            continue;
        }
        EXPECT_EQ(front.state, STATE_TITLE);
        EXPECT_EQ(cinema, nullptr);
        EXPECT_NE(bitmap[0], nullptr); // the title art is back
        EXPECT_EQ(front.current_menu, 0);
        EXPECT_EQ(menu[0]->selected, -1);
        // The key is used up by the transition, so the same press cannot act a second time on the
        // title.
        EXPECT_FALSE(ovx_key[ALLEGRO_KEY_ESCAPE]);
        EXPECT_FALSE(ovx_key[ALLEGRO_KEY_BACK]);
    }
}

TEST_F(GameState, TheEndingLeadsToTheLeaderboardWhenUploadingIsOn)
{
    NetServer server;
    ASSERT_TRUE(server.start()) << server.log();
    strcpy(settings.network_id, "Ada");
    // The board gets one entry with the same name, mode and score as the session below, which is
    // why the place found later is 0, the first row.
    ASSERT_TRUE(ivranet_upload_score(server.insert_url().c_str(), "vexmoor", "1.1", "Story", "0", "Ada",
                                     ivranet_encode_score(1234), nullptr));
    const struct {
        const char *what;
        bool upload;
        bool reachable;
        int32_t next;
        LEADERBOARD_STATUS shown;
    } cases[] = {
        {"uploading off", false, true, STATE_TITLE, LEADERBOARD_SHOWN},
        {"service unreachable", true, false, STATE_LEADERBOARD, LEADERBOARD_UNAVAILABLE},
        {"board received", true, true, STATE_LEADERBOARD, LEADERBOARD_SHOWN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        settings.upload_scores = c.upload;
        // A free port has no listener, so the connection fails without leaving the machine.
        ivranet_set_server(c.reachable ? server.base().c_str()
                                       : ("http://127.0.0.1:" + std::to_string(net_free_port())).c_str());
        // Reset for each row, so that a place found by one row cannot satisfy the next.
        front.leaderboard_place = -1;
        session.game_mode = GAME_MODE_STORY;
        session.score = 1234;
        // Any menu but 0 will do; it shows that the return to the title selects menu 0 itself.
        front.current_menu = 15;
        // A newly created cinema has no frames to play, so the first logic call already ends it.
        ending_cinema = create_cinema();
        ASSERT_NE(ending_cinema, nullptr);
        front.state = STATE_ENDING_CINEMA;
        logic(nullptr);
        EXPECT_EQ(ending_cinema, nullptr);
        EXPECT_EQ(front.state, c.next);
        // The request is still running when the state changes, so the status and the place are
        // settled only after this wait.
        ASSERT_TRUE(net_wait_for_leaderboard());
        EXPECT_EQ(front.leaderboard_status, c.shown);
        if (c.next == STATE_LEADERBOARD) {
            EXPECT_EQ(front.leaderboard_place, c.reachable ? 0 : -1);
        } else {
            EXPECT_EQ(front.current_menu, 0);
            EXPECT_EQ(menu[0]->selected, -1);
        }
    }
}

TEST_F(GameState, TheCursorShowsOnlyWhileTheMouseIsInUseAndInside)
{
    front.state = STATE_TITLE;
    ovx_mouse_x = 400;
    ovx_mouse_y = 300;
    ovx_mouse_hidden = false;
    front.mouse_disabled = true;
    // No logic call comes between the frames compared in this test, so the title does not move and
    // any difference is due to the cursor.
    std::vector<uint32_t> without = frame();

    ALLEGRO_EVENT moved = {};
    moved.type = ALLEGRO_EVENT_MOUSE_AXES;
    moved.mouse.display = ovx_display;
    event_handler(&moved, nullptr);
    EXPECT_FALSE(front.mouse_disabled);
    std::vector<uint32_t> with = frame();
    int changed_near = 0, changed_far = 0;
    for (int y = 0; y < HEIGHT; y++)
        for (int x = 0; x < WIDTH; x++) {
            // The pointer is at (400, 300), and the box reaches from 4 pixels left of it and 2
            // above to 39 right and 43 below. A change outside the box would mean that more than
            // the cursor was redrawn.
            bool near = x >= 396 && x < 440 && y >= 298 && y < 344;
            (near ? changed_near : changed_far) += without[y * WIDTH + x] != with[y * WIDTH + x];
        }
    EXPECT_GT(changed_near, 20);
    EXPECT_EQ(changed_far, 0);

    // The mouse still counts as in use here, so hiding it must be enough by itself to bring back
    // the exact frame without a cursor.
    ovx_mouse_hidden = true;
    EXPECT_EQ(frame(), without);
}

TEST_F(GameState, AHaltOfDrawingTakesTheMenusAwayAndAResumeBringsThemBack)
{
    ALLEGRO_EVENT event = {};
    event.display.source = ovx_display;
    event.type = ALLEGRO_EVENT_DISPLAY_HALT_DRAWING;
    event_handler(&event, nullptr);
    for (OVX_GUI *m : menu)
        EXPECT_EQ(m, nullptr);
    event.type = ALLEGRO_EVENT_DISPLAY_RESUME_DRAWING;
    event_handler(&event, nullptr);
    for (int i = 0; i <= 16; i++)
        EXPECT_NE(menu[i], nullptr) << i;
    // The menus are built anew, but the player returns to the one that was open before the halt.
    EXPECT_EQ(front.current_menu, 11);
    front.state = STATE_TITLE;
    EXPECT_GT(count(frame(), 0, 0, WIDTH, HEIGHT, game_lit), 1000);
}

// A pause asked for as a game ends (the window lost the focus) has no game left to pause: the
// next game, in this run or after the globals are reset, starts playing.
TEST_F(GameState, APauseAskedForAtTheEndOfAGameDoesNotPauseTheNext)
{
    // With uploading off, the end of a game leads straight to the title and needs no server.
    settings.upload_scores = false;
    for (bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "after a reset" : "in the same run");
        ASSERT_TRUE(play_game(GAME_MODE_ETERNAL));
        logic(nullptr);
        // No logic call follows before end_game, so the request is still pending when the game
        // ends.
        request_pause(true);
        end_game();
        if (restart) {
            stop();
            start(nullptr);
            // The restart has turned uploading on again, its default without a settings file.
            settings.upload_scores = false;
        }
        ASSERT_TRUE(play_game(GAME_MODE_ETERNAL));
        logic(nullptr);
        // A request that survived would have been taken up by the tick just run, leaving the game
        // in another state than play.
        EXPECT_EQ(session.game_state, GAME_STATE_PLAY);
        end_game();
    }
}

// The demo plays Story-Easy; after it the Leaderboards item opens the board of the mode last
// played, as it did before the title sat idle.
TEST_F(GameState, TheDemoLeavesTheLeaderboardsOnTheLastPlayedMode)
{
    settings.upload_scores = false;
    ASSERT_TRUE(play_game(GAME_MODE_ETERNAL));
    logic(nullptr);
    end_game();
    ASSERT_EQ(front.state, STATE_TITLE);
    // The loop allows one tick more than the idle limit and stops as soon as the state changes.
    for (int tick = 0; tick <= DEMO_IDLE_TICKS && front.state == STATE_TITLE; tick++)
        logic(nullptr);
    ASSERT_EQ(front.state, STATE_DEMO);
    ALLEGRO_EVENT key = {};
    key.type = ALLEGRO_EVENT_KEY_DOWN;
    // The key is only noted here; the logic call that follows is what ends the demo.
    demo_note_event(&key);
    logic(nullptr);
    ASSERT_EQ(front.state, STATE_TITLE);
    leaderboard_open();
    EXPECT_EQ(front.state, STATE_LEADERBOARD);
    // The demo's own mode is Story, so Eternal here shows that the mode of the real game was put
    // back.
    EXPECT_EQ(session.game_mode, GAME_MODE_ETERNAL);
    EXPECT_STREQ(menu_text[MENU_TEXT_LEADERBOARD], "Eternal Mode");
}

} // namespace
