# Makes one manual page from its source in docs/man/ (scdoc's format) and
# the header, so that the page states what the header states: lines of the
# source that consist of a directive are replaced by text from the header.
#
#   %prototype NAME        the declaration of function NAME, as a plain C
#                          prototype (without the export macros, "char *p")
#                          broken after commas to fit a terminal of 80
#                          columns, continuation lines under the "("
#   %returns NAME          what the comment above NAME says of its result:
#                          its sentences that name a result ("Returns ...",
#                          "yields -1", "0 is returned", "Null ..."), and
#                          the first when it
#                          names what the function gives ("The ..."); for a
#                          void function, that it returns no value
#   %returns-after TITLE   the same, from the comment below "---- TITLE"
#   %comment NAME          the comment above the declaration of NAME, as
#                          paragraphs (one comment may cover several
#                          declarations in a row)
#   %comment-after TITLE   the comment below the section line "---- TITLE"
#   %paragraph LABEL       the paragraph of the header's opening comment that
#                          starts with "LABEL:"
#   %type NAME             the definition of the record NAME, as written
#   %constants             the handle values and ORBNET_NO_SOCKET, as written
#
#   cmake -DHEADER=orbnet.h -DSOURCE=page.scd -DOUTPUT=page.3 -DSCDOC=scdoc
#         [-DEXPANDED=page.scd] -P ManualPage.cmake
#
# The expanded source goes to EXPANDED (default OUTPUT.scd), then scdoc
# turns it into roff. Included by the manual test as well, for the same
# reading of the header (orbnet_header_* functions).

cmake_policy(VERSION 3.21)

# A file as a list of lines, empty ones too. The characters that CMake's
# lists read (; [ ]) are held as placeholders until _orbnet_restore.
function(orbnet_header_lines out file)
  file(READ "${file}" _text)
  string(REPLACE ";" "<semicolon>" _text "${_text}")
  string(REPLACE "[" "<open>" _text "${_text}")
  string(REPLACE "]" "<close>" _text "${_text}")
  string(REGEX REPLACE "\n$" "" _text "${_text}")
  string(REPLACE "\n" ";" _lines "${_text}")
  set(${out} "${_lines}" PARENT_SCOPE)
endfunction()

