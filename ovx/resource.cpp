// Resource registry: handlers per type, loading with registration, and unloading and reloading
// every registered resource in place.
#include "ovx/resource.h"

#include "ovx/bitmap.h"
#include "ovx/debug.h"
#include "ovx/file.h"
#include "ovx/font.h"

#include <allegro5/allegro_font.h>
#include <allegro5/allegro_ttf.h>

#include <cstdio>
#include <cstring>

namespace
{

// Opens `filename` at `position` when no open file was given; *opened tells the caller to close it.
ALLEGRO_FILE *file_at(ALLEGRO_FILE *fp, const char *filename, int64_t position, bool *opened)
{
    *opened = false;
    // A file passed in is used where it stands: `position` is ignored, and *opened stays false, so
    // the caller's stream is never closed here.
    if (fp)
        return fp;
    fp = al_fopen(filename, "rb");
    if (!fp)
        return nullptr;
    // A failed seek has to close the file here, because a null return with *opened false leaves
    // the caller nothing to close.
    if (!al_fseek(fp, position, ALLEGRO_SEEK_SET)) {
        al_fclose(fp);
        return nullptr;
    }
    *opened = true;
    return fp;
}

void *load_bitmap(ALLEGRO_FILE *fp, const char *filename, int option, int, int64_t position)
{
    // The name is checked only when it will be used to open something; with an open file the read
    // goes straight to that stream.
    if (!fp && !ovx_is_data_file(filename))
        return nullptr;
    // Position 0 means the whole file by name, so Allegro picks the image format itself and
    // `option` plays no part.
    if (!fp && !position)
        return al_load_bitmap(filename);
    bool opened;
    ALLEGRO_FILE *file = file_at(fp, filename, position, &opened);
    if (!file)
        return nullptr;
    ALLEGRO_BITMAP *bp = nullptr;
    // Options other than 0 and 1 read nothing and leave the result null, but still reach the close
    // below.
    if (option == 0)
        bp = ovx_load_bitmap_f(file);
    else if (option == 1)
        bp = ovx_load_png_f(file);
    if (opened)
        al_fclose(file);
    return bp;
}

void destroy_bitmap(void *resource)
{
    al_destroy_bitmap(static_cast<ALLEGRO_BITMAP *>(resource));
}

void *load_ttf_font(ALLEGRO_FILE *fp, const char *filename, int option, int flags, int64_t position)
{
    // An open file is refused because a TTF font takes over its file and closes it, which would
    // pull the stream away from the caller.
    if (fp || !ovx_is_data_file(filename))
        return nullptr;
    if (!position)
        return al_load_ttf_font(filename, option, flags);
    bool opened;
    ALLEGRO_FILE *file = file_at(nullptr, filename, position, &opened);
    // The font keeps the file and closes it (also when loading fails).
    return file ? al_load_ttf_font_f(file, filename, option, flags) : nullptr;
}

void *load_bitmap_font(ALLEGRO_FILE *fp, const char *filename, int option, int flags, int64_t position)
{
    if (fp || position || !ovx_is_data_file(filename))
        return nullptr;
    // The option chooses the reader: 1 goes to the framework's own, 0 to Allegro's with `flags`,
    // and other values give null.
    if (option == 1)
        return ovx_load_bitmap_font(filename);
    return option == 0 ? al_load_bitmap_font_flags(filename, flags) : nullptr;
}

void *load_generated_font(ALLEGRO_FILE *fp, const char *filename, int option, int flags, int64_t position)
{
    // The name goes to the generator without the data-file check that the loaders above make.
    return fp || position ? nullptr : ovx_generate_font(filename, option, flags);
}

void *load_font_file(ALLEGRO_FILE *fp, const char *filename, int, int, int64_t position)
{
    return fp || position ? nullptr : ovx_load_font(filename);
}

void destroy_ovx_font(void *resource)
{
    ovx_destroy_font(static_cast<OVX_FONT *>(resource));
}

void destroy_font(void *resource)
{
    al_destroy_font(static_cast<ALLEGRO_FONT *>(resource));
}

bool valid_type(int type)
{
    return type >= 0 && type < OVX_MAX_RESOURCE_HANDLERS;
}

// The load procedure with the framework's own texture restoring in force.
void *call_load(const OVX_RESOURCE_HANDLER &handler, ALLEGRO_FILE *fp, const char *filename, int option,
                int flags, int64_t position)
{
    // The state is saved around the handler so that the extra flag, and new-bitmap settings the
    // handler changes, do not leak into the application's later bitmaps.
    // ALLEGRO_NO_PRESERVE_TEXTURE stops Allegro keeping its own backup of the texture; the reload
    // from the record takes its place.
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_NEW_BITMAP_PARAMETERS);
    al_set_new_bitmap_flags(al_get_new_bitmap_flags() | ALLEGRO_NO_PRESERVE_TEXTURE);
    void *resource = handler.load(fp, filename, option, flags, position);
    al_restore_state(&state);
    return resource;
}

