# What an install holds (GNUInstallDirs layout) and the paths the game's data search is built with.
# debian/ splits an install into the Debian packages.
include(GNUInstallDirs)

# Debian puts games in /usr/games and their data in /usr/share/games; a plain install keeps bin/.
set(VEXMOOR_INSTALL_GAMEDIR ${CMAKE_INSTALL_BINDIR} CACHE STRING "Where the game itself is installed")
# Debian keeps daemons, with their section-8 pages, in /usr/sbin.
set(VEXMOOR_INSTALL_SERVICEDIR ${CMAKE_INSTALL_BINDIR} CACHE STRING "Where the leaderboard service is installed")
set(VEXMOOR_HOMEPAGE "https://vexmoor.example.org" CACHE STRING "Home page; screenshots are published below it")
set(VEXMOOR_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/vexmoor)
foreach(dir GAMEDIR DATADIR)
  if(IS_ABSOLUTE ${VEXMOOR_INSTALL_${dir}})
    set(VEXMOOR_INSTALL_FULL_${dir} ${VEXMOOR_INSTALL_${dir}})
  else()
    set(VEXMOOR_INSTALL_FULL_${dir} ${CMAKE_INSTALL_PREFIX}/${VEXMOOR_INSTALL_${dir}})
  endif()
endforeach()
# Relative to the executable, so that an install moved to another prefix still finds its data; the
# game hands both to the framework at start-up, and its manual page names them.
file(RELATIVE_PATH OVX_DATA_FROM_EXE ${VEXMOOR_INSTALL_FULL_GAMEDIR} ${VEXMOOR_INSTALL_FULL_DATADIR})
set(OVX_DATA_INSTALLED ${VEXMOOR_INSTALL_FULL_DATADIR})
set_property(SOURCE ${CMAKE_SOURCE_DIR}/game/settings.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  "VEXMOOR_DATA_FROM_EXE=\"${OVX_DATA_FROM_EXE}\"" "VEXMOOR_DATA_INSTALLED=\"${OVX_DATA_INSTALLED}\"")

# The service looks for the verifier where the game's programs are installed.
set(VEXMOOR_INSTALLED_VERIFIER ${VEXMOOR_INSTALL_FULL_GAMEDIR}/vexmoor-verify)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/server/main.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  "VEXMOOR_INSTALLED_VERIFIER=\"${VEXMOOR_INSTALLED_VERIFIER}\"")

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
    # The page names the places this build looks in, as the program's --help does.
    configure_file(${source} ${packaging_out}/${name} @ONLY)
    add_custom_command(OUTPUT ${packaging_out}/${name}.gz
      COMMAND gzip -9n -c ${packaging_out}/${name} > ${packaging_out}/${name}.gz
      DEPENDS ${packaging_out}/${name} VERBATIM)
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

add_custom_target(manual_pages ALL DEPENDS ${man_pages})
