// The heap the property block tests put in the table of allocators in
// place of the runtime heap: the heap beneath, with a count of live blocks
// and a way to make one call fail.
#pragma once

namespace testheap {

// Makes the nth allocation or resize from now fail (1: the next one);
// 0 lets every call succeed again. Only one call fails.
void fail_call(int n);

// Blocks allocated and not yet released.
long live_blocks();

}  // namespace testheap
