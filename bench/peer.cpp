#include "peer.h"

#include <pthread.h>
#include <sched.h>

#include <cstdio>
#include <vector>

namespace bench {
namespace {

int g_peer_cpu = -1;      // -1: no pinning
std::vector<int> g_cpus;  // the CPUs the process may use, the last first (empty: no pinning)
char g_description[96];

void pin_to(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

}  // namespace

const char* pin_main_thread(bool on) {
    if (!on) return "off";
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return "off (affinity unknown)";
    int last = -1, before = -1;
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        before = last;
        last = cpu;
        cpus.insert(cpus.begin(), cpu);
    }
    if (before < 0) return "off (one CPU)";
    g_cpus = cpus;
    pin_to(before);
    g_peer_cpu = last;
    std::snprintf(g_description, sizeof g_description, "this thread on CPU %d, the peer on CPU %d", before, last);
    return g_description;
}

void pin_peer_thread() {
    if (g_peer_cpu >= 0) pin_to(g_peer_cpu);
}

bool pinning_on() { return !g_cpus.empty(); }

void pin_pair_thread(int index, bool peer) {
    if (g_cpus.empty()) return;
    const std::size_t slot = 2 * static_cast<std::size_t>(index) + (peer ? 0 : 1);
    pin_to(g_cpus[slot % g_cpus.size()]);
}

}  // namespace bench
