# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the staged install tree, before
# it is packed; cmake/Package.cmake says what the packages hold.
#
#   DEB: the debug file moves from beside the library to the Debug
#        component, named by the library's build id; manual pages and the
#        changelog are compressed as Debian keeps them (gzip -9n); each
#        package with a documentation folder gets the licence as a
#        machine-readable debian/copyright; orbcat is stripped.
#   ZIP: its own README.md (docs/zip/README.md), LICENSE, CHANGELOG.md and
#        SHA256SUMS join the tree.
#   both: every file gets a fixed mode (0755 when its owner may execute
#        it, else 0644; folders 0755), whatever the modes of the clone,
#        and every time stamp is SOURCE_DATE_EPOCH's, so that the
#        package's bytes depend on the sources alone.

cmake_policy(VERSION 3.21)
set(_stage "${CPACK_TEMPORARY_DIRECTORY}")
set(_source "${CPACK_ORBNET_SOURCE_DIR}")

include(${CMAKE_CURRENT_LIST_DIR}/PackageRun.cmake)

# gzip_file(FILE): FILE becomes FILE.gz, without a name or time stamp in it.
function(gzip_file file)
  run(gzip -9nf "${file}")
endfunction()

# Debian's place for a library's detached debug information, by build id:
# /usr/lib/debug/.build-id/xx/yyyy.debug, where debuggers look first.
function(stage_debug_file runtime debug)
  file(GLOB_RECURSE _debug_files LIST_DIRECTORIES false "${runtime}/*.debug")
  foreach(_debug IN LISTS _debug_files)
    string(REGEX REPLACE "\\.debug$" "" _library "${_debug}")
    run("${CPACK_ORBNET_READELF}" -n "${_library}")
    if(NOT _run_out MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
      message(FATAL_ERROR "${_library} has no build id")
    endif()
    set(_dir "${debug}/usr/lib/debug/.build-id/${CMAKE_MATCH_1}")
    file(MAKE_DIRECTORY "${_dir}")
    file(RENAME "${_debug}" "${_dir}/${CMAKE_MATCH_2}.debug")
  endforeach()
endfunction()

# Manual pages compressed; a page's other names are links, which then
# point to the compressed page.
function(stage_manual_pages root)
  file(GLOB_RECURSE _pages LIST_DIRECTORIES false "${root}/usr/share/man/*")
  foreach(_page IN LISTS _pages)
    if(IS_SYMLINK "${_page}")
      file(READ_SYMLINK "${_page}" _target)
      file(REMOVE "${_page}")
      file(CREATE_LINK "${_target}.gz" "${_page}.gz" SYMBOLIC)
    else()
      gzip_file("${_page}")
    endif()
  endforeach()
endfunction()

# LICENSE in Debian's machine-readable copyright format: the whole tree
# under one licence, whose text is indented, with " ." for empty lines.
function(debian_copyright out)
  file(STRINGS "${_source}/LICENSE" _lines)
  list(GET _lines 0 _title)
  if(NOT _title STREQUAL "MIT License")
    message(FATAL_ERROR "LICENSE does not start with \"MIT License\": debian/copyright would name the wrong licence")
  endif()
  file(STRINGS "${_source}/LICENSE" _holder REGEX "^Copyright " LIMIT_COUNT 1)
  string(REGEX REPLACE "^Copyright (\\(c\\) )?" "" _holder "${_holder}")
  # The licence's text: everything after the copyright line.
  file(READ "${_source}/LICENSE" _text)
  string(REGEX REPLACE "^.*Copyright [^\n]*\n" "" _text "${_text}")
  string(STRIP "${_text}" _text)
  string(REGEX REPLACE "\n\n+" "\n.\n" _text "${_text}")
  string(REPLACE "\n" "\n " _text "${_text}")
  string(CONCAT _copyright
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: orbnet\n\n"
    "Files: *\n"
    "Copyright: ${_holder}\n"
    "License: Expat\n"
    " ${_text}\n")
  set(${out} "${_copyright}" PARENT_SCOPE)
endfunction()

# The changelog in Debian's format and the project's, and the copyright
# file, in every package with a documentation directory of its own.
function(stage_package_docs root package)
  set(_doc "${root}/usr/share/doc/${package}")
  file(MAKE_DIRECTORY "${_doc}")
  file(WRITE "${_doc}/changelog" "${CPACK_ORBNET_DEBIAN_CHANGELOG}")
  file(COPY_FILE "${_source}/CHANGELOG.md" "${_doc}/CHANGELOG.md")
  gzip_file("${_doc}/changelog")
  gzip_file("${_doc}/CHANGELOG.md")
  debian_copyright(_copyright)
  file(WRITE "${_doc}/copyright" "${_copyright}")
endfunction()

# Fixed modes below root: a clone made under umask 002 has group-writable
# sources, which file(COPY_FILE) and the install keep. X: executable for
# all when the owner (or anyone) may execute it, and every folder.
function(stage_modes root)
  run(chmod -R u=rwX,go=rX "${root}")
endfunction()

# Every file, link and directory below root gets the time SOURCE_DATE_EPOCH.
function(stage_time_stamps root)
  if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    return()
  endif()
  file(GLOB_RECURSE _all LIST_DIRECTORIES true "${root}/*")
  run(touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" "${root}" ${_all})
endfunction()

if(CPACK_GENERATOR STREQUAL "DEB")
  stage_debug_file("${_stage}/Runtime" "${_stage}/Debug")
  stage_manual_pages("${_stage}/Development")
  stage_package_docs("${_stage}/Runtime" "${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME}")
  stage_package_docs("${_stage}/Development" "${CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME}")
  if(IS_DIRECTORY "${_stage}/Tools")
    # Debian ships programs stripped; orbcat's debug information is not
    # packaged (a build tree keeps it).
    file(GLOB _programs "${_stage}/Tools/usr/bin/*")
    foreach(_program IN LISTS _programs)
      run("${CPACK_ORBNET_STRIP}" --strip-unneeded --remove-section=.comment --remove-section=.note "${_program}")
    endforeach()
    stage_manual_pages("${_stage}/Tools")
    stage_package_docs("${_stage}/Tools" "${CPACK_DEBIAN_TOOLS_PACKAGE_NAME}")
  endif()
  # The debug package's documentation is the library's, as in Debian.
  file(MAKE_DIRECTORY "${_stage}/Debug/usr/share/doc")
  file(CREATE_LINK "${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME}"
    "${_stage}/Debug/usr/share/doc/${CPACK_DEBIAN_DEBUG_PACKAGE_NAME}" SYMBOLIC)
elseif(CPACK_GENERATOR STREQUAL "ZIP")
  file(COPY_FILE "${_source}/docs/zip/README.md" "${_stage}/README.md")
  file(COPY_FILE "${_source}/LICENSE" "${_stage}/LICENSE")
  file(COPY_FILE "${_source}/CHANGELOG.md" "${_stage}/CHANGELOG.md")
  # The checksums of every other file, by path inside the archive, in the
  # format sha256sum -c reads.
  file(GLOB_RECURSE _files LIST_DIRECTORIES false RELATIVE "${_stage}" "${_stage}/*")
  list(SORT _files)
  set(_sums "")
  foreach(_file IN LISTS _files)
    file(SHA256 "${_stage}/${_file}" _hash)
    string(APPEND _sums "${_hash}  ${_file}\n")
  endforeach()
  file(WRITE "${_stage}/SHA256SUMS" "${_sums}")
endif()
stage_modes("${_stage}")
stage_time_stamps("${_stage}")
