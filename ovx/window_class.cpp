// The X class of the framework's window, which a desktop matches against its launchers' ids.
// Allegro names the class after the executable and names it so again whenever it changes the
// window's title, size or full-screen state; the framework names it back, through a connection to
// the X server of its own (Allegro's is not shared, and its writes arrive whenever its event thread
// next flushes). Internal to the framework: ovx.cpp declares what it calls.
#include <X11/Xutil.h>
#include <allegro5/allegro.h>
#include <allegro5/allegro_x.h>

#include <cstring>
#include <string>

namespace
{

Display *x = nullptr;
Window window = 0;
std::string wanted;
Atom wm_class = None;

void name_window()
{
    XClassHint hint;
    hint.res_name = wanted.data();
    hint.res_class = wanted.data();
    XSetClassHint(x, window, &hint);
    XFlush(x);
}

bool named_as_wanted()
{
    XClassHint hint = {nullptr, nullptr};
    if (!XGetClassHint(x, window, &hint))
        return false;
    bool same = hint.res_class && wanted == hint.res_class && hint.res_name && wanted == hint.res_name;
    XFree(hint.res_name);
    XFree(hint.res_class);
    return same;
}

} // namespace

// Names the display's window `name` and watches it from here on; null stops watching.
void window_class_watch(ALLEGRO_DISPLAY *display, const char *name)
{
    if (x)
        XCloseDisplay(x);
    x = nullptr;
    if (!display || !name || !(x = XOpenDisplay(nullptr)))
        return;
    window = al_get_x_window_id(display);
    wanted = name;
    wm_class = XInternAtom(x, "WM_CLASS", False);
    XSelectInput(x, window, PropertyChangeMask);
    name_window();
}

// Names the watched window back when something renamed it; called once a tick.
void window_class_keep()
{
    if (!x)
        return;
    bool renamed = false;
    while (XPending(x)) {
        XEvent event;
        XNextEvent(x, &event);
        renamed |= event.type == PropertyNotify && event.xproperty.atom == wm_class;
    }
    // Naming it back shows up here too, as one more change.
    if (renamed && !named_as_wanted())
        name_window();
}
