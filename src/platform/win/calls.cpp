// The table of real Windows calls, each behind a thunk of the table's
// calling convention.
#include "platform/win/calls.h"

namespace orbnet::platform {

SystemCalls sys = {ORBNET_WIN_CALLS(ORBNET_CALL_THUNK)};

}  // namespace orbnet::platform
