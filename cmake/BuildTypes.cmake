# Extra build types: asan (AddressSanitizer + UBSan) and tsan (ThreadSanitizer).
set(_san_common "-O1 -g -fno-omit-frame-pointer")
# GCC 12 takes the sanitizers' instrumentation of std::regex and std::function for reads of
# uninitialised memory; the other builds keep that warning.
set(CMAKE_CXX_FLAGS_ASAN
    "${_san_common} -fsanitize=address,undefined -fno-sanitize-recover=undefined -Wno-maybe-uninitialized")
set(CMAKE_C_FLAGS_ASAN "${CMAKE_CXX_FLAGS_ASAN}")
set(CMAKE_EXE_LINKER_FLAGS_ASAN "-fsanitize=address,undefined")
set(CMAKE_SHARED_LINKER_FLAGS_ASAN "-fsanitize=address,undefined")
set(CMAKE_CXX_FLAGS_TSAN "${_san_common} -fsanitize=thread")
set(CMAKE_C_FLAGS_TSAN "${CMAKE_CXX_FLAGS_TSAN}")
set(CMAKE_EXE_LINKER_FLAGS_TSAN "-fsanitize=thread")
set(CMAKE_SHARED_LINKER_FLAGS_TSAN "-fsanitize=thread")

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()
set_property(CACHE CMAKE_BUILD_TYPE PROPERTY STRINGS Debug Release RelWithDebInfo asan tsan)

if(VEXMOOR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VEXMOOR_FUZZ needs clang (configure with CXX=clang++-14)")
  endif()
  add_compile_options(-g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  set(VEXMOOR_TESTS OFF)
  set(VEXMOOR_BENCH OFF)
endif()
