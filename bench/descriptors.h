// The descriptor limit, for the scenarios that hold thousands of sockets.
#pragma once

#include <string>

namespace bench {

// Raises the limit on open descriptors to at least `needed`: the soft limit
// up to the hard one, and the hard one too where the process may (root).
// Returns an empty text when the limit is enough, else why it is not.
std::string raise_descriptor_limit(long needed);

}  // namespace bench
