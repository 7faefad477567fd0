// Fuzzes the controller-settings reader with user-edited settings text: every binding it leaves must
// read, update, name and write back without touching memory outside the framework's tables.
#include "ovx/controller.h"
#include "ovx/file.h"
#include "ovx/ovx.h"

#include <allegro5/allegro.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{

// Four stand-in joysticks, two of them of the same model, so that device-name matching and the
// joystick naming paths run without hardware.
char handles[4];
// Looked up with the same index as handles, so the two arrays must keep the same length.
const char *const names[] = {"Pad", "Stick", "Pad", "Wheel"};

// The joystick pointer is really the address of one byte in handles, so the distance from the
// start is its number: &handles[2] gives 2. It holds only for pointers that fake_driver gave out,
// and they must not be used as real joysticks.
int index_of(ALLEGRO_JOYSTICK *joystick)
{
    return static_cast<int>(reinterpret_cast<char *>(joystick) - handles);
}

// The entries are matched to the structure by position, so their order matters. Reading a
// joystick's state copies its entry in ovx_joystick_state, which start-up fills. Names run out
// after 2 sticks, 2 axes and 12 buttons, where null is returned.
const OVX_CONTROLLER_JOYSTICK_DRIVER fake_driver = {
    [] { return 4; },
    [](int i) { return reinterpret_cast<ALLEGRO_JOYSTICK *>(&handles[i]); },
    [](ALLEGRO_JOYSTICK *joystick, ALLEGRO_JOYSTICK_STATE *state) {
        *state = ovx_joystick_state[index_of(joystick)];
    },
    [](ALLEGRO_JOYSTICK *joystick) { return names[index_of(joystick)]; },
    [](ALLEGRO_JOYSTICK *, int stick) { return stick < 2 ? "Stick" : nullptr; },
    [](ALLEGRO_JOYSTICK *, int, int axis) { return axis < 2 ? "X" : nullptr; },
    [](ALLEGRO_JOYSTICK *, int button) { return button < 12 ? "B" : nullptr; },
};

void exercise(ALLEGRO_CONFIG *config, const char *section, int bindings)
{
    OVX_CONTROLLER *controller = ovx_create_controller(bindings);
    if (!controller) {
        return;
    }
    ovx_read_controller_config(config, section, controller);
    // The second pass updates a controller that has already been through one update, not just a
    // fresh one.
    for (int tick = 0; tick < 2; tick++) {
        ovx_read_controller(controller);
        ovx_update_controller(controller);
    }
    for (int i = 0; i < bindings; i++) {
        // A NaN or infinite position stops the run here.
        if (!std::isfinite(controller->state[i].pos)) {
            __builtin_trap();
        }
        ovx_get_controller_name(controller, i);
        ovx_get_controller_binding_name(controller, i);
    }
    // Writing goes to a separate configuration, so the parsed one is still as read when the next
    // section is exercised.
    ALLEGRO_CONFIG *out = al_create_config();
    ovx_write_controller_config(out, section, controller);
    al_destroy_config(out);
    ovx_clear_controller_state(controller);
    ovx_destroy_controller(controller);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    al_init();
    al_install_keyboard();
    ovx_set_controller_joystick_driver(&fake_driver);
    for (int i = 0; i < 4; i++) {
        ovx_joystick[i] = fake_driver.get_joystick(i);
        for (int s = 0; s < 16; s++) {
            for (int a = 0; a < 3; a++) {
                // Gives -1, 0 or 1, with all three on each stick: stick 1 gets 0, 1 and -1 on axes
                // 0, 1 and 2.
                ovx_joystick_state[i].stick[s].axis[a] = (s + a) % 3 - 1.0f;
            }
        }
    }
    // Sets each byte to 1, so no key entry is zero.
    std::memset(ovx_key, 1, sizeof(ovx_key));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ALLEGRO_CONFIG *config = ovx_parse_config(reinterpret_cast<const char *>(data), size);
    if (!config) {
        return 0;
    }
    exercise(config, "Normal Controls", 8);
    exercise(config, "Analog Controls", OVX_CONTROLLER_MAX_BINDINGS);
    al_destroy_config(config);
    return 0;
}
