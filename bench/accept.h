// The accept scenario's batches, shared with the scenario that accepts
// with many endpoints open.
#pragma once

#include "scenarios.h"

namespace bench {

// `accepts` accepts of queued connections on a listener of the batch's
// own: microseconds per accept.
double accept_library_batch(long accepts);
double accept_raw_batch(long accepts);

// The accepts per batch: the options' count, or full or quick, in whole
// groups of queued connections.
long accepts_for(const Options& options, long full, long quick);

}  // namespace bench
