# cmake -DLICENSE=FILE -DFONTS=DIR -DSOURCE=URL -DOUT=FILE -P DebianCopyright.cmake
# Writes Debian's machine-readable copyright file: the project's licence for everything, and each
# font of the data directory under the licence the generator wrote beside it.

# Licence text as a field's continuation lines: indented by one space, empty lines as " .".
function(continuation text out)
  string(REGEX REPLACE "\n+$" "" text "${text}")
  # Semicolons would split the list of lines.
  string(REPLACE ";" "@SEMICOLON@" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(result "")
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      string(APPEND result " .\n")
    else()
      string(APPEND result " ${line}\n")
    endif()
  endforeach()
  string(REPLACE "@SEMICOLON@" ";" result "${result}")
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

file(READ ${LICENSE} project_licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${project_licence}")
set(project_copyright ${CMAKE_MATCH_1})
continuation("${project_licence}" project_text)
set(text "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Vexmoor
Source: ${SOURCE}

Files: *
Copyright: ${project_copyright}
License: Expat
${project_text}")

file(GLOB font_licences ${FONTS}/*.LICENSE.txt)
list(SORT font_licences)
set(font_text "")
foreach(file IN LISTS font_licences)
  get_filename_component(name ${file} NAME)
  string(REPLACE ".LICENSE.txt" "" font ${name})
  file(READ ${file} licence)
  # Font projects write the sign as "(c)" or "©", and not every copy of the licence repeats its
  # heading: the file names it then.
  string(REGEX MATCH "Copyright (\\(c\\)|©) ([^\n]*)\n\n(.*)" _ "${licence}")
  set(holder "${CMAKE_MATCH_2}")
  set(body "${CMAKE_MATCH_3}")
  string(TOUPPER "${licence}" upper)
  string(REGEX MATCH "SIL OPEN FONT LICENSE,? VERSION 1\\.1" ofl "${upper}")
  if(NOT holder OR NOT ofl)
    message(FATAL_ERROR "${file}: no copyright line followed by the SIL Open Font License 1.1")
  endif()
  string(APPEND text "\nFiles: */data/fonts/${font}.*\nCopyright: ${holder}\nLicense: OFL-1.1\n")
  if(NOT font_text)
    continuation("${body}" font_text)
  endif()
endforeach()
if(font_text)
  string(APPEND text "\nLicense: OFL-1.1\n${font_text}")
endif()
file(WRITE ${OUT} "${text}")
