// The library's side of the scenarios: endpoints opened through orbnet's
// exports only. Every step that fails ends the program.
#pragma once

#include "orbnet.h"

namespace lib {

// The address record for 127.0.0.1 and a port.
OrbNetAddr loopback(int port);

// A listening endpoint on 127.0.0.1 with a port of the system's choosing.
OrbNetHandle listen_loopback(int* port);

// A connected client and the accepted server side of it.
struct Pair {
    OrbNetHandle client = nullptr;
    OrbNetHandle server = nullptr;
};
Pair connect_pair();
void close_pair(Pair& pair);

}  // namespace lib
