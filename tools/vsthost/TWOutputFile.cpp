#include "TWOutputFile.h"

#include "TWEscapedText.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/magic.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{
// As many symbolic links as the kernel follows for one path.
constexpr int maxLinks = 40;

int openFolder(int at, const char* path) { return ::openat(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC); }

// Whether folder is in /proc, whose links (a process's open files, such as /dev/stdout leads to) stand
// for what is open, not for the path their text shows: that path may name another file, or the same one
// that a replacement would take from under its writer.
bool inProc(int folder)
{
    struct statfs info;
    return ::fstatfs(folder, &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

// A protection the system sets for sticky folders (fs.protected_symlinks, fs.protected_regular), taken
// as set where it cannot be read.
int stickyProtection(const char* setting)
{
    const int fd = ::open(setting, O_RDONLY | O_CLOEXEC);
    char text[16] = {};
    const ssize_t n = fd >= 0 ? ::read(fd, text, sizeof(text) - 1) : -1;
    if (fd >= 0)
        ::close(fd);
    return n > 0 ? std::atoi(text) : 1;
}

// Whether the system follows the symbolic link link that ends a path, in folder: in a sticky folder
// everyone may write to (as /tmp), only a link of the follower's or of the folder's owner.
bool followsAtEnd(int folder, const struct stat& link)
{
    struct stat in;
    return link.st_uid == ::geteuid() || ::fstat(folder, &in) != 0 ||
           (in.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH) || in.st_uid == link.st_uid ||
           stickyProtection("/proc/sys/fs/protected_symlinks") == 0;
}

// Whether the system opens the regular file file in folder for writing, as a program writing through its
// path opens it (O_CREAT): in a sticky folder others may write to, only a file of the writer's or of the
// folder's owner.
bool opensToWrite(int folder, const struct stat& file)
{
    struct stat in;
    if (file.st_uid == ::geteuid() || ::fstat(folder, &in) != 0 || (in.st_mode & S_ISVTX) == 0 ||
        in.st_uid == file.st_uid || (in.st_mode & (S_IWOTH | S_IWGRP)) == 0)
        return true;
    const int level = stickyProtection("/proc/sys/fs/protected_regular");
    return level == 0 || (level == 1 && (in.st_mode & S_IWOTH) == 0);
}

// The text of the symbolic link name in folder; false with errno set.
bool readLink(int folder, const std::string& name, std::string& text)
{
    for (std::size_t size = 256;; size *= 2)
    {
        text.resize(size);
        const ssize_t n = ::readlinkat(folder, name.c_str(), text.data(), size);
        if (n < 0)
            return false;
        if (static_cast<std::size_t>(n) < size)
        {
            text.resize(static_cast<std::size_t>(n));
            return true;
        }
        if (size >= (1u << 20))
            return (errno = ENAMETOOLONG), false;
    }
}

// Whether this process keeps a file's set-ID bits as it writes to it (CAP_FSETID, which root has): without
// it the system clears them on every write.
bool keepsSetIdBitsOnWrite()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    return ::syscall(SYS_capget, &header, data) == 0 &&
           (data[CAP_FSETID / 32].effective & (1u << (CAP_FSETID % 32))) != 0;
}

const char* const accessListName = "system.posix_acl_access";

// The access control list of the file name in folder, empty where it has none; false with errno set.
bool readAccessList(int folder, const std::string& name, std::string& list)
{
    list.clear();
    // Read by path, as a descriptor that only locates a file reads no extended attributes; where /proc is
    // missing (in a chroot), through the file opened for reading.
    const std::string path = "/proc/self/fd/" + std::to_string(folder) + "/" + name;
    int file = -1;
    if (::access("/proc/self/fd", F_OK) != 0)
    {
        file = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (file < 0)
            return false;
        struct stat info;
        if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode))
        {
            ::close(file);
            return true; // anything but a regular file standing there now is refused before the rename
        }
    }
    const auto get = [&](void* value, std::size_t size)
    {
        return file < 0 ? ::lgetxattr(path.c_str(), accessListName, value, size)
                        : ::fgetxattr(file, accessListName, value, size);
    };
    bool read = false;
    for (;;)
    {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
        {
            read = errno == ENODATA || errno == EOPNOTSUPP;
            break;
        }
        list.resize(static_cast<std::size_t>(size));
        const ssize_t n = get(list.data(), list.size());
        if (n >= 0 || errno != ERANGE)
        {
            read = n >= 0;
            list.resize(n >= 0 ? static_cast<std::size_t>(n) : 0);
            break;
        }
    }
    const int code = errno;
    if (file >= 0)
        ::close(file);
    errno = code;
    return read;
}

