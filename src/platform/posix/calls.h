// Every system call of the POSIX platform layer goes through this one
// table. It holds the real calls; tests put their own in place to make any
// call fail, be interrupted or move fewer bytes, so the layer's handling of
// every answer the system may give can be seen. The library never changes it.
#pragma once

#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace orbnet::platform {

struct SystemCalls {
    // Sockets
    int (*socket)(int domain, int type, int protocol);
    int (*close)(int fd);
    int (*shutdown)(int fd, int how);
    int (*set_nonblocking)(int fd, int* on);  // ioctl FIONBIO
    int (*bind)(int fd, const sockaddr* address, socklen_t length);
    int (*listen)(int fd, int backlog);
    int (*accept4)(int fd, sockaddr* address, socklen_t* length, int flags);
    int (*connect)(int fd, const sockaddr* address, socklen_t length);
    int (*getsockopt)(int fd, int level, int name, void* value, socklen_t* length);
    int (*setsockopt)(int fd, int level, int name, const void* value, socklen_t length);
    int (*getsockname)(int fd, sockaddr* address, socklen_t* length);
    int (*poll)(pollfd* fds, nfds_t count, int timeout_ms);
    ssize_t (*recv)(int fd, void* buffer, size_t size, int flags);
    ssize_t (*send)(int fd, const void* data, size_t size, int flags);
    ssize_t (*recvfrom)(int fd, void* buffer, size_t size, int flags, sockaddr* from, socklen_t* length);
    ssize_t (*sendto)(int fd, const void* data, size_t size, int flags, const sockaddr* to, socklen_t length);
    // Names
    int (*gethostbyname_r)(const char* name, hostent* host, char* buffer, size_t size, hostent** result,
                           int* h_err);
    int (*gethostbyaddr_r)(const void* address, socklen_t length, int type, hostent* host, char* buffer,
                           size_t size, hostent** result, int* h_err);
    // The per-thread text of the name calls
    int (*pthread_key_create)(pthread_key_t* key, void (*destructor)(void*));
    int (*pthread_key_delete)(pthread_key_t key);
    void* (*pthread_getspecific)(pthread_key_t key);
    int (*pthread_setspecific)(pthread_key_t key, const void* value);
    // Files
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buffer, size_t size);
    ssize_t (*write)(int fd, const void* data, size_t size);
    int (*fsync)(int fd);
    int (*fstat)(int fd, struct stat* st);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
    int (*stat)(const char* path, struct stat* st);
    ssize_t (*readlink)(const char* path, char* buffer, size_t size);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t owner, gid_t group);
};

extern SystemCalls sys;

}  // namespace orbnet::platform
