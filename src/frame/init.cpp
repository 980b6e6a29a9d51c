// Start-up and shut-down of the socket layer, and the placeholders.
#include "orbnet.h"
#include "platform/platform.h"

extern "C" ORBNET_API int ORBNET_CALL OrbNetInit(void) { return orbnet::platform::layer_start() == 0 ? 1 : 0; }

extern "C" ORBNET_API int ORBNET_CALL OrbNetDone(void) { return orbnet::platform::layer_stop() == 0 ? 0 : -1; }

// Reserved names kept for callers that link against them. With the C
// calling convention the caller removes whatever it passed, so they may
// ignore it.
extern "C" ORBNET_API int ORBNET_CALL OrbNetReadToFile(void) { return 0; }
extern "C" ORBNET_API int ORBNET_CALL OrbNetSendFile(void) { return 0; }
