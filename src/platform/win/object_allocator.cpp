// The DLL's object allocator, which stream records come from, without a C++
// exception inside: the runtime's own allocation that returns null calls
// the throwing one and catches its bad_alloc, and the 32-bit DLL registers
// no unwind tables for a throw to find (src/CMakeLists.txt says why). The
// runtime is the DLL's own copy and nothing installs a new-handler in it,
// so failing at once is what the runtime's version does too; its delete is
// free().
#include <cstdlib>
#include <new>

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
