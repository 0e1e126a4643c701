#include "TWOutputFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string cannotWrite(const std::string& path, int code)
{
    return "cannot write " + path + ": " + std::strerror(code);
}
} // namespace

TWOutputFile::~TWOutputFile() { discard(); }

bool TWOutputFile::open(const std::string& path, std::string& error)
{
    discard();
    name = path;
    target = path;
    keepMode = false;
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty())
    {
        error = "cannot write " + path + ": no file name";
        return false;
    }

    struct stat info;
    struct stat link;
    const bool isLink = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    if (::stat(path.c_str(), &info) == 0)
    {
        if (!S_ISREG(info.st_mode))
        {
            error = "will not replace " + path + ": not a regular file";
            return false;
        }
        keepMode = true;
        mode = info.st_mode & 07777;
    }
    else if (errno != ENOENT || isLink)
    {
        error =
            isLink ? "will not replace " + path + ": a symbolic link to nothing" : cannotWrite(path, errno);
        return false;
    }

    // Through a symbolic link the file it names is replaced, in that file's folder; the link stays.
    std::string tempFolder = folder;
    std::string tempBase = base;
    if (isLink)
    {
        char* real = ::realpath(path.c_str(), nullptr);
        if (real == nullptr)
        {
            error = cannotWrite(path, errno);
            return false;
        }
        target = real;
        std::free(real);
        const auto realSlash = target.rfind('/');
        tempFolder = realSlash == 0 ? "/" : target.substr(0, realSlash);
        tempBase = target.substr(realSlash + 1);
    }

    // Hidden, beside the target (a rename stays within one file system), and short enough for any name.
    const std::string prefix =
        tempFolder + "/." + tempBase.substr(0, 64) + ".quorvel-host-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        const std::string candidate = prefix + std::to_string(attempt);
        fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            temporary = candidate;
        else if (errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        error = cannotWrite(path, errno);
        return false;
    }
    if (keepMode && ::fchmod(fd, static_cast<mode_t>(mode)) != 0)
    {
        error = cannotWrite(path, errno);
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
    if (firstError == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        fail(errno);
    if (firstError != 0)
    {
        error = cannotWrite(name, firstError);
        discard();
        return false;
    }
    temporary.clear();
    return true;
}

void TWOutputFile::discard()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    if (!temporary.empty())
        ::unlink(temporary.c_str());
    temporary.clear();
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
