// Controls configuration: the control type arrows, rebinding every action by capture, and the
// three-step calibration of an analog axis.
#include "game/front/controls.h"

#include <allegro5/allegro.h>

#include <cstdio>
#include <cstring>
#include <iterator>

#include "game/front/detect.h"
#include "game/front/menu_input.h"
#include "game/front/menus.h"
#include "game/front/state.h"
#include "game/settings.h"
#include "ovx/chars.h"
#include "ovx/controller.h"
#include "ovx/ovx.h"

// Turns menu choices into changes of the shared controller, the settings and the menu texts.
// Stepping the type loads that type's saved bindings or detects new ones, then stores the result
// under its section. A capture stops ovx_timer, waits for one input and starts the timer again; an
// axis capture also opens the calibration menu. From there controls_calibration_logic tracks the
// axis each tick, and controls_proc_calibration_done records each step. The two share
// front.analog_state, front.analog_type and front.analog_max, which capture_axis must set first.
const char *const controller_type_name[CONTROLLER_TYPES] = {"Normal",      "Mouse + Keyboard", "Dual Analog",
                                                            "Touch Small", "Touch Medium",     "Touch Large"};

namespace
{

// Types numbered below this have a settings section and a bindings menu; the touch types lie above
// it, so code indexing either table checks against it first.
constexpr int CONFIGURABLE_TYPES = std::size(SETTINGS_CONTROLS_SECTION);
// Indexed by control type, so its order must match SETTINGS_CONTROLS_SECTION.
const int32_t type_menu[CONFIGURABLE_TYPES] = {MENU_NORMAL_CONTROLS, MENU_MOUSE_CONTROLS,
                                               MENU_ANALOG_CONTROLS};

// Must not be null, because capture_axis calls it unchecked.
void (*joystick_state_reader)(ALLEGRO_JOYSTICK *, ALLEGRO_JOYSTICK_STATE *) = al_get_joystick_state;

// Cuts at a character boundary so that a long name stays valid UTF-8.
void set_menu_text(int slot, const char *text)
{
    ovx_utf8_copy(menu_text[slot], MENU_TEXT_SIZE, text);
}

// Axes 0 and 2 are up/down, 1 and 3 left/right; this only picks the wording of prompts.
bool is_vertical(int32_t axis)
{
    return axis == 0 || axis == 2;
}

// After the type changed: its saved bindings, or fresh ones when none are saved.
// As of the last joystick configuration, so that a pad plugged in while the game runs is offered.
bool joystick_connected()
{
    for (ALLEGRO_JOYSTICK *joystick : ovx_joystick)
        if (joystick)
            return true;
    return false;
}

// Detection runs only when reading the saved section fails. Touch types skip both and keep the
// controller as it is; for them only the type number is written, since controls_store_bindings
// finds no section.
void apply_controller_type()
{
    if (settings.controller_type >= 0 && settings.controller_type < CONFIGURABLE_TYPES && controller &&
        !ovx_read_controller_config(ovx_config, SETTINGS_CONTROLS_SECTION[settings.controller_type],
                                    controller))
        detect_controller(settings.controller_type);
    controls_fix_type_text();
    controls_write_type_setting();
    controls_store_bindings();
}

// Stops the logic clock and shows the prompt while the capture waits.
void begin_capture(int slot, const char *prompt)
{
    al_stop_timer(ovx_timer);
    set_menu_text(slot, prompt);
    ovx_render(true);
}

// Throws away what arrived while the capture waited. The key releases thrown away with it would
// leave keys held for good (Enter among them, which then blocks the menus), so the keys are taken
// from the keyboard as it is now.
void end_capture()
{
    ovx_process_events(true);
    if (al_is_keyboard_installed()) {
        ALLEGRO_KEYBOARD_STATE keyboard;
        al_get_keyboard_state(&keyboard);
        for (int k = 0; k < ALLEGRO_KEY_MAX; k++)
            ovx_key[k] = al_key_down(&keyboard, k);
    }
    // The keyboard snapshot covers keys only, so the mouse button is cleared separately.
    ovx_mouse_button[0] = false;
    controls_fix_binding_texts();
    // The input just bound is still held: it must not also act on the menu.
    menu_input_rearm();
}

// The prompt takes the place of the binding's name until end_capture writes the names back. The
// timer restarts last, so no logic tick is due before the new binding is stored.
int capture_binding(int b)
{
    if (!controller)
        return true;
    begin_capture(MENU_TEXT_BINDING + b, "Select input...");
    ovx_bind_controller(controller, b);
    end_capture();
    controls_store_bindings();
    al_start_timer(ovx_timer);
    return true;
}

// Each axis owns two consecutive bindings and is captured through the first: axis 3 uses binding
// 6. Nothing is stored here; the bindings reach the settings at the last calibration step.
int capture_axis(int32_t axis)
{
    if (!controller)
        return true;
    const int b = 2 * axis;
    OVX_CONTROLLER_BINDING &binding = controller->binding[b];
    begin_capture(MENU_TEXT_BINDING + axis, is_vertical(axis) ? "Move axis up..." : "Move axis left...");
    // Copied before the capture overwrites it, so that a key or button press can be undone below.
    const OVX_CONTROLLER_BINDING before = binding;
    ovx_bind_controller(controller, b);
    end_capture();
    if (binding.type == OVX_CONTROLLER_BINDING_JOYSTICK_AXIS && binding.joystick >= 0 &&
        binding.joystick < OVX_MAX_JOYSTICKS && ovx_joystick[binding.joystick]) {
        // Order matters: the joystick state is refreshed, then the controller is read, and only
        // then is the sign of the push tested.
        joystick_state_reader(ovx_joystick[binding.joystick], &ovx_joystick_state[binding.joystick]);
        ovx_read_controller(controller);
        // The player pushed up or left: that direction must read negative.
        if (controller->state[b].pos > 0.0f)
            binding.flags |= OVX_CONTROLLER_FLAG_AXIS_INVERT;
    } else {
        // Only an axis can be calibrated.
        binding = before;
    }
    // end_capture named the captured input, but the old binding may have been put back since.
    controls_fix_binding_texts();
    al_start_timer(ovx_timer);
    front.analog_state = 0;
    front.analog_type = axis;
    front.analog_max = 0.0f;
    // Stays set through all the calibration steps; the last one clears it.
    binding.flags |= OVX_CONTROLLER_FLAG_AXIS_RAW;
    select_menu(MENU_CALIBRATION);
    return true;
}

} // namespace

