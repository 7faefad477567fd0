# What an install holds (GNUInstallDirs layout), the paths the game's data search is built with,
# and the Debian package that `make package` builds with CPack.
include(GNUInstallDirs)

# Debian puts games in /usr/games and their data in /usr/share/games; a plain install keeps bin/.
set(VEXMOOR_INSTALL_GAMEDIR ${CMAKE_INSTALL_BINDIR} CACHE STRING "Where the game itself is installed")
# Debian keeps daemons, with their section-8 pages, in /usr/sbin.
set(VEXMOOR_INSTALL_SERVICEDIR ${CMAKE_INSTALL_BINDIR} CACHE STRING "Where the leaderboard service is installed")
option(VEXMOOR_DEBIAN "Install the files a Debian package adds (copyright, changelog)" OFF)
set(VEXMOOR_HOMEPAGE "https://vexmoor.example.org" CACHE STRING "Home page; screenshots are published below it")
set(VEXMOOR_MAINTAINER "Vexmoor developers <dev@vexmoor.example.org>" CACHE STRING "Package maintainer")
set(VEXMOOR_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/vexmoor)
foreach(dir GAMEDIR DATADIR)
  if(IS_ABSOLUTE ${VEXMOOR_INSTALL_${dir}})
    set(VEXMOOR_INSTALL_FULL_${dir} ${VEXMOOR_INSTALL_${dir}})
  else()
    set(VEXMOOR_INSTALL_FULL_${dir} ${CMAKE_INSTALL_PREFIX}/${VEXMOOR_INSTALL_${dir}})
  endif()
endforeach()
# Relative to the executable, so that an install moved to another prefix still finds its data; the
# game hands both to the framework at start-up.
file(RELATIVE_PATH data_from_exe ${VEXMOOR_INSTALL_FULL_GAMEDIR} ${VEXMOOR_INSTALL_FULL_DATADIR})
set_property(SOURCE ${CMAKE_SOURCE_DIR}/game/settings.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  "VEXMOOR_DATA_FROM_EXE=\"${data_from_exe}\"" "VEXMOOR_DATA_INSTALLED=\"${VEXMOOR_INSTALL_FULL_DATADIR}\"")

# The service looks for the verifier where the game's programs are installed.
set_property(SOURCE ${CMAKE_SOURCE_DIR}/server/main.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  "VEXMOOR_INSTALLED_VERIFIER=\"${VEXMOOR_INSTALL_FULL_GAMEDIR}/vexmoor-verify\"")

# Programs. Each man page sits beside the code of its program (NAME.SECTION) and is installed
# with it, so a new program only adds its target name here.
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)
set(man_pages "")
foreach(program vexmoor vexmoor-leaderboard vexmoor-verify)
  if(NOT TARGET ${program})
    continue()
  endif()
  # The verifier finds the game's data the way the game does, so it lives beside it.
  if(program STREQUAL vexmoor OR program STREQUAL vexmoor-verify)
    framework_install_rpath(${program} ${VEXMOOR_INSTALL_GAMEDIR})
    install(TARGETS ${program} RUNTIME DESTINATION ${VEXMOOR_INSTALL_GAMEDIR})
  elseif(program STREQUAL vexmoor-leaderboard)
    install(TARGETS ${program} RUNTIME DESTINATION ${VEXMOOR_INSTALL_SERVICEDIR})
  else()
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  get_target_property(sources ${program} SOURCES)
  list(GET sources 0 main_source)
  get_filename_component(code_dir ${main_source} DIRECTORY BASE_DIR ${CMAKE_SOURCE_DIR})
  file(GLOB page ${code_dir}/${program}.[1-8])
  foreach(source IN LISTS page)
    get_filename_component(name ${source} NAME)
    string(REGEX MATCH "[1-8]$" section ${name})
    add_custom_command(OUTPUT ${packaging_out}/${name}.gz
      COMMAND gzip -9n -c ${source} > ${packaging_out}/${name}.gz
      DEPENDS ${source} VERBATIM)
    list(APPEND man_pages ${packaging_out}/${name}.gz)
    install(FILES ${packaging_out}/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endforeach()
endforeach()

# Data, licences, desktop integration.
install(DIRECTORY ${CMAKE_BINARY_DIR}/data DESTINATION ${VEXMOOR_INSTALL_DATADIR})
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_BINARY_DIR}/data/fonts/ DESTINATION ${CMAKE_INSTALL_DOCDIR}
        FILES_MATCHING PATTERN "*.LICENSE.txt")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${VEXMOOR_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
configure_file(${CMAKE_SOURCE_DIR}/packaging/${VEXMOOR_APP_ID}.metainfo.xml.in
               ${packaging_out}/${VEXMOOR_APP_ID}.metainfo.xml @ONLY)
install(FILES ${packaging_out}/${VEXMOOR_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
# The pictures the metadata's screenshot URLs point at, taken from the real game on an X server of
# its own; not part of `all`, since it needs Xvfb and takes a quarter of a minute.
add_custom_target(screenshots
  COMMAND ${CMAKE_SOURCE_DIR}/packaging/screenshots ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/screenshots
  USES_TERMINAL VERBATIM)
add_dependencies(screenshots vexmoor data)
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons)

# The leaderboard service as a system service, installed but not enabled.
if(TARGET vexmoor-leaderboard)
  set(VEXMOOR_INSTALL_UNITDIR lib/systemd/system CACHE STRING "Where systemd units are installed")
  # Written at install time: the unit names the program by the prefix it is installed under.
  install(CODE "
    set(VEXMOOR_SERVICE_BIN \"\${CMAKE_INSTALL_PREFIX}/${VEXMOOR_INSTALL_SERVICEDIR}\")
    configure_file(${CMAKE_SOURCE_DIR}/packaging/vexmoor-leaderboard.service.in
                   ${packaging_out}/vexmoor-leaderboard.service @ONLY)")
  install(FILES ${packaging_out}/vexmoor-leaderboard.service DESTINATION ${VEXMOOR_INSTALL_UNITDIR})
endif()

set(package_files ${man_pages})
if(VEXMOOR_DEBIAN)
  add_custom_command(OUTPUT ${packaging_out}/copyright
    COMMAND ${CMAKE_COMMAND} -DLICENSE=${CMAKE_SOURCE_DIR}/LICENSE -DFONTS=${CMAKE_BINARY_DIR}/data/fonts
            -DSOURCE=${VEXMOOR_HOMEPAGE} -DOUT=${packaging_out}/copyright -P ${CMAKE_SOURCE_DIR}/cmake/DebianCopyright.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/cmake/DebianCopyright.cmake data VERBATIM)
  add_custom_command(OUTPUT ${packaging_out}/changelog.gz
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${packaging_out}/changelog.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog VERBATIM)
  list(APPEND package_files ${packaging_out}/copyright ${packaging_out}/changelog.gz)
  install(FILES ${packaging_out}/copyright ${packaging_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
add_custom_target(packaging_files ALL DEPENDS ${package_files})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexmoor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VEXMOOR_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arena shooter on a haunted moor")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A single-player 2D arena shooter: a lone figure on a walled patch of moor at
night moves one way while firing another, while demons and archdemons pour in
from beyond the edges. Each fallen demon releases a spirit; gathering them
raises the score multiplier.

Story (ten levels, a boss and an ending), Story on Easy and the endless
Eternal mode; keyboard, mouse, gamepad or touch controls. The package also
holds the leaderboard service, with a systemd unit that is not enabled.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VEXMOOR_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened at run time, so invisible to the shared-library scan.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libcurl4)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
