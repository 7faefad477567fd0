// The brackets around every ivranet header's public declarations.
#pragma once

/// @file
/// The brackets every public ivranet header puts around its declarations.

/// Opens the public declarations of a header: C names, visible from the shared library although
/// everything else in it is hidden.
#define IVRANET_BEGIN_DECLS                                                                                  \
    extern "C" {                                                                                             \
    _Pragma("GCC visibility push(default)")
/// Closes what IVRANET_BEGIN_DECLS opened.
#define IVRANET_END_DECLS                                                                                    \
    _Pragma("GCC visibility pop")                                                                            \
    }