// Does nothing for a type without a section or when there is no controller.
void controls_store_bindings()
{
    if (const char *section = controls_type_section(settings.controller_type); section && controller) {
        ovx_write_controller_config(ovx_config, section, controller);
        settings_changed();
    }
}

const char *controls_type_section(int32_t type)
{
    return type >= 0 && type < CONFIGURABLE_TYPES ? SETTINGS_CONTROLS_SECTION[type] : nullptr;
}

void controls_set_joystick_state_reader(void (*reader)(ALLEGRO_JOYSTICK *, ALLEGRO_JOYSTICK_STATE *))
{
    joystick_state_reader = reader ? reader : al_get_joystick_state;
}

void controls_fix_type_text()
{
    if (settings.controller_type >= 0 && settings.controller_type < CONTROLLER_TYPES)
        set_menu_text(MENU_TEXT_CONTROLLER_TYPE, controller_type_name[settings.controller_type]);
}

void controls_write_type_setting()
{
    char value[16];
    // Sixteen bytes are enough for any 32-bit value: the longest, -2147483648, takes 12 with its
    // terminator.
    std::snprintf(value, sizeof(value), "%d", settings.controller_type);
    settings_set(SETTING_CONTROLS_TYPE, value);
}

// The row layout depends on the type: Normal fills eight rows and Mouse four, one per binding,
// while Analog fills four, one per axis, so row 3 shows binding 6. Touch types leave the rows
// untouched.
void controls_fix_binding_texts()
{
    if (!controller)
        return;
    switch (settings.controller_type) {
    case CONTROLLER_TYPE_NORMAL:
        for (int b = 0; b < 8; b++)
            set_menu_text(MENU_TEXT_BINDING + b, ovx_get_controller_binding_name(controller, b));
        break;
    case CONTROLLER_TYPE_MOUSE:
        for (int b = 0; b < 4; b++)
            set_menu_text(MENU_TEXT_BINDING + b, ovx_get_controller_binding_name(controller, b));
        break;
    case CONTROLLER_TYPE_ANALOG:
        for (int a = 0; a < 4; a++)
            set_menu_text(MENU_TEXT_BINDING + a, ovx_get_controller_binding_name(controller, 2 * a));
        break;
    default:
        break;
    }
}

