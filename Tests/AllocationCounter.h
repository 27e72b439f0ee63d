#pragma once

// Counts heap calls made on the calling thread while an AllocationCounter is
// alive: every allocation and release, whichever way it is asked for (new,
// new[], the aligned forms, malloc, calloc, realloc, aligned_alloc,
// posix_memalign, memalign, valloc, and whatever the C library allocates for
// itself, such as strdup). JUCE's buffers allocate with malloc and calloc, so
// replacing operator new alone would miss them.
//
// Linking AllocationCounter.cpp makes the whole test program count:
// - in a plain build it replaces the C library's malloc family (glibc lets a
//   program do so), and every operator new reaches it through malloc;
// - under AddressSanitizer or ThreadSanitizer, which own the heap themselves,
//   it installs the sanitizer's allocation hooks instead, which see the same
//   calls (a realloc there counts as an allocation and a release).
// Only test programs that check real-time safety link it.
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
