// The real game brought up for front-end tests: start-up with a given settings file and a real
// window under Xvfb, logic ticks driven by the test, and screenshots of the back buffer.
#pragma once

#include <string>

// Writes the settings file (empty text: none), resets the globals start-up reads, and runs the
// game's start-up. False when start-up failed.
bool front_start_game(const std::string &settings);
// Destroys the menus and the title art and runs the game's shut-down and the framework's.
void front_stop_game();
// Runs the game's logic procedure `ticks` times, as the loop does 60 times a second.
void front_ticks(int ticks);
// Lets the framework's handler see the events that arrived (real X input).
void front_pump_events();
// Draws one frame into the back buffer and saves it as a PNG file.
bool front_screenshot(const std::string &path);
// Runs the `nth` item (from 0) of menu m that shows `text`, as choosing it does, and returns its
// procedure's result; a test failure when the menu has no such item.
bool front_choose(int m, const char *text, int nth = 0);
// The same for the item beside the value shown from menu_text[slot]: -1 its "<", 1 its ">"; 0 the
// item that shows menu_text[slot] itself (a binding).
void front_choose_slot(int m, int slot, int step);
// A settings value as the game left it in the framework's settings object, empty when absent.
std::string front_setting(const char *section, const char *key);

#include <gtest/gtest.h>

// A leaderboard service address on loopback where nothing listens: every download fails at once.
#define FRONT_OFFLINE "[Network]\nServer=http://127.0.0.1:9\n"

// The game started past its first-run question and offline; stopped after each test.
class FrontGameTest : public testing::Test
{
  protected:
    void SetUp() override { start("[Settings]\nFirst Run=false\n" FRONT_OFFLINE); }
    void TearDown() override { stop(); }

    void start(const std::string &settings);
    void stop();
    // The title's fade-in played to its end.
    void to_title();
    // The game's X window, given the keyboard focus so that xdotool's keys reach it; empty when
    // it could not be focused.
    static std::string focus_game_window();
    // The Normal control type with its default keys.
    void use_normal_controls();
    // The text of the current menu's selected element, empty for none.
    static std::string selected_text();

    bool started = false;
};