// Reloads a record's resource through the file interface it was first loaded with.
void *load_record(const OVX_RESOURCE &record)
{
    const OVX_RESOURCE_HANDLER &handler = ovx_resource_handler[record.type];
    if (!handler.load)
        return nullptr;
    // The interface is a setting that outlives this call, so the application's own is put back
    // afterwards, whether or not the load worked.
    const ALLEGRO_FILE_INTERFACE *previous = al_get_new_file_interface();
    al_set_new_file_interface(record.file_interface);
    void *resource =
        call_load(handler, nullptr, record.filename, record.option, record.flags, record.position);
    al_set_new_file_interface(previous);
    return resource;
}

void add_record(void **owner, int type, const char *filename, int option, int flags, int64_t position,
                const ALLEGRO_FILE_INTERFACE *file_interface)
{
    // With a full table the resource stays loaded and usable but unregistered: unloading and
    // reloading pass it by, and ovx_destroy_resource returns false for it.
    if (ovx_resources >= OVX_MAX_RESOURCES)
        return;
    OVX_RESOURCE &record = ovx_resource[ovx_resources++];
    record.type = type;
    snprintf(record.filename, sizeof(record.filename), "%s", filename ? filename : "");
    record.position = position;
    record.option = option;
    record.flags = flags;
    record.file_interface = file_interface;
    // The address of the owner's pointer is kept, not the resource, so that variable must outlive
    // the record or be moved or forgotten with ovx_move_resource_owner.
    record.owner = owner;
}

int find_record(void *resource)
{
    // Unloaded records have null owners, so a search for null would match the first of those.
    if (!resource)
        return -1;
    for (int i = 0; i < ovx_resources; i++) {
        // The owner is read afresh on each search, so the match is against what it holds now; the
        // earliest record wins if two owners hold the same resource.
        if (*ovx_resource[i].owner == resource)
            return i;
    }
    return -1;
}

void destroy_record_resource(OVX_RESOURCE &record)
{
    // The owner is nulled even when the type has no destroy procedure, which then leaves the
    // resource itself undestroyed.
    OVX_RESOURCE_DESTROY_PROC destroy = ovx_resource_handler[record.type].destroy;
    if (destroy)
        destroy(*record.owner);
    *record.owner = nullptr;
}

} // namespace

// The position in this table is the type number, so the order must follow the OVX_RESOURCE_TYPE
// constants. The remaining entries are zero, and a null load procedure makes a type unusable until
// it is registered.
OVX_RESOURCE_HANDLER ovx_resource_handler[OVX_MAX_RESOURCE_HANDLERS] = {
    {load_bitmap, destroy_bitmap},      {load_ttf_font, destroy_font},
    {load_bitmap_font, destroy_font},   {load_generated_font, destroy_ovx_font},
    {load_font_file, destroy_ovx_font},
};
OVX_RESOURCE ovx_resource[OVX_MAX_RESOURCES];
int ovx_resources = 0;

void ovx_register_resource_handler(int type, OVX_RESOURCE_LOAD_PROC load, OVX_RESOURCE_DESTROY_PROC destroy)
{
    if (!valid_type(type))
        return;
    ovx_resource_handler[type].load = load;
    ovx_resource_handler[type].destroy = destroy;
}

