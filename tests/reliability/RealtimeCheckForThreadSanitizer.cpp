// The real-time check, for ThreadSanitizer builds.
//
// The check counts locks by defining pthread_mutex_lock and forwarding to the C library's. Under
// ThreadSanitizer that definition would replace the sanitizer's own interceptor, so the sanitizer
// would never see a mutex taken and would report every access guarded by one as a race. Here the
// check's interposer is renamed out of the way and the locks go to the interceptor instead.
#define pthread_mutex_lock velmorLockInterposerUnusedUnderThreadSanitizer
#include "../plugin/RealtimeCheck.cpp"
#undef pthread_mutex_lock

extern "C" int __interceptor_pthread_mutex_lock (pthread_mutex_t* mutex);

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (armed)
        ++locks;

    return __interceptor_pthread_mutex_lock (mutex);
}
