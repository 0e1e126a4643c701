// Samples read from WAV and AIFF files of every layout the header check accepts.

#include "TWAudioFileHeader.h"
#include "FileBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Builds a WAVE file with a 16-byte format chunk at 8000 Hz, an odd-sized LIST chunk padded by one
// zero byte that the reader must skip, and the data chunk last.
std::string wav(unsigned channels, unsigned bits, unsigned format, const std::string& data)
{
    // Bytes per frame, e.g. 3 channels of 24 bits give 9, which sets both the byte rate and the
    // block align.
    const unsigned frameBytes = channels * bits / 8;
    const std::string body = "WAVEfmt " + le(16, 4) + le(format, 2) + le(channels, 2) + le(8000, 4) +
                             le(8000 * frameBytes, 4) + le(frameBytes, 2) + le(bits, 2) + "LIST" + le(3, 4) +
                             "odd" + std::string(1, '\0') + "data" + le(data.size(), 4) + data;
    // The RIFF size counts everything after it, starting with "WAVE".
    return "RIFF" + le(body.size(), 4) + body;
}

// The common chunk may stand after the samples, whose block starts after an offset. With a compression
// type, an AIFF-C file unless form says otherwise.
std::string aiff(unsigned channels, unsigned bits, const std::string& compression, const std::string& data,
                 const char* form = nullptr)
{
    // Whole frames in the data, e.g. 6 bytes of 2-channel 24-bit samples make 1 frame.
    const std::uint32_t frames = static_cast<std::uint32_t>(data.size() / (channels * bits / 8));
    const std::string rate = be(0x3fff, 2) + be(0x8000000000000000ull, 8); // 1 Hz
    // With a compression, its four bytes are followed by two zero bytes; a plain AIFF common chunk
    // ends after the rate.
    const std::string common = be(channels, 2) + be(frames, 4) + be(bits, 2) + rate +
                               (compression.empty() ? "" : compression + std::string(2, '\0'));
    // The SSND size is 8 bytes of offset and block size, plus 3 pad bytes that the offset of 3
    // skips, plus the samples. With 4 data bytes that makes 15, so one zero byte keeps the COMM
    // chunk at an even position; 3 data bytes make 14 and need none.
    const std::string body = std::string(form != nullptr       ? form
                                         : compression.empty() ? "AIFF"
                                                               : "AIFC") +
                             "SSND" + be(8 + 3 + data.size(), 4) + be(3, 4) + be(0, 4) + "pad" + data +
                             std::string(data.size() % 2 == 0 ? 1 : 0, '\0') + "COMM" + be(common.size(), 4) +
                             common;
    return "FORM" + be(body.size(), 4) + body;
}

// One file and the floats expected for each frame; mono files expect the same values on both
// sides.
struct Layout
{
    const char* name;
    std::string bytes;
    std::vector<float> left;
    std::vector<float> right;
};

