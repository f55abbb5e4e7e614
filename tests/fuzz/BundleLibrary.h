#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

// A built plug-in bundle's binary, opened as a host opens it, for the fuzz targets that drive the
// framework's wrappers through their entry points.
namespace fuzzbundle
{
[[noreturn]] inline void fail (const char* target, const char* what)
{
    std::fprintf (stderr, "%s: %s\n", target, what);
    std::abort();
}

inline void* openLibrary (const char* target, const char* path)
{
    void* library = dlopen (path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        fail (target, dlerror());
    return library;
}

template <typename Function>
Function entryPoint (const char* target, void* library, const char* name)
{
    auto* symbol = dlsym (library, name);
    if (symbol == nullptr)
        fail (target, dlerror());
    return reinterpret_cast<Function> (symbol);
}
}   // namespace fuzzbundle
