#pragma once

#include <string>
#include <string_view>

// Outside bytes (a path, an argument, bytes of a file) shown inside a one-line message: control bytes,
// DEL and the backslash become escapes (\n, \r, \t, \\, \xHH). With asciiOnly every byte outside
// printable ASCII is escaped too; otherwise bytes from 0x80 up stay, so UTF-8 names read as they are.
inline std::string escapedText(std::string_view bytes, bool asciiOnly = false)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes)
    {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (b < 0x20 || b == 0x7f || (asciiOnly && b >= 0x80))
            out += {'\\', 'x', digits[b >> 4], digits[b & 15]};
        else
            out += c;
    }
    return out;
}

// A path or a name for a message: escaped, and an empty one as ''.
inline std::string shown(std::string_view text) { return text.empty() ? "''" : escapedText(text); }
