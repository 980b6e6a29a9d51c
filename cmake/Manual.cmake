# The manual pages: orbnet(3), the overview; one page for each family of
# functions, which every other name on it reaches through a link (man3/
# OrbNetDone.3 -> OrbNetInit.3); orbcat(1). Made from docs/man/*.scd and
# the header by cmake/ManualPage.cmake with scdoc, into <build>/man, and
# installed with the development files (orbcat(1) with orbcat). Windows
# has no man: a Windows build installs the pages as HTML instead, made by
# mandoc from the same roff, into share/doc/orbnet/html (the ZIP's README
# links them), each reference to another page a link to it
# (cmake/ManualHtml.cmake).
#
# The test manual_pages checks that every export has a page, that the
# pages state the header's declarations and comments, and that they render
# without warnings.

find_program(ORBNET_SCDOC NAMES scdoc)
if(NOT ORBNET_SCDOC)
  message(STATUS "orbnet: scdoc not found, the manual pages are not made (Debian/Ubuntu: apt-get install scdoc)")
  return()
endif()
if(WIN32)
  find_program(ORBNET_MANDOC NAMES mandoc)
  if(NOT ORBNET_MANDOC)
    message(STATUS "orbnet: mandoc not found, the HTML pages are not made (Debian/Ubuntu: apt-get install mandoc)")
    return()
  endif()
  set(ORBNET_MANUAL_HTML_DIR ${PROJECT_BINARY_DIR}/man/html)
endif()

set(ORBNET_MANUAL_DIR ${PROJECT_BINARY_DIR}/man)
set(_header ${PROJECT_SOURCE_DIR}/include/orbnet.h)
file(GLOB _sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.scd)
# Every name each page is reached by, from its NAME line ("OrbNetInit,
# OrbNetDone - ..."): OrbNetInit.3=OrbNetInit.3;OrbNetDone.3=OrbNetInit.3
set(_names_of_pages "")
foreach(_source IN LISTS _sources)
  get_filename_component(_page ${_source} NAME_WLE)
  string(REGEX MATCH "[0-9]$" _section ${_page})
  file(STRINGS ${_source} _name_line REGEX "^[A-Za-z0-9_\\, ]+ - " LIMIT_COUNT 1)
  string(REGEX REPLACE " - .*" "" _names "${_name_line}")
  string(REPLACE "\\" "" _names "${_names}")
  string(REPLACE ", " ";" _names "${_names}")
  set(_names_${_page} ${_names})
  foreach(_name IN LISTS _names)
    list(APPEND _names_of_pages "${_name}.${_section}=${_page}")
  endforeach()
endforeach()

set(_pages "")
foreach(_source IN LISTS _sources)
  get_filename_component(_page ${_source} NAME_WLE) # OrbNetInit.3
  string(REGEX MATCH "[0-9]$" _section ${_page})
  set(_dir ${ORBNET_MANUAL_DIR}/man${_section})
  add_custom_command(OUTPUT ${_dir}/${_page}
    COMMAND ${CMAKE_COMMAND} -DHEADER=${_header} -DSOURCE=${_source} -DOUTPUT=${_dir}/${_page}
      -DEXPANDED=${ORBNET_MANUAL_DIR}/source/${_page}.scd -DSCDOC=${ORBNET_SCDOC}
      -DVERSION=${PROJECT_VERSION} -P ${CMAKE_CURRENT_LIST_DIR}/ManualPage.cmake
    DEPENDS ${_source} ${_header} ${CMAKE_CURRENT_LIST_DIR}/ManualPage.cmake
    COMMENT "Manual page ${_page}" VERBATIM)
  list(APPEND _pages ${_dir}/${_page})
  set(_installed ${_dir}/${_page})
  if(WIN32)
    set(_html ${ORBNET_MANUAL_HTML_DIR}/${_page}.html)
    add_custom_command(OUTPUT ${_html}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ORBNET_MANUAL_HTML_DIR}
      COMMAND ${CMAKE_COMMAND} -DMANDOC=${ORBNET_MANDOC} -DINPUT=${_dir}/${_page} -DOUTPUT=${_html}
        "-DPAGES=${_names_of_pages}" -P ${CMAKE_CURRENT_LIST_DIR}/ManualHtml.cmake
      DEPENDS ${_dir}/${_page} ${CMAKE_CURRENT_LIST_DIR}/ManualHtml.cmake
      COMMENT "HTML page ${_page}.html" VERBATIM)
    list(APPEND _pages ${_html})
    if(ORBNET_INSTALL)
      install(FILES ${_html} DESTINATION ${CMAKE_INSTALL_DOCDIR}/html COMPONENT Development)
    endif()
    continue()
  endif()

  # The page's other names, each a link to it.
  foreach(_name IN LISTS _names_${_page})
    if(NOT "${_name}.${_section}" STREQUAL _page)
      file(MAKE_DIRECTORY ${_dir})
      file(CREATE_LINK ${_page} ${_dir}/${_name}.${_section} SYMBOLIC)
      list(APPEND _installed ${_dir}/${_name}.${_section})
    endif()
  endforeach()
  if(ORBNET_INSTALL)
    # orbcat's page goes with orbcat.
    if(_section STREQUAL "1")
      set(_component Tools)
    else()
      set(_component Development)
    endif()
    install(FILES ${_installed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${_section} COMPONENT ${_component})
  endif()
endforeach()
add_custom_target(orbnet_manual ALL DEPENDS ${_pages})

if(ORBNET_BUILD_TESTS AND NOT WIN32)
  add_test(NAME manual_pages
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DPAGES=${ORBNET_MANUAL_DIR}
      -P ${PROJECT_SOURCE_DIR}/tests/manual/check_pages.cmake)
  set_tests_properties(manual_pages PROPERTIES TIMEOUT 120 SKIP_REGULAR_EXPRESSION "orbnet-skip:")
endif()
