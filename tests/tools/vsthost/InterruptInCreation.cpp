// Preloaded into the host by tests: the first time the host makes a temporary file, the signal numbered by
// TW_INTERRUPT_IN_CREATION is sent to the process (as kill(1) sends it) just as the file is made, and the
// host's thread waits until the signal is pending for it, so that the host decides what becomes of it.
// With TW_TAKEN_BY_ANOTHER set, a file of that name (holding "another's") stands there first. A thread of
// the library's own, which holds no signal back, stands for the threads a plug-in starts: the system gives
// a process's signal to such a thread while the host's thread holds it back.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using OpenAt = int (*)(int, const char*, int, ...);
bool sent = false;

void* waitForever(void*)
{
    for (;;)
        ::pause();
}

__attribute__((constructor)) void startThread()
{
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, waitForever, nullptr) != 0)
        std::abort();
}

// Whether signal is pending for the calling thread itself, not for the process as a whole.
bool pendingForThisThread(int signal)
{
    const int fd = ::open("/proc/thread-self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        std::abort();
    char text[4096];
    const ssize_t n = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    text[n > 0 ? n : 0] = '\0';
    const char* line = std::strstr(text, "\nSigPnd:");
    if (line == nullptr)
        std::abort();
    const unsigned long long pending = std::strtoull(line + 8, nullptr, 16);
    return (pending >> (signal - 1) & 1) != 0;
}

int openAt(const char* symbol, int folder, const char* path, int flags, mode_t mode)
{
    const auto next = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, symbol));
    const char* signalText = std::getenv("TW_INTERRUPT_IN_CREATION");
    if (sent || signalText == nullptr || (flags & O_CREAT) == 0 ||
        std::strstr(path, ".quorvel-host-") == nullptr)
        return next(folder, path, flags, mode);
    sent = true;
    if (std::getenv("TW_TAKEN_BY_ANOTHER") != nullptr)
    {
        const int other = next(folder, path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (other < 0 || ::write(other, "another's", 9) != 9)
            std::abort();
        ::close(other);
    }
    const int fd = next(folder, path, flags, mode);
    const int code = errno;
    const int signal = std::atoi(signalText);
    ::kill(::getpid(), signal);
    while (!pendingForThisThread(signal))
        ::sched_yield();
    errno = code;
    return fd;
}
} // namespace

#include "OpenAtHooks.h"
