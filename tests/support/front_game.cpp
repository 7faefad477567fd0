// The real game brought up for front-end tests.
#include "support/front_game.h"

#include "game/front/detect.h"
#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/front/title.h"
#include "game/play/game.h"
#include "game/settings.h"
#include "game/startup.h"
#include "ovx/music.h"
#include "ovx/ovx.h"
#include "ovx/view.h"
#include "support/shell_settings.h"
#include "support/shell_x11.h"

#include <allegro5/allegro.h>

#include <cstring>

namespace
{

// Start-up resets the game's own globals; the framework's keys are the test's to release.
void release_keys()
{
    // Keys held when an earlier test ended would otherwise still read as down in the next one,
    // since the array outlives the game's restart.
    for (bool &k : ovx_key)
        k = false;
}

} // namespace

// The settings must be on disk, or gone, before initialize() reads them. An empty string removes
// the file, so a run without settings does not inherit those of the test before. When initialize()
// fails, false is returned and nothing is torn down here.
bool front_start_game(const std::string &settings)
{
    if (settings.empty())
        shell_remove_settings("Vexmoor");
    else
        shell_write_settings("Vexmoor", settings);
    release_keys();
    // A writable array, because argv takes char * and not a literal; the list ends in null as
    // main's does.
    char name[] = "vexmoor";
    char *argv[] = {name, nullptr};
    if (!initialize(1, argv))
        return false;
    // The tests run the loop by hand: the input method opens as after the loop's first frame.
    ovx_open_input_method();
    return true;
}

// Menus, title art and music go while the game and the framework are still up; ovx_finish() comes
// last because the steps before it belong to code built on the framework.
void front_stop_game()
{
    menus_exit();
    title_free_data();
    ovx_stop_music();
    uninitialize();
    ovx_finish();
}

void front_ticks(int ticks)
{
    // The test is the clock: a capture restarts the framework's timer, whose ticks would run logic too.
    al_stop_timer(ovx_timer);
    // Events are handled before logic so that a tick sees the input that has already arrived, and
    // ovx_input_seen() follows only after logic has had its look.
    for (int i = 0; i < ticks; i++) {
        ovx_process_events(false);
        // As the timer's tick does: the pointer mapped into the virtual screen.
        if (ovx_default_view)
            ovx_select_input_view(ovx_default_view);
        logic(nullptr);
        ovx_input_seen();
    }
}

// Waits at least 20 x 10 ms = 0.2 s in small steps, since keys sent by another process arrive with
// a delay. No logic runs here: the game reacts at the next front_ticks().
void front_pump_events()
{
    for (int i = 0; i < 20; i++) {
        al_rest(0.01);
        ovx_process_events(false);
    }
}

bool front_screenshot(const std::string &path)
{
    // Draws first, so the saved picture shows the present state and not the last frame drawn
    // before it.
    ovx_render(false);
    return al_save_bitmap(path.c_str(), al_get_backbuffer(ovx_display));
}

bool front_choose(int m, const char *text, int nth)
{
    // A menu number out of range leaves gui null, which skips the loop and ends in the test
    // failure below.
    OVX_GUI *gui = m >= 0 && m < MAX_MENUS ? menu[m] : nullptr;
    for (int i = 0; gui && i < gui->elements; i++) {
        const OVX_GUI_ELEMENT &e = gui->element[i];
        // nth counts down only on an item that has a procedure and the right text, because &&
        // stops earlier for the others. With nth = 1 the first match compares 1 and leaves 0, and
        // the second match runs.
        if (e.proc && e.text && !std::strcmp(e.text, text) && nth-- == 0)
            return e.proc(menu_item_data(gui), i, gui);
    }
    ADD_FAILURE() << "menu " << m << " has no item \"" << text << "\"";
    return false;
}

void front_choose_slot(int m, int slot, int step)
{
    OVX_GUI *gui = m >= 0 && m < MAX_MENUS ? menu[m] : nullptr;
    for (int i = 0; gui && i < gui->elements; i++) {
        // The two arrows follow their value in the element list: for a value at index 4, "<" is 5
        // and ">" is 6, while step 0 stays on 4.
        const int chosen = step < 0 ? i + 1 : step > 0 ? i + 2 : i;
        // Compares addresses, not characters, so two slots that happen to show the same words are
        // not confused.
        if (gui->element[i].text == menu_text[slot] && chosen < gui->elements && gui->element[chosen].proc) {
            gui->element[chosen].proc(menu_item_data(gui), chosen, gui);
            return;
        }
    }
    ADD_FAILURE() << "menu " << m << " shows no menu text " << slot;
}

std::string front_setting(const char *section, const char *key)
{
    const char *value = al_get_config_value(ovx_config, section, key);
    return value ? value : "";
}

// A failed start leaves `started` false, so stop() then does nothing. A test wanting other
// settings calls stop() first, as this does not end a running game.
void FrontGameTest::start(const std::string &settings)
{
    ASSERT_TRUE(front_start_game(settings));
    started = true;
}

void FrontGameTest::stop()
{
    if (started)
        front_stop_game();
    // Lets a test stop the game itself without TearDown() shutting it down a second time.
    started = false;
}

std::string FrontGameTest::focus_game_window()
{
    std::string window = std::to_string(shell_x11_window_of(ovx_display));
    // With --sync xdotool returns once the window has the focus, so keys sent right after it are
    // not lost.
    return shell_run({"xdotool", "windowfocus", "--sync", window}) == 0 ? window : "";
}

void FrontGameTest::to_title()
{
    // 240 ticks are four seconds at the game's 60 a second.
    front_ticks(240);
    ASSERT_EQ(front.state, STATE_TITLE);
}

void FrontGameTest::use_normal_controls()
{
    settings.controller_type = CONTROLLER_TYPE_NORMAL;
    detect_controller(CONTROLLER_TYPE_NORMAL);
}

std::string FrontGameTest::selected_text()
{
    OVX_GUI *gui = menu[front.current_menu];
    return gui && gui->selected >= 0 ? gui->element[gui->selected].text : "";
}
