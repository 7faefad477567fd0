// The framework's own cost per logic tick and per frame, apart from anything the application does:
// dispatching events, mapping the pointer into virtual coordinates and calling the render procedure.
#include "ovx/ovx.h"

#include <benchmark/benchmark.h>
#include <cstdio>

namespace
{

int logic_calls;
int render_calls;

void logic(void *)
{
    logic_calls++;
}

void render(void *)
{
    render_calls++;
}

ALLEGRO_EVENT event_of(unsigned int type)
{
    ALLEGRO_EVENT event = {};
    event.type = type;
    event.any.timestamp = al_get_time();
    return event;
}

// One logic tick: the timer event through the default handler (input mapping and logic call).
void BM_TimerTick(benchmark::State &state)
{
    ALLEGRO_EVENT tick = event_of(ALLEGRO_EVENT_TIMER);
    for (auto _ : state)
        ovx_event_handler(&tick);
    benchmark::DoNotOptimize(logic_calls);
}
BENCHMARK(BM_TimerTick);

// The per-tick mapping of the mouse, and with argument 1 of all 63 touch records as well (the X
// server here has no touch device, so that bit is forced on for the measurement).
void BM_InputMapping(benchmark::State &state)
{
    uint32_t flags = ovx_flags;
    if (state.range(0))
        ovx_flags |= OVX_FLAG_TOUCH;
    for (auto _ : state) {
        ovx_real_mouse_x++;
        ovx_select_input_view(ovx_default_view);
        benchmark::DoNotOptimize(ovx_touch[63].x);
    }
    ovx_flags = flags;
}
BENCHMARK(BM_InputMapping)->Arg(0)->Arg(1);

// Input events as they arrive between ticks: pointer motion, a key going down and up, a character.
void BM_InputEvents(benchmark::State &state)
{
    ALLEGRO_EVENT axes = event_of(ALLEGRO_EVENT_MOUSE_AXES);
    ALLEGRO_EVENT down = event_of(ALLEGRO_EVENT_KEY_DOWN);
    ALLEGRO_EVENT typed = event_of(ALLEGRO_EVENT_KEY_CHAR);
    ALLEGRO_EVENT up = event_of(ALLEGRO_EVENT_KEY_UP);
    down.keyboard.keycode = typed.keyboard.keycode = up.keyboard.keycode = ALLEGRO_KEY_A;
    typed.keyboard.unichar = 'a';
    for (auto _ : state) {
        axes.mouse.x++;
        ovx_event_handler(&axes);
        ovx_event_handler(&down);
        ovx_event_handler(&typed);
        ovx_event_handler(&up);
        ovx_clear_keys();
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_InputEvents);

// Events through the real queue, as the loop takes them, and dispatched.
void BM_QueueDispatch(benchmark::State &state)
{
    ALLEGRO_EVENT_SOURCE source;
    al_init_user_event_source(&source);
    al_register_event_source(ovx_queue, &source);
    ALLEGRO_EVENT user = event_of(ALLEGRO_GET_EVENT_TYPE('B', 'E', 'N', 'C'));
    for (auto _ : state) {
        al_emit_user_event(&source, &user, nullptr);
        ovx_process_events(false);
    }
    al_unregister_event_source(ovx_queue, &source);
    al_destroy_user_event_source(&source);
}
BENCHMARK(BM_QueueDispatch);

// What the framework adds around the render procedure of one frame, without presenting it.
void BM_RenderCall(benchmark::State &state)
{
    for (auto _ : state)
        ovx_render(false);
    benchmark::DoNotOptimize(render_calls);
}
BENCHMARK(BM_RenderCall);

// The same with option 0 set: the whole window is cleared before every frame.
void BM_RenderCallClearingBars(benchmark::State &state)
{
    ovx_option[0] = 1;
    for (auto _ : state)
        ovx_render(false);
    ovx_option[0] = 0;
}
BENCHMARK(BM_RenderCallClearingBars);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (!ovx_initialize("BenchLoop", 640, 480, 60.0, logic, render,
                        OVX_FLAG_KEEP_ASPECT | OVX_FLAG_FILL | OVX_FLAG_MOUSE | OVX_FLAG_TOUCH |
                            OVX_FLAG_KEYBOARD,
                        nullptr))
        return 1;
    printf("window %dx%d, virtual 640x480, fill mode; times are per call, in ns\n",
           al_get_display_width(ovx_display), al_get_display_height(ovx_display));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ovx_finish();
    return 0;
}
