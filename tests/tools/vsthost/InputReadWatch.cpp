// Preloaded into the host by tests: the farthest byte the host reads of the file named by TW_READ_WATCHED
// (by its full path) is kept in the file named by TW_READ_LOG, as a decimal offset, rewritten as it grows.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{
using PRead = ssize_t (*)(int, void*, size_t, off_t);
off_t farthest = 0;

void record(int fd, off_t position, ssize_t n)
{
    const char* watched = std::getenv("TW_READ_WATCHED");
    const char* log = std::getenv("TW_READ_LOG");
    if (n <= 0 || watched == nullptr || log == nullptr || position + n <= farthest)
        return;
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, path, sizeof(path) - 1);
    if (length <= 0 || static_cast<size_t>(length) != std::strlen(watched) ||
        std::memcmp(path, watched, static_cast<size_t>(length)) != 0)
        return;
    farthest = position + n;
    char line[32];
    const int size = std::snprintf(line, sizeof(line), "%lld\n", static_cast<long long>(farthest));
    const int out = ::open(log, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0 || ::write(out, line, static_cast<size_t>(size)) != size)
        std::abort();
    ::close(out);
}
} // namespace

extern "C" ssize_t pread(int fd, void* data, size_t bytes, off_t position)
{
    const ssize_t n = reinterpret_cast<PRead>(::dlsym(RTLD_NEXT, "pread"))(fd, data, bytes, position);
    record(fd, position, n);
    return n;
}

extern "C" ssize_t pread64(int fd, void* data, size_t bytes, off_t position)
{
    const ssize_t n = reinterpret_cast<PRead>(::dlsym(RTLD_NEXT, "pread64"))(fd, data, bytes, position);
    record(fd, position, n);
    return n;
}
