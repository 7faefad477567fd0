# The framework's API reference (`make docs`, build/docs/html): Doxygen over the installed headers.
# An undocumented public name fails it; the tests run it too.
find_program(DOXYGEN_PROGRAM doxygen)
if(DOXYGEN_PROGRAM)
  set(DOCS_OUTPUT ${CMAKE_BINARY_DIR}/docs)
  set(DOCS_WARN_AS_ERROR FAIL_ON_WARNINGS)
  configure_file(${CMAKE_SOURCE_DIR}/docs/Doxyfile.in ${DOCS_OUTPUT}/Doxyfile @ONLY)
  add_custom_target(docs COMMAND ${DOXYGEN_PROGRAM} ${DOCS_OUTPUT}/Doxyfile
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} VERBATIM)
endif()
