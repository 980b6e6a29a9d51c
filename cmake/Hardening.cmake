# Hardening of every program and library the project builds, whatever
# the build command (the packages add Debian's own flags on top).
#
#   Linux:   stack protector, _FORTIFY_SOURCE=2 where the build optimizes
#            (glibc warns without optimization) and no sanitizer is on,
#            and full RELRO with
#            immediate binding: the relocated data is read-only once loaded.
#   Windows: the DLLs and programs are relocatable (DYNAMICBASE), their
#            data not executable (NXCOMPAT), and on 64-bit Windows they
#            take addresses above 4 GiB (HIGH_ENTROPY_VA). The stack
#            protector is left out there: it would tie the DLL to a
#            runtime library of mingw's.
#
# .ci/hardening.sh checks the headers of what a build made.

if(WIN32)
  add_link_options(LINKER:--dynamicbase LINKER:--nxcompat)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_link_options(LINKER:--high-entropy-va)
  endif()
else()
  add_compile_options(-fstack-protector-strong)
  # Not in sanitizer builds: the sanitizers check the same accesses
  # themselves, and the fortified longjmp (__longjmp_chk) that the fault
  # guard leaves its signal handler by is one ThreadSanitizer does not
  # follow, so it takes the rest of the test for the handler.
  if(NOT ORBNET_SANITIZE)
    add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
