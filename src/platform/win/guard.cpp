// The fault guard over structured exceptions, without compiler support for
// __try (32-bit mingw has none). Each guarded body links a frame handler
// into the thread's exception chain, as __try does: an exception raised
// inside the body (fault_codes.h says which) reaches it first, unwinds the
// frames between the fault and the guard and resumes after the body.
// Faults outside a guarded body, and the exceptions the guard leaves alone,
// go on to the host's handlers. No system call and no process-wide state:
// entering a guard costs a few stores. A guard page the body touched is a
// guard page again when the guard returns (guard_page.h).
#include "platform/win/exception_chain.h"
#include "platform/win/fault_codes.h"
#include "platform/win/guard_page.h"
#include "platform/win/win.h"

namespace orbnet::platform {
namespace {

struct GuardRecord {
    EXCEPTION_REGISTRATION_RECORD link;  // what the system walks; must come first
    void* resume[5];                     // __builtin_setjmp's resume point
};

// RtlUnwind is not bound to keep the registers a caller expects preserved
// (the C runtime's own unwind helper saves them all around the call, EBP
// included), so it is called with all of them saved here.
void unwind_to(EXCEPTION_REGISTRATION_RECORD* frame, EXCEPTION_RECORD* record) {
    void* target = frame;
    void* exception = record;
    void* fn = reinterpret_cast<void*>(&::RtlUnwind);
    __asm__ __volatile__(
        "pushl %%ebp\n\t"
        "pushl $0\n\t"   // ReturnValue
        "pushl %1\n\t"   // ExceptionRecord
        "pushl $0\n\t"   // TargetIp: RtlUnwind returns here
        "pushl %0\n\t"   // TargetFrame
        "call *%2\n\t"   // stdcall: pops its four arguments
        "popl %%ebp"
        : "+a"(target), "+c"(exception), "+d"(fn)
        :
        : "ebx", "esi", "edi", "memory", "cc");
}

}  // namespace

// The handler, by a name of its own so the assembler can declare it a safe
// exception handler: Windows calls a frame handler only when its image
// lists it as one (or has no such list, and is not marked as having none).
extern "C" EXCEPTION_DISPOSITION NTAPI orbnet_guard_handler(EXCEPTION_RECORD* record, void* frame, CONTEXT*,
                                                             void*) __asm__("orbnet_guard_handler");
#if defined(__clang__)
__asm__(".safeseh orbnet_guard_handler");
#endif

extern "C" EXCEPTION_DISPOSITION NTAPI orbnet_guard_handler(EXCEPTION_RECORD* record, void* frame, CONTEXT*,
                                                             void*) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
    if (!guard_absorbs(record->ExceptionCode)) return ExceptionContinueSearch;
    rearm_guard_page(record);
    auto* guard = static_cast<GuardRecord*>(frame);
    // Frames registered inside the body (system code it called) get their
    // unwind calls; then the chain ends at this guard's record.
    unwind_to(&guard->link, record);
    __builtin_longjmp(guard->resume, 1);
}

bool run_guarded(GuardedBody body, void* context) noexcept {
    GuardRecord guard;
    guard.link.Next = chain_head();
    guard.link.Handler = orbnet_guard_handler;
    if (__builtin_setjmp(guard.resume) != 0) {
        // Resumed from the handler: this guard's record is the head of the
        // chain; take it off.
        set_chain_head(guard.link.Next);
        return false;
    }
    set_chain_head(&guard.link);
    body(context);
    set_chain_head(guard.link.Next);
    return true;
}

}  // namespace orbnet::platform
