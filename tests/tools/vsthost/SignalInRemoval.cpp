// Preloaded into the host by tests: the first time the host removes one of its temporary files, the
// signal numbered by TW_SIGNAL_IN_REMOVAL is raised just before the removal, as if it had arrived then.

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace
{
using UnlinkAt = int (*)(int, const char*, int);
volatile sig_atomic_t raised = 0;
} // namespace

extern "C" int unlinkat(int folder, const char* path, int flags)
{
    const char* signal = std::getenv("TW_SIGNAL_IN_REMOVAL");
    if (signal != nullptr && raised == 0 && std::strstr(path, ".quorvel-host-") != nullptr)
    {
        raised = 1;
        ::raise(std::atoi(signal));
    }
    return reinterpret_cast<UnlinkAt>(::dlsym(RTLD_NEXT, "unlinkat"))(folder, path, flags);
}
