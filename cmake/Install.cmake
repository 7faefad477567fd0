include(GNUInstallDirs)
install(TARGETS vexmoor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET vexmoor-leaderboard)
  install(TARGETS vexmoor-leaderboard RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The framework looks for data/ovx.dat below /usr/share/vexmoor on a system install.
install(DIRECTORY ${CMAKE_BINARY_DIR}/data DESTINATION ${CMAKE_INSTALL_DATADIR}/vexmoor)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/vexmoor.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/data/graphics/icon.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps RENAME vexmoor.png OPTIONAL)
