// A C++ program that finds orbnet as an installed CMake package: the header
// in C++, and one datagram to its own endpoint with the sender report.
#include <orbnet.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

bool check(bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "consumer: %s failed\n", what);
    return ok;
}

bool exchange(OrbNetHandle endpoint, const OrbNetAddr& where) {
    const std::string text = "datagram from a C++ consumer";
    const int size = static_cast<int>(text.size());
    if (!check(OrbNetDgSend(where, text.data(), size) == size, "OrbNetDgSend")) return false;

    std::array<char, 512> buffer{};
    OrbNetAddr from{};
    const int got = OrbNetDgRecv(endpoint, buffer.data(), static_cast<int>(buffer.size()), &from, 10);
    if (!check(got == size && std::memcmp(buffer.data(), text.data(), text.size()) == 0, "OrbNetDgRecv"))
        return false;
    // OrbNetDgSend leaves from a socket of its own, never the endpoint's port.
    if (!check(std::strcmp(from.host, "127.0.0.1") == 0 && from.port > 0 && from.port != where.port,
               "the sender report"))
        return false;
    std::printf("consumer: datagram from %s:%d ok\n", from.host, static_cast<int>(from.port));
    return true;
}

}  // namespace

int main() {
    if (!check(OrbNetInit() == 1, "OrbNetInit")) return 1;

    // A port in a high range, starting from the clock; a taken one moves on.
    const auto start = static_cast<unsigned>(std::time(nullptr));
    OrbNetAddr where{};
    OrbNetHandle endpoint = ORBNET_FAILED;
    for (unsigned i = 0; i < 200 && endpoint == ORBNET_FAILED; ++i) {
        FillAddr(&where, "127.0.0.1", 20000 + static_cast<int>((start + i * 89u) % 40000u));
        endpoint = OrbNetServerDgStart(where);
    }
    bool ok = check(endpoint != ORBNET_FAILED, "OrbNetServerDgStart") && exchange(endpoint, where);

    OrbNetServerDgStop(endpoint);
    ok = check(OrbNetDone() == 0, "OrbNetDone") && ok;
    return ok ? 0 : 1;
}
