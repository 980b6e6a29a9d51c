// The table of real Windows file calls, each behind a thunk of the table's
// calling convention.
#include "platform/win/file_calls.h"

namespace orbnet::platform {

FileCalls files = {ORBNET_WIN_FILE_CALLS(ORBNET_CALL_THUNK)};

}  // namespace orbnet::platform
