# The manual pages against the export list and the header:
#   - every exported name reaches a page (its own, or a link to its
#     family's), whose NAME section names it;
#   - that page's SYNOPSIS holds the name's declaration as the header
#     writes it, as a plain prototype (no export macros), and its
#     DESCRIPTION every paragraph of the header's comment on it, its
#     RETURN VALUE what that comment says of the result;
#   - at 80 columns, every SYNOPSIS line fits, and no word is hyphenated
#     across lines (an identifier would read as two);
#   - orbnet(3) names every export (its result table);
#   - every page renders without a warning (man --warnings).
#
#   cmake -DSOURCE_DIR=<source tree> -DPAGES=<build>/man -P check_pages.cmake

include(${SOURCE_DIR}/cmake/ExportList.cmake)
include(${SOURCE_DIR}/cmake/ManualPage.cmake)
set(_header ${SOURCE_DIR}/include/orbnet.h)

find_program(MAN NAMES man)
find_program(GROFF NAMES groff)
if(NOT MAN OR NOT GROFF)
  message(STATUS "orbnet-skip: man and groff are needed to render the pages (apt-get install man-db groff-base)")
  return()
endif()

set(_failures "")
macro(fail text)
  string(APPEND _failures "  ${text}\n")
endmacro()

# render(<out> page [width]): the page as plain text.
function(render out page width)
  set(ENV{MANWIDTH} ${width})
  execute_process(COMMAND ${MAN} -E ascii -l ${page} RESULT_VARIABLE _rc OUTPUT_VARIABLE _text
    ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "man -l ${page} failed: ${_err}")
  endif()
  set(${out} "${_text}" PARENT_SCOPE)
endfunction()

# section(<out> text TITLE): the lines of one section of rendered text,
# from its heading to the next heading (a line that is not indented).
function(section out text title)
  string(FIND "${text}" "\n${title}\n" _start)
  if(_start LESS 0)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  string(LENGTH "\n${title}\n" _skip)
  math(EXPR _start "${_start} + ${_skip}")
  string(SUBSTRING "${text}" ${_start} -1 _rest)
  string(REGEX MATCH "^(([ \t][^\n]*)?\n)*" _body "${_rest}")
  set(${out} "${_body}" PARENT_SCOPE)
endfunction()

