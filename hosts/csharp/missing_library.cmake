# hosts_csharp_missing_library: the C# sample run where mono finds no
# library (no liborbnet.so beside OrbNet.dll, LD_LIBRARY_PATH at an empty
# directory) ends with its one line naming both ways to point mono at it.
#
#   cmake -DMONO=mono -DEXCHANGE=exchange.exe -DNONE=dir -P missing_library.cmake
#
# The dllmap's liborbnet.so.0 is also looked for where the system keeps its
# libraries, so a system with the library installed (the Debian package)
# has no missing library to show: the test then skips. Looked at before
# and after the run, as an install may come and go meanwhile.

# Whether the system's loader finds liborbnet.so.0 without LD_LIBRARY_PATH.
function(installed_library out)
  find_program(LDCONFIG ldconfig PATHS /sbin /usr/sbin)
  set(found FALSE)
  if(LDCONFIG)
    execute_process(COMMAND ${LDCONFIG} -p OUTPUT_VARIABLE cache ERROR_QUIET)
    if(cache MATCHES "liborbnet\\.so\\.0 ")
      set(found TRUE)
    endif()
  endif()
  foreach(dir /lib /usr/lib /lib64 /usr/lib64)
    if(EXISTS ${dir}/liborbnet.so.0)
      set(found TRUE)
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

installed_library(before)
set(ENV{LD_LIBRARY_PATH} ${NONE})
execute_process(COMMAND ${MONO} ${EXCHANGE} OUTPUT_VARIABLE output ERROR_VARIABLE output)
installed_library(after)
message("${output}")
if(before OR after)
  message(STATUS "orbnet-skip: liborbnet.so.0 is installed on this system, where mono finds it: no missing library to show")
  return()
endif()
if(output MATCHES "Unhandled|Exception")
  message(FATAL_ERROR "the sample ended with an exception, not its one line")
endif()
set(line "cannot load the orbnet library: put liborbnet.so beside OrbNet.dll, or OrbNet.dll.config \\(the dllmap\\) beside it and liborbnet.so.0's directory in LD_LIBRARY_PATH\n$")
if(NOT output MATCHES "${line}")
  message(FATAL_ERROR "the sample's last line is not the one naming both ways to the library")
endif()