// Keeps the furthest reading of the current step in front.analog_max. Step 0 keeps the lowest:
// readings of -0.2, -0.9 and -0.5 leave -0.9. Step 1 keeps the highest, and the last step only
// shows the live position.
void controls_calibration_logic()
{
    if (!controller)
        return;
    ovx_read_controller(controller);
    float v = controller->state[2 * front.analog_type].pos;
    const bool vertical = is_vertical(front.analog_type);
    char text[MENU_TEXT_SIZE];
    switch (front.analog_state) {
    case 0:
        if (v < front.analog_max)
            front.analog_max = v;
        std::snprintf(text, sizeof(text), "Move Axis All the Way %s (%0.2f)", vertical ? "Up" : "Left",
                      static_cast<double>(front.analog_max));
        break;
    case 1:
        if (v > front.analog_max)
            front.analog_max = v;
        std::snprintf(text, sizeof(text), "Move Axis All the Way %s (%0.2f)", vertical ? "Down" : "Right",
                      static_cast<double>(front.analog_max));
        break;
    default:
        std::snprintf(text, sizeof(text), "Allow Axis to Rest (%0.2f)", static_cast<double>(v));
        break;
    }
    set_menu_text(MENU_TEXT_CALIBRATION, text);
}

// Wraps around the three configurable types. Without a joystick, left from Normal reaches Analog
// and falls back to Mouse, while right from Mouse reaches Analog and goes on to Normal. From a
// touch type, left leads to Analog and right to Normal.
void controls_step_type(int32_t step)
{
    if (step < 0) {
        settings.controller_type = settings.controller_type > CONTROLLER_TYPE_NORMAL
                                       ? settings.controller_type - 1
                                       : CONTROLLER_TYPE_ANALOG;
        if (settings.controller_type == CONTROLLER_TYPE_ANALOG && !joystick_connected())
            settings.controller_type = CONTROLLER_TYPE_MOUSE;
    } else {
        settings.controller_type = settings.controller_type <= CONTROLLER_TYPE_MOUSE
                                       ? settings.controller_type + 1
                                       : CONTROLLER_TYPE_NORMAL;
        if (settings.controller_type == CONTROLLER_TYPE_ANALOG && !joystick_connected())
            settings.controller_type = CONTROLLER_TYPE_NORMAL;
    }
    apply_controller_type();
}

// A touch type has no bindings menu, so the current menu stays.
int controls_proc_configure(void *, int, OVX_GUI *)
{
    if (settings.controller_type >= 0 && settings.controller_type < CONFIGURABLE_TYPES)
        select_menu(type_menu[settings.controller_type]);
    controls_fix_binding_texts();
    return true;
}

// The detected bindings are stored before the menu opens, under the type in force after detection.
int controls_proc_autodetect(void *data, int element, OVX_GUI *gui)
{
    detect_controller(-1);
    controls_store_bindings();
    return controls_proc_configure(data, element, gui);
}

// The item's target is the binding number; without an item nothing is captured.
int controls_proc_bind(void *data, int element, OVX_GUI *)
{
    const MENU_ITEM_DATA *item = menu_item(data, element);
    return item ? capture_binding(item->target) : true;
}

// Here the target is an axis number, which capture_axis doubles to find the binding.
int controls_proc_bind_axis(void *data, int element, OVX_GUI *)
{
    const MENU_ITEM_DATA *item = menu_item(data, element);
    return item ? capture_axis(item->target) : true;
}

int controls_proc_calibration_done(void *, int, OVX_GUI *)
{
    if (!controller)
        return true;
    const int b = 2 * front.analog_type;
    OVX_CONTROLLER_BINDING &binding = controller->binding[b];
    switch (front.analog_state) {
    case 0:
        binding.min = front.analog_max;
        // The high end is searched from zero again; keeping the low end would let a negative
        // reading pass as the maximum.
        front.analog_max = 0.0f;
        front.analog_state = 1;
        break;
    case 1:
        binding.max = front.analog_max;
        front.analog_max = 0.0f;
        front.analog_state = 2;
        break;
    default:
        // Takes the position from the latest controller read, without reading again. An axis
        // confirmed at -0.9, 0.8 and 0.03 ends with these as min, max and mid.
        binding.mid = controller->state[b].pos;
        // Cleared before storing, so the bindings are written with calibration finished.
        binding.flags &= ~OVX_CONTROLLER_FLAG_AXIS_RAW;
        controls_store_bindings();
        select_menu(MENU_ANALOG_CONTROLS);
        break;
    }
    return true;
}

// Bindings of other kinds are skipped, and the first joystick binding without a connected device
// decides. The index is range-checked before it is used on ovx_joystick.
bool controls_joystick_lost()
{
    if (!controller)
        return false;
    for (int b = 0; b < controller->bindings; b++) {
        const OVX_CONTROLLER_BINDING &binding = controller->binding[b];
        const bool on_joystick = binding.type == OVX_CONTROLLER_BINDING_JOYSTICK_BUTTON ||
                                 binding.type == OVX_CONTROLLER_BINDING_JOYSTICK_AXIS;
        if (on_joystick && (binding.joystick < 0 || binding.joystick >= OVX_MAX_JOYSTICKS ||
                            !ovx_joystick[binding.joystick]))
            return true;
    }
    return false;
}
