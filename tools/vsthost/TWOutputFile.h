#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

// A file the host writes. The path is used as the kernel resolves it: it is walked part by part as the
// kernel walks it (symbolic links followed and counted toward the kernel's limit wherever they stand),
// its folder is opened once and held, and every later step (checks, the temporary file, the rename) names
// entries within that folder. The file is written under a temporary name beside the target and renamed
// over it once whole, so a failed write leaves what stood there before. Only a missing name or a regular
// file (also through symbolic links) is replaced; anything else, a link in /proc to an open file
// (/dev/stdout) and a path ending in '/' are refused, as is what the system's protections of sticky
// folders keep a program writing through the path from (another user's link or file in /tmp). A file
// replaced keeps its owner, group, access control list and mode as far as this process may set them, and
// its replacement is never readable by more than the file while it is written. The temporary file is
// removed unless the file was committed, also when an interrupt ends the run (removeOnInterrupt).
class TWOutputFile
{
public:
    // From now on SIGINT, SIGTERM, SIGHUP and SIGQUIT, unless ignored, first remove the temporary file of
    // the output file open at the time, then end the process as they would have. Output files are written
    // by the thread that calls this.
    static void removeOnInterrupt();

    TWOutputFile() = default;
    ~TWOutputFile();
    TWOutputFile(const TWOutputFile&) = delete;
    TWOutputFile& operator=(const TWOutputFile&) = delete;

    // Checks the target and makes the temporary file; false with a one-line reason.
    bool open(const std::string& path, std::string& error);

    // Writes at the current position; after the first failure every call fails.
    bool write(const void* data, std::size_t bytes);
    bool seek(std::uint64_t position);
    std::uint64_t position() const { return offset; }

    // Flushes to the device, closes and renames over the target; false with a one-line reason.
    bool commit(std::string& error);

    // Writes all of data to path as one commit.
    static bool writeWhole(const std::string& path, const void* data, std::size_t bytes, std::string& error);

private:
    bool findTarget(const std::string& path, std::string& error);
    void takeOwnerAndMode();
    bool fail(int code);
    void discard();

    std::string pathText;  // the path as given, for messages
    int folder = -1;       // the target's folder
    std::string name;      // the target's name in the folder
    std::string temporary; // the temporary file's name in the folder
    int fd = -1;
    std::uint64_t offset = 0;
    int firstError = 0;
    bool replacing = false;
    mode_t mode = 0; // the replaced file's, when it was found
};
