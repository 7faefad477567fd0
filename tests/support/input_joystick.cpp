// Stand-in joysticks for tests.
#include "support/input_joystick.h"

#include <chrono>
#include <thread>

// Allegro's own event-source calls, which its drivers use to emit device events. The public user-event
// call overwrites the joystick field of the event, so it cannot stand in for a joystick.
extern "C" void _al_event_source_lock(ALLEGRO_EVENT_SOURCE *source);
extern "C" void _al_event_source_unlock(ALLEGRO_EVENT_SOURCE *source);
extern "C" void _al_event_source_emit_event(ALLEGRO_EVENT_SOURCE *source, ALLEGRO_EVENT *event);
extern "C" bool _al_event_source_needs_to_generate_event(ALLEGRO_EVENT_SOURCE *source);

namespace
{

// A device's position here is also its byte's position in handles, so replacing the list gives old
// handles new meanings.
std::vector<InputFakeJoystick> fakes;
// One byte per fake device: its address is the device's handle.
char handles[16];

// Turns a handle back into its position: the address of handles[2] gives 2. A handle past the
// installed count gives -1, which at() in the driver below turns into an exception.
int index_of(ALLEGRO_JOYSTICK *joystick)
{
    int i = static_cast<int>(reinterpret_cast<char *>(joystick) - handles);
    return i >= 0 && i < static_cast<int>(fakes.size()) ? i : -1;
}

// An empty name and a missing entry both come out as null, so a test can leave a gap in the middle
// of a list.
const char *name_at(const std::vector<std::string> &names, int i)
{
    return i >= 0 && i < static_cast<int>(names.size()) && !names[i].empty() ? names[i].c_str() : nullptr;
}

// The entries are matched to the driver's fields by position, so their order must stay. The names
// returned point into fakes and last until the list is replaced or cleared.
const OVX_CONTROLLER_JOYSTICK_DRIVER fake_driver = {
    [] { return static_cast<int>(fakes.size()); },
    [](int i) {
        return i >= 0 && i < static_cast<int>(fakes.size()) ? input_fake_joystick_handle(i) : nullptr;
    },
    [](ALLEGRO_JOYSTICK *joystick, ALLEGRO_JOYSTICK_STATE *state) {
        *state = fakes.at(index_of(joystick)).state;
    },
    [](ALLEGRO_JOYSTICK *joystick) { return fakes.at(index_of(joystick)).name.c_str(); },
    [](ALLEGRO_JOYSTICK *joystick, int stick) {
        return name_at(fakes.at(index_of(joystick)).stick_names, stick);
    },
    [](ALLEGRO_JOYSTICK *joystick, int stick, int axis) -> const char * {
        const auto &axes = fakes.at(index_of(joystick)).axis_names;
        // The stick is checked here because axes[stick] is evaluated before name_at can check the
        // axis.
        return stick >= 0 && stick < static_cast<int>(axes.size()) ? name_at(axes[stick], axis) : nullptr;
    },
    [](ALLEGRO_JOYSTICK *joystick, int button) {
        return name_at(fakes.at(index_of(joystick)).button_names, button);
    },
};

} // namespace

void input_fake_joysticks_install(std::vector<InputFakeJoystick> joysticks)
{
    fakes = std::move(joysticks);
    ovx_set_controller_joystick_driver(&fake_driver);
}

void input_fake_joysticks_remove()
{
    // The driver is taken out before the list is emptied, so it is never installed over devices
    // that are gone.
    ovx_set_controller_joystick_driver(nullptr);
    fakes.clear();
}

ALLEGRO_JOYSTICK *input_fake_joystick_handle(int index)
{
    // The index must lie within handles. The address is a mere token and is not to be read as a
    // joystick.
    return reinterpret_cast<ALLEGRO_JOYSTICK *>(&handles[index]);
}

ALLEGRO_EVENT input_joystick_axis_event(ALLEGRO_JOYSTICK *id, int stick, int axis, float pos)
{
    ALLEGRO_EVENT event{};
    event.joystick.type = ALLEGRO_EVENT_JOYSTICK_AXIS;
    event.joystick.id = id;
    event.joystick.stick = stick;
    event.joystick.axis = axis;
    event.joystick.pos = pos;
    return event;
}

ALLEGRO_EVENT input_joystick_button_event(ALLEGRO_JOYSTICK *id, int stick, int button)
{
    ALLEGRO_EVENT event{};
    event.joystick.type = ALLEGRO_EVENT_JOYSTICK_BUTTON_DOWN;
    event.joystick.id = id;
    event.joystick.stick = stick;
    event.joystick.button = button;
    return event;
}

ALLEGRO_EVENT input_joystick_configuration_event()
{
    ALLEGRO_EVENT event{};
    event.type = ALLEGRO_EVENT_JOYSTICK_CONFIGURATION;
    return event;
}

void input_emit_joystick_events(const std::vector<ALLEGRO_EVENT> &events)
{
    ALLEGRO_EVENT_SOURCE *source = al_get_joystick_event_source();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The listener check and the emitting both need the source's lock. It is released during each
    // sleep so that another thread can register its queue.
    _al_event_source_lock(source);
    while (!_al_event_source_needs_to_generate_event(source) && std::chrono::steady_clock::now() < deadline) {
        _al_event_source_unlock(source);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        _al_event_source_lock(source);
    }
    // Each event is a copy because its source and time are filled in here. This loop also runs
    // after the deadline has passed without a listener.
    for (ALLEGRO_EVENT event : events) {
        event.any.source = source;
        event.any.timestamp = al_get_time();
        _al_event_source_emit_event(source, &event);
    }
    _al_event_source_unlock(source);
}
