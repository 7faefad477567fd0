// Fuzzes the web-service client's response parser and its lookups with arbitrary bodies.
#include "ivranet/ivranet.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    std::string text(reinterpret_cast<const char *>(bytes), size);
    IVRANET_DATA *data = ivranet_get_data_from_string(text.c_str());
    if (data) {
        ivranet_get_error(data);
        for (int i = 0; i < data->entries; i++) {
            for (const char *name : {"name", "score", "extra", ""})
                ivranet_get_data_entry_field(data, i, name);
        }
        ivranet_destroy_data(data);
    }
    // The line reader on the raw bytes, embedded zeros included.
    size_t pos = 0;
    while (char *line = ivranet_get_line(text.data(), text.size(), &pos))
        free(line);
    return 0;
}
