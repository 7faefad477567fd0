// Menu input from the keyboard, the controller and joysticks. Every action fires on the press, and
// only on a press that began while this menu was shown: a fire key or button held through game
// over, or Enter held after skipping the title's fade-in, does nothing until released.
#include "game/front/menu_input.h"

#include <allegro5/allegro.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "game/front/controls.h"
#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/settings.h"
#include "ovx/controller.h"
#include "ovx/ovx.h"

namespace
{

// The Dual Analog menus react to the stick beyond this deflection.
constexpr float STICK_DEAD_ZONE = 0.2f;

// The mouse button is watched only to know whether a press is older than the menu; the GUI takes
// its clicks.
// The stick is one input whichever way it points: swept straight across, it moves once.
enum MENU_ACTION {
    ACTION_UP,
    ACTION_DOWN,
    ACTION_LEFT,
    ACTION_RIGHT,
    ACTION_STICK,
    ACTION_ACTIVATE,
    ACTION_POINTER,
    ACTIONS
};

int64_t tick = 0;
int64_t fed_tick = -2;        // the tick the menus were last fed input
bool held_last_tick[ACTIONS]; // sampled every tick, whichever screen is shown
bool held_this_tick[ACTIONS];
bool was_held[ACTIONS];
bool stale[ACTIONS]; // held since before the menu came on screen
float stick_position;

bool any_key(std::initializer_list<int> keys)
{
    for (int k : keys)
        if (ovx_key[k])
            return true;
    return false;
}

bool any_joystick_button()
{
    for (const ALLEGRO_JOYSTICK_STATE &js : ovx_joystick_state)
        for (int button : js.button)
            if (button)
                return true;
    return false;
}

// Reads without updating the controller, whose press edges belong to the game. The fire bindings
// of the Normal type are not read: a fire key must not choose items.
void read_held(bool held[ACTIONS])
{
    held[ACTION_UP] = any_key({ALLEGRO_KEY_UP, ALLEGRO_KEY_W});
    held[ACTION_DOWN] = any_key({ALLEGRO_KEY_DOWN, ALLEGRO_KEY_S});
    held[ACTION_LEFT] = any_key({ALLEGRO_KEY_LEFT});
    held[ACTION_RIGHT] = any_key({ALLEGRO_KEY_RIGHT});
    held[ACTION_ACTIVATE] =
        any_key({ALLEGRO_KEY_ENTER, ALLEGRO_KEY_PAD_ENTER, ALLEGRO_KEY_SPACE}) || any_joystick_button();
    held[ACTION_POINTER] = ovx_mouse_button[0];
    held[ACTION_STICK] = false;
    if (!controller)
        return;
    if (settings.controller_type == CONTROLLER_TYPE_NORMAL) {
        ovx_read_controller(controller);
        held[ACTION_UP] = held[ACTION_UP] || controller->state[0].down;
        held[ACTION_DOWN] = held[ACTION_DOWN] || controller->state[1].down;
    } else if (settings.controller_type == CONTROLLER_TYPE_ANALOG && front.current_menu != MENU_CALIBRATION) {
        ovx_read_controller(controller);
        stick_position = controller->state[0].pos;
        held[ACTION_STICK] = stick_position < -STICK_DEAD_ZONE || stick_position > STICK_DEAD_ZONE;
    }
}

// Whatever is held now and was held at `before` counts as begun elsewhere.
void take_as_stale(const bool before[ACTIONS], const bool held[ACTIONS])
{
    for (int a = 0; a < ACTIONS; a++) {
        stale[a] = before[a] && held[a];
        was_held[a] = stale[a];
    }
    // The GUI waits for the button's release once this is set.
    if (stale[ACTION_POINTER])
        ovx_gui_left_clicked = true;
}

// A value's "<" and ">" stand side by side in the menu: on either, Left takes the "<" and Right the
// ">". The index of the arrow to activate, or -1 when the selection is on no such pair.
int value_arrow(const OVX_GUI *gui, bool right)
{
    const int s = gui->selected;
    if (s < 0 || s >= gui->elements || !gui->element[s].text)
        return -1;
    const bool on_left = !strcmp(gui->element[s].text, "<"), on_right = !strcmp(gui->element[s].text, ">");
    const int left = on_left ? s : on_right ? s - 1 : -1;
    if (left < 0 || left + 1 >= gui->elements || !gui->element[left].text || !gui->element[left + 1].text ||
        strcmp(gui->element[left].text, "<") || strcmp(gui->element[left + 1].text, ">"))
        return -1;
    return right ? left + 1 : left;
}

} // namespace

void menu_input_reset()
{
    tick = 0;
    fed_tick = -2;
    for (int a = 0; a < ACTIONS; a++)
        held_last_tick[a] = held_this_tick[a] = was_held[a] = stale[a] = false;
    stick_position = 0.0f;
}

void menu_input_tick()
{
    tick++;
    for (int a = 0; a < ACTIONS; a++)
        held_last_tick[a] = held_this_tick[a];
    read_held(held_this_tick);
}

void menu_input_rearm()
{
    bool held[ACTIONS];
    read_held(held);
    take_as_stale(held, held);
}

void menu_input_logic(OVX_GUI *gui)
{
    bool held[ACTIONS];
    read_held(held);
    // A press that began in the very tick the menu came on screen is the player's answer to it.
    if (fed_tick + 1 < tick)
        take_as_stale(held_last_tick, held);
    fed_tick = tick;
    bool pressed[ACTIONS];
    for (int a = 0; a < ACTIONS; a++) {
        if (!held[a])
            stale[a] = false;
        pressed[a] = held[a] && !was_held[a] && !stale[a];
        was_held[a] = held[a];
    }
    // A button pressed while the stick is deflected is taken as part of moving, not as a choice.
    if (pressed[ACTION_ACTIVATE] && held[ACTION_STICK]) {
        pressed[ACTION_ACTIVATE] = false;
        stale[ACTION_ACTIVATE] = true;
    }
    if (!gui)
        return;
    const bool up = pressed[ACTION_UP] || (pressed[ACTION_STICK] && stick_position < 0.0f);
    const bool down = pressed[ACTION_DOWN] || (pressed[ACTION_STICK] && stick_position > 0.0f);
    if (up || down) {
        // Keys or the stick drive the menu now: the cursor goes until the mouse moves.
        front.mouse_disabled = true;
        if (up)
            ovx_select_previous_gui_element(gui);
        else
            ovx_select_next_gui_element(gui);
    }
    // With nothing selected (the pointer left the items) the first press shows what the next would
    // choose rather than choosing unseen: the first item may be a consent.
    if (pressed[ACTION_ACTIVATE] && gui->selected < 0) {
        front.mouse_disabled = true;
        ovx_select_next_gui_element(gui);
        return;
    }
    if (pressed[ACTION_LEFT] != pressed[ACTION_RIGHT]) {
        const int arrow = value_arrow(gui, pressed[ACTION_RIGHT]);
        if (arrow >= 0) {
            front.mouse_disabled = true;
            gui->selected = arrow;
            ovx_activate_selected_gui_element(gui, menu_item_data(gui));
            return;
        }
    }
    // Last, since an item's procedure may destroy this GUI.
    if (pressed[ACTION_ACTIVATE])
        ovx_activate_selected_gui_element(gui, menu_item_data(gui));
}
