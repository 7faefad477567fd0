// File helpers shared by the framework's loaders and savers.
#include "ovx/file.h"

#include "ovx/chars.h"

#include <allegro5/allegro_memfile.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <sys/stat.h>
#include <vector>

namespace
{

// A clone of `directory` naming `filename` inside it; null when out of memory.
ALLEGRO_PATH *path_in(const ALLEGRO_PATH *directory, const char *filename)
{
    ALLEGRO_PATH *path = al_clone_path(directory);
    if (path)
        al_set_path_filename(path, filename);
    return path;
}

} // namespace

ALLEGRO_FILE *ovx_open_file(const ALLEGRO_PATH *directory, const char *filename, const char *mode)
{
    ALLEGRO_PATH *path = path_in(directory, filename);
    if (!path)
        return nullptr;
    ALLEGRO_FILE *file = al_fopen(al_path_cstr(path, ALLEGRO_NATIVE_PATH_SEP), mode);
    al_destroy_path(path);
    return file;
}

char *ovx_get_filename(const ALLEGRO_PATH *directory, const char *filename, char *buffer, int size)
{
    ALLEGRO_PATH *path = path_in(directory, filename);
    if (!path)
        return nullptr;
    const char *full = al_path_cstr(path, ALLEGRO_NATIVE_PATH_SEP);
    size_t length = strlen(full);
    if (size > 0 && length < static_cast<size_t>(size))
        memcpy(buffer, full, length + 1);
    al_destroy_path(path);
    return buffer;
}

uint64_t ovx_checksum_file(const char *filename)
{
    ALLEGRO_FILE *file = al_fopen(filename, "rb");
    if (!file)
        return 0;
    uint64_t sum = 0;
    unsigned char block[4096];
    size_t n;
    while ((n = al_fread(file, block, sizeof block)) > 0) {
        for (size_t i = 0; i < n; i++)
            sum += block[i];
    }
    al_fclose(file);
    return sum;
}

bool ovx_copy_file(const char *source, const char *destination)
{
    ALLEGRO_FILE *in = al_fopen(source, "rb");
    if (!in)
        return false;
    ALLEGRO_FILE *out = al_fopen(destination, "wb");
    if (!out) {
        al_fclose(in);
        return false;
    }
    bool ok = true;
    unsigned char block[4096];
    size_t n;
    while (ok && (n = al_fread(in, block, sizeof block)) > 0)
        ok = al_fwrite(out, block, n) == n;
    ok = ok && !al_ferror(in);
    al_fclose(in);
    // A copy that could not be flushed to disk is not a copy.
    return al_fclose(out) && ok;
}

void ovx_setup_directories(const ALLEGRO_PATH *path)
{
    constexpr int max_paths = 16;
    ALLEGRO_PATH *paths[max_paths];
    paths[0] = al_clone_path(path);
    if (!paths[0])
        return;
    // A trailing name is the last directory, not a file.
    const char *name = al_get_path_filename(paths[0]);
    if (name && name[0]) {
        al_append_path_component(paths[0], name);
        al_set_path_filename(paths[0], nullptr);
    }
    int n = 1;
    while (n < max_paths && !al_filename_exists(al_path_cstr(paths[n - 1], ALLEGRO_NATIVE_PATH_SEP)) &&
           al_get_path_num_components(paths[n - 1]) > 0) {
        ALLEGRO_PATH *parent = al_clone_path(paths[n - 1]);
        if (!parent)
            break;
        al_drop_path_tail(parent);
        paths[n++] = parent;
    }
    for (int i = n - 1; i >= 0; i--) {
        al_make_directory(al_path_cstr(paths[i], ALLEGRO_NATIVE_PATH_SEP));
        al_destroy_path(paths[i]);
    }
}

