// The table of real system calls. Entries that are not plain functions of
// the C library (variadic ones, or ones a header may define as macros) get a
// small adapter of the table's own type.
#include "platform/posix/calls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace orbnet::platform {

SystemCalls sys = {
    ::socket,
    ::close,
    ::shutdown,
    [](int fd, int* on) { return ::ioctl(fd, FIONBIO, on); },
    ::bind,
    ::listen,
    ::accept4,
    ::connect,
    ::getsockopt,
    ::setsockopt,
    ::getsockname,
    ::poll,
    ::recv,
    ::send,
    ::recvfrom,
    ::sendto,
    ::gethostbyname_r,
    ::gethostbyaddr_r,
    ::pthread_key_create,
    ::pthread_key_delete,
    ::pthread_getspecific,
    ::pthread_setspecific,
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    ::read,
    ::write,
    ::fsync,
    [](int fd, struct stat* st) { return ::fstat(fd, st); },
    ::rename,
    ::unlink,
    [](const char* path, struct stat* st) { return ::stat(path, st); },
    ::readlink,
    ::fchmod,
    ::fchown,
};

}  // namespace orbnet::platform