# words(<out> text): text with every run of white space made one space.
function(words out text)
  string(REGEX REPLACE "[ \t\n]+" " " text "${text}")
  string(STRIP "${text}" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

foreach(_page IN ITEMS man3/orbnet.3 man1/orbcat.1)
  if(NOT EXISTS ${PAGES}/${_page})
    fail("no page ${_page}")
  endif()
endforeach()

# Every page renders without warnings, at the usual width.
file(GLOB _pages LIST_DIRECTORIES false ${PAGES}/man*/*)
foreach(_page IN LISTS _pages)
  if(IS_SYMLINK ${_page})
    continue()
  endif()
  set(ENV{MANWIDTH} 80)
  execute_process(COMMAND ${MAN} --warnings -E UTF-8 -l ${_page} RESULT_VARIABLE _rc
    OUTPUT_QUIET ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0 OR NOT _err STREQUAL "")
    get_filename_component(_name ${_page} NAME)
    fail("${_name} renders with warnings: ${_err}")
  endif()
endforeach()

orbnet_export_names(_exports ${SOURCE_DIR}/include/orbnet.def)
if(NOT _exports)
  message(FATAL_ERROR "no exports read from include/orbnet.def")
endif()

# Wide enough that no paragraph is broken (or hyphenated) into lines.
set(_wide 4000)
foreach(_name IN LISTS _exports)
  set(_page ${PAGES}/man3/${_name}.3)
  if(NOT EXISTS ${_page})
    fail("${_name}: no page man3/${_name}.3")
    continue()
  endif()
  render(_text ${_page} ${_wide})

  section(_names "${_text}" NAME)
  string(REGEX REPLACE " - .*" "" _names "${_names}")
  string(STRIP "${_names}" _names)
  string(REPLACE ", " ";" _names "${_names}")
  if(NOT _name IN_LIST _names)
    fail("${_name}: the NAME section of its page names only ${_names}")
  endif()

  orbnet_header_plain_prototype(_prototype ${_header} ${_name})
  section(_synopsis "${_text}" SYNOPSIS)
  words(_synopsis_words "${_synopsis}")
  string(FIND " ${_synopsis_words} " " ${_prototype} " _at)
  if(_at LESS 0)
    string(REPLACE "\n" "\n    " _synopsis "${_synopsis}")
    fail("${_name}: the SYNOPSIS does not state the declaration as the header does:\n    ${_prototype}\n  but:\n    ${_synopsis}")
  endif()

  orbnet_header_returns(_returns ${_header} ${_name})
  _orbnet_restore(_returns "${_returns}")
  words(_returns "${_returns}")
  section(_return_value "${_text}" "RETURN VALUE")
  words(_return_value "${_return_value}")
  string(FIND "${_return_value}" "${_returns}" _at)
  if(_at LESS 0)
    fail("${_name}: the RETURN VALUE lacks the header's text: ${_returns}")
  endif()

  orbnet_header_comment(_paragraphs ${_header} ${_name})
  section(_description "${_text}" DESCRIPTION)
  words(_description "${_description}")
  foreach(_paragraph IN LISTS _paragraphs)
    _orbnet_restore(_paragraph "${_paragraph}")
    words(_paragraph "${_paragraph}")
    string(FIND "${_description}" "${_paragraph}" _at)
    if(_at LESS 0)
      fail("${_name}: the DESCRIPTION lacks the header's text: ${_paragraph}")
    endif()
  endforeach()
endforeach()

# At 80 columns: SYNOPSIS lines fit, and no word is broken with a hyphen.
# A line ending in "x-" breaks a word when the wide rendering has the two
# halves as one word (OrbNetCloseConnection), not when it has the hyphen
# itself (send-buffer).
foreach(_page IN LISTS _pages)
  if(IS_SYMLINK ${_page})
    continue()
  endif()
  get_filename_component(_file ${_page} NAME)
  render(_narrow ${_page} 80)
  render(_whole ${_page} ${_wide})
  words(_whole " ${_whole} ")
  section(_synopsis "${_narrow}" SYNOPSIS)
  string(REPLACE "\n" ";" _lines "${_synopsis}")
  foreach(_line IN LISTS _lines)
    string(LENGTH "${_line}" _length)
    if(_length GREATER 80)
      fail("${_file}: a SYNOPSIS line of ${_length} columns: ${_line}")
    endif()
  endforeach()
  string(REGEX MATCHALL "[A-Za-z0-9_]+-\n[ \t]*[A-Za-z0-9_]+" _breaks "${_narrow}")
  foreach(_break IN LISTS _breaks)
    string(REGEX REPLACE "-\n[ \t]*" "" _joined "${_break}")
    string(REGEX REPLACE "-\n[ \t]*" "-" _hyphened "${_break}")
    if(_whole MATCHES "[ (]${_joined}[ ,.;:()]" AND NOT _whole MATCHES "${_hyphened}")
      fail("${_file}: ${_joined} is hyphenated across lines")
    endif()
  endforeach()
endforeach()

render(_overview ${PAGES}/man3/orbnet.3 ${_wide})
section(_results "${_overview}" RESULTS)
foreach(_name IN LISTS _exports)
  if(NOT _results MATCHES "(^|[ \n])${_name}[ \n]")
    fail("orbnet(3): the RESULTS table does not name ${_name}")
  endif()
endforeach()

if(_failures)
  message(FATAL_ERROR "manual pages:\n${_failures}")
endif()
list(LENGTH _exports _count)
message(STATUS "manual pages: ${_count} exports documented as the header declares them")
