// The platform-independent wrappers over run_guarded: a body's result, or
// the failure result when it faulted. The property blocks, below the
// exports, use them too (frame/guard.h adds the exports' opener socket).
#pragma once

#include <type_traits>

#include "platform/platform.h"

namespace orbnet::platform {

// Runs body() under the guard and returns what it returned, or failure when
// it faulted. Objects with destructors must live outside the body:
// a fault abandons the body's frame without unwinding it.
template <class R, class Body>
R guarded(R failure, Body&& body) noexcept {
    struct Call {
        std::remove_reference_t<Body>* body;
        R result;
    };
    Call call{&body, failure};
    const bool finished = platform::run_guarded(
        [](void* context) {
            Call* c = static_cast<Call*>(context);
            c->result = (*c->body)();
        },
        &call);
    return finished ? call.result : failure;
}

// The same for operations without a result.
template <class Body>
void guarded_void(Body&& body) noexcept {
    platform::run_guarded(
        [](void* context) { (*static_cast<std::remove_reference_t<Body>*>(context))(); },
        &body);
}

}  // namespace orbnet::platform
