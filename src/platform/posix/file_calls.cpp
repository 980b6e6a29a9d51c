// The table of real file calls, and the adapters of the entries that are
// not plain functions of the C library.
#include "platform/posix/file_calls.h"

#include <fcntl.h>

namespace orbnet::platform {

int open_file(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int fstat_file(int fd, struct stat* st) { return ::fstat(fd, st); }
int stat_path(const char* path, struct stat* st) { return ::stat(path, st); }

FileCalls files = {ORBNET_POSIX_FILE_CALLS(ORBNET_CALL_DIRECT)};

}  // namespace orbnet::platform
