#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What a WAV or AIFF file's header says about its samples, read by walking its chunks within the file's
// size and checked before its samples are read: a header cut short, fields out of range or a frame count
// past the end of the data are refused with a reason.
struct TWAudioFileHeader
{
    double sampleRate = 0.0;
    unsigned channels = 0;
    unsigned bits = 0;
    bool isFloat = false;
    bool bigEndian = false;
    bool unsignedSamples = false; // 8-bit WAV samples are offset by 128
    std::uint64_t frames = 0;
    std::uint64_t dataOffset = 0; // where the first frame starts in the file

    static constexpr double minSampleRate = 1.0;
    static constexpr double maxSampleRate = 1.0e6;
    static constexpr unsigned maxChannels = 64;

    // Reads the header of the regular file open on fd, of fileSize bytes; false with a short reason.
    static bool read(int fd, std::uint64_t fileSize, TWAudioFileHeader& header, std::string& problem);

    // Reads count frames from frame first on (first + count at most frames) of the file open on fd as
    // floats from -1 to 1: the first channel into left, the second (or the first again, for one channel)
    // into right, each of count values; further channels are skipped. False with a short reason if the
    // file ends early.
    bool readSamples(int fd, std::uint64_t first, std::size_t count, float* left, float* right,
                     std::string& problem) const;
};
