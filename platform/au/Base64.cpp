/*
 * Encodes bytes as standard base64 text and decodes that text back. Encoding packs each 3 bytes
 * into a 24-bit value and splits it into four 6-bit alphabet indices. Decoding gathers 6-bit
 * values into a group and emits bytes each time four characters are in. An '=' stands for zero
 * bits that produce no byte.
 */
#include "platform/au/Base64.h"

#include <string>

namespace au
{
namespace Base64
{
namespace
{
const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    // Any other character, '=' included, maps to -1. decode handles '=' itself before it calls
    // this.
    return -1;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
} // namespace

juce::String encode(const void* data, size_t size)
{
    const auto* in = static_cast<const uint8_t*>(data);
    std::string out;
    out.reserve(((size + 2) / 3) * 4);
    size_t i = 0;
    for (; i + 3 <= size; i += 3)
    {
        const uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | uint32_t(in[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // Leftover bytes get padded. For one byte 0x4D, v is 0x4D0000, which gives 'T', 'Q' and then
    // "==". Two bytes give three characters and one '='.
    const size_t rest = size - i;
    if (rest > 0)
    {
        uint32_t v = uint32_t(in[i]) << 16;
        if (rest == 2)
            v |= uint32_t(in[i + 1]) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return juce::String(out);
}

bool decode(const char* text, size_t length, juce::MemoryBlock& out)
{
    // Cleared up front, so every failing return leaves out empty.
    out.reset();
    std::string bytes;
    bytes.reserve((length / 4) * 3);
    uint32_t group = 0;
    int inGroup = 0;
    int padding = 0;
    for (size_t i = 0; i < length; ++i)
    {
        const char c = text[i];
        if (isSpace(c))
            continue;
        if (c == '=')
        {
            // Padding may only fill the last one or two places of the final group.
            if (inGroup < 2)
                return false;
            ++padding;
            group <<= 6;
            if (++inGroup == 4)
            {
                bytes += char((group >> 16) & 0xff);
                // One '=' means the group held 18 data bits, which is two bytes. Two '=' mean 12
                // bits, which is one byte.
                if (padding == 1)
                    bytes += char((group >> 8) & 0xff);
                inGroup = 0;
                group = 0;
            }
            continue;
        }
        const int v = valueOf(c);
        // A data character after any '=' fails, so padding can only end the text.
        if (v < 0 || padding > 0)
            return false;
        group = (group << 6) | uint32_t(v);
        if (++inGroup == 4)
        {
            bytes += char((group >> 16) & 0xff);
            bytes += char((group >> 8) & 0xff);
            bytes += char(group & 0xff);
            inGroup = 0;
            group = 0;
        }
    }
    // A trailing partial group, such as "QQ" with no padding, fails.
    if (inGroup != 0)
        return false;
    out.append(bytes.data(), bytes.size());
    return true;
}
} // namespace Base64
} // namespace au
