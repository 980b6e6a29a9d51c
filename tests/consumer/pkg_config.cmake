# Builds the C consumer against the installed tree with nothing but the
# compiler and pkg-config, as a Makefile project would (C99, -pedantic
# -Werror), then runs it.
#
#   cmake -DPREFIX=... -DPCDIR=<dir of orbnet.pc> -DC_COMPILER=... [-DEMULATOR=<words joined with |>] -DSOURCE=consumer.c
#         -DWORK=... -DVERSION=x.y.z -P pkg_config.cmake

find_program(PKG_CONFIG NAMES pkg-config pkgconf)
if(NOT PKG_CONFIG)
  message(STATUS "orbnet-skip: pkg-config is not installed (apt-get install pkg-config)")
  return()
endif()

# Only the installed tree's directory: no other orbnet.pc may be found.
set(ENV{PKG_CONFIG_LIBDIR} "${PCDIR}")
unset(ENV{PKG_CONFIG_PATH})
function(pkg_config out)
  execute_process(COMMAND "${PKG_CONFIG}" ${ARGN} orbnet RESULT_VARIABLE _rc OUTPUT_VARIABLE _out
    ERROR_VARIABLE _err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "pkg-config ${ARGN} orbnet failed: ${_err}")
  endif()
  set(${out} "${_out}" PARENT_SCOPE)
endfunction()

pkg_config(_version --modversion)
if(NOT _version STREQUAL VERSION)
  message(FATAL_ERROR "orbnet.pc says version ${_version}, not ${VERSION}")
endif()
pkg_config(_cflags --cflags)
pkg_config(_libs --libs)
pkg_config(_libdir --variable=libdir)
separate_arguments(_cflags UNIX_COMMAND "${_cflags}")
separate_arguments(_libs UNIX_COMMAND "${_libs}")
get_filename_component(_libdir "${_libdir}" REALPATH)
get_filename_component(_expected "${PREFIX}" REALPATH)
if(NOT _libdir MATCHES "^${_expected}/")
  message(FATAL_ERROR "orbnet.pc points to ${_libdir}, outside ${PREFIX}")
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${C_COMPILER}" -std=c99 -pedantic -Werror -Wall -Wextra ${_cflags} "${SOURCE}"
  -o "${WORK}/consumer" ${_libs}
  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err TIMEOUT 120)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "compiling the consumer failed:\n${_out}\n${_err}")
endif()

string(REPLACE "|" ";" _emulator "${EMULATOR}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "LD_LIBRARY_PATH=${_libdir}" ${_emulator} "${WORK}/consumer"
  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err TIMEOUT 60)
message(STATUS "${_out}${_err}")
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "the consumer failed: ${_rc}")
endif()
