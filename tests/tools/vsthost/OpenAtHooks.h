#pragma once

// The open calls a test library preloaded into the host takes over. Each reads the mode an O_CREAT or
// O_TMPFILE open passes and hands the call to the library's own
// `int openAt(const char* symbol, int folder, const char* path, int flags, mode_t mode)`, which calls the
// next definition of symbol. Included once per library, after openAt.

#include <cstdarg>
#include <fcntl.h>
#include <sys/types.h>

extern "C" int openat(int folder, const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    return openAt("openat", folder, path, flags, mode);
}

extern "C" int openat64(int folder, const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    return openAt("openat64", folder, path, flags, mode);
}
