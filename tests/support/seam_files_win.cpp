// The seam over the Windows file storage's table of calls, in the programs
// that link the file storage (it is no part of the library).
#include "platform/win/file_calls.h"
#include "support/seam_handles_win.h"
#include "support/seam_hook.h"

namespace orbtest::seam {
namespace {

using orbnet::platform::FileCalls;
using orbnet::platform::files;

// The layer under the fault hooks: the handles of files counted where they
// are made and closed, as the sockets' are (seam_win.cpp).
FileCalls g_real;

HANDLE CreateFileA_inner(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD how,
                         DWORD attributes, HANDLE model) {
    const HANDLE h = g_real.CreateFileA(path, access, share, security, how, attributes, model);
    if (h != INVALID_HANDLE_VALUE) handle_made();
    return h;
}
BOOL CloseHandle_inner(HANDLE h) {
    const BOOL ok = g_real.CloseHandle(h);
    if (ok) handle_closed();
    return ok;
}

void install_file_calls() {
    g_real = files;
    files.CreateFileA = CreateFileA_inner;
    files.CloseHandle = CloseHandle_inner;
    constexpr bool ignored = true;              // a failure the library may ignore by design
    constexpr long long kError = SOCKET_ERROR;  // also INVALID_HANDLE_VALUE and the DWORD all-ones
    constexpr long long kFalse = FALSE;         // also the 0 of a count
    TableFaults faults("files",
                       {
                           {"CreateFileA", kError /* INVALID_HANDLE_VALUE */},
                           {"ReadFile", kFalse},
                           {"WriteFile", kFalse},
                           {"FlushFileBuffers", kFalse},
                           {"GetFileSize", kError /* INVALID_FILE_SIZE */},
                           {"MoveFileExA", kFalse},
                           {"DeleteFileA", kFalse, false, ignored},
                           {"GetFileType", FILE_TYPE_UNKNOWN},
                           {"GetFileAttributesA", kError /* INVALID_FILE_ATTRIBUTES */},
                           {"SetFileAttributesA", kFalse},
                           {"GetFileSecurityA", kFalse},
                           {"SetFileSecurityA", kFalse},
                           {"GetTempFileNameA", kFalse},
                           // A wait between two tries of a move; nothing to fail.
                           {"SleepEx", 0, false, ignored},
                       },
                       {
                           {"CloseHandle", "a handle a close failed to release is not the library's to release otherwise"},
                           {"GetLastError", "reads the error of the call before: nothing to fail"},
                       });
#define ORBTEST_HOOK(entry, real) faults.hook<&FileCalls::entry>(files, #entry);
    ORBNET_WIN_FILE_CALLS(ORBTEST_HOOK)
#undef ORBTEST_HOOK
    // GetTempFileNameA gives a count, of the type a SOCKET has on 32-bit Windows.
#define ORBTEST_COUNTED(entry, real) \
    check_handle_counted<decltype(FileCalls::entry)>("files", #entry, {"CreateFileA"}, {"GetTempFileNameA"});
    ORBNET_WIN_FILE_CALLS(ORBTEST_COUNTED)
#undef ORBTEST_COUNTED
    faults.check_all_used();
}

// Before main, as the other tables' hooks (seam.cpp).
[[maybe_unused]] const bool g_installed = (install(), install_file_calls(), true);

}  // namespace
}  // namespace orbtest::seam
