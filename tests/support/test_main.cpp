// Entry point of every test executable: each run gets a fresh HOME and XDG directories, so no
// test reads or writes a real user's settings, scores or data.
#include "server/verify.h"
#include "support/test_env.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string.h>

namespace
{

// Mesa's software driver is unloaded when a display closes, and whether that happens before the
// leak check at exit depends on timing. Keeping it loaded lets the checker name, and so suppress,
// what the driver keeps for the life of the process.
void pin_graphics_driver()
{
#if defined(__SANITIZE_ADDRESS__)
    const char *paths[] = {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"};
    for (const char *path : paths) {
        if (dlopen(path, RTLD_LAZY | RTLD_NODELETE))
            return;
    }
#endif
}

} // namespace

int main(int argc, char **argv)
{
    // Tests verify replays as the service does, with their own program as the verifier's launcher.
    if (argc > 1 && strcmp(argv[1], VERIFY_LAUNCHER_FLAG) == 0)
        return verify_launcher_main(argc, argv);
    pin_graphics_driver();
    testing::InitGoogleTest(&argc, argv);
    test_env_setup();
    int result = RUN_ALL_TESTS();
    test_env_teardown();
    return result;
}
