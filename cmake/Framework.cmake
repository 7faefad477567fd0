# The framework (ovx) and the leaderboard client (ivranet) as libraries other programs build against:
# each is compiled once into position-independent objects that make both a shared library (soname
# and version, only the public names visible) and a static archive. The game links the shared one.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The version lives in ovx/api.h, where programs read it too.
file(STRINGS ${CMAKE_SOURCE_DIR}/ovx/api.h ovx_version_line REGEX "^#define OVX_VERSION \"[0-9.]+\"")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" OVX_VERSION ${ovx_version_line})
string(REGEX MATCH "^[0-9]+" OVX_SOVERSION ${OVX_VERSION})
set(IVRANET_VERSION 1.0.0)
set(IVRANET_SOVERSION 1)

# A program installed beside the libraries finds them relative to itself, in any prefix; in a system
# library directory it needs no search path at all.
function(framework_install_rpath target from_dir)
  if(NOT "${CMAKE_INSTALL_FULL_LIBDIR}" IN_LIST CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES)
    if(IS_ABSOLUTE ${from_dir})
      set(from ${from_dir})
    else()
      set(from ${CMAKE_INSTALL_PREFIX}/${from_dir})
    endif()
    file(RELATIVE_PATH rel ${from} ${CMAKE_INSTALL_FULL_LIBDIR})
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${rel}")
  endif()
endfunction()

# framework_library(NAME VERSION SOVERSION): NAME's objects from NAME/*.cpp, the shared library NAME
# and the static archive NAME_static (both libNAME), and their public headers NAME/*.h.
function(framework_library name version soversion)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${name}/*.cpp)
  add_library(${name}_objects OBJECT ${sources})
  set_target_properties(${name}_objects PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name}_objects PUBLIC
    $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_objects>)
  add_library(${name}_static STATIC $<TARGET_OBJECTS:${name}_objects>)
  set_target_properties(${name} PROPERTIES VERSION ${version} SOVERSION ${soversion})
  set_target_properties(${name}_static PROPERTIES OUTPUT_NAME ${name})
  # Everything the library calls is named among its dependencies (but a sanitizer's run-time, which
  # the program brings). The C++ library's template code is visible by its own declaration, so the
  # version script keeps it inside.
  set(map ${CMAKE_SOURCE_DIR}/cmake/framework/${name}.map)
  target_link_options(${name} PRIVATE -Wl,--as-needed -Wl,--version-script=${map})
  if(NOT VEXMOOR_FUZZ AND NOT CMAKE_BUILD_TYPE MATCHES "^(asan|tsan)$")
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${map})
  foreach(lib ${name} ${name}_static)
    target_include_directories(${lib} PUBLIC
      $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
    add_library(ovx::${lib} ALIAS ${lib})
  endforeach()

  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${name}/*.h)
  install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${name} COMPONENT development)
  install(TARGETS ${name} EXPORT ${name}_targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
  install(TARGETS ${name}_static EXPORT ${name}_targets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  install(EXPORT ${name}_targets NAMESPACE ovx:: FILE ${name}Targets.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${name} COMPONENT development)

  # pkg-config: the .pc names the libraries the headers need (Requires) and those only the archive
  # needs (Libs.private, Requires.private).
  set(PC_VERSION ${version})
  file(RELATIVE_PATH PC_PREFIX_FROM_PCFILEDIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/framework/${name}.pc.in ${CMAKE_BINARY_DIR}/framework/${name}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/framework/${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
          COMPONENT development)
  configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/framework/${name}Config.cmake.in
    ${CMAKE_BINARY_DIR}/framework/${name}Config.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${name})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/framework/${name}ConfigVersion.cmake
    VERSION ${version} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/framework/${name}Config.cmake
                ${CMAKE_BINARY_DIR}/framework/${name}ConfigVersion.cmake
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${name} COMPONENT development)
endfunction()

# The installed package configuration makes its own targets of the same pkg-config modules
# (ovxConfig.cmake.in), prefixed so as not to meet a program's own.
string(REPLACE ";" " " OVX_ALLEGRO_MODULES_TEXT "${OVX_ALLEGRO_MODULES}")
string(REPLACE ";" ", " OVX_ALLEGRO_PC "${OVX_ALLEGRO_MODULES}")
set(IVRANET_DL_LIBS "")
foreach(lib ${CMAKE_DL_LIBS})
  string(APPEND IVRANET_DL_LIBS " -l${lib}")
endforeach()

framework_library(ovx ${OVX_VERSION} ${OVX_SOVERSION})
foreach(lib ovx_objects ovx ovx_static)
  target_link_libraries(${lib} PUBLIC $<BUILD_INTERFACE:PkgConfig::ALLEGRO> $<INSTALL_INTERFACE:PkgConfig::OVX_ALLEGRO>
                        Threads::Threads)
  # PNG data read from files is decoded by a reader made for untrusted input.
  target_link_libraries(${lib} PRIVATE $<BUILD_INTERFACE:PkgConfig::SPNG>)
  # The native-menu bridge opens the dialog add-on itself (ovx/menu_native.cpp).
  target_link_libraries(${lib} PRIVATE ${CMAKE_DL_LIBS})
  # The window's class is set through Xlib, which Allegro does not offer to do.
  target_link_libraries(${lib} PRIVATE $<BUILD_INTERFACE:X11::X11>)
endforeach()
target_link_libraries(ovx_static INTERFACE $<INSTALL_INTERFACE:PkgConfig::OVX_SPNG> $<INSTALL_INTERFACE:X11>)
# Where a program that names no install directories of its own finds its installed data.
set_property(SOURCE ${CMAKE_SOURCE_DIR}/ovx/data.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  "OVX_INSTALL_DATADIR=\"${CMAKE_INSTALL_FULL_DATADIR}\"")

framework_library(ivranet ${IVRANET_VERSION} ${IVRANET_SOVERSION})
foreach(lib ivranet_objects ivranet ivranet_static)
  # libcurl is opened at the first request (see ivranet.cpp): its headers only, and the loader.
  target_include_directories(${lib} PRIVATE $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(${lib} PRIVATE ${CMAKE_DL_LIBS})
endforeach()
