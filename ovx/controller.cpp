// Controllers: per-tick reading of bindings, interactive capture, naming and persistence.
#include "ovx/controller.h"

#include "ovx/ovx.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

// Turns raw device input into per-binding states and keeps the bindings that say which input feeds
// which state. Each tick ovx_read_controller copies the shared ovx_key, ovx_mouse_button and
// ovx_joystick_state tables into `down` and `pos`, and ovx_update_controller then compares `down`
// with the previous `held` to find edges. Bindings are filled either by ovx_bind_controller, which
// waits for a real input on its own event queue, or by ovx_read_controller_config. A binding
// stores a slot number, not a handle, so refresh_joysticks has to fill ovx_joystick before a
// joystick can be found or named.
char ovx_controller_return_name[256];
char ovx_binding_return_name[256];

namespace
{

constexpr int max_joysticks = OVX_MAX_JOYSTICKS;
// The limits come from the arrays inside Allegro's state struct itself, so a bounds check against
// them matches the memory that read_binding indexes.
constexpr int max_sticks = static_cast<int>(std::size(ALLEGRO_JOYSTICK_STATE{}.stick));
constexpr int max_axes = static_cast<int>(std::size(ALLEGRO_JOYSTICK_STATE{}.stick[0].axis));
constexpr int max_buttons = static_cast<int>(std::size(ALLEGRO_JOYSTICK_STATE{}.button));
constexpr int max_keys = ALLEGRO_KEY_MAX;
constexpr int max_mouse_buttons = OVX_MAX_MOUSE_BUTTONS;

// Compared with the raw axis value, before inversion and calibration.
constexpr double axis_down_threshold = 0.3;
// Used when the settings hold no joystick_axis_threshold; see capture_threshold.
constexpr double default_capture_threshold = 0.3;

// The initialisers are positional, so their order must follow the fields of
// OVX_CONTROLLER_JOYSTICK_DRIVER.
const OVX_CONTROLLER_JOYSTICK_DRIVER allegro_joystick_driver = {
    al_get_num_joysticks,       al_get_joystick,           al_get_joystick_state,       al_get_joystick_name,
    al_get_joystick_stick_name, al_get_joystick_axis_name, al_get_joystick_button_name,
};

// Never null, since the setter puts the Allegro table back for a null argument.
// ovx_reconfigure_joysticks compares this address to tell whether Allegro itself is the source.
const OVX_CONTROLLER_JOYSTICK_DRIVER *joystick_driver = &allegro_joystick_driver;

// Joysticks already claimed by a device name while reading settings; kept for the whole run so that
// a second controller naming the same model takes the next such device.
int matched[max_joysticks];

// Loops over bindings take their limit from here, so a count damaged from outside cannot run past
// the fixed arrays: 40 becomes 32 and -1 becomes 0.
int bindings_in_use(const OVX_CONTROLLER *controller)
{
    return std::clamp(controller->bindings, 0, OVX_CONTROLLER_MAX_BINDINGS);
}

bool in_range(int value, int count)
{
    return value >= 0 && value < count;
}

// Whether the binding names an input that exists in the framework's tables; other types are
// unbound and harmless.
bool binding_is_valid(const OVX_CONTROLLER_BINDING &b)
{
    switch (b.type) {
    case OVX_CONTROLLER_BINDING_KEY:
        return in_range(b.button, max_keys);
    case OVX_CONTROLLER_BINDING_JOYSTICK_BUTTON:
        return in_range(b.joystick, max_joysticks) && in_range(b.button, max_buttons);
    case OVX_CONTROLLER_BINDING_JOYSTICK_AXIS:
        // The calibration values need a check of their own because strtod accepts texts such as
        // "nan" and "inf" in a settings file.
        return in_range(b.joystick, max_joysticks) && in_range(b.stick, max_sticks) &&
               in_range(b.axis, max_axes) && std::isfinite(b.min) && std::isfinite(b.mid) &&
               std::isfinite(b.max);
    case OVX_CONTROLLER_BINDING_MOUSE_BUTTON:
        // Mouse buttons count from 1 while ovx_mouse_button is indexed from 0, so the range is
        // shifted by one against the other cases.
        return b.button >= 1 && b.button <= max_mouse_buttons;
    default:
        return true;
    }
}

bool is_joystick_binding(const OVX_CONTROLLER_BINDING &b)
{
    return b.type == OVX_CONTROLLER_BINDING_JOYSTICK_BUTTON || b.type == OVX_CONTROLLER_BINDING_JOYSTICK_AXIS;
}

// The joystick of a binding, or null when its slot is empty or does not exist.
ALLEGRO_JOYSTICK *binding_joystick(const OVX_CONTROLLER_BINDING &b)
{
    return in_range(b.joystick, max_joysticks) ? ovx_joystick[b.joystick] : nullptr;
}

// Turns an event's joystick handle into the slot number that bindings store, or -1. Null is
// refused first, because it would otherwise match the first empty slot.
int find_joystick(ALLEGRO_JOYSTICK *joystick)
{
    if (!joystick) {
        return -1;
    }
    for (int i = 0; i < max_joysticks; i++) {
        if (ovx_joystick[i] == joystick) {
            return i;
        }
    }
    return -1;
}

const char *or_unknown(const char *name)
{
    return name ? name : "???";
}

// Maps a raw axis value onto -1..+1 through the binding's calibration, each half scaled on its own.
float calibrate_axis(const OVX_CONTROLLER_BINDING &b, float pos)
{
    // With min -0.8, mid 0.1 and max 0.9, a position of 0.5 gives d = 0.4 over a range of 0.8, so
    // 0.5; a position of -0.35 gives d = -0.45 over 0.9, so -0.5.
    float d = pos - b.mid;
    float range = d < 0.0f ? std::fabs(b.min - b.mid) : std::fabs(b.mid - b.max);
    // An uncalibrated half (zero range) keeps the offset from rest rather than dividing by zero.
    float result = range > 0.0f ? d * (1.0f / range) : d;
    // A tiny range can make 1.0f / range infinite, and zero times that is not a number; such
    // results are reported as the rest position.
    return std::isfinite(result) ? result : 0.0f;
}

// Writes `down` on every path but `pos` just for a valid axis binding. `held` and the edge flags
// are left to ovx_update_controller.
void read_binding(const OVX_CONTROLLER_BINDING &b, OVX_CONTROLLER_STATE &s)
{
    // This check must come before the switch, whose cases index the shared tables with the
    // binding's numbers unchecked.
    if (!binding_is_valid(b)) {
        s.down = false;
        return;
    }
    switch (b.type) {
    case OVX_CONTROLLER_BINDING_KEY:
        s.down = ovx_key[b.button];
        break;
    case OVX_CONTROLLER_BINDING_JOYSTICK_BUTTON:
        s.down = ovx_joystick_state[b.joystick].button[b.button] != 0;
        break;
    case OVX_CONTROLLER_BINDING_JOYSTICK_AXIS: {
        float raw = ovx_joystick_state[b.joystick].stick[b.stick].axis[b.axis];
        // Inversion changes the analog position alone. A raw value of 0.5 with the invert flag
        // gives -0.5 here, yet the direction test below still sees +0.5.
        float pos = (b.flags & OVX_CONTROLLER_FLAG_AXIS_INVERT) ? -raw : raw;
        s.pos = (b.flags & OVX_CONTROLLER_FLAG_AXIS_RAW) ? pos : calibrate_axis(b, pos);
        // Widening makes the comparison happen in double: the float nearest to 0.3 is about
        // 0.30000001, which lies above the threshold and so counts as down.
        double wide = raw;
        // With both direction flags set, a push either way counts as down; with neither, the
        // binding is never down, though `pos` is still updated.
        s.down = ((b.flags & OVX_CONTROLLER_FLAG_AXIS_NEGATIVE) && wide < -axis_down_threshold) ||
                 ((b.flags & OVX_CONTROLLER_FLAG_AXIS_POSITIVE) && wide > axis_down_threshold);
        break;
    }
    case OVX_CONTROLLER_BINDING_MOUSE_BUTTON:
        s.down = ovx_mouse_button[b.button - 1];
        break;
    default:
        s.down = false;
        break;
    }
}

// Text-to-integer as atoi reads it, without atoi's undefined result for numbers beyond int.
int text_to_int(const char *text)
{
    // strtol saturates at the limits of long and the clamp narrows that to int, so "3000000000"
    // gives 2147483647 for a 32-bit int. Text that does not start with a number gives 0.
    long value = std::strtol(text, nullptr, 10);
    return static_cast<int>(
        std::clamp<long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Builds keys such as "Binding 0 Type". get_value uses the same pattern, and the two must stay
// alike or saved settings are not found again.
void set_int(ALLEGRO_CONFIG *config, const char *section, int binding, const char *name, int value)
{
    char key[64];
    char text[32];
    std::snprintf(key, sizeof(key), "Binding %d %s", binding, name);
    std::snprintf(text, sizeof(text), "%d", value);
    al_set_config_value(config, section, key, text);
}

void set_float(ALLEGRO_CONFIG *config, const char *section, int binding, const char *name, float value)
{
    char key[64];
    char text[64];
    std::snprintf(key, sizeof(key), "Binding %d %s", binding, name);
    // "%f" keeps six decimals, so a calibration value of 0.1234567 comes back as 0.123457. The
    // buffer also holds the longest finite float, which needs 47 characters.
    std::snprintf(text, sizeof(text), "%f", value);
    al_set_config_value(config, section, key, text);
}

// The returned text belongs to the config object and is null when the key is absent, which
// read_binding_config takes as the end of usable data.
const char *get_value(ALLEGRO_CONFIG *config, const char *section, int binding, const char *name)
{
    char key[64];
    std::snprintf(key, sizeof(key), "Binding %d %s", binding, name);
    return al_get_config_value(config, section, key);
}

// Reads one binding key by key in the file's order; false at the first missing key, with the
// fields before it already taken.
bool read_binding_config(ALLEGRO_CONFIG *config, const char *section, int i, OVX_CONTROLLER_BINDING &b)
{
    struct IntKey {
        const char *name;
        int OVX_CONTROLLER_BINDING::*field;
    };
    // Pairing each key with a pointer to member lets one loop fill the fields. Type comes first,
    // and the check after the loop relies on it having been read.
    static constexpr IntKey int_keys[] = {
        {"Type", &OVX_CONTROLLER_BINDING::type},         {"SubType", &OVX_CONTROLLER_BINDING::sub_type},
        {"Joystick", &OVX_CONTROLLER_BINDING::joystick}, {"Button", &OVX_CONTROLLER_BINDING::button},
        {"Stick", &OVX_CONTROLLER_BINDING::stick},       {"Axis", &OVX_CONTROLLER_BINDING::axis},
        {"Flags", &OVX_CONTROLLER_BINDING::flags},
    };
    struct FloatKey {
        const char *name;
        float OVX_CONTROLLER_BINDING::*field;
    };
    static constexpr FloatKey float_keys[] = {
        {"Min", &OVX_CONTROLLER_BINDING::min},
        {"Mid", &OVX_CONTROLLER_BINDING::mid},
        {"Max", &OVX_CONTROLLER_BINDING::max},
    };
    for (const IntKey &key : int_keys) {
        const char *text = get_value(config, section, i, key.name);
        if (!text) {
            return false;
        }
        b.*key.field = text_to_int(text);
    }
    // Calibration is stored for axis bindings alone, matching ovx_write_controller_config. For
    // other types min, mid and max keep what they held before.
    if (b.type == OVX_CONTROLLER_BINDING_JOYSTICK_AXIS) {
        for (const FloatKey &key : float_keys) {
            const char *text = get_value(config, section, i, key.name);
            if (!text) {
                return false;
            }
            b.*key.field = static_cast<float>(std::strtod(text, nullptr));
        }
    }
    return true;
}

// Looked up afresh for each capture, so a changed setting takes effect at the next one. Text
// without a number yields 0, not the default.
double capture_threshold()
{
    const char *text =
        ovx_config ? al_get_config_value(ovx_config, "OVX", "joystick_axis_threshold") : nullptr;
    return text ? std::strtod(text, nullptr) : default_capture_threshold;
}

// Fills the slots from the front and takes a state snapshot of each device. Slots past the device
// count are not touched, which is why ovx_reconfigure_joysticks clears them all first. In
// ovx_bind_controller the snapshot is the baseline that capture_event compares with.
void refresh_joysticks()
{
    int count = std::min(joystick_driver->get_num_joysticks(), max_joysticks);
    for (int i = 0; i < count; i++) {
        ovx_joystick[i] = joystick_driver->get_joystick(i);
        if (ovx_joystick[i]) {
            joystick_driver->get_joystick_state(ovx_joystick[i], &ovx_joystick_state[i]);
        }
    }
}

// Applies one event to the binding; false when the event does not qualify and waiting goes on.
bool capture_event(const ALLEGRO_EVENT &event, double threshold, OVX_CONTROLLER_BINDING &b)
{
    // The binding is changed just on the paths that return true, so rejected events leave the old
    // one whole. Fields the new type does not use keep their earlier values.
    switch (event.type) {
    case ALLEGRO_EVENT_JOYSTICK_AXIS: {
        int j = find_joystick(event.joystick.id);
        if (j < 0 || !in_range(event.joystick.stick, max_sticks) ||
            !in_range(event.joystick.axis, max_axes)) {
            return false;
        }
        double p = event.joystick.pos;
        // The state as it was when capture began: an axis resting past the threshold (a
        // trigger) must be moved the other way to be taken.
        double q = ovx_joystick_state[j].stick[event.joystick.stick].axis[event.joystick.axis];
        int flags;
        // The axis must cross the threshold relative to the snapshot. With 0.3, a trigger resting
        // at -1.0 that reports -0.9 is ignored because q is already below -0.3, while its reaching
        // 0.5 gives the positive direction.
        if (p < -threshold && q >= -threshold) {
            flags = OVX_CONTROLLER_FLAG_AXIS_NEGATIVE;
        } else if (p > threshold && q <= threshold) {
            flags = OVX_CONTROLLER_FLAG_AXIS_POSITIVE;
        } else {
            return false;
        }
        // Assigning the flags afresh drops an earlier invert or raw setting. Calibration and
        // sub_type are not touched.
        b.type = OVX_CONTROLLER_BINDING_JOYSTICK_AXIS;
        b.joystick = j;
        b.stick = event.joystick.stick;
        b.axis = event.joystick.axis;
        b.flags = flags;
        return true;
    }
    case ALLEGRO_EVENT_JOYSTICK_BUTTON_DOWN: {
        int j = find_joystick(event.joystick.id);
        // A device that has no slot cannot be expressed as a binding, so its presses are passed
        // over.
        if (j < 0) {
            return false;
        }
        b.type = OVX_CONTROLLER_BINDING_JOYSTICK_BUTTON;
        b.joystick = j;
        b.stick = event.joystick.stick;
        b.button = event.joystick.button;
        return true;
    }
    // Escape does not arrive here from ovx_bind_controller, which treats it as cancel beforehand.
    case ALLEGRO_EVENT_KEY_DOWN:
        b.type = OVX_CONTROLLER_BINDING_KEY;
        b.button = event.keyboard.keycode;
        return true;
    case ALLEGRO_EVENT_MOUSE_BUTTON_DOWN:
        b.type = OVX_CONTROLLER_BINDING_MOUSE_BUTTON;
        b.button = static_cast<int>(event.mouse.button);
        return true;
    default:
        return false;
    }
}

// When every binding is on one joystick, the controller is that device.
void update_device_name(OVX_CONTROLLER *controller)
{
    // The first binding serves as the reference. Bindings on joysticks 1, 1 and 2 stop at the
    // third, and the controller keeps the device name it had.
    const OVX_CONTROLLER_BINDING &first = controller->binding[0];
    if (!is_joystick_binding(first)) {
        return;
    }
    for (int i = 1; i < bindings_in_use(controller); i++) {
        const OVX_CONTROLLER_BINDING &b = controller->binding[i];
        if (!is_joystick_binding(b) || b.joystick != first.joystick) {
            return;
        }
    }
    ALLEGRO_JOYSTICK *joystick = binding_joystick(first);
    // An empty slot also keeps the old name, so a device that is unplugged does not wipe it.
    if (joystick) {
        controller->device_name = joystick_driver->get_joystick_name(joystick);
    }
}

bool is_blank(const char *text)
{
    // strspn counts the leading spaces; if the terminator follows them there is nothing else in
    // the text. An empty string counts as blank too.
    return text[std::strspn(text, " ")] == '\0';
}

} // namespace

void ovx_reconfigure_joysticks()
{
    // A replacement driver has no reconfigure function in its table, so Allegro's own step is
    // skipped and just the listing is renewed.
    if (joystick_driver == &allegro_joystick_driver) {
        // Allegro's joystick functions need the joystick subsystem installed. Returning here also
        // leaves the slots as they are.
        if (!al_is_joystick_installed())
            return;
        al_reconfigure_joysticks();
    }
    // Handles and states are dropped together before the new listing, so a binding to a removed
    // device reads as released and centred instead of repeating its last snapshot.
    for (int i = 0; i < max_joysticks; i++) {
        ovx_joystick[i] = nullptr;
        ovx_joystick_state[i] = ALLEGRO_JOYSTICK_STATE{};
    }
    refresh_joysticks();
}

// The pointer is kept, not a copy, so the table must outlive its use. ovx_joystick still holds the
// former driver's handles until the next refresh.
void ovx_set_controller_joystick_driver(const OVX_CONTROLLER_JOYSTICK_DRIVER *driver)
{
    joystick_driver = driver ? driver : &allegro_joystick_driver;
}

OVX_CONTROLLER *ovx_create_controller(int bindings)
{
    if (bindings < 1 || bindings > OVX_CONTROLLER_MAX_BINDINGS) {
        return nullptr;
    }
    // Zeroed memory means no input is held and there is no device name. As type 0 is the key type,
    // a fresh binding is a key binding with code 0.
    OVX_CONTROLLER *controller = static_cast<OVX_CONTROLLER *>(al_calloc(1, sizeof(OVX_CONTROLLER)));
    if (controller) {
        controller->bindings = bindings;
    }
    return controller;
}

void ovx_destroy_controller(OVX_CONTROLLER *controller)
{
    // device_name is not freed, because the controller merely points at text owned elsewhere.
    al_free(controller);
}

const char *ovx_get_controller_name(OVX_CONTROLLER *controller, int binding)
{
    char *out = ovx_controller_return_name;
    out[0] = '\0';
    // The limit is the array size, not the bindings in use, so an unused slot is described from
    // whatever it holds.
    if (!in_range(binding, OVX_CONTROLLER_MAX_BINDINGS)) {
        return out;
    }
    const OVX_CONTROLLER_BINDING &b = controller->binding[binding];
    switch (b.type) {
    case OVX_CONTROLLER_BINDING_KEY:
        std::snprintf(out, sizeof(ovx_controller_return_name), "Keyboard");
        break;
    case OVX_CONTROLLER_BINDING_MOUSE_BUTTON:
        std::snprintf(out, sizeof(ovx_controller_return_name), "Mouse");
        break;
    case OVX_CONTROLLER_BINDING_JOYSTICK_BUTTON:
    case OVX_CONTROLLER_BINDING_JOYSTICK_AXIS: {
        ALLEGRO_JOYSTICK *joystick = binding_joystick(b);
        if (joystick) {
            // The slot number tells apart two devices of the same model: slots 0 and 1 would read
            // "Pad (0)" and "Pad (1)".
            std::snprintf(out, sizeof(ovx_controller_return_name), "%s (%d)",
                          or_unknown(joystick_driver->get_joystick_name(joystick)), b.joystick);
        } else {
            std::snprintf(out, sizeof(ovx_controller_return_name), "N/A");
        }
        break;
    }
    default:
        break;
    }
    return out;
}

const char *ovx_get_controller_binding_name(OVX_CONTROLLER *controller, int binding)
{
    // Returns a literal and leaves the shared buffer alone, so an earlier result survives this
    // path.
    if (!in_range(binding, OVX_CONTROLLER_MAX_BINDINGS)) {
        return "Unknown";
    }
    char *out = ovx_binding_return_name;
    const size_t size = sizeof(ovx_binding_return_name);
    out[0] = '\0';
    const OVX_CONTROLLER_BINDING &b = controller->binding[binding];
    switch (b.type) {
    case OVX_CONTROLLER_BINDING_KEY:
        // The library has no name for a code outside its table, nor any without a keyboard.
        if (in_range(b.button, max_keys) && al_is_keyboard_installed()) {
            std::snprintf(out, size, "%s", al_keycode_to_name(b.button));
        }
        break;
    case OVX_CONTROLLER_BINDING_JOYSTICK_BUTTON: {
        ALLEGRO_JOYSTICK *joystick = binding_joystick(b);
        if (!joystick) {
            std::snprintf(out, size, "N/A");
        } else {
            const char *name = in_range(b.button, max_buttons)
                                   ? joystick_driver->get_joystick_button_name(joystick, b.button)
                                   : nullptr;
            std::snprintf(out, size, "%s", or_unknown(name));
        }
        break;
    }
    case OVX_CONTROLLER_BINDING_JOYSTICK_AXIS: {
        ALLEGRO_JOYSTICK *joystick = binding_joystick(b);
        if (!joystick) {
            std::snprintf(out, size, "N/A");
        } else {
            // The axis name depends on the stick as well, so a bad stick index suppresses both
            // driver calls.
            bool stick_ok = in_range(b.stick, max_sticks);
            const char *stick =
                stick_ok ? joystick_driver->get_joystick_stick_name(joystick, b.stick) : nullptr;
            const char *axis = stick_ok && in_range(b.axis, max_axes)
                                   ? joystick_driver->get_joystick_axis_name(joystick, b.stick, b.axis)
                                   : nullptr;
            // A stick "Main" with axis "Y", bound negative and inverted, reads "Main Y-(I)". The
            // plus sign stands for the absence of the negative flag.
            std::snprintf(out, size, "%s %s%s%s", or_unknown(stick), or_unknown(axis),
                          (b.flags & OVX_CONTROLLER_FLAG_AXIS_NEGATIVE) ? "-" : "+",
                          (b.flags & OVX_CONTROLLER_FLAG_AXIS_INVERT) ? "(I)" : "");
        }
        break;
    }
    case OVX_CONTROLLER_BINDING_MOUSE_BUTTON:
        std::snprintf(out, size, "Button %d", b.button);
        break;
    default:
        return "Unknown";
    }
    // Covers a key left unnamed above as well as names that are nothing but spaces, so a menu does
    // not show an empty entry.
    return is_blank(out) ? "Unknown" : out;
}

void ovx_write_controller_config(ALLEGRO_CONFIG *config, const char *section, OVX_CONTROLLER *controller)
{
    // device_name may point at this very value in config, which setting it replaces.
    std::string device = controller->device_name ? controller->device_name : "";
    al_set_config_value(config, section, "Device Name", device.c_str());
    // The key names and the axis condition must match read_binding_config, which fails at the
    // first key it cannot find.
    for (int i = 0; i < bindings_in_use(controller); i++) {
        const OVX_CONTROLLER_BINDING &b = controller->binding[i];
        set_int(config, section, i, "Type", b.type);
        set_int(config, section, i, "SubType", b.sub_type);
        set_int(config, section, i, "Joystick", b.joystick);
        set_int(config, section, i, "Button", b.button);
        set_int(config, section, i, "Stick", b.stick);
        set_int(config, section, i, "Axis", b.axis);
        set_int(config, section, i, "Flags", b.flags);
        if (b.type == OVX_CONTROLLER_BINDING_JOYSTICK_AXIS) {
            set_float(config, section, i, "Min", b.min);
            set_float(config, section, i, "Mid", b.mid);
            set_float(config, section, i, "Max", b.max);
        }
    }
}

bool ovx_read_controller_config(ALLEGRO_CONFIG *config, const char *section, OVX_CONTROLLER *controller)
{
    // Points into config, so the controller must not use the name once config is destroyed or this
    // value is replaced.
    controller->device_name = al_get_config_value(config, section, "Device Name");
    for (int i = 0; i < bindings_in_use(controller); i++) {
        OVX_CONTROLLER_BINDING &b = controller->binding[i];
        // A binding outside the framework's tables means a damaged file: fall back as for a missing key.
        if (!read_binding_config(config, section, i, b) || !binding_is_valid(b)) {
            // Leaves before the device search, so a failed read claims no joystick. Bindings read
            // so far stay changed.
            return false;
        }
    }
    if (controller->device_name) {
        // Asks the driver directly instead of using ovx_joystick, so this works before the slots
        // are filled. The index found is still the slot number, as refresh_joysticks numbers
        // devices the same way.
        int count = std::min(joystick_driver->get_num_joysticks(), max_joysticks);
        for (int j = 0; j < count; j++) {
            ALLEGRO_JOYSTICK *joystick = joystick_driver->get_joystick(j);
            const char *name = joystick ? joystick_driver->get_joystick_name(joystick) : nullptr;
            // With two identical pads, the first controller claims index 0; the second finds
            // matched[0] set and takes index 1.
            if (!matched[j] && name && std::strcmp(name, controller->device_name) == 0) {
                matched[j] = 1;
                for (int i = 0; i < bindings_in_use(controller); i++) {
                    // The saved indexes may come from another plug order, so they are all replaced
                    // by the device's present one.
                    controller->binding[i].joystick = j;
                }
                break;
            }
        }
    }
    // Finding no matching device is not a failure: the bindings keep the joystick numbers from the
    // file.
    return true;
}

bool ovx_bind_controller(OVX_CONTROLLER *controller, int binding)
{
    if (!in_range(binding, bindings_in_use(controller))) {
        return false;
    }
    ovx_open_input_method();
    // Without an input device nothing could ever arrive, and waiting would never end.
    if (!(ovx_flags & (OVX_FLAG_KEYBOARD | OVX_FLAG_MOUSE | OVX_FLAG_JOYSTICK))) {
        return false;
    }
    // A queue of its own starts empty, so presses made before the call are not captured, and
    // queues registered elsewhere still receive their own copies of the events.
    ALLEGRO_EVENT_QUEUE *queue = al_create_event_queue();
    if (!queue) {
        return false;
    }
    if (ovx_flags & OVX_FLAG_KEYBOARD) {
        al_register_event_source(queue, al_get_keyboard_event_source());
    }
    if (ovx_flags & OVX_FLAG_MOUSE) {
        al_register_event_source(queue, al_get_mouse_event_source());
    }
    if (ovx_flags & OVX_FLAG_JOYSTICK) {
        al_register_event_source(queue, al_get_joystick_event_source());
        // Renews the handles that find_joystick searches and records where the axes rest at the
        // start. The wait loop does not refresh them again.
        refresh_joysticks();
    }
    double threshold = capture_threshold();
    OVX_CONTROLLER_BINDING &b = controller->binding[binding];
    while (true) {
        ALLEGRO_EVENT event;
        al_wait_for_event(queue, &event);
        // Tested before capture_event, so Escape cancels with the old binding intact and cannot be
        // bound from here.
        if (event.type == ALLEGRO_EVENT_KEY_DOWN && event.keyboard.keycode == ALLEGRO_KEY_ESCAPE) {
            al_destroy_event_queue(queue);
            return false;
        }
        if (capture_event(event, threshold, b)) {
            break;
        }
    }
    // Runs after the new binding is in place, because the name depends on all the bindings
    // together.
    update_device_name(controller);
    al_destroy_event_queue(queue);
    return true;
}

// Works from the shared tables without polling a device, so bindings to the same input agree
// within one tick.
void ovx_read_controller(OVX_CONTROLLER *controller)
{
    for (int i = 0; i < bindings_in_use(controller); i++) {
        read_binding(controller->binding[i], controller->state[i]);
    }
}

// For `down` over four ticks of 0, 1, 1, 0 starting from released, `held` is 0, 1, 1, 0, `pressed`
// is 0, 1, 0, 0 and `released` is 0, 0, 0, 1. Calling it twice for one read would end the edge
// flags early.
void ovx_update_controller(OVX_CONTROLLER *controller)
{
    for (int i = 0; i < bindings_in_use(controller); i++) {
        OVX_CONTROLLER_STATE &s = controller->state[i];
        s.was_held = s.held;
        if (s.down) {
            // Must be worked out before `held` is set, since the edge is the difference between
            // the old `held` and the new `down`.
            s.pressed = !s.held;
            s.released = false;
            s.held = true;
        } else {
            s.released = s.held;
            s.pressed = false;
            s.held = false;
        }
    }
}

// An input still physically down at the next read and update counts as newly pressed, because
// `held` was cleared.
void ovx_clear_controller_state(OVX_CONTROLLER *controller)
{
    for (int i = 0; i < bindings_in_use(controller); i++) {
        OVX_CONTROLLER_STATE &s = controller->state[i];
        s.was_held = false;
        s.down = false;
        s.held = false;
        s.pressed = false;
        s.released = false;
    }
}
