# The Pascal host programs for the Windows builds, run under the build's
# emulator (wine) against the DLL just built:
#   hosts_pascal_exchange  the sample's whole exchange
#   hosts_pascal_checks    every export, its results checked against the header
# Free Pascal's Windows units are not in Debian: windows-units.sh builds them
# (win32 with a compiler it builds first) from the installed compiler's
# source, fpc-source, once per build tree, as part of the build.
find_program(ORBNET_PPCX64 ppcx64)
if(NOT ORBNET_PPCX64 OR NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(STATUS "orbnet: Pascal host tests are not registered for Windows: ppcx64 or an emulator not found (Debian: fp-compiler fpc-source, wine)")
  return()
endif()
execute_process(COMMAND ${ORBNET_PPCX64} -iV OUTPUT_VARIABLE _fpc_version OUTPUT_STRIP_TRAILING_WHITESPACE)
set(ORBNET_FPC_SOURCE /usr/share/fpcsrc/${_fpc_version} CACHE PATH "Free Pascal's source, for its Windows units")
if(NOT EXISTS ${ORBNET_FPC_SOURCE}/rtl/win)
  message(STATUS "orbnet: Pascal host tests are not registered for Windows: no Free Pascal source in ${ORBNET_FPC_SOURCE} (Debian: fpc-source)")
  return()
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_target win64)
  set(_fpc_units ${CMAKE_CURRENT_BINARY_DIR}/fpc-win64)
  set(_fpc ${ORBNET_PPCX64} -Twin64 -Px86_64)
else()
  set(_target win32)
  set(_fpc_units ${CMAKE_CURRENT_BINARY_DIR}/fpc-win32)
  set(_fpc ${_fpc_units}/ppc386 -Twin32 -Pi386)
endif()
set(_script ${CMAKE_CURRENT_LIST_DIR}/windows-units.sh)
add_custom_command(OUTPUT ${_fpc_units}/stamp
  COMMAND ${_script} ${_target} ${_fpc_units} ${ORBNET_FPC_SOURCE}
  DEPENDS ${_script}
  COMMENT "Building Free Pascal's ${_target} units from ${ORBNET_FPC_SOURCE}")

# The programs beside a copy of the DLL, which Windows looks for there first.
set(_pas ${CMAKE_CURRENT_BINARY_DIR}/pascal)
set(_here ${CMAKE_CURRENT_LIST_DIR})
add_custom_command(OUTPUT ${_pas}/orbnet.dll
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_pas}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:orbnet> ${_pas}/orbnet.dll
  DEPENDS orbnet)
foreach(_program exchange checks)
  add_custom_command(OUTPUT ${_pas}/${_program}.exe
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_pas}/${_program}.units
    COMMAND ${_fpc} -n -B -v0we $<$<BOOL:${ORBNET_WERROR}>:-Sew> -Fu${_fpc_units}/units -FU${_pas}/${_program}.units
      -Fu${_here} -o${_pas}/${_program}.exe ${_here}/${_program}.pas
    DEPENDS ${_fpc_units}/stamp ${_here}/orbnet.pas ${_here}/${_program}.pas
    COMMENT "Building the Pascal host program ${_program} for ${_target}"
    COMMAND_EXPAND_LISTS)
  add_test(NAME hosts_pascal_${_program} COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${_pas}/${_program}.exe)
  set_tests_properties(hosts_pascal_${_program} PROPERTIES TIMEOUT 120)
endforeach()
add_custom_target(orbnet_hosts_pascal ALL DEPENDS ${_pas}/orbnet.dll ${_pas}/exchange.exe ${_pas}/checks.exe)