// Limits the mask of an access control list as stored (little-endian entries after a header), which
// stands for the group's bits, to permissions.
void limitMask(std::string& list, unsigned permissions)
{
    for (std::size_t at = sizeof(posix_acl_xattr_header); at + sizeof(posix_acl_xattr_entry) <= list.size();
         at += sizeof(posix_acl_xattr_entry))
    {
        auto* entry = reinterpret_cast<unsigned char*>(&list[at]);
        if ((entry[0] | entry[1] << 8) == ACL_MASK)
            entry[2] &= static_cast<unsigned char>(permissions);
    }
}

// The temporary file an interrupt removes: its name, and its folder once the name is in place (-1 when
// there is none). The handler only reads them.
std::atomic<int> interruptFolder{-1};
char interruptName[NAME_MAX + 1];
static_assert(std::atomic<int>::is_always_lock_free);

void holdForInterrupt(int folder, const std::string& name)
{
    interruptFolder.store(-1);
    std::memcpy(interruptName, name.c_str(), name.size() + 1);
    interruptFolder.store(folder);
}

void releaseForInterrupt() { interruptFolder.store(-1); }

constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t interruptSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : interrupts)
        sigaddset(&set, signal);
    return set;
}

// Holds the interrupts back while it lives: they arrive as it goes.
class InterruptsHeld
{
public:
    InterruptsHeld()
    {
        const sigset_t set = interruptSet();
        ::pthread_sigmask(SIG_BLOCK, &set, &previous);
    }
    ~InterruptsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    sigset_t previous;
};

// The thread that writes output files. The system gives an interrupt sent to the process to any thread
// that does not hold it back: to a plug-in's own, while this one holds interrupts back.
pthread_t writingThread;

extern "C" void removeAndEnd(int signal)
{
    // Passed on: it comes to the writing thread once that thread knows its temporary file.
    if (!::pthread_equal(::pthread_self(), writingThread))
    {
        ::pthread_kill(writingThread, signal);
        return;
    }
    const int folder = interruptFolder.exchange(-1);
    if (folder >= 0)
        ::unlinkat(folder, interruptName, 0);
    // Delivered again as the handler returns, now with its default action.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}
} // namespace

void TWOutputFile::removeOnInterrupt()
{
    writingThread = ::pthread_self();
    for (const int signal : interrupts)
    {
        struct sigaction action;
        if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN)
            continue; // a run started to ignore it (nohup, a background job) goes on ignoring it
        action = {};
        action.sa_handler = removeAndEnd;
        // Another interrupt waits until the file is gone: its own handler would find nothing to remove
        // and end the run first.
        action.sa_mask = interruptSet();
        ::sigaction(signal, &action, nullptr);
    }
}

TWOutputFile::~TWOutputFile() { discard(); }

