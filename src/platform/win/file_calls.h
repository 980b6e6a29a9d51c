// Every Windows call of the file storage (file.cpp) goes through this
// table, as the socket calls go through calls.h's: tests put their own in
// place to make any of them fail or be interrupted. It is linked only with
// the file storage. The library never changes it.
//
// A new call is one line of ORBNET_WIN_FILE_CALLS: its entry's name and the
// real function (call_table.h makes the rest from it).
#pragma once

#include "platform/win/calls.h"

#define ORBNET_WIN_FILE_CALLS(X)                        \
    X(CreateFileA, ::CreateFileA)                       \
    X(ReadFile, ::ReadFile)                             \
    X(WriteFile, ::WriteFile)                           \
    X(FlushFileBuffers, ::FlushFileBuffers)             \
    X(CloseHandle, ::CloseHandle)                       \
    X(GetFileSize, ::GetFileSize)                       \
    X(MoveFileExA, ::MoveFileExA)                       \
    X(DeleteFileA, ::DeleteFileA)                       \
    X(GetLastError, ::GetLastError)                     \
    X(GetFileType, ::GetFileType)                       \
    X(GetFileAttributesA, ::GetFileAttributesA)         \
    X(SetFileAttributesA, ::SetFileAttributesA)         \
    X(GetFileSecurityA, ::GetFileSecurityA)             \
    X(SetFileSecurityA, ::SetFileSecurityA)             \
    X(GetTempFileNameA, ::GetTempFileNameA)             \
    X(SleepEx, ::SleepEx)

namespace orbnet::platform {

struct FileCalls {
    ORBNET_WIN_FILE_CALLS(ORBNET_CALL_ENTRY)
};

extern FileCalls files;

}  // namespace orbnet::platform
