// The smallest OVX program: a window with a white square on black that closes itself after a second.
#include <allegro5/allegro_primitives.h>
#include <cstdio>
#include <ovx/ovx.h>

int ticks = 0;
void logic(void *)
{
    if (++ticks == 60)
        ovx_quit = true;
}
void render(void *)
{
    al_clear_to_color(ovx_color_black);
    al_draw_filled_rectangle(270, 190, 370, 290, ovx_color_white);
}

int main()
{
    if (!ovx_initialize("Hello", 640, 480, 60.0, logic, render, OVX_FLAG_KEYBOARD | OVX_FLAG_MOUSE, nullptr))
        return 1;
    ovx_run();
    ovx_finish();
    printf("Hello from OVX %s (headers %s)\n", ovx_version(), OVX_VERSION);
}