TEST(TWAudioFileHeader, ReadsEverySampleLayoutAsFloatsFromMinusOneToOne)
{
    // The float cases store the bit pattern of 0.3f, so they must read back exactly 0.3f.
    const float f = 0.3f;
    std::uint32_t fBits;
    std::memcpy(&fBits, &f, 4);
    // 8-bit WAV samples are unsigned around 128, so 0xc0 reads (192 - 128) / 128 = 0.5. 8-bit AIFF
    // samples are signed, so 0x40 reads 64 / 128 = 0.5.
    const std::vector<Layout> layouts = {
        {"wav 8-bit",
         wav(1, 8, 1, std::string("\x80\xc0\x00\xff", 4)),
         {0, 0.5f, -1, 127 / 128.0f},
         {0, 0.5f, -1, 127 / 128.0f}},
        {"wav 16-bit",
         wav(2, 16, 1, le(0x4000, 2) + le(0x8000, 2) + le(0xffff, 2) + le(0x7fff, 2)),
         {0.5f, -1.0f / 32768},
         {-1, 32767 / 32768.0f}},
        {"wav 24-bit, third channel skipped",
         wav(3, 24, 1, le(0x400000, 3) + le(0xc00000, 3) + le(0x7fffff, 3)),
         {0.5f},
         {-0.5f}},
        {"wav 32-bit", wav(2, 32, 1, le(0x80000000u, 4) + le(0x40000000, 4)), {-1}, {0.5f}},
        {"wav float", wav(2, 32, 3, le(fBits, 4) + le(0xbf800000u, 4)), {0.3f}, {-1}},
        {"aiff 8-bit", aiff(1, 8, "", "\x40\x80\x7f"), {0.5f, -1, 127 / 128.0f}, {0.5f, -1, 127 / 128.0f}},
        {"aiff 16-bit", aiff(2, 16, "", be(0x4000, 2) + be(0xc000, 2)), {0.5f}, {-0.5f}},
        {"aifc twos 24-bit", aiff(2, 24, "twos", be(0x200000, 3) + be(0x800000, 3)), {0.25f}, {-1}},
        {"aifc sowt 16-bit", aiff(2, 16, "sowt", le(0x4000, 2) + le(0xc000, 2)), {0.5f}, {-0.5f}},
        {"aifc fl32", aiff(2, 32, "fl32", be(fBits, 4) + be(0x3f800000u, 4)), {0.3f}, {1}},
        // Only an AIFF-C common chunk names a compression; more bytes in a plain AIFF one mean nothing.
        {"aiff common chunk running on",
         aiff(2, 16, "sowt", be(0x4000, 2) + be(0xc000, 2), "AIFF"),
         {0.5f},
         {-0.5f}},
    };
    for (const auto& layout : layouts)
    {
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        std::fwrite(layout.bytes.data(), 1, layout.bytes.size(), file);
        // The header is read through the descriptor, so the FILE buffer must be flushed first.
        std::fflush(file);
        const int fd = ::fileno(file);
        TWAudioFileHeader header;
        std::string problem;
        ASSERT_TRUE(TWAudioFileHeader::read(fd, layout.bytes.size(), header, problem))
            << layout.name << ": " << problem;
        ASSERT_EQ(header.frames, layout.left.size()) << layout.name;
        // One extra slot, set to 9, shows whether the read writes past the frames it was asked
        // for.
        std::vector<float> left(layout.left.size() + 1, 9.0f);
        std::vector<float> right(layout.left.size() + 1, 9.0f);
        ASSERT_TRUE(header.readSamples(fd, 0, left.size() - 1, left.data(), right.data(), problem))
            << layout.name << ": " << problem;
        EXPECT_EQ(left.back(), 9.0f) << layout.name; // nothing past the last frame
        left.pop_back();
        right.pop_back();
        EXPECT_EQ(left, layout.left) << layout.name;
        EXPECT_EQ(right, layout.right) << layout.name;
        // Frames from the middle on read as the same frames of the whole.
        std::vector<float> lastLeft(1, 9.0f);
        std::vector<float> lastRight(1, 9.0f);
        // Reads only the last frame, starting at its index rather than at 0.
        ASSERT_TRUE(header.readSamples(fd, left.size() - 1, 1, lastLeft.data(), lastRight.data(), problem))
            << layout.name << ": " << problem;
        EXPECT_EQ(lastLeft[0], layout.left.back()) << layout.name;
        EXPECT_EQ(lastRight[0], layout.right.back()) << layout.name;

        // A file cut after its header was read ends early: a reason, not a crash.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(header.dataOffset + 1)), 0);
        EXPECT_FALSE(header.readSamples(fd, 0, left.size(), left.data(), right.data(), problem))
            << layout.name;
        EXPECT_EQ(problem, "it ends before its last frame") << layout.name;
        // Closing removes the temporary file before the next layout.
        std::fclose(file);
    }
}
} // namespace
