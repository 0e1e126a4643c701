#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A file the host writes. It is written under a temporary name in the target's folder and renamed over
// the target once whole, so a failed write leaves what stood there before. Only a missing path or a
// regular file (also through symbolic links) is replaced; anything else is refused. The temporary file
// is removed unless the file was committed.
class TWOutputFile
{
public:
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
    bool fail(int code);
    void discard();

    std::string name;
    std::string target;
    std::string temporary;
    int fd = -1;
    std::uint64_t offset = 0;
    int firstError = 0;
    bool keepMode = false;
    unsigned mode = 0;
};
