// Controller detection: a twin-stick gamepad if one is connected, else mouse aiming or plain keys,
// with the default bindings of the chosen layout.
#include "game/front/detect.h"

#include "game/front/controls.h"
#include "game/settings.h"
#include "ovx/controller.h"
#include "ovx/ovx.h"

namespace
{

const DETECT_JOYSTICK_DRIVER allegro_driver = {
    al_get_num_joysticks,
    al_get_joystick_num_sticks,
    al_get_joystick_num_axes,
    al_get_joystick_state,
};

const DETECT_JOYSTICK_DRIVER *driver = &allegro_driver;

// Move up, down, left, right, then fire up, down, left, right.
constexpr int DEFAULT_KEYS[8] = {ALLEGRO_KEY_W,  ALLEGRO_KEY_S,    ALLEGRO_KEY_A,    ALLEGRO_KEY_D,
                                 ALLEGRO_KEY_UP, ALLEGRO_KEY_DOWN, ALLEGRO_KEY_LEFT, ALLEGRO_KEY_RIGHT};

// The framework keeps handles for at most OVX_MAX_JOYSTICKS joysticks.
int joystick_count()
{
    int count = driver->get_num_joysticks();
    return count < OVX_MAX_JOYSTICKS ? count : OVX_MAX_JOYSTICKS;
}

ALLEGRO_JOYSTICK *joystick_handle(int32_t joystick)
{
    return joystick >= 0 && joystick < joystick_count() ? ovx_joystick[joystick] : nullptr;
}

void bind_key(int binding, int key)
{
    OVX_CONTROLLER_BINDING &b = controller->binding[binding];
    b.type = OVX_CONTROLLER_BINDING_KEY;
    b.button = key;
}

void bind_axis(int binding, int32_t joystick, int stick, int axis, float mid)
{
    OVX_CONTROLLER_BINDING &b = controller->binding[binding];
    b.type = OVX_CONTROLLER_BINDING_JOYSTICK_AXIS;
    b.joystick = joystick;
    b.stick = stick;
    b.axis = axis;
    b.min = -1.0f;
    b.mid = mid;
    b.max = 1.0f;
}

// One analog stick to a vertical and a horizontal binding, centred where the stick rests now; or,
// without that stick, the two fallback keys.
void bind_stick(int vertical, int horizontal, int32_t joystick, int stick, int vertical_key,
                int horizontal_key)
{
    if (stick < 0) {
        bind_key(vertical, vertical_key);
        bind_key(horizontal, horizontal_key);
        return;
    }
    const ALLEGRO_JOYSTICK_STATE &js = ovx_joystick_state[joystick];
    bind_axis(vertical, joystick, stick, 1, js.stick[stick].axis[1]);
    bind_axis(horizontal, joystick, stick, 0, js.stick[stick].axis[0]);
}

} // namespace

void detect_set_joystick_driver(const DETECT_JOYSTICK_DRIVER *new_driver)
{
    driver = new_driver ? new_driver : &allegro_driver;
}

int32_t detect_analog_stick(int32_t joystick, int32_t n)
{
    ALLEGRO_JOYSTICK *handle = joystick_handle(joystick);
    if (!handle)
        return -1;
    int sticks = driver->get_num_sticks(handle);
    for (int stick = 0; stick < sticks && stick < _AL_MAX_JOYSTICK_STICKS; stick++) {
        if (driver->get_num_axes(handle, stick) > 1 && n-- == 0)
            return stick;
    }
    return -1;
}

bool detect_is_dual_analog(int32_t joystick)
{
    return detect_analog_stick(joystick, 1) >= 0;
}

int32_t detect_dual_analog()
{
    int count = joystick_count();
    for (int32_t joystick = 0; joystick < count; joystick++) {
        if (detect_is_dual_analog(joystick))
            return joystick;
    }
    return -1;
}

void detect_controller_desktop(int32_t type)
{
    int32_t joystick = 0;
    if (type < 0) {
        joystick = detect_dual_analog();
        if (joystick >= 0)
            settings.controller_type = CONTROLLER_TYPE_ANALOG;
        else
            settings.controller_type =
                ovx_flags & OVX_FLAG_MOUSE ? CONTROLLER_TYPE_MOUSE : CONTROLLER_TYPE_NORMAL;
    }
    if (!controller)
        return;
    if (settings.controller_type == CONTROLLER_TYPE_NORMAL ||
        settings.controller_type == CONTROLLER_TYPE_MOUSE) {
        for (int binding = 0; binding < 8; binding++)
            bind_key(binding, DEFAULT_KEYS[binding]);
    } else if (settings.controller_type == CONTROLLER_TYPE_ANALOG) {
        int move = detect_analog_stick(joystick, 0);
        int aim = detect_analog_stick(joystick, 1);
        if (move >= 0)
            driver->get_joystick_state(ovx_joystick[joystick], &ovx_joystick_state[joystick]);
        // This layout does not use bindings 1, 3, 5 and 7; they keep what they held.
        bind_stick(0, 2, joystick, move, ALLEGRO_KEY_UP, ALLEGRO_KEY_LEFT);
        bind_stick(4, 6, joystick, aim, ALLEGRO_KEY_W, ALLEGRO_KEY_A);
    }
}

void detect_controller(int32_t type)
{
    detect_controller_desktop(type);
    controls_write_type_setting();
}
