# SPDX-License-Identifier: MIT
# lunt_windows_resources(TARGET DESCRIPTION [ICON]): the Windows program TARGET gets its
# application manifest and its version record (the version from release.cmake, through the
# project's), and the icon if one is given.
function(lunt_windows_resources target description)
  set(LUNT_PROGRAM ${target})
  set(LUNT_DESCRIPTION ${description})
  set(LUNT_ICON_LINE "")
  if(ARGC GREATER 2)
    set(LUNT_ICON_LINE "1 ICON \"${ARGV2}\"")
  endif()
  set(LUNT_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/data/windows/program.manifest.in ${LUNT_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/data/windows/program.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  # windres does not see the manifest as a dependency of the script.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}.rc PROPERTIES
                              OBJECT_DEPENDS ${LUNT_MANIFEST})
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()