bool TWOutputFile::findTarget(const std::string& path, std::string& error)
{
    const auto refuse = [&](const char* why)
    {
        error = "will not replace " + pathText + ": " + why;
        return false;
    };
    const auto cannot = [&](int code)
    {
        error = "cannot write " + pathText + ": " + std::strerror(code);
        return false;
    };
    if (path.empty())
        return cannot(ENOENT);
    if (path.size() >= PATH_MAX)
        return cannot(ENAMETOOLONG);
    if (path.back() == '/')
    {
        error = "cannot write " + pathText + ": a file's path cannot end in /";
        return false;
    }
    // The path is walked part by part as the kernel walks it, from the working folder or the root: every
    // symbolic link on the way, in a folder part or at the end, counts toward the kernel's limit.
    folder = openFolder(AT_FDCWD, path[0] == '/' ? "/" : ".");
    if (folder < 0)
        return cannot(errno);
    std::string rest = path; // what is left to walk from folder
    // A link's text is walked from the link's folder, or from the root when it starts with '/'.
    const auto fromRootIfAbsolute = [&]()
    {
        const int root = rest[0] == '/' ? openFolder(AT_FDCWD, "/") : folder;
        if (root < 0 || root == folder)
            return root >= 0;
        ::close(folder);
        folder = root;
        return true;
    };
    int links = 0;
    bool throughLastLink = false; // walking the text of a link the path ends in
    const auto missing = [&]()
    { return throughLastLink ? refuse("a symbolic link to nothing") : cannot(ENOENT); };
    for (;;)
    {
        const auto begin = rest.find_first_not_of('/');
        if (begin == std::string::npos)
            return refuse("not a regular file");
        const auto end = rest.find('/', begin);
        const std::string part = rest.substr(begin, end == std::string::npos ? end : end - begin);
        struct stat info;
        if (::fstatat(folder, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        {
            if (errno != ENOENT)
                return cannot(errno);
            if (end != std::string::npos || throughLastLink)
                return missing();
            name = part;
            replacing = false;
            return true;
        }
        if (end == std::string::npos && S_ISREG(info.st_mode))
        {
            if (!opensToWrite(folder, info))
                return cannot(EACCES);
            name = part;
            replacing = true;
            mode = info.st_mode & 07777;
            return true;
        }
        if (end == std::string::npos && !S_ISLNK(info.st_mode))
            return refuse("not a regular file");
        if (S_ISLNK(info.st_mode))
        {
            if (end == std::string::npos && inProc(folder))
                return refuse("a link to an open file");
            if (++links > maxLinks)
                return cannot(ELOOP);
            if (end == std::string::npos && !followsAtEnd(folder, info))
                return cannot(EACCES);
        }
        if (S_ISLNK(info.st_mode) && !inProc(folder))
        {
            std::string text;
            if (!readLink(folder, part, text))
                return cannot(errno);
            if (text.empty())
                return missing();
            if (end == std::string::npos)
            {
                // Through a symbolic link at the end the file it names is replaced, in that file's folder;
                // the link stays. A link ending in '/' names a folder.
                if (text.back() == '/')
                {
                    if (::fstatat(folder, text.c_str(), &info, 0) == 0)
                        return refuse("not a regular file");
                    return errno == ENOENT ? refuse("a symbolic link to nothing") : cannot(errno);
                }
                throughLastLink = true;
                rest = text;
            }
            else
                rest = text + "/" + rest.substr(end + 1);
            if (!fromRootIfAbsolute())
                return cannot(errno);
            continue;
        }
        // A folder: entered, or for a link in /proc (standing for what is open, such as a process's working
        // folder) followed by the kernel.
        const int next =
            ::openat(folder, part.c_str(),
                     O_PATH | O_DIRECTORY | O_CLOEXEC | (S_ISLNK(info.st_mode) ? 0 : O_NOFOLLOW));
        if (next < 0)
            return errno == ENOENT ? missing() : cannot(errno);
        ::close(folder);
        folder = next;
        rest.erase(0, end + 1);
    }
}

bool TWOutputFile::open(const std::string& path, std::string& error)
{
    discard();
    pathText = shown(path);
    if (!findTarget(path, error))
    {
        discard();
        return false;
    }

    // Hidden, beside the target (a rename stays within one file system), and short enough for any name.
    // A new file is made as writing through its path would make it; one that replaces a file is readable
    // by its writer only, and no more than the file it replaces, until it takes that file's owner and mode.
    const std::string prefix = "." + name.substr(0, 64) + ".quorvel-host-" + std::to_string(::getpid()) + "-";
    const mode_t birth = replacing ? mode & 0600 : 0666;
    int code = 0;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        const std::string candidate = prefix + std::to_string(attempt);
        // An interrupt waits until the file is named for it, or found to be another's, which it must not
        // remove.
        const InterruptsHeld held;
        fd = ::openat(folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, birth);
        code = fd < 0 ? errno : 0;
        if (fd >= 0)
        {
            temporary = candidate;
            holdForInterrupt(folder, candidate);
        }
        else if (code != EEXIST)
            break;
    }
    if (fd < 0)
    {
        error = "cannot write " + pathText + ": " + std::strerror(code);
        discard();
        return false;
    }
    offset = 0;
    firstError = 0;
    return true;
}

bool TWOutputFile::fail(int code)
{
    if (firstError == 0)
        firstError = code != 0 ? code : EIO;
    return false;
}

bool TWOutputFile::write(const void* data, std::size_t bytes)
{
    if (fd < 0 || firstError != 0)
        return fail(EBADF);
    const auto* p = static_cast<const char*>(data);
    while (bytes > 0)
    {
        const ssize_t n = ::pwrite(fd, p, bytes, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        p += n;
        bytes -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool TWOutputFile::seek(std::uint64_t position)
{
    if (fd < 0 || firstError != 0)
        return fail(EBADF);
    offset = position;
    return true;
}

// The owner, group, access control list and permission bits of the file about to be replaced, as far as
// this process may give them: another owner or group only where the system lets it (as for root), a
// set-user-ID or set-group-ID bit only for the owner and group it was set for, and none that writing
// through the path would clear; a group other than the file's gets no more than everyone had. Writing set
// the temporary file's bits aside; they are set last.
void TWOutputFile::takeOwnerAndMode()
{
    struct stat old;
    struct stat now;
    if (!replacing || ::fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(old.st_mode))
        return; // what stands at the name is checked before the rename
    if (::fstat(fd, &now) != 0)
        return (void)fail(errno);
    const auto refused = [](int code) { return code == EPERM || code == EINVAL; };
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
    {
        if (!refused(errno))
            return (void)fail(errno);
        // Without the owner, the group where this process belongs to it.
        if (now.st_gid != old.st_gid && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 &&
            !refused(errno))
            return (void)fail(errno);
    }
    if (::fstat(fd, &now) != 0)
        return (void)fail(errno);
    // Another group (the folder's, in a set-group-ID folder) may do no more with it than everyone could.
    const bool otherGroup = now.st_gid != old.st_gid;
    const mode_t everyone = old.st_mode & S_IRWXO;
    // The old file's list, or none (not the folder's default one, which the temporary file took): the group
    // bits of a file with a list are the list's mask, which alone would open the file to its whole group.
    std::string list;
    if (!readAccessList(folder, name, list))
        return (void)fail(errno);
    if (otherGroup)
        limitMask(list, everyone);
    if (!list.empty() ? ::fsetxattr(fd, accessListName, list.data(), list.size(), 0) != 0
                      : ::fremovexattr(fd, accessListName) != 0 && errno != ENODATA && errno != EOPNOTSUPP)
        return (void)fail(errno);
    mode_t bits = old.st_mode & 07777;
    if (now.st_uid != old.st_uid)
        bits &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    if (otherGroup)
        bits &= ~static_cast<mode_t>(S_ISGID | (S_IRWXG & ~(everyone << 3)));
    // As the system clears them on a write: the set-user-ID bit, and the set-group-ID bit of a file its
    // group may run (without that, the bit marks the file for locking).
    if (!keepsSetIdBitsOnWrite())
        bits &= ~static_cast<mode_t>(S_ISUID | ((bits & S_IXGRP) != 0 ? S_ISGID : 0));
    if (::fchmod(fd, bits) != 0)
        fail(errno);
}

bool TWOutputFile::commit(std::string& error)
{
    if (fd < 0 && firstError == 0)
        fail(EBADF);
    if (firstError == 0)
        takeOwnerAndMode();
    if (firstError == 0 && ::fsync(fd) != 0)
        fail(errno);
    if (fd >= 0 && ::close(fd) != 0)
        fail(errno);
    fd = -1;
    if (firstError == 0)
    {
        // What stands at the name now: a regular file that stood there when the file was opened is
        // replaced; a name that was free is taken only while it still is.
        struct stat info;
        const bool taken = ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        const int statError = taken ? 0 : errno;
        if (taken && !S_ISREG(info.st_mode))
        {
            error = "will not replace " + pathText + ": not a regular file";
            discard();
            return false;
        }
        // Held back from here until the name is released: the name is free once renamed, and another
        // program's file of that name is not the handler's to remove.
        const InterruptsHeld held;
        if (taken && !replacing)
            fail(EEXIST);
        else if (!taken && statError != ENOENT)
            fail(statError);
        else if (taken)
        {
            if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0)
                fail(errno);
        }
        else if (::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) != 0 &&
                 (errno != EINVAL || ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0))
            fail(errno); // EINVAL: a file system without exclusive renames, checked just above
        if (firstError == 0)
            releaseForInterrupt(); // the name is the target's now
    }
    if (firstError != 0)
    {
        error = "cannot write " + pathText + ": " + std::strerror(firstError);
        discard();
        return false;
    }
    temporary.clear();
    // The rename itself reaches the device once the folder is flushed; where it cannot be, it still stands.
    const int flushable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (flushable >= 0)
    {
        ::fsync(flushable);
        ::close(flushable);
    }
    discard();
    return true;
}

void TWOutputFile::discard()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    {
        // Released for an interrupt only once gone, so that one arriving before still removes it; one
        // arriving after is held back until then, so that it removes no other program's file of the name.
        const InterruptsHeld held;
        if (!temporary.empty())
            ::unlinkat(folder, temporary.c_str(), 0);
        temporary.clear();
        releaseForInterrupt();
    }
    if (folder >= 0)
        ::close(folder);
    folder = -1;
}

bool TWOutputFile::writeWhole(const std::string& path, const void* data, std::size_t bytes,
                              std::string& error)
{
    TWOutputFile file;
    if (!file.open(path, error))
        return false;
    file.write(data, bytes);
    return file.commit(error);
}
