# The export list include/orbnet.def, read in one place: the DLL links it
# as it is, the Linux build turns its names into a version script, and the
# tests compare the built libraries with the same names.
#
#   orbnet_export_names(<out-var> <def-file>)   the exported names, in order
#
# Included by the top-level project (which then sets ORBNET_EXPORT_LIST and
# ORBNET_EXPORT_NAMES) and by the scripts of the packaging tests.
function(orbnet_export_names out file)
  # Every indented line names one export; the header lines are not indented.
  file(STRINGS ${file} _lines REGEX "^[ \t]+[A-Za-z_]")
  list(TRANSFORM _lines STRIP)
  set(${out} ${_lines} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  return()
endif()
set(ORBNET_EXPORT_LIST ${PROJECT_SOURCE_DIR}/include/orbnet.def)
orbnet_export_names(ORBNET_EXPORT_NAMES ${ORBNET_EXPORT_LIST})
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORBNET_EXPORT_LIST})
