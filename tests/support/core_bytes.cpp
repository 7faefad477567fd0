// Byte-level fixtures for the framework's file formats.
#include "support/core_bytes.h"

#include <allegro5/allegro_memfile.h>

#include <cstdio>

// Builds little-endian file contents through chained calls, and moves bytes between vectors,
// Allegro memory files and the disk. The wider writers go through u8, low byte first, and each
// call returns the object, so a chain reads in file order.
CoreBytes &CoreBytes::u8(int v)
{
    data.push_back(static_cast<uint8_t>(v));
    return *this;
}

CoreBytes &CoreBytes::le16(int v)
{
    return u8(v & 0xFF).u8((v >> 8) & 0xFF);
}

CoreBytes &CoreBytes::le32(int64_t v)
{
    // 0x12345678 becomes 78 56 34 12. The 64-bit parameter also takes unsigned values up to
    // 0xFFFFFFFF.
    return le16(static_cast<int>(v & 0xFFFF)).le16(static_cast<int>((v >> 16) & 0xFFFF));
}

CoreBytes &CoreBytes::text(const std::string &s)
{
    data.insert(data.end(), s.begin(), s.end());
    return *this;
}

CoreBytes &CoreBytes::zeros(int n)
{
    data.insert(data.end(), n, 0);
    return *this;
}

CoreBytes &CoreBytes::text_float(const std::string &printed)
{
    // The length is one byte, so the text can have at most 255 characters.
    return u8(static_cast<int>(printed.size())).text(printed);
}

CoreBytes &CoreBytes::append(const std::vector<uint8_t> &bytes)
{
    data.insert(data.end(), bytes.begin(), bytes.end());
    return *this;
}

ALLEGRO_FILE *core_open_bytes(std::vector<uint8_t> &bytes)
{
    // A memory file cannot be empty; a one-byte buffer past the end stands in for no data.
    static uint8_t none;
    if (bytes.empty()) {
        ALLEGRO_FILE *fp = al_open_memfile(&none, 1, "r");
        if (fp)
            al_fseek(fp, 1, ALLEGRO_SEEK_SET);
        return fp;
    }
    return al_open_memfile(bytes.data(), static_cast<int64_t>(bytes.size()), "r");
}

std::vector<uint8_t> core_capture(const std::function<void(ALLEGRO_FILE *)> &writer)
{
    // A memory file cannot grow, so a writer has 1 MiB at most.
    std::vector<uint8_t> buffer(1 << 20);
    ALLEGRO_FILE *fp = al_open_memfile(buffer.data(), static_cast<int64_t>(buffer.size()), "w");
    if (!fp)
        return {};
    writer(fp);
    // Taken before closing. A writer that seeks back to fill in a header must return to the end,
    // or the rest is cut off.
    int64_t length = al_ftell(fp);
    al_fclose(fp);
    buffer.resize(length < 0 ? 0 : static_cast<size_t>(length));
    return buffer;
}

std::vector<uint8_t> core_read_file(const std::string &path)
{
    std::vector<uint8_t> bytes;
    FILE *fp = fopen(path.c_str(), "rb");
    if (!fp)
        return bytes;
    int c;
    while ((c = fgetc(fp)) != EOF)
        bytes.push_back(static_cast<uint8_t>(c));
    fclose(fp);
    return bytes;
}

bool core_write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *fp = fopen(path.c_str(), "wb");
    if (!fp)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    // Closing comes first so that the file is closed even after a short write, and a failure while
    // flushing counts too.
    return fclose(fp) == 0 && ok;
}
