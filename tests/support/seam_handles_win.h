// Every handle a Windows table of calls makes is counted where it is made
// and where it is closed (handle_made, handle_closed). An entry whose
// result has a handle's type must be counted or named as no handle: a new
// one with neither stops the program at its start, naming it. Shared by
// the seams of the socket table (seam_win.cpp) and of the file storage's
// (seam_files_win.cpp).
#pragma once

#include <winsock2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <type_traits>

namespace orbtest::seam {

template <class F>
struct Result;
template <class R, class... A>
struct Result<R (*)(A...)> {
    using type = R;
};

// counted: the entries with a counting layer; no_handles: results of a
// handle's type that are none (a HANDLE is a plain pointer to the
// compiler, and a SOCKET the unsigned integer of a pointer's size).
template <class F>
void check_handle_counted(const char* table, const char* name, std::initializer_list<const char*> counted,
                          std::initializer_list<const char*> no_handles) {
    using R = typename Result<F>::type;
    if constexpr (std::is_same_v<R, SOCKET> || std::is_same_v<R, HANDLE>) {
        for (const char* c : counted)
            if (std::strcmp(c, name) == 0) return;
        for (const char* none : no_handles)
            if (std::strcmp(none, name) == 0) return;
        std::fprintf(stderr, "seam: %s.%s makes a handle the seam does not count: count it in its seam\n", table, name);
        std::abort();
    }
}

}  // namespace orbtest::seam
