// The POSIX side of the test support: descriptor counts and faulting pages.
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <string>

#include "support/support.h"

namespace orbtest {

int open_handle_count() {
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return -1;
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] != '.') ++count;
    }
    ::closedir(dir);
    return count - 1;  // the directory's own descriptor
}

int open_files_and_sockets() { return open_handle_count(); }

namespace {

std::optional<int> int_option(int fd, int level, int name) {
    int value = 0;
    socklen_t len = sizeof value;
    if (::getsockopt(fd, level, name, &value, &len) != 0) return std::nullopt;
    return value;
}

std::optional<bool> flag_option(int fd, int level, int name) {
    auto v = int_option(fd, level, name);
    if (!v) return std::nullopt;
    return *v != 0;
}

std::optional<long> timeout_option(int fd, int name) {
    timeval tv{};
    socklen_t len = sizeof tv;
    if (::getsockopt(fd, SOL_SOCKET, name, &tv, &len) != 0) return std::nullopt;
    return static_cast<long>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
}

}  // namespace

SocketState socket_state(platform::Socket s) {
    const int fd = static_cast<int>(s);
    SocketState st;
    st.keepalive = flag_option(fd, SOL_SOCKET, SO_KEEPALIVE);
    // Linux doubles the size it is given to cover its own bookkeeping.
    if (auto v = int_option(fd, SOL_SOCKET, SO_RCVBUF)) st.recv_buffer = *v / 2;
    if (auto v = int_option(fd, SOL_SOCKET, SO_SNDBUF)) st.send_buffer = *v / 2;
    const int fd_flags = ::fcntl(fd, F_GETFD);
    if (fd_flags >= 0) st.inheritable = (fd_flags & FD_CLOEXEC) == 0;
    const int fl_flags = ::fcntl(fd, F_GETFL);
    if (fl_flags >= 0) st.nonblocking = (fl_flags & O_NONBLOCK) != 0;
    st.nodelay = flag_option(fd, IPPROTO_TCP, TCP_NODELAY);
    st.recv_timeout_ms = timeout_option(fd, SO_RCVTIMEO);
    st.send_timeout_ms = timeout_option(fd, SO_SNDTIMEO);
    return st;
}

bool reset_on_close(platform::Socket s) {
    const linger l{1, 0};
    return ::setsockopt(static_cast<int>(s), SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0;
}

HeapUse heap_in_use() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    return {static_cast<long long>(::mallinfo2().uordblks), -1};
#else
    return {};
#endif
}

platform::Socket duplicate_socket(platform::Socket s) {
    const int d = ::fcntl(static_cast<int>(s), F_DUPFD_CLOEXEC, 0);
    return d < 0 ? platform::kNoSocket : static_cast<platform::Socket>(d);
}

void close_duplicate(platform::Socket s) { ::close(static_cast<int>(s)); }

// Linux takes a connection while its queue holds no more than the backlog,
// so one more than the backlog completes.
int connections_queued_for(int backlog) { return backlog + 1; }

bool under_wine() { return false; }

int nodelay_of(platform::Socket s) {
    int value = -1;
    socklen_t len = sizeof value;
    if (::getsockopt(static_cast<int>(s), IPPROTO_TCP, TCP_NODELAY, &value, &len) != 0) return -1;
    return value != 0 ? 1 : 0;
}

void* unmapped_page() {
    // A page released after use would do, but the next small mapping of
    // anyone in the process (the resolver, a sanitizer) lands in the hole
    // it leaves, and the "bad" pointer then writes into live memory. Low
    // addresses above the kernel's floor are never handed out unasked: take
    // the first free page there, checked free (msync fails on no mapping).
    static void* page = [] {
        const long size = ::sysconf(_SC_PAGESIZE);
        for (std::uintptr_t at = 0x10000; at < 0x1000000; at += static_cast<std::uintptr_t>(size)) {
            void* p = reinterpret_cast<void*>(at);
            if (::msync(p, static_cast<std::size_t>(size), MS_ASYNC) != 0 && errno == ENOMEM) return p;
        }
        return static_cast<void*>(nullptr);
    }();
    return page;
}

void* noaccess_page() {
    // Kept for the life of the test program: a fault target, never freed.
    static void* page = ::mmap(nullptr, ::sysconf(_SC_PAGESIZE), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return page;
}

void* page_past_file_end() {
    // An empty file mapped shared for one page: the page lies wholly past
    // the file's end. The mapping outlives the descriptor, closed at once
    // so that no test counts it.
    static void* page = [] {
        std::FILE* file = std::tmpfile();
        if (!file) return static_cast<void*>(nullptr);
        void* p = ::mmap(nullptr, static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)), PROT_READ | PROT_WRITE, MAP_SHARED,
                         ::fileno(file), 0);
        std::fclose(file);
        return p == MAP_FAILED ? nullptr : p;
    }();
    return page;
}

void** readonly_page_holding(void* pointer) {
    const long size = ::sysconf(_SC_PAGESIZE);
    void* page = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return nullptr;
    *static_cast<void**>(page) = pointer;
    ::mprotect(page, static_cast<std::size_t>(size), PROT_READ);
    return static_cast<void**>(page);
}

bool run_shell(const std::string& command, std::string* said) {
    FILE* out = ::popen((command + " 2>&1").c_str(), "re");
    if (out == nullptr) {
        if (said != nullptr) *said = "'" + command + "' could not be started";
        return false;
    }
    std::string text;
    char chunk[256];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, out)) > 0) {
        if (text.size() < 4096) text.append(chunk, got);
    }
    const int status = ::pclose(out);
    if (status == 0) return true;
    if (said != nullptr) {
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        for (char& c : text) {
            if (c == '\n') c = ' ';
        }
        *said = "'" + command + "': " + (text.empty() ? "exit status " + std::to_string(status) : text);
    }
    return false;
}

bool sockets_are_small_numbers() { return true; }

std::string DescriptorBallast::fill(int above, int spare) {
    const int count = open_handle_count();
    if (count < 0) return "the open descriptors cannot be counted";
    const rlim_t needed = static_cast<rlim_t>(count + above + spare + 64);
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return "getrlimit failed";
    if (lim.rlim_cur < needed) {
        if (lim.rlim_max != RLIM_INFINITY && lim.rlim_max < needed)
            return "the hard descriptor limit " + std::to_string(lim.rlim_max) + " is below the " +
                   std::to_string(needed) + " needed";
        const rlim_t saved = lim.rlim_cur;
        lim.rlim_cur = needed;
        if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) return "the soft descriptor limit cannot be raised";
        saved_soft_limit_ = static_cast<long long>(saved);
    }
    const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd < 0) return "cannot open /dev/null";
    held_.push_back(null_fd);
    // Bounded: descriptors are handed out lowest free first.
    for (int i = 0; i < above + 16 && held_.back() <= above; ++i) {
        const int fd = ::fcntl(null_fd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return "cannot duplicate a descriptor";
        held_.push_back(fd);
    }
    return held_.back() > above ? "" : "descriptors did not climb above " + std::to_string(above);
}

DescriptorBallast::~DescriptorBallast() {
    for (int fd : held_) ::close(fd);
    if (saved_soft_limit_ >= 0) {
        rlimit lim{};
        if (::getrlimit(RLIMIT_NOFILE, &lim) == 0) {
            lim.rlim_cur = static_cast<rlim_t>(saved_soft_limit_);
            ::setrlimit(RLIMIT_NOFILE, &lim);
        }
    }
}

}  // namespace orbtest
