// The fault guard on 64-bit Windows, through the unwind data of one small
// function. x64 has no exception chain on the stack: the system finds a
// frame's handler in the unwind tables of the code the frame belongs to.
// So the guarded call goes through a trampoline written in assembly whose
// unwind data names a handler of its own. When an exception inside the
// body reaches that handler, it unwinds every frame between the fault and
// the trampoline (restoring the registers they saved) and resumes at the
// trampoline's failure return. Exceptions outside a guarded body never
// meet the handler and go on to the host's handlers. No system call and no
// process-wide state: entering a guard is one extra call. A guard page the
// body touched is a guard page again when the guard returns (guard_page.h).
#include "platform/win/fault_codes.h"
#include "platform/win/guard_page.h"
#include "platform/win/win.h"

extern "C" {
// Calls body(context) and returns 1, or 0 when the handler unwound it.
int orbnet_guard_trampoline(orbnet::platform::GuardedBody body, void* context);
// Where the handler resumes the trampoline's frame: its failure return.
void orbnet_guard_failure_return();
EXCEPTION_DISPOSITION orbnet_guard_handler(EXCEPTION_RECORD* record, void* frame, CONTEXT* context,
                                           DISPATCHER_CONTEXT* dispatch);
}

// Microsoft x64 calling convention: body in rcx, context in rdx. The frame
// keeps the 32 bytes of argument space every callee may use, and 8 more so
// that the stack is 16-byte aligned at the call.
__asm__(
    ".text\n"
    ".globl orbnet_guard_trampoline\n"
    ".def orbnet_guard_trampoline; .scl 2; .type 32; .endef\n"
    ".seh_proc orbnet_guard_trampoline\n"
    "orbnet_guard_trampoline:\n"
    "  subq $40, %rsp\n"
    "  .seh_stackalloc 40\n"
    "  .seh_endprologue\n"
    "  .seh_handler orbnet_guard_handler, @except\n"
    "  movq %rcx, %rax\n"
    "  movq %rdx, %rcx\n"
    "  callq *%rax\n"
    "  movl $1, %eax\n"
    "  addq $40, %rsp\n"
    "  ret\n"
    ".globl orbnet_guard_failure_return\n"
    "orbnet_guard_failure_return:\n"
    "  xorl %eax, %eax\n"
    "  addq $40, %rsp\n"
    "  ret\n"
    ".seh_endproc\n");

namespace orbnet::platform {

bool run_guarded(GuardedBody body, void* context) noexcept { return orbnet_guard_trampoline(body, context) != 0; }

}  // namespace orbnet::platform

// Called by the system while it looks for a handler for an exception raised
// inside the trampoline's call (only then: the unwind data asks for no calls
// while unwinding). frame is the trampoline's frame.
extern "C" EXCEPTION_DISPOSITION orbnet_guard_handler(EXCEPTION_RECORD* record, void* frame, CONTEXT* context,
                                                      DISPATCHER_CONTEXT* dispatch) {
    if (record->ExceptionFlags & EXCEPTION_UNWIND) return ExceptionContinueSearch;
    if (!orbnet::platform::guard_absorbs(record->ExceptionCode)) return ExceptionContinueSearch;
    orbnet::platform::rearm_guard_page(record);
    // Does not return: the frames below are unwound and the trampoline's
    // frame resumes at its failure return.
    ::RtlUnwindEx(frame, reinterpret_cast<void*>(&orbnet_guard_failure_return), record, nullptr, context,
                  dispatch->HistoryTable);
    return ExceptionContinueSearch;
}
