# The export list include/orbnet.def, read in one place: the DLL links it
# as it is, the Linux build turns its names into a version script, and the
# tests compare the built libraries with the same names.
#
#   orbnet_export_names(<out-var> <def-file>)   the exported names, in order
#   orbnet_export_versions(<out-var> <def-file>) "name version" for each, the
#                                                 version from the line
#                                                 "; since X.Y.Z" right above
#                                                 the name; an error for a
#                                                 name without one
#
# Included by the top-level project (which then sets ORBNET_EXPORT_LIST and
# ORBNET_EXPORT_NAMES) and by the scripts of the packaging tests.
function(orbnet_export_names out file)
  # Every indented line names one export; the header lines are not indented.
  file(STRINGS ${file} _lines REGEX "^[ \t]+[A-Za-z_]")
  list(TRANSFORM _lines STRIP)
  set(${out} ${_lines} PARENT_SCOPE)
endfunction()

function(orbnet_export_versions out file)
  file(STRINGS ${file} _lines)
  set(_since "")
  set(_pairs "")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^[ \t]+; since ([0-9]+\\.[0-9]+\\.[0-9]+)[ \t]*$")
      set(_since ${CMAKE_MATCH_1})
    elseif(_line MATCHES "^[ \t]+([A-Za-z_][A-Za-z_0-9]*)[ \t]*$")
      if(_since STREQUAL "")
        message(FATAL_ERROR "${file}: the export ${CMAKE_MATCH_1} has no line \"; since X.Y.Z\" "
          "right above it, naming the release that brought it")
      endif()
      list(APPEND _pairs "${CMAKE_MATCH_1} ${_since}")
      set(_since "")
    else()
      set(_since "")
    endif()
  endforeach()
  set(${out} ${_pairs} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  return()
endif()
set(ORBNET_EXPORT_LIST ${PROJECT_SOURCE_DIR}/include/orbnet.def)
orbnet_export_names(ORBNET_EXPORT_NAMES ${ORBNET_EXPORT_LIST})
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORBNET_EXPORT_LIST})
