#include "RealtimeCheck.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <cstddef>

// Every heap allocation in the process goes through malloc and its kin, including operator new and
// the allocations of plug-ins the test loads, and every mutex (the framework's critical sections,
// std::mutex) through pthread_mutex_lock. Both are counted here, on the calling thread only.
//
// Under a sanitizer, malloc and the lock belong to its runtime: allocations are counted through its
// allocation hook instead, and under ThreadSanitizer locks go on to its interceptor, so that it still
// sees every mutex (an interposer that went straight to the C library would hide them from it, and
// it would report each access they guard as a race).
#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define VELMOR_SANITIZER_ALLOCATOR 1
 #endif
 #if __has_feature(thread_sanitizer)
  #define VELMOR_THREAD_SANITIZER 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VELMOR_SANITIZER_ALLOCATOR 1
#endif
#if defined(__SANITIZE_THREAD__)
 #define VELMOR_THREAD_SANITIZER 1
#endif

#if VELMOR_SANITIZER_ALLOCATOR
 #include <sanitizer/allocator_interface.h>
#endif

namespace
{
thread_local bool armed = false;
thread_local long allocations = 0;
thread_local long locks = 0;

void countAllocation() noexcept
{
    if (armed)
        ++allocations;
}
}   // namespace

#if VELMOR_SANITIZER_ALLOCATOR
namespace
{
void countHookedAllocation (const volatile void*, std::size_t) { countAllocation(); }
void ignoreRelease (const volatile void*) {}

const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (countHookedAllocation, ignoreRelease);
}   // namespace
#else
// The C library's own allocator, which these replacements hand every call on to.
extern "C"
{
    void* __libc_malloc (std::size_t size);
    void* __libc_calloc (std::size_t count, std::size_t size);
    void* __libc_realloc (void* pointer, std::size_t size);
    void* __libc_memalign (std::size_t alignment, std::size_t size);
    void __libc_free (void* pointer);

    void* malloc (std::size_t size)
    {
        countAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        countAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, std::size_t size)
    {
        countAllocation();
        return __libc_realloc (pointer, size);
    }

    void free (void* pointer) { __libc_free (pointer); }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        countAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }
}
#endif

#if VELMOR_THREAD_SANITIZER
extern "C" int __interceptor_pthread_mutex_lock (pthread_mutex_t* mutex);

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (armed)
        ++locks;

    return __interceptor_pthread_mutex_lock (mutex);
}
#else
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    static const auto next = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

    if (armed)
        ++locks;

    return next (mutex);
}
#endif

namespace testsupport
{
ScopedRealtimeCheck::ScopedRealtimeCheck()
{
#if VELMOR_SANITIZER_ALLOCATOR
    (void) hooksInstalled;
#endif
    allocations = 0;
    locks = 0;
    armed = true;
}

ScopedRealtimeCheck::~ScopedRealtimeCheck() { armed = false; }

RealtimeViolations ScopedRealtimeCheck::violations() const { return { allocations, locks }; }
}   // namespace testsupport
