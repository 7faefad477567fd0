// Settings files as start-up reads them: any bytes must start the framework, and the options it
// read must survive a save and a fresh start unchanged.
#include "ovx/ovx.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{

std::string settings_file()
{
    static std::string path;
    if (path.empty()) {
        const char *config = getenv("XDG_CONFIG_HOME");
        std::filesystem::path dir = std::filesystem::path(config ? config : "/tmp") / "ivra" / "FuzzSettings";
        std::error_code error;
        std::filesystem::create_directories(dir, error);
        path = (dir / "settings.ini").string();
    }
    return path;
}

bool start()
{
    return ovx_initialize("FuzzSettings", 640, 480, 60.0, nullptr, nullptr, OVX_FLAG_NO_DISPLAY, nullptr);
}

} // namespace

// Start-up brings up the native-dialog add-on, whose toolkit keeps small allocations for good.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libglib-2.0\nleak:libgtk-3\nleak:libgdk-3\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = fopen(settings_file().c_str(), "wb");
    if (!f) {
        perror(settings_file().c_str()); // a harness that cannot write its input tests nothing
        abort();
    }
    fwrite(data, 1, size, f);
    fclose(f);
    if (!start())
        abort();
    int32_t options[OVX_MAX_OPTIONS];
    memcpy(options, ovx_option, sizeof options);
    bool saved = ovx_save_config();
    ovx_finish();
    if (!saved)
        return 0;
    if (!start())
        abort();
    if (memcmp(options, ovx_option, sizeof options) != 0)
        abort();
    ovx_finish();
    return 0;
}
