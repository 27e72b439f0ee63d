#pragma once

#include <atomic>

// A field the message or host thread writes while the audio thread reads it.
// Each value is read whole; no ordering with other fields is implied, so
// relaxed loads and stores are all that is needed (and they cost nothing on x86).
template <typename T>
class RelaxedAtomic
{
public:
    static_assert (std::atomic<T>::is_always_lock_free, "audio-thread fields must be lock-free");

    constexpr RelaxedAtomic (T initial) noexcept : value (initial) {}

    RelaxedAtomic& operator= (T newValue) noexcept
    {
        value.store (newValue, std::memory_order_relaxed);
        return *this;
    }

    operator T() const noexcept { return value.load (std::memory_order_relaxed); }
    T get() const noexcept { return value.load (std::memory_order_relaxed); }

private:
    std::atomic<T> value;
};
