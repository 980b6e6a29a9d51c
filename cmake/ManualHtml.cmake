# Makes one manual page's HTML with mandoc, and turns each reference to
# another page of the set ("<b>OrbNetConnect</b>(3)") into a link to that
# page's HTML file beside it. mandoc links references only in mdoc pages
# (.Xr, with -O man=); scdoc writes man(7), whose references are bold text.
# References to pages outside the set (socket(7)) stay text.
#
#   cmake -DMANDOC=mandoc -DINPUT=man3/OrbNetInit.3 -DOUTPUT=OrbNetInit.3.html
#         "-DPAGES=OrbNetInit.3=OrbNetInit.3;OrbNetDone.3=OrbNetInit.3;..."
#         -P ManualHtml.cmake
#
# PAGES maps every name a page is reached by (NAME.SECTION) to the page.

execute_process(COMMAND ${MANDOC} -man -Thtml ${INPUT}
  OUTPUT_VARIABLE _html RESULT_VARIABLE _result ERROR_VARIABLE _errors)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "mandoc failed on ${INPUT} (${_result}): ${_errors}")
endif()
get_filename_component(_self ${INPUT} NAME)
foreach(_pair IN LISTS PAGES)
  string(REPLACE "=" ";" _pair "${_pair}")
  list(GET _pair 0 _name)
  list(GET _pair 1 _page)
  if(_page STREQUAL _self)
    continue()
  endif()
  string(REGEX MATCH "^(.*)\\.([0-9])$" _ "${_name}")
  set(_text "<b>${CMAKE_MATCH_1}</b>(${CMAKE_MATCH_2})")
  string(REPLACE "${_text}" "<a class=\"Xr\" href=\"${_page}.html\">${_text}</a>" _html "${_html}")
endforeach()
file(WRITE ${OUTPUT} "${_html}")
