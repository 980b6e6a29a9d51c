# GoogleTest for the tests: the installed package on Linux, else (a cross
# build among them) compiled from the sources Debian ships. Without either,
# the tests are left out and everything else still builds.
find_package(GTest QUIET)
if(NOT GTest_FOUND)
  set(ORBNET_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
  if(NOT EXISTS ${ORBNET_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(STATUS "orbnet: GoogleTest not found, the tests are left out "
      "(Debian/Ubuntu: apt-get install libgtest-dev, or googletest for a cross build)")
    set(ORBNET_HAVE_GTEST OFF)
    return()
  endif()
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${ORBNET_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Newer GoogleTest sources name their targets GTest:: themselves.
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
endif()
set(ORBNET_HAVE_GTEST ON)