function(_orbnet_restore out text)
  string(REPLACE "<semicolon>" ";" text "${text}")
  string(REPLACE "<open>" "[" text "${text}")
  string(REPLACE "<close>" "]" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The index of the first of LINES from FROM on that matches REGEX; an error
# that names WHAT when there is none.
function(_orbnet_find_line out lines from regex what)
  list(LENGTH lines _count)
  foreach(_index RANGE ${from} ${_count})
    if(_index LESS _count)
      list(GET lines ${_index} _line)
      if(_line MATCHES "${regex}")
        set(${out} ${_index} PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  message(FATAL_ERROR "the header has no ${what}")
endfunction()

# The lines of the header and the index of the one that declares NAME.
function(_orbnet_declaration out_lines out_index header name)
  orbnet_header_lines(_lines "${header}")
  _orbnet_find_line(_index "${_lines}" 0 "^ORBNET_API .*ORBNET_CALL ${name}\\(" "declaration of ${name}")
  set(${out_lines} "${_lines}" PARENT_SCOPE)
  set(${out_index} ${_index} PARENT_SCOPE)
endfunction()

# The declaration of function NAME, exactly as the header has it.
function(orbnet_header_prototype out header name)
  _orbnet_declaration(_lines _index "${header}" ${name})
  list(GET _lines ${_index} _line)
  _orbnet_restore(_line "${_line}")
  set(${out} "${_line}" PARENT_SCOPE)
endfunction()

# The declaration of NAME as a plain prototype on one line: no export
# macros, the pointer's star beside the name ("char *buffer").
function(orbnet_header_plain_prototype out header name)
  orbnet_header_prototype(_line "${header}" ${name})
  string(REGEX REPLACE "(^| )(ORBNET_API|ORBNET_CALL) " "\\1" _line "${_line}")
  string(REGEX REPLACE "([A-Za-z0-9_])\\* " "\\1 *" _line "${_line}")
  set(${out} "${_line}" PARENT_SCOPE)
endfunction()

# The plain prototype broken after commas into lines of at most WIDTH
# characters, each continuation under the first argument.
function(orbnet_header_synopsis out header name width)
  orbnet_header_plain_prototype(_line "${header}" ${name})
  string(FIND "${_line}" "(" _open)
  math(EXPR _open "${_open} + 1")
  string(SUBSTRING "${_line}" 0 ${_open} _head)
  string(SUBSTRING "${_line}" ${_open} -1 _arguments)
  string(REPEAT " " ${_open} _indent)
  string(REGEX REPLACE "<semicolon>$|;$" "" _arguments "${_arguments}")
  string(REPLACE ", " ";" _arguments "${_arguments}")
  set(_text "")
  set(_current "${_head}")
  set(_first TRUE)
  foreach(_argument IN LISTS _arguments)
    if(_first)
      string(APPEND _current "${_argument}")
      set(_first FALSE)
      continue()
    endif()
    # Every line ends in a comma or the semicolon.
    string(LENGTH "${_current}, ${_argument}," _length)
    if(_length GREATER width)
      string(APPEND _text "${_current},\n")
      set(_current "${_indent}${_argument}")
    else()
      string(APPEND _current ", ${_argument}")
    endif()
  endforeach()
  set(${out} "${_text}${_current};" PARENT_SCOPE)
endfunction()

# The sentences of PARAGRAPHS that speak of a result, as one text.
function(_orbnet_result_sentences out paragraphs)
  set(_found "")
  set(_first TRUE)
  foreach(_paragraph IN LISTS paragraphs)
    # One sentence per item: a full stop ends one when a capital follows.
    string(REGEX REPLACE "\\. ([A-Z])" ".\n\\1" _sentences "${_paragraph}")
    string(REPLACE "\n" ";" _sentences "${_sentences}")
    foreach(_sentence IN LISTS _sentences)
      if(_sentence MATCHES "^(Returns|Yields|Null|Results:) "
         OR _sentence MATCHES " (returns?|yields?) (-?[0-9]|ORBNET_)"
         OR _sentence MATCHES " returned[ ,.;)]"
         OR (_first AND _sentence MATCHES "^The "))
        string(APPEND _found "${_sentence} ")
      endif()
      set(_first FALSE)
    endforeach()
  endforeach()
  string(STRIP "${_found}" _found)
  set(${out} "${_found}" PARENT_SCOPE)
endfunction()

# What the header says of NAME's result, as one paragraph.
function(orbnet_header_returns out header name)
  orbnet_header_prototype(_line "${header}" ${name})
  if(_line MATCHES "^ORBNET_API void ")
    set(${out} "${name}() returns no value." PARENT_SCOPE)
    return()
  endif()
  orbnet_header_comment(_paragraphs "${header}" ${name})
  _orbnet_result_sentences(_found "${_paragraphs}")
  if(_found STREQUAL "")
    message(FATAL_ERROR "${header}: the comment on ${name} says nothing of its result "
      "(no sentence with Returns, yields or returned): the page's RETURN VALUE is made from it")
  endif()
  set(${out} "${name}(): ${_found}" PARENT_SCOPE)
endfunction()

function(orbnet_header_returns_after out header title)
  orbnet_header_comment_after(_paragraphs "${header}" "${title}")
  _orbnet_result_sentences(_found "${_paragraphs}")
  if(_found STREQUAL "")
    message(FATAL_ERROR "${header}: the comment below ${title} says nothing of results")
  endif()
  set(${out} "${_found}" PARENT_SCOPE)
endfunction()

# The comment that ends on line LAST as a list of paragraphs, each one line.
function(_orbnet_comment_before out lines last)
  set(_text "")
  set(_index ${last})
  while(_index GREATER_EQUAL 0)
    list(GET lines ${_index} _line)
    string(STRIP "${_line}" _body)
    string(REGEX REPLACE "\\*/$" "" _body "${_body}")
    string(REGEX REPLACE "^/?\\*" "" _body "${_body}")
    string(STRIP "${_body}" _body)
    if(_body STREQUAL "")
      set(_text "\n${_text}")
    else()
      set(_text "${_body} ${_text}")
    endif()
    if(_line MATCHES "^ */\\*")
      break()
    endif()
    math(EXPR _index "${_index} - 1")
  endwhile()
  _orbnet_paragraphs(_paragraphs "${_text}")
  set(${out} "${_paragraphs}" PARENT_SCOPE)
endfunction()

# Text with paragraphs separated by newlines, as a list of paragraphs.
function(_orbnet_paragraphs out text)
  string(REGEX REPLACE "  +" " " text "${text}")
  string(REGEX REPLACE " *\n *" "\n" text "${text}")
  string(STRIP "${text}" text)
  string(REGEX REPLACE "\n+" ";" _list "${text}")
  set(${out} "${_list}" PARENT_SCOPE)
endfunction()

# The paragraphs of the comment above function NAME's declaration, and
# above the declarations in a row before it.
function(orbnet_header_comment out header name)
  _orbnet_declaration(_lines _index "${header}" ${name})
  math(EXPR _index "${_index} - 1")
  list(GET _lines ${_index} _line)
  while(_line MATCHES "^ORBNET_API ")
    math(EXPR _index "${_index} - 1")
    list(GET _lines ${_index} _line)
  endwhile()
  if(NOT _line MATCHES "\\*/ *$")
    message(FATAL_ERROR "${header}: no comment above ${name}")
  endif()
  _orbnet_comment_before(_paragraphs "${_lines}" ${_index})
  set(${out} "${_paragraphs}" PARENT_SCOPE)
endfunction()

# The paragraphs of the comment right below the section line "---- TITLE".
function(orbnet_header_comment_after out header title)
  orbnet_header_lines(_lines "${header}")
  _orbnet_find_line(_section "${_lines}" 0 "^/\\* ---- ${title} -" "section ${title}")
  math(EXPR _start "${_section} + 1")
  list(GET _lines ${_start} _line)
  if(NOT _line MATCHES "^/\\*")
    message(FATAL_ERROR "${header}: no comment below the section ${title}")
  endif()
  _orbnet_find_line(_end "${_lines}" ${_start} "\\*/ *$" "end of the comment below the section ${title}")
  _orbnet_comment_before(_paragraphs "${_lines}" ${_end})
  set(${out} "${_paragraphs}" PARENT_SCOPE)
endfunction()

# The paragraph of the header's opening comment that starts with "LABEL:".
function(orbnet_header_paragraph out header label)
  orbnet_header_lines(_lines "${header}")
  _orbnet_find_line(_index "${_lines}" 0 "\\*/ *$" "opening comment")
  _orbnet_comment_before(_paragraphs "${_lines}" ${_index})
  foreach(_paragraph IN LISTS _paragraphs)
    if(_paragraph MATCHES "^${label}: ")
      set(${out} "${_paragraph}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${header}: the opening comment has no paragraph \"${label}:\"")
endfunction()

# The lines from the one matching FIRST to the one matching LAST, as written.
function(_orbnet_header_block out header first last)
  orbnet_header_lines(_lines "${header}")
  set(_block "")
  set(_inside FALSE)
  foreach(_line IN LISTS _lines)
    if(NOT _inside AND _line MATCHES "${first}")
      set(_inside TRUE)
    endif()
    if(_inside)
      string(APPEND _block "${_line}\n")
      if(_line MATCHES "${last}")
        _orbnet_restore(_block "${_block}")
        string(REGEX REPLACE "\n$" "" _block "${_block}")
        set(${out} "${_block}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  message(FATAL_ERROR "${header}: no lines from \"${first}\" to \"${last}\"")
endfunction()

# Header text as scdoc text: its markup characters escaped.
function(_orbnet_scdoc_text out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "*" "\\*" text "${text}")
  string(REPLACE "_" "\\_" text "${text}")
  if(text MATCHES "^[-.#|:`']")
    message(FATAL_ERROR "a paragraph of the header starts with a character scdoc or roff reads as markup: ${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(_orbnet_scdoc_paragraphs out paragraphs)
  set(_text "")
  foreach(_paragraph IN LISTS paragraphs)
    _orbnet_restore(_paragraph "${_paragraph}")
    _orbnet_scdoc_text(_paragraph "${_paragraph}")
    string(APPEND _text "${_paragraph}\n\n")
  endforeach()
  string(REGEX REPLACE "\n\n$" "" _text "${_text}")
  set(${out} "${_text}" PARENT_SCOPE)
endfunction()

# The source with every directive line replaced.
function(orbnet_expand_page out header source)
  orbnet_header_lines(_lines "${source}")
  set(_page "")
  foreach(_line IN LISTS _lines)
    _orbnet_restore(_line "${_line}")
    if(_line MATCHES "^%prototype ([A-Za-z_0-9]+)$")
      # A literal block of SYNOPSIS starts 11 columns in on a terminal.
      orbnet_header_synopsis(_text "${header}" ${CMAKE_MATCH_1} 69)
    elseif(_line MATCHES "^%returns ([A-Za-z_0-9]+)$")
      orbnet_header_returns(_paragraph "${header}" ${CMAKE_MATCH_1})
      _orbnet_scdoc_paragraphs(_text "${_paragraph}")
    elseif(_line MATCHES "^%returns-after (.+)$")
      orbnet_header_returns_after(_paragraph "${header}" "${CMAKE_MATCH_1}")
      _orbnet_scdoc_paragraphs(_text "${_paragraph}")
    elseif(_line MATCHES "^%comment ([A-Za-z_0-9]+)$")
      orbnet_header_comment(_paragraphs "${header}" ${CMAKE_MATCH_1})
      _orbnet_scdoc_paragraphs(_text "${_paragraphs}")
    elseif(_line MATCHES "^%comment-after (.+)$")
      orbnet_header_comment_after(_paragraphs "${header}" "${CMAKE_MATCH_1}")
      _orbnet_scdoc_paragraphs(_text "${_paragraphs}")
    elseif(_line MATCHES "^%paragraph (.+)$")
      orbnet_header_paragraph(_paragraph "${header}" "${CMAKE_MATCH_1}")
      _orbnet_scdoc_paragraphs(_text "${_paragraph}")
    elseif(_line MATCHES "^%type ([A-Za-z_0-9]+)$")
      _orbnet_header_block(_text "${header}" "^typedef struct ${CMAKE_MATCH_1} {" "^} ${CMAKE_MATCH_1}<semicolon>")
    elseif(_line STREQUAL "%constants")
      _orbnet_header_block(_text "${header}" "^#define ORBNET_FAILED " "^#define ORBNET_NO_SOCKET ")
    elseif(_line MATCHES "^%")
      message(FATAL_ERROR "${source}: unknown directive: ${_line}")
    else()
      string(REPLACE "@ORBNET_VERSION@" "${VERSION}" _text "${_line}")
    endif()
    string(APPEND _page "${_text}\n")
  endforeach()
  set(${out} "${_page}" PARENT_SCOPE)
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE OR NOT SOURCE)
  return()
endif()
if(NOT EXPANDED)
  set(EXPANDED "${OUTPUT}.scd")
endif()
orbnet_expand_page(_page "${HEADER}" "${SOURCE}")
file(WRITE "${EXPANDED}" "${_page}")
get_filename_component(_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${_dir}")
execute_process(COMMAND "${SCDOC}" INPUT_FILE "${EXPANDED}" OUTPUT_FILE "${OUTPUT}"
  RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "scdoc failed on ${EXPANDED}: ${_err}")
endif()
# No hyphenation: scdoc turns it off before .TH, which turns it on again,
# and a hyphen inside an identifier (OrbNet-CloseConnection) misleads.
file(READ "${OUTPUT}" _roff)
string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.nh\n" _roff "${_roff}")
file(WRITE "${OUTPUT}" "${_roff}")
