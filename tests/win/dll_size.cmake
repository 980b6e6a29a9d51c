# The shipped DLL's size: at most LIMIT bytes where the build type is one
# the limit is for; elsewhere the size is only printed and the test skips.
file(SIZE "${DLL}" size)
message("orbnet.dll as shipped: ${size} bytes (${BUILD_TYPE})")
if(NOT BUILD_TYPE MATCHES "^(RelWithDebInfo|MinSizeRel)$")
  message("skipped: the size limit is for the RelWithDebInfo and MinSizeRel builds, this is ${BUILD_TYPE}")
elseif(size GREATER LIMIT)
  message(FATAL_ERROR "orbnet.dll as shipped is ${size} bytes, more than ${LIMIT}")
endif()