void *ovx_load_resource(void **owner, int type, const char *filename, int option, int flags, int64_t position)
{
    if (!valid_type(type) || !ovx_resource_handler[type].load || !filename)
        return nullptr;
    // Whatever *owner held before is overwritten, not destroyed; a failed load leaves it null.
    void *resource = call_load(ovx_resource_handler[type], nullptr, filename, option, flags, position);
    *owner = resource;
    if (resource)
        add_record(owner, type, filename, option, flags, position, al_get_new_file_interface());
    return resource;
}

void *ovx_load_resource_f(void **owner, int type, ALLEGRO_FILE *fp, const char *filename, int option,
                          int flags)
{
    if (!valid_type(type) || !ovx_resource_handler[type].load || !filename)
        return nullptr;
    // The position is taken before loading, since reading moves the stream on; a later reload has
    // only the name and this offset to find the data again.
    int64_t position = al_ftell(fp);
    void *resource = call_load(ovx_resource_handler[type], fp, filename, option, flags, position);
    *owner = resource;
    if (resource)
        add_record(owner, type, filename, option, flags, position, al_get_new_file_interface());
    return resource;
}

bool ovx_destroy_resource(void *resource)
{
    int i = find_record(resource);
    if (i < 0)
        return false;
    // The resource goes first, while its record still tells the type and owner; the next line
    // overwrites that record.
    destroy_record_resource(ovx_resource[i]);
    // Closes the gap and keeps the loading order. With 5 records and i = 1, the 3 records after it
    // move down one place.
    memmove(&ovx_resource[i], &ovx_resource[i + 1], sizeof(OVX_RESOURCE) * (ovx_resources - i - 1));
    ovx_resources--;
    return true;
}

int ovx_unload_resource(void *resource)
{
    // The record stays in the table, so the index returned remains valid until a record is
    // removed.
    int i = find_record(resource);
    if (i >= 0)
        destroy_record_resource(ovx_resource[i]);
    return i;
}

void ovx_unload_resources()
{
    for (int i = 0; i < ovx_resources; i++) {
        if (*ovx_resource[i].owner)
            destroy_record_resource(ovx_resource[i]);
    }
}

void ovx_reload_resources()
{
    // Each owner is overwritten without destroying what it holds, so ovx_unload_resources has to
    // run first or the old resources leak.
    for (int i = 0; i < ovx_resources; i++)
        *ovx_resource[i].owner = load_record(ovx_resource[i]);
}

void *ovx_clone_resource(void **owner, void *resource)
{
    int i = find_record(resource);
    if (i < 0) {
        *owner = nullptr;
        return nullptr;
    }
    const OVX_RESOURCE &source = ovx_resource[i];
    // The copy is loaded again from the source file, so changes made to the original in memory
    // since it was loaded are not in it.
    void *copy = load_record(source);
    *owner = copy;
    // The arguments point into the table itself; that works because the table never moves and the
    // new record is written to a different slot.
    if (copy)
        add_record(owner, source.type, source.filename, source.option, source.flags, source.position,
                   source.file_interface);
    return copy;
}

void ovx_move_resource_owner(void **from, void **to)
{
    // Compacts in place: `kept` never passes i, so a record is read before its slot is reused.
    // Dropping record 1 of 4 moves 2 and 3 down and leaves kept = 3. Owners are only compared as
    // addresses, never read through.
    int kept = 0;
    for (int i = 0; i < ovx_resources; i++) {
        if (ovx_resource[i].owner == from) {
            if (!to)
                continue;
            ovx_resource[i].owner = to;
        }
        ovx_resource[kept++] = ovx_resource[i];
    }
    ovx_resources = kept;
}

void ovx_show_resources()
{
    ovx_debug_message("Total resources: %d\n", ovx_resources);
    for (int i = 0; i < ovx_resources; i++)
        ovx_debug_message("Resource %d: %s\n", i, ovx_resource[i].filename);
}
