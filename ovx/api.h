// The framework's version, and the brackets around every header's public declarations.
#pragma once

/// @file
/// The framework's version, and the brackets every public header puts around its declarations.

/// Major version: changes when the library's ABI breaks (it is the shared library's soname).
#define OVX_VERSION_MAJOR 1
/// Minor version: changes when the library gains functions, types or constants.
#define OVX_VERSION_MINOR 0
/// Patch version: changes for fixes alone.
#define OVX_VERSION_PATCH 0
/// The version of these headers as text, "MAJOR.MINOR.PATCH"; ovx_version() gives the library's.
#define OVX_VERSION "1.0.0"

/// Opens the public declarations of a header: C names, so that what the shared library exports is
/// exactly the names the headers declare, and visible from the library although everything else
/// in it is hidden.
#define OVX_BEGIN_DECLS                                                                                      \
    extern "C" {                                                                                             \
    _Pragma("GCC visibility push(default)")
/// Closes what OVX_BEGIN_DECLS opened.
#define OVX_END_DECLS                                                                                        \
    _Pragma("GCC visibility pop")                                                                            \
    }
