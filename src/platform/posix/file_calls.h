// Every system call of the POSIX file storage (file.cpp) goes through this
// table, as the socket calls go through calls.h's: tests put their own in
// place to make any of them fail or be interrupted. It is linked only with
// the file storage. The library never changes it.
//
// A new call is one line of ORBNET_POSIX_FILE_CALLS: its entry's name and
// the real function (call_table.h makes the rest from it).
//
// Called directly: clock_gettime and getpid (file.cpp), which only vary a
// new file's name; a failed clock leaves the name to the id and the count.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>

#include "platform/call_table.h"

namespace orbnet::platform {

// Adapters of fixed type for calls that are not plain functions of the C
// library (variadic ones, or ones a header may define as macros).
int open_file(const char* path, int flags, mode_t mode);
int fstat_file(int fd, struct stat* st);
int stat_path(const char* path, struct stat* st);

}  // namespace orbnet::platform

#define ORBNET_POSIX_FILE_CALLS(X)                                    \
    X(open, ::orbnet::platform::open_file)                            \
    X(close, ::close)                                                 \
    X(read, ::read)                                                   \
    X(write, ::write)                                                 \
    X(fsync, ::fsync)                                                 \
    X(fstat, ::orbnet::platform::fstat_file)                          \
    X(rename, ::rename)                                               \
    X(unlink, ::unlink)                                               \
    X(stat, ::orbnet::platform::stat_path)                            \
    X(readlink, ::readlink)                                           \
    X(fchmod, ::fchmod)                                               \
    X(fchown, ::fchown)

namespace orbnet::platform {

struct FileCalls {
    ORBNET_POSIX_FILE_CALLS(ORBNET_CALL_ENTRY)
};

extern FileCalls files;

}  // namespace orbnet::platform
