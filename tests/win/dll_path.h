// Where the test programs find orbnet.dll: beside themselves. The build
// puts every program beside its DLL; the programs that test the DLL's
// promises run beside the shipped one, installed and stripped
// (tests/win/CMakeLists.txt).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

inline std::string dll_beside_program() {
    char path[MAX_PATH];
    DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
    std::string dir(path, n < sizeof path ? n : 0);
    std::string::size_type slash = dir.find_last_of("\\/");
    dir.resize(slash == std::string::npos ? 0 : slash + 1);
    return dir + "orbnet.dll";
}
