# Where an install puts things (GNUInstallDirs), what a package adds for Debian, and the paths the
# game's data search is built with.
include(GNUInstallDirs)

# Debian puts games in /usr/games and their data in /usr/share/games; a plain install keeps bin/.
set(VEXMOOR_INSTALL_GAMEDIR ${CMAKE_INSTALL_BINDIR} CACHE STRING "Where the game itself is installed")
set(VEXMOOR_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/vexmoor)
foreach(dir GAMEDIR DATADIR)
  if(IS_ABSOLUTE ${VEXMOOR_INSTALL_${dir}})
    set(VEXMOOR_INSTALL_FULL_${dir} ${VEXMOOR_INSTALL_${dir}})
  else()
    set(VEXMOOR_INSTALL_FULL_${dir} ${CMAKE_INSTALL_PREFIX}/${VEXMOOR_INSTALL_${dir}})
  endif()
endforeach()
# Relative to the executable, so that an install moved to another prefix still finds its data.
file(RELATIVE_PATH data_from_exe ${VEXMOOR_INSTALL_FULL_GAMEDIR} ${VEXMOOR_INSTALL_FULL_DATADIR})
set_source_files_properties(${CMAKE_SOURCE_DIR}/ovx/data.cpp PROPERTIES COMPILE_DEFINITIONS
  "OVX_DATA_FROM_EXE=\"${data_from_exe}\";OVX_DATA_INSTALLED=\"${VEXMOOR_INSTALL_FULL_DATADIR}\"")

install(TARGETS vexmoor RUNTIME DESTINATION ${VEXMOOR_INSTALL_GAMEDIR})
if(TARGET vexmoor-leaderboard)
  install(TARGETS vexmoor-leaderboard RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(DIRECTORY ${CMAKE_BINARY_DIR}/data DESTINATION ${VEXMOOR_INSTALL_DATADIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/vexmoor.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/data/graphics/icon.png
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/64x64/apps RENAME vexmoor.png OPTIONAL)
