#include "RealtimeCheck.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>

namespace
{
thread_local bool armed = false;
thread_local long allocations = 0;
thread_local long locks = 0;

void* allocate (std::size_t size)
{
    if (armed)
        ++allocations;

    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
}   // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
// <new> declares the sized forms only where the compiler calls them (GCC does; clang 14 only with
// -fsized-deallocation), but code built elsewhere, such as the C++ library, may call them.
#if ! defined(__cpp_sized_deallocation)
void operator delete (void* p, std::size_t) noexcept;
void operator delete[] (void* p, std::size_t) noexcept;
#endif
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

// Every mutex in the process (the framework's critical sections, std::mutex) goes through here.
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    static const auto next = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

    if (armed)
        ++locks;

    return next (mutex);
}

namespace testsupport
{
ScopedRealtimeCheck::ScopedRealtimeCheck()
{
    allocations = 0;
    locks = 0;
    armed = true;
}

ScopedRealtimeCheck::~ScopedRealtimeCheck() { armed = false; }

RealtimeViolations ScopedRealtimeCheck::violations() const { return { allocations, locks }; }
}   // namespace testsupport
