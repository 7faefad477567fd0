/// @file
/// Debug log, a cache that draws collected vertices in one primitive call, and directory walking
/// and removal.
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_primitives.h>

#include <cstdint>

#include "ovx/api.h"

OVX_BEGIN_DECLS

extern ALLEGRO_FILE *ovx_debug_file; ///< the open log, or null

/// Creates or truncates the log file; pair with ovx_close_debug_log.
bool ovx_open_debug_log(const char *filename);
/// Closes the log; nothing happens without one.
void ovx_close_debug_log();
/// The framework's hook for debug text. Debug output is switched off, so it writes nothing.
void ovx_debug_message(const char *format, ...);

/// Vertices gathered for one al_draw_prim call.
struct OVX_PRIMITIVES_CACHE {
    int32_t size;           ///< capacity in vertices
    ALLEGRO_VERTEX *vertex; ///< `size` vertices
    int32_t vertices;       ///< number in use
};

/// A cache for `size` vertices, or null; pair with ovx_destroy_primitives_cache.
OVX_PRIMITIVES_CACHE *ovx_create_primitives_cache(int size);
/// Frees the cache; accepts null.
void ovx_destroy_primitives_cache(OVX_PRIMITIVES_CACHE *cache);
/// Appends n vertices when in-use + n stays below the size; else false and nothing is added.
bool ovx_cache_primitive(OVX_PRIMITIVES_CACHE *cache, const ALLEGRO_VERTEX *vertices, int n);
/// Appends one vertex when fewer than `size` are in use.
bool ovx_cache_vertex(OVX_PRIMITIVES_CACHE *cache, float x, float y, float z, ALLEGRO_COLOR color, float u,
                      float v);
/// Draws every cached vertex with one al_draw_prim call and empties the cache.
void ovx_flush_cached_primitives(OVX_PRIMITIVES_CACHE *cache, ALLEGRO_BITMAP *texture, int type);

/// Called by ovx_scan_directory for each entry.
typedef void (*OVX_SCAN_PROC)(const char *name, bool is_directory, void *data);

/// Reports every entry below `path` depth first: a directory, then its contents. False if the
/// directory cannot be opened.
bool ovx_scan_files(const char *path, OVX_SCAN_PROC proc, bool subdirectory, void *data);
/// Deletes a directory tree. True when it had subdirectories (the tree is removed either way).
bool ovx_remove_directory(const char *path);

OVX_END_DECLS
