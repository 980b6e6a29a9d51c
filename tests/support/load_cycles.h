// What a host does with the library in each load and unload cycle of the
// load-cycle tests (tests/dlopen/cycles_test.cpp on Linux,
// tests/win/load_cycles_test.cpp on Windows): starts it, makes one
// exchange on loopback (a listener, a connection to it, a return code each
// way), asks for a name text, releases everything and stops it. The
// functions come from the loaded library by name, as a host finds them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "orbnet.h"

namespace orbtest {

// The heap is read after kLoadCyclesSettled cycles and again after
// kLoadCycles; the later cycles may add kLoadCycleAllowance bytes in all.
constexpr int kLoadCyclesSettled = 50;
constexpr int kLoadCycles = 300;
constexpr long long kLoadCycleAllowance = 4096;

struct Exports {
    decltype(&OrbNetInit) init;
    decltype(&OrbNetDone) done;
    decltype(&FillAddr) fill_addr;
    decltype(&OrbNetServerStart) server_start;
    decltype(&OrbNetConnect) connect;
    decltype(&OrbNetServerWaitForConnection) wait_for_connection;
    decltype(&OrbNetSendRetCode) send_ret_code;
    decltype(&OrbNetRecvRetCode) recv_ret_code;
    decltype(&OrbNetIP2Name) ip_to_name;
    decltype(&OrbNetCloseConnection) close_connection;
    decltype(&OrbNetServerStop) server_stop;
};

// Looks every export up with find(name) (a void* or function pointer);
// false when one is missing.
template <class Find>
bool find_exports(Exports* x, Find find) {
    bool all = true;
    auto get = [&](auto& slot, const char* name) {
        auto p = find(name);
        all = all && p != nullptr;
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(reinterpret_cast<void (*)()>(p));
    };
    get(x->init, "OrbNetInit");
    get(x->done, "OrbNetDone");
    get(x->fill_addr, "FillAddr");
    get(x->server_start, "OrbNetServerStart");
    get(x->connect, "OrbNetConnect");
    get(x->wait_for_connection, "OrbNetServerWaitForConnection");
    get(x->send_ret_code, "OrbNetSendRetCode");
    get(x->recv_ret_code, "OrbNetRecvRetCode");
    get(x->ip_to_name, "OrbNetIP2Name");
    get(x->close_connection, "OrbNetCloseConnection");
    get(x->server_stop, "OrbNetServerStop");
    return all;
}

// One cycle's use; "" when every step gave its success result, else the
// step that did not. port_of(socket) reads the port (host order) a
// listening socket was bound to.
inline std::string use_once(const Exports& x, int (*port_of)(std::uint32_t socket)) {
    if (x.init() != 1) return "OrbNetInit";
    std::string failed;
    OrbNetAddr local;
    x.fill_addr(&local, "127.0.0.1", 0);
    OrbNetHandle server = x.server_start(local);
    OrbNetHandle client = nullptr;
    OrbNetHandle accepted = nullptr;
    if (server == ORBNET_FAILED) {
        failed = "OrbNetServerStart";
    } else {
        OrbNetAddr peer;
        x.fill_addr(&peer, "127.0.0.1", port_of(server->socket));
        client = x.connect(peer, 10);
        accepted = client == ORBNET_FAILED || client == ORBNET_TIMED_OUT ? nullptr : x.wait_for_connection(server, 10);
        if (!accepted || accepted == ORBNET_FAILED || accepted == ORBNET_TIMED_OUT) {
            failed = "OrbNetConnect, OrbNetServerWaitForConnection";
        } else if (x.send_ret_code(client, 42) != 40 || x.recv_ret_code(accepted) != 42 ||
                   x.send_ret_code(accepted, 7) != 40 || x.recv_ret_code(client) != 7) {
            failed = "the return codes";
        } else {
            const unsigned char loopback[4] = {127, 0, 0, 1};  // network byte order
            std::uint32_t address;
            std::memcpy(&address, loopback, sizeof address);
            if (!x.ip_to_name(address)) failed = "OrbNetIP2Name";
        }
        x.close_connection(accepted);
        x.close_connection(client);
        x.server_stop(server);
    }
    if (x.done() != 0 && failed.empty()) failed = "OrbNetDone";
    return failed;
}

}  // namespace orbtest
