# Sanitizer builds: -DORBNET_SANITIZE=address,undefined or =thread (any list
# the compiler takes after -fsanitize=). Every target of the build, the
# library and its tests alike, is instrumented, so no uninstrumented code
# sits between a test and the library.
#
# -DORBNET_FUZZ=ON (clang only) adds the fuzzer's coverage instrumentation
# to everything and builds the fuzz targets under tests/fuzz.

if(ORBNET_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "ORBNET_FUZZ needs clang (libFuzzer): configure with CXX=clang++ CC=clang")
endif()

if(ORBNET_SANITIZE)
  if(ORBNET_SANITIZE MATCHES "thread" AND ORBNET_SANITIZE MATCHES "address")
    message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer cannot share a build")
  endif()
  add_compile_options(-fsanitize=${ORBNET_SANITIZE} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${ORBNET_SANITIZE})
  if(ORBNET_SANITIZE MATCHES "undefined")
    # A finding ends the test with a failure instead of a line in its log.
    add_compile_options(-fno-sanitize-recover=undefined)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      # C programs (the demo, orbcat) load a library with C++ checks in
      # it: they need the C++ part of the runtime and what that rests on.
      add_link_options("$<$<LINK_LANGUAGE:C>:-fsanitize-link-c++-runtime;-lstdc++>")
    endif()
  endif()
endif()

if(ORBNET_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# With clang the sanitizer runtimes are linked into executables only, so a
# shared library leaves their symbols to the program that loads it.
if((ORBNET_SANITIZE OR ORBNET_FUZZ) AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(ORBNET_ALLOW_UNDEFINED_IN_LIBRARY ON)
else()
  set(ORBNET_ALLOW_UNDEFINED_IN_LIBRARY OFF)
endif()
