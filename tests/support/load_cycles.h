// What a host does with the library in each load and unload cycle of the
// load-cycle tests (tests/dlopen/cycles_test.cpp on Linux,
// tests/win/load_cycles_test.cpp on Windows): starts it, makes one
// exchange on loopback (a listener, a connection to it, a return code each
// way), asks for a name text, releases everything and stops it; or has a
// thread that outlives every cycle take a name text and hold it over the
// unload. The functions come from the loaded library by name, as a host
// finds them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

#include "orbnet.h"

namespace orbtest {

// The heap is read after kLoadCyclesSettled cycles and again after
// kLoadCycles. Between the two, fewer allocations than one in every ten
// cycles may stay (what the system keeps now and then): one lost in each
// load or unload, however small, is one per cycle.
constexpr int kLoadCyclesSettled = 50;
constexpr int kLoadCycles = 300;
constexpr long long kLoadCycleAllowedBlocks = (kLoadCycles - kLoadCyclesSettled) / 10;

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

// A thread of the host's that runs through every cycle and, when asked,
// takes a name text from the library loaded then, keeping it as the
// library is unloaded (what a pool thread of a plug-in host does).
class TextHolder {
public:
    TextHolder() : thread_([this] { serve(); }) {}
    ~TextHolder() {
        ask(nullptr);
        thread_.join();
    }
    TextHolder(const TextHolder&) = delete;
    TextHolder& operator=(const TextHolder&) = delete;

    // The text the thread's OrbNetIP2Name of 127.0.0.1 through ip_to_name
    // gave it (null for none).
    const char* take_text(decltype(&OrbNetIP2Name) ip_to_name) { return ask(ip_to_name); }

private:
    // Hands the thread its call (null: end) and waits for its answer.
    const char* ask(decltype(&OrbNetIP2Name) call) {
        std::unique_lock<std::mutex> lock(mutex_);
        call_ = call;
        asked_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !asked_; });
        return answered_;
    }
    void serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return asked_; });
            const auto call = call_;
            if (call) {
                const unsigned char loopback[4] = {127, 0, 0, 1};  // network byte order
                std::uint32_t address;
                std::memcpy(&address, loopback, sizeof address);
                answered_ = call(address);
            }
            asked_ = false;
            changed_.notify_all();
            if (!call) return;
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    decltype(&OrbNetIP2Name) call_ = nullptr;
    bool asked_ = false;
    const char* answered_ = nullptr;
    std::thread thread_;
};

// One cycle's use with the text held: the library started, the holder's
// text taken, the library stopped, the text still as it was (it stays
// valid until the unload); "" when every step gave its success result.
inline std::string hold_text_once(const Exports& x, TextHolder* holder) {
    if (x.init() != 1) return "OrbNetInit";
    const char* text = holder->take_text(x.ip_to_name);
    const std::string taken = text ? text : "";
    std::string failed = taken.empty() ? "OrbNetIP2Name on the holding thread" : "";
    if (x.done() != 0 && failed.empty()) failed = "OrbNetDone";
    if (failed.empty() && taken != text) failed = "the held text changed before the unload";
    return failed;
}

}  // namespace orbtest
