// Vexmoor's entry point: the version banner, or the framework brought up with the game's request.
#include "ovx/ovx.h"

#include <cstdio>
#include <cstring>

namespace {

void logic(void *)
{
}

void render(void *)
{
    al_clear_to_color(al_map_rgb(12, 14, 20));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && !strcmp(argv[1], "-v")) {
        printf("Vexmoor 0.1.0\n");
        return 0;
    }
    if (!ovx_initialize("Vexmoor", 640, 480, 60.0, logic, render, 0x54F, nullptr))
        return 1;
    ovx_run();
    ovx_finish();
    return 0;
}
