// The seam over the POSIX file storage's table of calls, in the programs
// that link the file storage (it is no part of the library).
#include "platform/posix/file_calls.h"
#include "support/seam_hook.h"

namespace orbtest::seam {
namespace {

using orbnet::platform::FileCalls;
using orbnet::platform::files;

// The layer under the fault hooks: the file storage's descriptors counted
// where they are made and closed, as the sockets' are (seam_posix.cpp).
FileCalls g_real;

int open_inner(const char* path, int flags, mode_t mode) {
    const int fd = g_real.open(path, flags, mode);
    if (fd >= 0) handle_made();
    return fd;
}
int close_inner(int fd) {
    const int r = g_real.close(fd);
    if (r == 0) handle_closed();
    return r;
}

void install_file_calls() {
    g_real = files;
    files.open = open_inner;
    files.close = close_inner;
    constexpr bool interruptible = true;
    constexpr bool ignored = true;  // a failure the library may ignore by design
    TableFaults faults("files",
                       {
                           {"open", -1, interruptible},
                           {"read", -1, interruptible},
                           {"write", -1, interruptible},
                           {"fsync", -1},
                           {"fstat", -1},
                           {"rename", -1},
                           {"unlink", -1, false, ignored},
                           {"stat", -1},
                           {"readlink", -1},
                           {"fchmod", -1},
                           {"fchown", -1},
                       },
                       {
                           {"close", "Linux releases the descriptor whatever close reports: nothing to do otherwise"},
                       });
#define ORBTEST_HOOK(entry, real) faults.hook<&FileCalls::entry>(files, #entry);
    ORBNET_POSIX_FILE_CALLS(ORBTEST_HOOK)
#undef ORBTEST_HOOK
    faults.check_all_used();
}

// Before main, as the other tables' hooks (seam.cpp).
[[maybe_unused]] const bool g_installed = (install(), install_file_calls(), true);

}  // namespace
}  // namespace orbtest::seam
