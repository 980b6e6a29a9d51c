# Configures and builds a small consumer project against orbnet, then runs
# the program it made.
#
#   cmake -DSOURCE=<project> -DWORK=<build dir> -DGENERATOR=... -DC_COMPILER=...
#         -DCXX_COMPILER=... [-DCONFIG=...] [-DEMULATOR=<words joined with |>] [-DPREFIX=<installed tree>]
#         [-DEXPECT_DIR=<where the package must come from>] [-DEXTRA=-Dvar=value]
#         -P build_project.cmake

file(REMOVE_RECURSE "${WORK}")
set(_args -S "${SOURCE}" -B "${WORK}" -G "${GENERATOR}" --no-warn-unused-cli
  "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}")
if(CONFIG)
  list(APPEND _args "-DCMAKE_BUILD_TYPE=${CONFIG}")
endif()
if(PREFIX)
  # Only the tree installed for this test: no other orbnet may be found.
  list(APPEND _args "-DCMAKE_PREFIX_PATH=${PREFIX}" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
endif()
if(EXTRA)
  list(APPEND _args ${EXTRA})
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" ${_args} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err
  TIMEOUT 120)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "configuring the consumer failed:\n${_out}\n${_err}")
endif()
if(EXPECT_DIR AND NOT _out MATCHES "from ${EXPECT_DIR}/")
  message(FATAL_ERROR "the consumer did not find orbnet in ${EXPECT_DIR}:\n${_out}")
endif()

set(_config)
if(CONFIG)
  set(_config --config "${CONFIG}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}" --target consumer ${_config} -j 2
  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err TIMEOUT 300)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "building the consumer failed:\n${_out}\n${_err}")
endif()

set(_program "${WORK}/consumer")
if(NOT EXISTS "${_program}" AND CONFIG)
  set(_program "${WORK}/${CONFIG}/consumer")
endif()
string(REPLACE "|" ";" _emulator "${EMULATOR}")
execute_process(COMMAND ${_emulator} "${_program}" RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err TIMEOUT 60)
message(STATUS "${_out}${_err}")
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "the consumer failed: ${_rc}")
endif()
