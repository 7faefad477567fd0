/// @file
/// Resource registry: loads bitmaps and fonts for their owners and remembers how to load each one
/// again and where its owner keeps the pointer, so that a lost display can be restored in place.
#pragma once

#include <allegro5/allegro.h>

#include <cstdint>

#include "ovx/api.h"

OVX_BEGIN_DECLS

constexpr int OVX_RESOURCE_TYPE_BITMAP = 0;      ///< option 0: embedded image, 1: bare PNG (inside a file)
constexpr int OVX_RESOURCE_TYPE_TTF_FONT = 1;    ///< option: pixel size, flags: TTF flags
constexpr int OVX_RESOURCE_TYPE_BITMAP_FONT = 2; ///< option 0: Allegro bitmap font
/// A font made by the font generator (option: its size).
constexpr int OVX_RESOURCE_TYPE_GENERATED_FONT = 3;
/// A font file as Allegro loads it.
constexpr int OVX_RESOURCE_TYPE_FONT_FILE = 4;
/// Resource types that can have a handler.
constexpr int OVX_MAX_RESOURCE_HANDLERS = 16;
/// Most resources registered at once.
constexpr int OVX_MAX_RESOURCES = 1024;
/// Size of a resource's file name, terminator included.
constexpr int OVX_RESOURCE_FILENAME_SIZE = 256;

/// Loads from the open file `fp` if given, else by name (from `position` when it is not 0).
typedef void *(*OVX_RESOURCE_LOAD_PROC)(ALLEGRO_FILE *fp, const char *filename, int option, int flags,
                                        int64_t position);
/// Destroys what the matching load procedure made.
typedef void (*OVX_RESOURCE_DESTROY_PROC)(void *resource);

/// How resources of one type are loaded and destroyed.
struct OVX_RESOURCE_HANDLER {
    OVX_RESOURCE_LOAD_PROC load;       ///< loads a resource of the type
    OVX_RESOURCE_DESTROY_PROC destroy; ///< destroys one
};

/// A registered resource: where it came from, so that it can be loaded again after the display is lost.
struct OVX_RESOURCE {
    int32_t type;                                 ///< OVX_RESOURCE_TYPE_* or an application's handler's type
    char filename[OVX_RESOURCE_FILENAME_SIZE];    ///< longer names are cut
    int64_t position;                             ///< inside the file; 0 = the whole file by name
    int32_t option;                               ///< the type's option (see OVX_RESOURCE_TYPE_*)
    int32_t flags;                                ///< the type's flags
    const ALLEGRO_FILE_INTERFACE *file_interface; ///< in force at loading, used again to reload
    void **owner;                                 ///< where the application keeps the resource
};

/// The handler of each type; the framework's types have theirs from the start.
extern OVX_RESOURCE_HANDLER ovx_resource_handler[OVX_MAX_RESOURCE_HANDLERS];
extern OVX_RESOURCE ovx_resource[OVX_MAX_RESOURCES]; ///< in loading order
/// records in ovx_resource
extern int ovx_resources;

/// Sets the load and destroy procedures of a type; nothing for a type outside OVX_MAX_RESOURCE_HANDLERS.
void ovx_register_resource_handler(int type, OVX_RESOURCE_LOAD_PROC load, OVX_RESOURCE_DESTROY_PROC destroy);

/// Loads into *owner and registers it (while fewer than 1024 are registered). Null on failure;
/// *owner is left alone when the type has no load procedure.
void *ovx_load_resource(void **owner, int type, const char *filename, int option, int flags,
                        int64_t position);
/// The same from an open file, recording its current position; `filename` must name that file.
void *ovx_load_resource_f(void **owner, int type, ALLEGRO_FILE *fp, const char *filename, int option,
                          int flags);
/// Destroys a registered resource, nulls its owner and forgets it; false (nothing done) if the
/// resource is not registered, and the caller destroys it itself.
bool ovx_destroy_resource(void *resource);
/// Destroys a registered resource and nulls its owner but keeps the record; its index or -1.
int ovx_unload_resource(void *resource);
/// Destroys every registered resource (when the display is lost), keeping the records for
/// ovx_reload_resources.
void ovx_unload_resources();
/// Loads every record again into its owner (null where that fails), through its file interface.
void ovx_reload_resources();
/// A fresh copy of a registered resource from the same source, registered for `owner`; null (and
/// *owner nulled) if `resource` is not registered.
void *ovx_clone_resource(void **owner, void *resource);
/// Moves the records of the owner `from` to the owner `to` (for a list entry that shifted), or
/// forgets them when `to` is null (for storage about to be freed); nothing is destroyed.
void ovx_move_resource_owner(void **from, void **to);
/// Writes the registered resources to the debug log.
void ovx_show_resources();

OVX_END_DECLS
