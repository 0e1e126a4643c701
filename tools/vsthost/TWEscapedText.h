#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Characters that reorder or break the text a terminal shows around them: the bidirectional marks,
// embeddings, overrides and isolates, and the line and paragraph separators.
inline bool movesText(unsigned character)
{
    return character == 0x061c || character == 0x200e || character == 0x200f ||
           (character >= 0x2028 && character <= 0x202e) || (character >= 0x2066 && character <= 0x2069);
}

// The length of the well-formed UTF-8 sequence that bytes start with, for a character from U+00A0 up
// that shows in place; 0 for anything else. The second byte's range is what rules out overlong forms, C1
// controls, surrogates and characters past U+10FFFF.
inline std::size_t printableUtf8Length(std::string_view bytes)
{
    const auto at = [&](std::size_t i)
    { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u; };
    const unsigned lead = at(0);
    const std::size_t length = lead <= 0xdf ? 2 : lead <= 0xef ? 3 : 4;
    const unsigned low = lead == 0xc2 || lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : 0x80;
    const unsigned high = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;
    if (lead < 0xc2 || lead > 0xf4 || at(1) < low || at(1) > high)
        return 0;
    unsigned character = lead & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i)
    {
        if (at(i) < 0x80 || at(i) > 0xbf)
            return 0;
        character = character << 6 | (at(i) & 0x3f);
    }
    return movesText(character) ? 0 : length;
}

// Outside bytes (a path, an argument, bytes of a file) shown inside a one-line message: control
// characters (C0, DEL and C1), the characters that reorder or break a line and the backslash become
// escapes (\n, \r, \t, \\, \xHH for each byte), as does every byte that is not part of well-formed UTF-8,
// so a terminal shows the line as it is. With asciiOnly every byte outside printable ASCII is escaped.
inline std::string escapedText(std::string_view bytes, bool asciiOnly = false)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        const char c = bytes[i];
        const auto b = static_cast<unsigned char>(c);
        const std::size_t utf8 = asciiOnly || b < 0x80 ? 0 : printableUtf8Length(bytes.substr(i));
        if (utf8 > 0)
        {
            out += bytes.substr(i, utf8);
            i += utf8 - 1;
        }
        else if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (b < 0x20 || b >= 0x7f)
            out += {'\\', 'x', digits[b >> 4], digits[b & 15]};
        else
            out += c;
    }
    return out;
}

// A path or a name for a message: escaped, and an empty one as ''.
inline std::string shown(std::string_view text) { return text.empty() ? "''" : escapedText(text); }
