// The table of real system calls, and the adapters of the entries that are
// not plain functions of the C library.
#include "platform/posix/calls.h"

#include <fcntl.h>
#include <sys/ioctl.h>

namespace orbnet::platform {

int ioctl_nonblocking(int fd, int* on) { return ::ioctl(fd, FIONBIO, on); }
int open_file(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int fstat_file(int fd, struct stat* st) { return ::fstat(fd, st); }
int stat_path(const char* path, struct stat* st) { return ::stat(path, st); }

SystemCalls sys = {ORBNET_POSIX_CALLS(ORBNET_CALL_DIRECT)};

}  // namespace orbnet::platform