namespace
{

constexpr int OVX_TEXT_FLOAT_BUFFER = 256;

// Text floats use the "C" conventions whatever locale the application set, so files written
// under one locale read back under another. Null only when memory is short.
locale_t c_locale()
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

bool ovx_fwrite_float(ALLEGRO_FILE *fp, float f)
{
    char buffer[OVX_TEXT_FLOAT_BUFFER];
    locale_t c = c_locale();
    locale_t previous = c ? uselocale(c) : static_cast<locale_t>(nullptr);
    int length = snprintf(buffer, sizeof(buffer), "%f", static_cast<double>(f));
    if (c)
        uselocale(previous);
    // A float printed in fixed notation is at most 47 characters; the guard keeps the length byte honest.
    if (length < 0 || length >= OVX_TEXT_FLOAT_BUFFER)
        length = 0;
    al_fputc(fp, length);
    al_fwrite(fp, buffer, length);
    return true;
}

float ovx_fread_float(ALLEGRO_FILE *fp)
{
    char buffer[OVX_TEXT_FLOAT_BUFFER] = {};
    int length = al_fgetc(fp);
    if (length == EOF)
        return 0.0f;
    al_fread(fp, buffer, length);
    locale_t c = c_locale();
    return static_cast<float>(c ? strtod_l(buffer, nullptr, c) : strtod(buffer, nullptr));
}

bool ovx_save_string_f(ALLEGRO_FILE *fp, const char *s)
{
    if (!s)
        return al_fwrite16le(fp, 0) == 2;
    size_t length = strlen(s) & 0xFFFF;
    if (al_fwrite16le(fp, static_cast<int16_t>(length)) != 2)
        return false;
    return al_fwrite(fp, s, length) == length;
}

char *ovx_load_string_f(ALLEGRO_FILE *fp)
{
    int16_t length = al_fread16le(fp);
    if (al_feof(fp) || length < 0)
        return nullptr;
    char *s = static_cast<char *>(al_malloc(static_cast<size_t>(length) + 1));
    if (!s)
        return nullptr;
    size_t read = al_fread(fp, s, length);
    s[read] = 0;
    return s;
}

uint64_t ovx_file_size(const char *filename)
{
    ALLEGRO_FS_ENTRY *entry = al_create_fs_entry(filename);
    if (!entry)
        return 0;
    uint64_t size = al_fs_entry_exists(entry) ? al_get_fs_entry_size(entry) : 0;
    al_destroy_fs_entry(entry);
    return size;
}

ALLEGRO_CONFIG *ovx_parse_config(const char *text, size_t size)
{
    if (!ovx_is_valid_utf8(text, size))
        return nullptr;
    // A memory file needs a buffer even for an empty text; the extra line feed changes nothing.
    std::vector<char> buffer(text, text + size);
    buffer.push_back('\n');
    ALLEGRO_FILE *mem = al_open_memfile(buffer.data(), static_cast<int64_t>(buffer.size()), "r");
    if (!mem)
        return nullptr;
    ALLEGRO_CONFIG *config = al_load_config_file_f(mem);
    al_fclose(mem);
    return config;
}

bool ovx_is_regular_file(const char *filename, int64_t max_size)
{
    // Allegro's file-system entries call FIFOs and devices files too, so the system is asked.
    struct stat status;
    if (stat(filename, &status) != 0)
        return false;
    if (!S_ISREG(status.st_mode)) {
        printf("%s: not a regular file, not read\n", filename);
        return false;
    }
    if (status.st_size > max_size) {
        printf("%s: larger than %lld bytes, not read\n", filename, static_cast<long long>(max_size));
        return false;
    }
    return true;
}

namespace
{

// Names mean native files only under the standard file interface; another interface decides itself.
bool readable(const char *filename, int64_t max_size)
{
    static const ALLEGRO_FILE_INTERFACE *const standard = [] {
        const ALLEGRO_FILE_INTERFACE *current = al_get_new_file_interface();
        al_set_standard_file_interface();
        const ALLEGRO_FILE_INTERFACE *stdio = al_get_new_file_interface();
        al_set_new_file_interface(current);
        return stdio;
    }();
    return al_get_new_file_interface() != standard || ovx_is_regular_file(filename, max_size);
}

} // namespace

bool ovx_is_data_file(const char *filename)
{
    return readable(filename, OVX_MAX_DATA_FILE_SIZE);
}

ALLEGRO_CONFIG *ovx_load_config_file(const char *filename)
{
    if (!readable(filename, OVX_MAX_SETTINGS_FILE_SIZE))
        return nullptr;
    ALLEGRO_FILE *fp = al_fopen(filename, "rb");
    if (!fp)
        return nullptr;
    // The file may have grown since it was looked at; one byte past the limit is enough to tell.
    std::vector<char> text(OVX_MAX_SETTINGS_FILE_SIZE + 1);
    size_t got = al_fread(fp, text.data(), text.size());
    bool failed = al_ferror(fp);
    al_fclose(fp);
    if (failed || got > static_cast<size_t>(OVX_MAX_SETTINGS_FILE_SIZE))
        return nullptr;
    return ovx_parse_config(text.data(), got);
}
