// The second thread of a scenario, where the peer side runs. With pinning
// on, this thread and the peer stay on two CPUs of their own for the whole
// run: loopback figures otherwise jump between modes depending on where the
// scheduler happens to place the two threads.
#pragma once

#include <thread>
#include <utility>

namespace bench {

// Chooses the two CPUs (the last two the process may use) and pins the
// calling thread to the first. Returns a description for the report, or
// why pinning is off.
const char* pin_main_thread(bool on);

// Pins the calling thread to the peer's CPU (nothing when pinning is off).
void pin_peer_thread();

// For scenarios with many client and peer threads: pins the calling thread
// as the client or the peer of pair `index`. The pairs take the CPUs the
// process may use two at a time, from the last: pair 0 where the other
// scenarios run (its peer on the peer's CPU, its client on this thread's),
// pair 1 on the two before, and round again. With two CPUs every client
// shares one and every peer the other.
void pin_pair_thread(int index, bool peer);

// Whether pinning is on (asked for, and the process may use two CPUs).
bool pinning_on();

template <class Body>
std::thread start_peer(Body body) {
    return std::thread([body = std::move(body)]() mutable {
        pin_peer_thread();
        body();
    });
}

}  // namespace bench
