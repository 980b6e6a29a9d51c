// Loads each library named on the command line with dlopen, in order, and
// then calls the last one's name export, as a host that loads orbnet late
// does. Exit status: 0 all loaded and the call answered, 1 a dlopen failed
// (dlerror's text on stderr), 2 the call did not answer.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    void* last = nullptr;
    for (int i = 1; i < argc; ++i) {
        last = ::dlopen(argv[i], RTLD_NOW | RTLD_LOCAL);
        if (!last) {
            std::fprintf(stderr, "%s\n", ::dlerror());
            return 1;
        }
    }
    if (!last) return 2;
    auto init = reinterpret_cast<int (*)()>(::dlsym(last, "OrbNetInit"));
    auto ip2name = reinterpret_cast<const char* (*)(std::uint32_t)>(::dlsym(last, "OrbNetIP2Name"));
    if (!init || !ip2name || init() != 1) return 2;
    const unsigned char doc[4] = {192, 0, 2, 7};  // a documentation address: no name, its dotted text
    std::uint32_t a;
    std::memcpy(&a, doc, 4);
    const char* text = ip2name(a);
    return text && std::strcmp(text, "192.0.2.7") == 0 ? 0 : 2;
}
