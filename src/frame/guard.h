// The fault guard around exported operations: a bad caller pointer inside
// the body ends the operation with its failure result instead of reaching
// the host (platform/guarded.h). The library is built without C++
// exceptions: nothing in it throws, so the guard has none to catch.
#pragma once

#include "platform/guarded.h"
#include "platform/platform.h"

namespace orbnet {

// guarded and guarded_void, as the exports call them.
using platform::guarded;
using platform::guarded_void;

// A socket an opening operation created and has not yet handed to a record.
// It lives outside the guarded body, so a failure anywhere, a fault
// included, still closes it.
class PendingSocket {
public:
    PendingSocket() = default;
    PendingSocket(const PendingSocket&) = delete;
    PendingSocket& operator=(const PendingSocket&) = delete;
    ~PendingSocket() {
        if (sock_ != platform::kNoSocket) platform::close_socket(sock_);
    }

    // Keeps s (kNoSocket included) and returns it.
    platform::Socket hold(platform::Socket s) {
        sock_ = s;
        return s;
    }
    platform::Socket get() const { return sock_; }
    // Hands the socket over to its record: it is no longer closed here.
    platform::Socket release() {
        platform::Socket s = sock_;
        sock_ = platform::kNoSocket;
        return s;
    }

private:
    // volatile: the body may be abandoned between two stores, and the value
    // must be in memory, not a register, when that happens.
    volatile platform::Socket sock_ = platform::kNoSocket;
};

}  // namespace orbnet
