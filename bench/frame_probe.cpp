// Preloaded by bench_frames into the program it measures: counts presented frames and notes when
// the first one went out, in the small file named by VEXMOOR_FRAME_PROBE, which the benchmark maps.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "bench/frame_probe.h"

namespace
{

FRAME_PROBE *record()
{
    static FRAME_PROBE *mapped = [] {
        const char *path = getenv("VEXMOOR_FRAME_PROBE");
        int fd = path ? open(path, O_RDWR) : -1;
        if (fd < 0)
            return static_cast<FRAME_PROBE *>(nullptr);
        void *p = mmap(nullptr, sizeof(FRAME_PROBE), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        return p == MAP_FAILED ? nullptr : static_cast<FRAME_PROBE *>(p);
    }();
    return mapped;
}

} // namespace

extern "C" void glXSwapBuffers(void *display, unsigned long drawable)
{
    using SWAP = void (*)(void *, unsigned long);
    static SWAP real = reinterpret_cast<SWAP>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    real(display, drawable);
    if (FRAME_PROBE *p = record()) {
        if (p->frames.fetch_add(1) == 0)
            p->first_ns = frame_probe_now_ns();
    }
}
