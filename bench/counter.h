// The processor's count of instructions retired in user mode, where the
// kernel offers it (virtual machines often do not; callgrind then counts).
#pragma once

namespace bench {

class InstructionCounter {
public:
    InstructionCounter();
    ~InstructionCounter();
    InstructionCounter(const InstructionCounter&) = delete;
    InstructionCounter& operator=(const InstructionCounter&) = delete;

    bool available() const { return fd_ >= 0; }
    void start();
    // Instructions since start(), or -1 when not available.
    long long stop();

private:
    int fd_ = -1;
};

}  // namespace bench
