#include "AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

// Per thread, so that the host's other threads (and the test's own
// bookkeeping outside a counted stretch) never show up in the count.
namespace
{
thread_local bool armed = false;
thread_local long allocationCount = 0;
thread_local long releaseCount = 0;

void* allocate (std::size_t size, std::size_t alignment = alignof (std::max_align_t))
{
    if (armed)
        ++allocationCount;

    if (size == 0)
        size = 1;

    void* p = alignment > alignof (std::max_align_t)
                  ? std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc (size);

    if (p == nullptr)
        throw std::bad_alloc();

    return p;
}

void* allocateNoThrow (std::size_t size, std::size_t alignment = alignof (std::max_align_t)) noexcept
{
    try
    {
        return allocate (size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}

void release (void* p) noexcept
{
    if (p == nullptr)
        return;

    if (armed)
        ++releaseCount;

    std::free (p);
}
} // namespace

AllocationCounter::AllocationCounter() noexcept
    : allocationsAtStart (allocationCount), releasesAtStart (releaseCount), wasArmed (armed)
{
    armed = true;
}

AllocationCounter::~AllocationCounter() noexcept { armed = wasArmed; }

long AllocationCounter::allocations() const noexcept { return allocationCount - allocationsAtStart; }
long AllocationCounter::releases() const noexcept { return releaseCount - releasesAtStart; }

//==============================================================================
void* operator new (std::size_t n) { return allocate (n); }
void* operator new[] (std::size_t n) { return allocate (n); }
void* operator new (std::size_t n, const std::nothrow_t&) noexcept { return allocateNoThrow (n); }
void* operator new[] (std::size_t n, const std::nothrow_t&) noexcept { return allocateNoThrow (n); }
void* operator new (std::size_t n, std::align_val_t a) { return allocate (n, (std::size_t) a); }
void* operator new[] (std::size_t n, std::align_val_t a) { return allocate (n, (std::size_t) a); }
void* operator new (std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return allocateNoThrow (n, (std::size_t) a); }
void* operator new[] (std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return allocateNoThrow (n, (std::size_t) a); }

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }

// Code built with sized deallocation (gcc's default, and so the system's gtest)
// calls these; without sized deallocation <new> does not declare them.
#if ! __cpp_sized_deallocation
void operator delete (void* p, std::size_t) noexcept;
void operator delete[] (void* p, std::size_t) noexcept;
void operator delete (void* p, std::size_t, std::align_val_t) noexcept;
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept;
#endif

void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
