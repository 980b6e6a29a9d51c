// No instruction counter on Windows: the guard's row gives its time alone
// (bench/count_guard_instructions.sh counts on Linux).
#include "counter.h"

namespace bench {

InstructionCounter::InstructionCounter() = default;
InstructionCounter::~InstructionCounter() = default;
void InstructionCounter::start() {}
long long InstructionCounter::stop() { return -1; }

}  // namespace bench
