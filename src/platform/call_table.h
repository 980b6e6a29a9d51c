// How the platform layer's tables of calls are written: each table is one
// list of lines X(name, real), the entry's name and the real function it
// starts out with. The table's struct, its defaults and the names the tests
// fault it by all come from that one list, so no entry can be declared in
// one place and filled in, or left out, in another.
#pragma once

namespace orbnet::platform {

// The type of an entry: the real function's, as a plain pointer of the
// default calling convention and without noexcept, so that a test's
// replacement is an ordinary function. A platform whose calls have a
// calling convention of their own adds its overload (win/calls.h).
// (Deduced from a call rather than named as a template argument, which
// would drop the attributes a C library declares its functions with, and
// say so.) Only declared: it is used in decltype alone.
template <class R, class... A>
auto plain_call(R (*)(A...)) -> R (*)(A...);
template <class R, class... A>
auto plain_call(R (*)(A...) noexcept) -> R (*)(A...);

}  // namespace orbnet::platform

// One member of a table's struct.
#define ORBNET_CALL_ENTRY(name, real) decltype(::orbnet::platform::plain_call(&real)) name;
// One default: the real function itself, where it has the entry's type.
#define ORBNET_CALL_DIRECT(name, real) &real,
// One default: a thunk of the entry's type around the real function, where
// the real one differs from it (another calling convention) or is declared
// for import from another module.
#define ORBNET_CALL_THUNK(name, real) [](auto... a) { return real(a...); },
