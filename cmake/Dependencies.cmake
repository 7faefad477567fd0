# Every library comes from the system (scripts/install-deps); nothing is vendored.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(X11 REQUIRED)
# The framework's installed package configuration names the same modules but the dialog add-on,
# which the framework opens only for a program that makes native menus (and so links it itself).
set(OVX_ALLEGRO_MODULES
  allegro-5 allegro_image-5 allegro_font-5 allegro_ttf-5 allegro_primitives-5
  allegro_audio-5 allegro_acodec-5 allegro_memfile-5)
pkg_check_modules(ALLEGRO REQUIRED IMPORTED_TARGET ${OVX_ALLEGRO_MODULES} allegro_dialog-5)
pkg_check_modules(MICROHTTPD REQUIRED IMPORTED_TARGET libmicrohttpd)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(SQLITE REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(LIBSYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
if(VEXMOOR_TESTS)
  find_package(GTest REQUIRED)
endif()
if(VEXMOOR_BENCH)
  find_package(benchmark REQUIRED)
endif()
