/// @file
/// Platform hooks: what only some systems need. On the desktop all but ovx_open_url do nothing.
#pragma once

#include "ovx/api.h"

OVX_BEGIN_DECLS

/// Called at the start of every logic tick.
void ovx_android_support_helper();
/// Shows or hides an on-screen keyboard where the system has one; nothing on the desktop.
void ovx_show_soft_keyboard(bool show);
/// Opens a system text-entry box where the system has one; nothing on the desktop.
void ovx_open_edit_box();
/// Opens the URL with the system's URL opener (no shell); the logic timer is held meanwhile.
void ovx_open_url(const char *url);

OVX_END_DECLS
