#include "plugin/TWScaleFile.h"

#include "foundation/TWScale.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace
{
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

const char* skipBlanks(const char* p, const char* end)
{
    while (p < end && isBlank(*p))
        ++p;
    return p;
}

// The leading decimal integer of [p, end), atoi style (blanks, optional sign, digits); 0 when there is none.
// Saturates instead of overflowing, so any value outside 1 .. 2^31-1 is simply refused by the caller.
int64_t leadingInteger(const char* p, const char* end)
{
    p = skipBlanks(p, end);
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = (*p++ == '-');
    int64_t value = 0;
    while (p < end && *p >= '0' && *p <= '9')
    {
        if (value < (int64_t{1} << 40))
            value = value * 10 + (*p - '0');
        ++p;
    }
    return negative ? -value : value;
}

// The leading floating-point number of [p, end), independent of the C locale; 0 when there is none.
double leadingDouble(const char* p, const char* end)
{
    p = skipBlanks(p, end);
    if (p < end && *p == '+')
        ++p;
    double value = 0.0;
    const auto result = std::from_chars(p, end, value);
    if (result.ec == std::errc::result_out_of_range)
        return std::numeric_limits<double>::quiet_NaN(); // refused by the caller
    if (result.ec != std::errc())
        return 0.0;
    return value;
}

bool positiveInt32(int64_t v) { return v > 0 && v <= std::numeric_limits<int32_t>::max(); }

// Reads one pitch line; false when the line yields no pitch.
bool parsePitch(const char* begin, const char* end, TWScaleFile::Pitch& pitch)
{
    const std::string_view line(begin, (size_t)(end - begin));
    if (line.find('.') != std::string_view::npos)
    {
        const double cents = leadingDouble(begin, end);
        if (!std::isfinite(cents) || std::fabs(cents) > TWScaleFile::maxAbsCents)
            return false;
        pitch.isCents = true;
        pitch.cents = cents;
        return true;
    }
    const auto slash = line.find('/');
    int64_t numerator, denominator = 1;
    if (slash != std::string_view::npos)
    {
        numerator = leadingInteger(begin, begin + slash);
        denominator = leadingInteger(begin + slash + 1, end);
    }
    else
    {
        numerator = leadingInteger(begin, end);
    }
    if (!positiveInt32(numerator) || !positiveInt32(denominator))
        return false;
    pitch.isCents = false;
    pitch.numerator = (uint32_t)numerator;
    pitch.denominator = (uint32_t)denominator;
    return true;
}
} // namespace

bool TWScaleFile::parse(const juce::String& text, Contents& out)
{
    out = Contents();
    const std::string utf8 = text.toStdString();
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    int counted = 0;
    for (;;)
    {
        const char* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r')
            ++lineEnd;

        if (!(lineEnd > p && *p == '!'))
        {
            ++counted;
            if (counted == 1)
            {
                out.description = juce::String::fromUTF8(p, (int)(lineEnd - p));
            }
            else if (counted > 2 && out.pitches.size() < maxPitches)
            {
                Pitch pitch;
                if (parsePitch(p, lineEnd, pitch))
                    out.pitches.push_back(pitch);
            }
        }

        if (lineEnd == end)
            break;
        p = lineEnd + ((*lineEnd == '\r' && lineEnd + 1 < end && lineEnd[1] == '\n') ? 2 : 1);
    }
    return !out.pitches.empty();
}

bool TWScaleFile::readFile(const juce::File& file, Contents& out)
{
    out = Contents();
    // A FIFO or a device named ".scl" would block or never end, and opening one may do something of its own
    // (a FIFO's waiting writer goes on, a terminal may become the host's): only a regular file is opened. One
    // may take the file's name at any moment: the file is opened without waiting, and what was opened is
    // read only when it is a regular file too.
    const char* const path = file.getFullPathName().toRawUTF8();
    struct stat info;
    if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string data;
    bool whole = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxFileBytes;
    if (whole)
    {
        // The file may grow while it is read: room is made as it comes, up to one byte past the limit.
        const size_t limit = (size_t)maxFileBytes + 1;
        data.resize((size_t)info.st_size + 1);
        size_t size = 0;
        for (;;)
        {
            if (size == data.size())
            {
                if (size >= limit)
                    break;
                data.resize(std::min(2 * size, limit));
            }
            const ssize_t n = ::read(fd, data.data() + size, data.size() - size);
            if (n > 0)
                size += (size_t)n;
            else if (n == 0)
                break;
            else if (errno != EINTR)
            {
                whole = false;
                break;
            }
        }
        data.resize(size);
    }
    ::close(fd);
    if (!whole || (juce::int64)data.size() > maxFileBytes)
        return false;
    return parse(decodeText(data.data(), data.size()), out);
}

juce::String TWScaleFile::decodeText(const void* data, size_t size)
{
    // JUCE's converter reads one byte past a UTF-8 mark that nothing follows.
    if (size == 3 && juce::CharPointer_UTF8::isByteOrderMark(data))
        return {};
    return juce::String::createStringFromData(data, (int)size);
}

void TWScaleFile::applyTo(const Contents& contents, const juce::String& name, TWScale& scale)
{
    scale.setDescription(contents.description.toRawUTF8());
    scale.setName(name.toRawUTF8());
    scale.clear();
    for (const auto& pitch : contents.pitches)
    {
        if (pitch.isCents)
            scale.addCents(pitch.cents);
        else
            scale.addRatio(pitch.numerator, pitch.denominator);
    }
    scale.recalcRatios();
    scale.setDefaultKeyMap();
}
