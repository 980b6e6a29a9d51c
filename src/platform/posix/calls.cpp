// The table of real system calls, and the adapters of the entries that are
// not plain functions of the C library.
#include "platform/posix/calls.h"

#include <sys/ioctl.h>

namespace orbnet::platform {

int ioctl_nonblocking(int fd, int* on) { return ::ioctl(fd, FIONBIO, on); }

SystemCalls sys = {ORBNET_POSIX_CALLS(ORBNET_CALL_DIRECT)};

}  // namespace orbnet::platform
