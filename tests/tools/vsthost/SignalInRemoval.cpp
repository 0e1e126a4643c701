// Preloaded into the host by tests. The first time the host removes one of its temporary files, the signal
// numbered by TW_SIGNAL_IN_REMOVAL is raised just before the removal, as if it had arrived then. The first
// time a temporary file's name is freed (the file removed, or renamed over its target), the signal
// numbered by TW_SIGNAL_AFTER_NAME_FREED is raised just after, once another file has taken that name, as
// if another program had made it meanwhile.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{
using UnlinkAt = int (*)(int, const char*, int);
using RenameAt = int (*)(int, const char*, int, const char*);
using RenameAt2 = int (*)(int, const char*, int, const char*, unsigned int);
volatile sig_atomic_t raised = 0;
volatile sig_atomic_t raisedAfter = 0;

bool isTemporary(const char* path) { return std::strstr(path, ".quorvel-host-") != nullptr; }

// Takes the freed name with a file of another's, then raises the signal.
void afterNameFreed(int result, int folder, const char* path)
{
    const char* signal = std::getenv("TW_SIGNAL_AFTER_NAME_FREED");
    if (signal == nullptr || result != 0 || raisedAfter != 0 || !isTemporary(path))
        return;
    raisedAfter = 1;
    const int fd = ::openat(folder, path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0)
    {
        static const char text[] = "another's";
        if (::write(fd, text, sizeof text - 1) < 0)
            std::perror("another's file");
        ::close(fd);
    }
    ::raise(std::atoi(signal));
}
} // namespace

extern "C" int unlinkat(int folder, const char* path, int flags)
{
    const char* signal = std::getenv("TW_SIGNAL_IN_REMOVAL");
    if (signal != nullptr && raised == 0 && isTemporary(path))
    {
        raised = 1;
        ::raise(std::atoi(signal));
    }
    const int result = reinterpret_cast<UnlinkAt>(::dlsym(RTLD_NEXT, "unlinkat"))(folder, path, flags);
    afterNameFreed(result, folder, path);
    return result;
}

extern "C" int renameat(int folder, const char* from, int toFolder, const char* to)
{
    const int result = reinterpret_cast<RenameAt>(::dlsym(RTLD_NEXT, "renameat"))(folder, from, toFolder, to);
    afterNameFreed(result, folder, from);
    return result;
}

extern "C" int renameat2(int folder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    const int result =
        reinterpret_cast<RenameAt2>(::dlsym(RTLD_NEXT, "renameat2"))(folder, from, toFolder, to, flags);
    afterNameFreed(result, folder, from);
    return result;
}
