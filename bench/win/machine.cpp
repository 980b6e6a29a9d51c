// The machine from the registry and the system's version; under wine, the
// wine version too (its figures are wine's, not Windows').
#include <windows.h>

#include "machine.h"

namespace bench {

std::string processor_name() {
    HKEY key;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_READ,
                        &key) != ERROR_SUCCESS)
        return "unknown processor";
    char name[128] = {};
    DWORD size = sizeof name - 1;
    const bool found = ::RegQueryValueExA(key, "ProcessorNameString", nullptr, nullptr,
                                          reinterpret_cast<BYTE*>(name), &size) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    return found ? name : "unknown processor";
}

std::string system_name() {
    // GetVersion reports at most 6.2 to programs without a manifest; the
    // figure only tells the report's readers what ran.
    const DWORD version = ::GetVersion();
    std::string text = "Windows " + std::to_string(version & 0xFF) + "." + std::to_string(version >> 8 & 0xFF);
    using WineVersion = const char*(__cdecl*)();
    HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    FARPROC found = ntdll ? ::GetProcAddress(ntdll, "wine_get_version") : nullptr;
    if (found) text += " (wine " + std::string(reinterpret_cast<WineVersion>(reinterpret_cast<void*>(found))()) + ")";
    return text;
}

}  // namespace bench
