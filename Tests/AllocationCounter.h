#pragma once

// Counts heap allocations and releases made on the calling thread while an
// AllocationCounter is alive. Linking AllocationCounter.cpp replaces the
// global operator new and delete of the whole test program, so only test
// programs that check real-time safety link it.
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter() noexcept;

    long allocations() const noexcept;
    long releases() const noexcept;
    long total() const noexcept { return allocations() + releases(); }

private:
    long allocationsAtStart, releasesAtStart;
    bool wasArmed;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;
};
