// Debug log, primitive cache and directory utilities.
#include "ovx/debug.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Holds three separate helpers: a log handle, a vertex buffer and a recursive directory walk. The
// log is one global file, opened and closed here. A vertex cache is created once, filled by the
// two append functions and emptied by each flush, so its memory is reused until it is destroyed.
// Directory removal is built on the walk, which it runs three times with different callbacks
// before deleting what is left.
ALLEGRO_FILE *ovx_debug_file = nullptr;

bool ovx_open_debug_log(const char *filename)
{
    // A log that is still open is closed first, so reopening does not lose its handle.
    ovx_close_debug_log();
    ovx_debug_file = al_fopen(filename, "w");
    return ovx_debug_file != nullptr;
}

void ovx_close_debug_log()
{
    if (ovx_debug_file) {
        al_fclose(ovx_debug_file);
        ovx_debug_file = nullptr;
    }
}

void ovx_debug_message(const char *, ...) {}

OVX_PRIMITIVES_CACHE *ovx_create_primitives_cache(int size)
{
    if (size <= 0)
        return nullptr;
    OVX_PRIMITIVES_CACHE *cache =
        static_cast<OVX_PRIMITIVES_CACHE *>(al_malloc(sizeof(OVX_PRIMITIVES_CACHE)));
    if (!cache)
        return nullptr;
    cache->vertex = static_cast<ALLEGRO_VERTEX *>(al_malloc(sizeof(ALLEGRO_VERTEX) * size));
    // If the vertex array cannot be allocated, the cache struct is released too, so null leaves
    // nothing to free.
    if (!cache->vertex) {
        al_free(cache);
        return nullptr;
    }
    cache->size = size;
    cache->vertices = 0;
    return cache;
}

void ovx_destroy_primitives_cache(OVX_PRIMITIVES_CACHE *cache)
{
    if (cache) {
        al_free(cache->vertex);
        al_free(cache);
    }
}

bool ovx_cache_primitive(OVX_PRIMITIVES_CACHE *cache, const ALLEGRO_VERTEX *vertices, int n)
{
    // A negative n is refused here because the byte count below is unsigned and would become huge.
    if (n < 0 || cache->vertices + n >= cache->size)
        return false;
    memcpy(&cache->vertex[cache->vertices], vertices, sizeof(ALLEGRO_VERTEX) * n);
    cache->vertices += n;
    return true;
}

bool ovx_cache_vertex(OVX_PRIMITIVES_CACHE *cache, float x, float y, float z, ALLEGRO_COLOR color, float u,
                      float v)
{
    if (cache->vertices >= cache->size)
        return false;
    // The vertex layout puts u and v before the colour, unlike the parameter list.
    cache->vertex[cache->vertices++] = ALLEGRO_VERTEX{x, y, z, u, v, color};
    return true;
}

void ovx_flush_cached_primitives(OVX_PRIMITIVES_CACHE *cache, ALLEGRO_BITMAP *texture, int type)
{
    al_draw_prim(cache->vertex, nullptr, texture, 0, cache->vertices, type);
    // Only the count is reset; the array stays allocated and the next append starts at index 0.
    cache->vertices = 0;
}

bool ovx_scan_files(const char *path, OVX_SCAN_PROC proc, bool subdirectory, void *data)
{
    char buffer[1024];
    snprintf(buffer, sizeof(buffer), "%s", path);
    size_t length = strlen(buffer);
    if (length > 0 && buffer[length - 1] == '/') {
        // Entries such as "./" and "../" are not followed.
        if (subdirectory && length >= 2 && buffer[length - 2] == '.')
            return false;
        buffer[length - 1] = 0;
    }
    ALLEGRO_FS_ENTRY *directory = al_create_fs_entry(buffer);
    if (!directory)
        return false;
    if (!al_open_directory(directory)) {
        al_destroy_fs_entry(directory);
        return false;
    }
    while (ALLEGRO_FS_ENTRY *entry = al_read_directory(directory)) {
        const char *name = al_get_fs_entry_name(entry);
        if (al_get_fs_entry_mode(entry) & ALLEGRO_FILEMODE_ISDIR) {
            proc(name, true, data);
            // The result is ignored: a subdirectory that cannot be opened has still been reported,
            // and the walk goes on with its siblings.
            ovx_scan_files(name, proc, true, data);
        } else {
            proc(name, false, data);
        }
        // This ends the life of name, so a callback that keeps it must copy it, as collect_entry
        // does.
        al_destroy_fs_entry(entry);
    }
    al_close_directory(directory);
    al_destroy_fs_entry(directory);
    return true;
}

namespace
{

void remove_file_entry(const char *name, bool is_directory, void *)
{
    if (!is_directory)
        al_remove_filename(name);
}

void count_entry(const char *, bool, void *data)
{
    (*static_cast<int *>(data))++;
}

// The directory paths of the third scan, at most as many as the second one counted.
struct PathList {
    std::vector<std::string> paths;
    size_t capacity;
};

void collect_entry(const char *name, bool, void *data)
{
    PathList *list = static_cast<PathList *>(data);
    if (list->paths.size() < list->capacity)
        list->paths.emplace_back(name);
}

} // namespace

bool ovx_remove_directory(const char *path)
{
    // Files go first, since a directory can be removed only when empty. The next scan therefore
    // counts the remaining entries, normally just directories.
    ovx_scan_files(path, remove_file_entry, false, nullptr);
    int count = 0;
    ovx_scan_files(path, count_entry, false, &count);
    bool result = false;
    if (count > 0) {
        PathList list{{}, static_cast<size_t>(count)};
        list.paths.reserve(list.capacity);
        ovx_scan_files(path, collect_entry, false, &list);
        // Deeper directories have longer paths, so they go before their parents.
        std::stable_sort(list.paths.begin(), list.paths.end(),
                         [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
        // For example, "d/a/b" (5 characters) is removed before "d/a" (3).
        for (const std::string &p : list.paths)
            al_remove_filename(p.c_str());
        result = true;
    }
    // The walk never reports its own starting directory, so that is removed last.
    al_remove_filename(path);
    return result;
}
