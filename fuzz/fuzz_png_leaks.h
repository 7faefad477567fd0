// Included once by each fuzz target that decodes PNG data.
//
// Allegro's PNG reader loses its row pointers and its lock buffer when libpng stops on a damaged
// image; that is the system library's, not ours. Full stacks let the suppression tell its
// allocations from ours. (Bitmaps stay reachable through Allegro's destructor list, so a leaked
// bitmap would not be reported either way.)
#pragma once

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:liballegro_image.so\n";
}

extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
