// The real-time check (RealtimeCheck.h), for ThreadSanitizer builds.
//
// The usual check replaces operator new and interposes pthread_mutex_lock. Under ThreadSanitizer
// both belong to the sanitizer: it defines operator new itself, and an interposer that went straight
// to the C library would hide every mutex from it, so that it reported each access guarded by one
// as a race. Here allocations are counted through the sanitizer's allocation hook, and locks on their
// way to its interceptor.
#include "../plugin/RealtimeCheck.h"

#include <pthread.h>
#include <sanitizer/allocator_interface.h>

#include <cstddef>

namespace
{
thread_local bool armed = false;
thread_local long allocations = 0;
thread_local long locks = 0;

void countAllocation (const volatile void*, std::size_t)
{
    if (armed)
        ++allocations;
}

void ignoreRelease (const volatile void*) {}

const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (countAllocation, ignoreRelease);
}   // namespace

extern "C" int __interceptor_pthread_mutex_lock (pthread_mutex_t* mutex);

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (armed)
        ++locks;

    return __interceptor_pthread_mutex_lock (mutex);
}

namespace testsupport
{
ScopedRealtimeCheck::ScopedRealtimeCheck()
{
    (void) hooksInstalled;
    allocations = 0;
    locks = 0;
    armed = true;
}

ScopedRealtimeCheck::~ScopedRealtimeCheck() { armed = false; }

RealtimeViolations ScopedRealtimeCheck::violations() const { return { allocations, locks }; }
}   // namespace testsupport
