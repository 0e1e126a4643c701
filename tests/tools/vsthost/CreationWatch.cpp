// Preloaded into the host by tests: each temporary file the host makes is recorded the moment it exists,
// before the host can change it, as a line "MODE UID GID" (mode in octal) appended to the file named by
// TW_CREATION_LOG; each access control list set on one, as it is set, to the file named by TW_LIST_LOG.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using OpenAt = int (*)(int, const char*, int, ...);

void record(int fd, const char* path, int flags, const char* logVariable = "TW_CREATION_LOG")
{
    const char* log = std::getenv(logVariable);
    struct stat info;
    if (fd < 0 || (flags & O_CREAT) == 0 || log == nullptr ||
        std::strstr(path, ".quorvel-host-") == nullptr || ::fstat(fd, &info) != 0)
        return;
    char line[64];
    const int length =
        std::snprintf(line, sizeof(line), "%o %u %u\n", static_cast<unsigned>(info.st_mode & 07777),
                      static_cast<unsigned>(info.st_uid), static_cast<unsigned>(info.st_gid));
    const int out = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (out >= 0)
    {
        if (::write(out, line, static_cast<size_t>(length)) != length)
            std::abort();
        ::close(out);
    }
}

int openAt(const char* symbol, int folder, const char* path, int flags, mode_t mode)
{
    const auto next = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, symbol));
    const int fd = next(folder, path, flags, mode);
    record(fd, path, flags);
    return fd;
}
} // namespace

#include "OpenAtHooks.h"

// Each access control list set on a temporary file is recorded the same way, as the mode it leaves, to
// the file named by TW_LIST_LOG.
extern "C" int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags)
{
    using SetXattr = int (*)(int, const char*, const void*, size_t, int);
    const int result =
        reinterpret_cast<SetXattr>(::dlsym(RTLD_NEXT, "fsetxattr"))(fd, name, value, size, flags);
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, path, sizeof(path) - 1);
    if (result == 0 && length > 0 && std::getenv("TW_LIST_LOG") != nullptr)
    {
        path[length] = '\0';
        record(fd, path, O_CREAT, "TW_LIST_LOG");
    }
    return result;
}
