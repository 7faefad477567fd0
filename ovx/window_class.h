// The X class of the framework's window, which a desktop matches against its launchers' ids.
// Allegro names the class after the executable and names it so again whenever it changes the
// window's title, size or full-screen state; the framework names it back.
#pragma once

#include <allegro5/allegro.h>

// Names the display's window `name` and watches it from here on; null stops watching.
void window_class_watch(ALLEGRO_DISPLAY *display, const char *name);
// Names the watched window back when something renamed it; called once a tick.
void window_class_keep();
