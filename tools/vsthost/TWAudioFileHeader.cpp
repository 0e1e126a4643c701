/*
 * Parses the headers of WAV, RF64, AIFF and AIFF-C files from a descriptor and then reads their
 * samples as floats. read checks the 12-byte file header and hands off to readWav or readAiff.
 * Each of these passes walkChunks a visitor that records the format fields and where the sample
 * data lies, and then runs checkFields on what it found. All file access goes through FileBytes,
 * which refuses any read past the size it was given, so lengths taken from a header are checked
 * against the file before they are used. readSamples expects a header that read accepted: it
 * bounds its reads by frames and dataOffset and converts samples by the stored width, byte order
 * and signedness.
 */
#include "TWAudioFileHeader.h"

#include "TWEscapedText.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <unistd.h>

namespace
{
// Used for any header or chunk that needs more bytes than the file has; pastTheEnd is kept for
// sample data that overruns.
const char* const cutShort = "its header is cut short";
const char* const pastTheEnd = "its frame count runs past the end of the file";

// Reads from the file by position; a read beyond its size fails.
class FileBytes
{
public:
    FileBytes(int fd, std::uint64_t size) : fd(fd), size(size) {}
    std::uint64_t length() const { return size; }

    bool get(std::uint64_t position, void* out, std::size_t bytes) const
    {
        // position is compared first so that size - position cannot wrap; with size 100, position
        // 96 and 8 bytes, 8 > 4 and the read is refused.
        if (position > size || bytes > size - position)
            return false;
        auto* p = static_cast<char*>(out);
        while (bytes > 0)
        {
            // pread leaves the descriptor's own offset untouched; a short read loops on, and a
            // return of 0 means the file ended early.
            const ssize_t n = ::pread(fd, p, bytes, static_cast<off_t>(position));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            bytes -= static_cast<std::size_t>(n);
            position += static_cast<std::uint64_t>(n);
        }
        return true;
    }

private:
    int fd;
    std::uint64_t size;
};

// Bytes are promoted to int before shifting, so these results stay below 2^31 except where p[3] or
// p[0] is first cast to unsigned.
std::uint32_t le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t be16(const unsigned char* p) { return (p[0] << 8) | p[1]; }
std::uint32_t le32(const unsigned char* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint32_t be32(const unsigned char* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
std::uint64_t le64(const unsigned char* p)
{
    return le32(p) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}
std::uint64_t be64(const unsigned char* p)
{
    return (static_cast<std::uint64_t>(be32(p)) << 32) | be32(p + 4);
}

bool is(const unsigned char* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// Calls visit(id, body position, body length) for each chunk from pos until end. A chunk whose body runs
// past the end of the file is refused; fewer than 8 bytes left over are ignored.
using ChunkVisitor = std::function<bool(const unsigned char* id, std::uint64_t body, std::uint64_t length)>;
bool walkChunks(const FileBytes& file, std::uint64_t pos, std::uint64_t end, bool bigEndian,
                std::uint64_t dataLength, const ChunkVisitor& visit, std::string& problem)
{
    // Checking pos <= end first keeps end - pos from wrapping when an odd chunk's pad byte steps
    // past end.
    while (pos <= end && end - pos >= 8)
    {
        unsigned char head[8];
        if (!file.get(pos, head, 8))
            return (problem = cutShort), false;
        const std::uint64_t body = pos + 8;
        std::uint64_t length = bigEndian ? be32(head + 4) : le32(head + 4);
        // In RF64 the data chunk's 32-bit size is replaced by the 64-bit one taken from ds64.
        if (dataLength != 0 && is(head, "data"))
            length = dataLength;
        // body is at most end, and end is at most the file length, so this subtraction cannot
        // wrap.
        if (length > file.length() - body)
            return (problem = is(head, "data") || is(head, "SSND") ? pastTheEnd : cutShort), false;
        if (!visit(head, body, length))
            return false;
        // Chunk bodies are padded to an even length, so a 5-byte body puts the next chunk at body
        // + 6.
        pos = body + length + (length & 1);
    }
    return true;
}

std::string number(double value)
{
    char text[32];
    // General format with 10 significant digits fits in 32 characters.
    const auto end = std::to_chars(text, text + sizeof(text), value, std::chars_format::general, 10).ptr;
    return std::string(text, end);
}

bool checkFields(const TWAudioFileHeader& h, std::string& problem)
{
    // Written as a negated range so that a NaN rate, which extended can return, also fails.
    if (!(h.sampleRate >= TWAudioFileHeader::minSampleRate &&
          h.sampleRate <= TWAudioFileHeader::maxSampleRate))
        problem = "its sample rate of " + number(h.sampleRate) + " Hz is not 1 Hz to 1 MHz";
    else if (h.channels < 1 || h.channels > TWAudioFileHeader::maxChannels)
        problem = "it has " + std::to_string(h.channels) + " channels (1 to 64 are read)";
    else if (h.isFloat ? h.bits != 32 : h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32)
        problem = std::to_string(h.bits) + "-bit " + (h.isFloat ? "float" : "integer") +
                  " samples are not read (8, 16, 24 or 32-bit integer, or 32-bit float)";
    return problem.empty();
}

// The frame count must fit in the bytes of sample data.
bool checkFrames(const TWAudioFileHeader& h, std::uint64_t dataBytes, std::string& problem)
{
    // After checkFields this is at least 1 (8-bit mono); for example, 24-bit stereo gives 6.
    const std::uint64_t frameBytes = h.channels * h.bits / 8;
    // Dividing the byte count, rather than multiplying the frame count, keeps a huge AIFF frame
    // count from overflowing.
    if (h.frames > dataBytes / frameBytes)
        return (problem = pastTheEnd), false;
    return true;
}

bool readWav(const FileBytes& file, bool rf64, std::uint64_t riffEnd, TWAudioFileHeader& h,
             std::string& problem)
{
    std::uint64_t pos = 12;
    std::uint64_t dataLength = 0;
    if (rf64)
    {
        // The sizes that do not fit 32 bits stand in a "ds64" chunk first.
        unsigned char ds64[36];
        // The ds64 chunk must stand at offset 12 with a body of at least 28 bytes that fits within
        // the file; the 36-byte read already proves the file holds at least 48 bytes, so length -
        // 20 does not wrap.
        if (!file.get(12, ds64, sizeof(ds64)) || !is(ds64, "ds64") || le32(ds64 + 4) < 28 ||
            le32(ds64 + 4) > file.length() - 20)
            return (problem = cutShort), false;
        // The 64-bit RIFF size plus the 8-byte RIFF chunk header.
        riffEnd = 8 + le64(ds64 + 8);
        dataLength = le64(ds64 + 16);
        // Walking resumes after the ds64 body and its pad byte.
        pos = 20 + le32(ds64 + 4) + (le32(ds64 + 4) & 1);
    }
    bool haveFormat = false;
    bool haveData = false;
    std::uint64_t dataBytes = 0;
    const bool walked = walkChunks(
        file, pos, std::min(riffEnd, file.length()), false, dataLength,
        [&](const unsigned char* id, std::uint64_t body, std::uint64_t length)
        {
            if (is(id, "fmt "))
            {
                unsigned char fmt[40];
                // The tag is read only when the body holds 16 bytes; tag 0xfffe then needs 40, to
                // reach the sub-format at offset 24.
                const unsigned tag = length >= 16 && file.get(body, fmt, 16) ? le16(fmt) : 0;
                if (length < 16 || (tag == 0xfffe && (length < 40 || !file.get(body, fmt, 40))))
                    return (problem = cutShort), false;
                // Extensible formats name PCM or float in the first field of their sub-format.
                const unsigned format = tag == 0xfffe ? le32(fmt + 24) : tag;
                if (format != 1 && format != 3)
                    return (problem = "its sample format " + std::to_string(format) + " is not PCM or float"),
                           false;
                // Channels are at offset 2, the rate at 4 and bits per sample at 14.
                h.channels = le16(fmt + 2);
                h.sampleRate = le32(fmt + 4);
                h.bits = le16(fmt + 14);
                h.isFloat = format == 3;
                haveFormat = true;
            }
            else if (is(id, "data"))
            {
                h.dataOffset = body;
                dataBytes = length;
                haveData = true;
            }
            return true;
        },
        problem);
    // walkChunks or the visitor has already set problem.
    if (!walked)
        return false;
    if (!haveFormat)
        return (problem = "it has no format chunk"), false;
    if (!haveData)
        return (problem = "it has no sample data"), false;
    if (!checkFields(h, problem))
        return false;
    // WAV frames come from the data size, and a partial frame is dropped: 1000 bytes of 16-bit
    // stereo give 250 frames.
    h.frames = dataBytes / (h.channels * h.bits / 8);
    h.unsignedSamples = h.bits == 8;
    return true;
}

// An 80-bit IEEE extended number, as AIFF stores its sample rate.
double extended(const unsigned char* p)
{
    // The exponent has a bias of 16383, and the mantissa keeps its integer bit at bit 63. For
    // 44100 Hz the exponent is 16398 and the mantissa is 0xAC44 << 48, giving 0xAC44 × 2^48 ×
    // 2^-48.
    const int exponent = static_cast<int>(((p[0] & 0x7f) << 8) | p[1]);
    const std::uint64_t mantissa = be64(p + 2);
    double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    if (exponent == 0x7fff) // infinite when no bit below the integer bit is set
        value = (mantissa << 1) == 0 ? HUGE_VAL : std::nan("");
    return (p[0] & 0x80) != 0 ? -value : value;
}

bool readAiff(const FileBytes& file, std::uint64_t formEnd, bool aifc, TWAudioFileHeader& h,
              std::string& problem)
{
    bool haveCommon = false;
    bool haveData = false;
    std::uint64_t dataBytes = 0;
    const bool walked = walkChunks(
        file, 12, std::min(formEnd, file.length()), true, 0,
        [&](const unsigned char* id, std::uint64_t body, std::uint64_t length)
        {
            if (is(id, "COMM"))
            {
                // An AIFF-C common chunk names its compression after the fields of an AIFF one.
                unsigned char comm[22];
                // Channels are at offset 0, frames at 2, bits at 6 and the 80-bit rate at 8;
                // AIFF-C adds a compression type at 18 when the body has 22 bytes.
                const bool named = aifc && length >= 22;
                if (length < 18 || !file.get(body, comm, named ? 22 : 18))
                    return (problem = cutShort), false;
                h.channels = be16(comm);
                h.frames = be32(comm + 2);
                h.bits = be16(comm + 6);
                h.sampleRate = extended(comm + 8);
                h.isFloat = false;
                // Integer samples default to big-endian; "NONE" and "twos" keep that, "sowt" makes
                // them little-endian, and "fl32" or "FL32" makes them float.
                h.bigEndian = true;
                if (named && !is(comm + 18, "NONE") && !is(comm + 18, "twos"))
                {
                    if (is(comm + 18, "sowt"))
                        h.bigEndian = false;
                    else if (is(comm + 18, "fl32") || is(comm + 18, "FL32"))
                        h.isFloat = true;
                    else
                        return (problem = "its compression '" +
                                          escapedText({reinterpret_cast<const char*>(comm + 18), 4}, true) +
                                          "' is not read"),
                               false;
                }
                haveCommon = true;
            }
            else if (is(id, "SSND"))
            {
                // An offset and a block size come before the samples.
                unsigned char ssnd[4];
                // Only the offset field is read; the 8 bytes of offset and block size, plus the
                // offset, must fit within the chunk.
                if (length < 8 || !file.get(body, ssnd, 4) || be32(ssnd) > length - 8)
                    return (problem = cutShort), false;
                dataBytes = length - 8 - be32(ssnd);
                // With an offset of 0 and a body at 54, the samples start at 62.
                h.dataOffset = body + 8 + be32(ssnd);
                haveData = true;
            }
            return true;
        },
        problem);
    if (!walked)
        return false;
    if (!haveCommon)
        return (problem = "it has no common chunk"), false;
    if (!checkFields(h, problem))
        return false;
    // A file with zero frames may lack SSND; dataBytes then stays 0, which checkFrames accepts for
    // 0 frames.
    if (!haveData && h.frames > 0)
        return (problem = "it has no sample data"), false;
    // AIFF states its frame count in COMM, so that count must fit in the SSND bytes; readWav
    // derives its count and needs no such check.
    return checkFrames(h, dataBytes, problem);
}
} // namespace

bool TWAudioFileHeader::read(int fd, std::uint64_t fileSize, TWAudioFileHeader& header, std::string& problem)
{
    // Both are reset so that a refused file leaves default fields and only the new reason.
    header = TWAudioFileHeader();
    problem.clear();
    const FileBytes file(fd, fileSize);
    unsigned char head[12];
    // The 4-byte check runs on its own so that a short file with the wrong tag is reported as not
    // WAV or AIFF, while a right tag with fewer than 12 bytes counts as cut short.
    const bool whole = file.get(0, head, 12);
    if (!file.get(0, head, 4) || !(is(head, "RIFF") || is(head, "RF64") || is(head, "FORM")))
        return (problem = "it is not a WAV or AIFF file"), false;
    if (!whole)
        return (problem = cutShort), false;
    if (is(head, "FORM"))
    {
        if (!is(head + 8, "AIFF") && !is(head + 8, "AIFC"))
            return (problem = "it is not a WAV or AIFF file"), false;
        // The FORM size is big-endian, while RIFF's is little-endian; both add the 8-byte chunk
        // header.
        return readAiff(file, 8 + static_cast<std::uint64_t>(be32(head + 4)), is(head + 8, "AIFC"), header,
                        problem);
    }
    if (!is(head + 8, "WAVE"))
        return (problem = "it is not a WAV or AIFF file"), false;
    return readWav(file, is(head, "RF64"), 8 + static_cast<std::uint64_t>(le32(head + 4)), header, problem);
}

bool TWAudioFileHeader::readSamples(int fd, std::uint64_t first, std::size_t count, float* left, float* right,
                                    std::string& problem) const
{
    const unsigned sampleBytes = bits / 8;
    const std::size_t frameBytes = channels * sampleBytes;
    // For integers this is 2^(1 - bits); for 16 bits that is 2^-15, so -32768 maps to -1.0.
    const float scale = isFloat ? 1.0f : std::ldexp(1.0f, 1 - static_cast<int>(bits));
    const auto sample = [&](const unsigned char* p) -> float
    {
        if (isFloat)
        {
            const std::uint32_t word = bigEndian ? be32(p) : le32(p);
            float value;
            std::memcpy(&value, &word, sizeof(value));
            return value;
        }
        std::uint32_t word = 0;
        for (unsigned i = 0; i < sampleBytes; ++i)
            word |= static_cast<std::uint32_t>(p[bigEndian ? i : sampleBytes - 1 - i]) << (8 * (3 - i));
        if (unsignedSamples)
            word ^= 0x80000000u;
        // The sample in the top bits of a signed 32-bit word, scaled down to its own width.
        return static_cast<float>(static_cast<std::int32_t>(word) >> (32 - bits)) * scale;
    };

    // The size covers only the declared frames, so a request past frames fails rather than reading
    // trailing chunks.
    const FileBytes file(fd, dataOffset + frames * frameBytes);
    unsigned char block[1 << 16]; // at least 256 frames of 64 channels
    // For 16-bit stereo, 4-byte frames give 16384 frames per block.
    const std::size_t framesPerBlock = sizeof(block) / frameBytes;
    for (std::size_t done = 0; done < count;)
    {
        const std::size_t n = std::min(framesPerBlock, count - done);
        if (!file.get(dataOffset + (first + done) * frameBytes, block, n * frameBytes))
            return (problem = "it ends before its last frame"), false;
        for (std::size_t i = 0; i < n; ++i)
        {
            const unsigned char* frame = block + i * frameBytes;
            left[done + i] = sample(frame);
            // With one channel, the first channel is written to right as well.
            right[done + i] = sample(channels > 1 ? frame + sampleBytes : frame);
        }
        done += n;
    }
    return true;
}
