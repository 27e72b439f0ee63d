#include "AllocationCounter.h"
#include "SanitizerHeap.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>

// Per thread, so that the host's other threads (and the test's own
// bookkeeping outside a counted stretch) never show up in the count. The
// variables are plain zero-initialised thread-locals of the program itself:
// reading them never allocates, so the heap functions below may use them.
namespace
{
thread_local bool armed = false;
thread_local long allocationCount = 0;
thread_local long releaseCount = 0;

inline void countAllocation() noexcept
{
    if (armed)
        ++allocationCount;
}

inline void countRelease() noexcept
{
    if (armed)
        ++releaseCount;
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

#if SPINDREL_SANITIZER_OWNS_THE_HEAP
//==============================================================================
// The sanitizer's allocator serves malloc, operator new and the rest alike and
// reports each successful allocation and each release of a non-null pointer
// to these hooks. Replacing malloc here would take the heap away from it.
namespace
{
void onAllocation (const volatile void*, std::size_t) { countAllocation(); }
void onRelease (const volatile void*) { countRelease(); }

[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocation, onRelease);
} // namespace

#else
//==============================================================================
// glibc supports replacing its malloc family from the program: every library,
// the C library's own functions included, then calls these. The real
// allocator stays reachable under its __libc_ names, so nothing here needs
// dlsym (which may itself allocate) and nothing recurses. libstdc++'s
// operator new and delete, plain and aligned, call malloc, aligned_alloc and
// free, so they are counted here too.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void* __libc_valloc (std::size_t);
void* __libc_pvalloc (std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size) noexcept
{
    countAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    countAllocation();
    return __libc_calloc (count, size);
}

// glibc's realloc to zero bytes frees the block; any other call allocates
// (it may move the block), so it counts as an allocation.
void* realloc (void* block, std::size_t size) noexcept
{
    if (block != nullptr && size == 0)
        countRelease();
    else
        countAllocation();

    return __libc_realloc (block, size);
}

void free (void* block) noexcept
{
    if (block != nullptr)
        countRelease();

    __libc_free (block);
}

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    countAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    countAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    countAllocation();

    if (alignment == 0 || alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    void* block = __libc_memalign (alignment, size);

    if (block == nullptr)
        return ENOMEM;

    *result = block;
    return 0;
}

void* valloc (std::size_t size) noexcept
{
    countAllocation();
    return __libc_valloc (size);
}

void* pvalloc (std::size_t size) noexcept
{
    countAllocation();
    return __libc_pvalloc (size);
}
} // extern "C"
#endif
