#pragma once

// Counts heap allocations and mutex locks made on the calling thread while a check is armed,
// including those of plug-in bundles the test loads. A program that links RealtimeCheck.cpp
// replaces malloc and its kin (or, under a sanitizer, hooks its allocator) and interposes
// pthread_mutex_lock for this.
namespace testsupport
{
struct RealtimeViolations
{
    long allocations = 0;
    long locks = 0;
};

class ScopedRealtimeCheck
{
public:
    ScopedRealtimeCheck();
    ~ScopedRealtimeCheck();

    RealtimeViolations violations() const;

    ScopedRealtimeCheck (const ScopedRealtimeCheck&) = delete;
    ScopedRealtimeCheck& operator= (const ScopedRealtimeCheck&) = delete;
};
}   // namespace testsupport
