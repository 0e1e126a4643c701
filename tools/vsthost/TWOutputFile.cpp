#include "TWOutputFile.h"

#include "TWEscapedText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace
{
// As many symbolic links as the kernel follows for one path.
constexpr int maxLinks = 40;

// A path split at its last '/' into the folder holding the entry and the entry's name, as the kernel
// splits it: no '.' or '..' is read as text.
void split(const std::string& path, std::string& folder, std::string& name)
{
    const auto slash = path.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

int openFolder(int at, const std::string& path)
{
    return ::openat(at, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Whether folder is in /proc, whose links (a process's open files, such as /dev/stdout leads to) stand
// for what is open, not for the path their text shows: that path may name another file, or the same one
// that a replacement would take from under its writer.
bool inProc(int folder)
{
    struct statfs info;
    return ::fstatfs(folder, &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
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
} // namespace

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
    if (path.back() == '/')
    {
        error = "cannot write " + pathText + ": a file's path cannot end in /";
        return false;
    }
    std::string at;
    split(path, at, name);
    folder = openFolder(AT_FDCWD, at);
    if (folder < 0)
        return cannot(errno);
    for (int links = 0;; ++links)
    {
        struct stat info;
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        {
            if (errno != ENOENT)
                return cannot(errno);
            if (links > 0)
                return refuse("a symbolic link to nothing");
            replacing = false;
            return true;
        }
        if (S_ISREG(info.st_mode))
        {
            replacing = true;
            mode = info.st_mode & 07777;
            return true;
        }
        if (!S_ISLNK(info.st_mode))
            return refuse("not a regular file");
        if (inProc(folder))
            return refuse("a link to an open file");
        // Through a symbolic link the file it names is replaced, in that file's folder; the link stays.
        std::string text;
        if (links == maxLinks || !readLink(folder, name, text))
            return cannot(links == maxLinks ? ELOOP : errno);
        if (text.back() == '/')
        {
            // A link ending in '/' names a folder.
            if (::fstatat(folder, text.c_str(), &info, 0) == 0)
                return refuse("not a regular file");
            return errno == ENOENT ? refuse("a symbolic link to nothing") : cannot(errno);
        }
        split(text, at, name);
        const int next = openFolder(folder, at);
        if (next < 0)
            return errno == ENOENT ? refuse("a symbolic link to nothing") : cannot(errno);
        ::close(folder);
        folder = next;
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
    const std::string prefix = "." + name.substr(0, 64) + ".quorvel-host-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        const std::string candidate = prefix + std::to_string(attempt);
        fd = ::openat(folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            temporary = candidate;
        else if (errno != EEXIST)
            break;
    }
    if (fd < 0 || (replacing && ::fchmod(fd, mode) != 0))
    {
        error = "cannot write " + pathText + ": " + std::strerror(errno);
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

bool TWOutputFile::commit(std::string& error)
{
    if (fd < 0 && firstError == 0)
        fail(EBADF);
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
        if (taken && !S_ISREG(info.st_mode))
        {
            error = "will not replace " + pathText + ": not a regular file";
            discard();
            return false;
        }
        if (taken && !replacing)
            fail(EEXIST);
        else if (!taken && errno != ENOENT)
            fail(errno);
        else if (taken)
        {
            if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0)
                fail(errno);
        }
        else if (::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) != 0 &&
                 (errno != EINVAL || ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0))
            fail(errno); // EINVAL: a file system without exclusive renames, checked just above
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
    if (!temporary.empty())
        ::unlinkat(folder, temporary.c_str(), 0);
    temporary.clear();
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
