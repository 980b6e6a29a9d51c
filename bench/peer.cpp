#include "peer.h"

#include <cstdio>
#include <vector>

#include "cpus.h"

namespace bench {
namespace {

int g_peer_cpu = -1;      // -1: no pinning
std::vector<int> g_cpus;  // the CPUs the process may use, the last first (empty: no pinning)
char g_description[96];

}  // namespace

const char* pin_main_thread(bool on) {
    if (!on) return "off";
    std::vector<int> cpus = allowed_cpus();
    if (cpus.empty()) return "off (affinity unknown)";
    if (cpus.size() < 2) return "off (one CPU)";
    const int last = cpus[cpus.size() - 1], before = cpus[cpus.size() - 2];
    g_cpus.assign(cpus.rbegin(), cpus.rend());
    pin_current_thread(before);
    g_peer_cpu = last;
    std::snprintf(g_description, sizeof g_description, "this thread on CPU %d, the peer on CPU %d", before, last);
    return g_description;
}

void pin_peer_thread() {
    if (g_peer_cpu >= 0) pin_current_thread(g_peer_cpu);
}

bool pinning_on() { return !g_cpus.empty(); }

void pin_pair_thread(int index, bool peer) {
    if (g_cpus.empty()) return;
    const std::size_t slot = 2 * static_cast<std::size_t>(index) + (peer ? 0 : 1);
    pin_current_thread(g_cpus[slot % g_cpus.size()]);
}

}  // namespace bench
