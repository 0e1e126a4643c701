/*
 * Formats with std::to_chars, which ignores the process locale.
 */
#include "plugin/TWFixedDecimals.h"

#include <charconv>
#include <limits>
#include <string>

juce::String fixedDecimals(double value, int decimals)
{
    decimals = juce::jlimit(0, 17, decimals);
    // Room for the largest double's integer digits plus sign, point and up to 17 decimals.
    char buffer[std::numeric_limits<double>::max_exponent10 + 32];
    const auto print = [&](double v)
    {
        return std::string(
            buffer,
            std::to_chars(buffer, buffer + sizeof(buffer), v, std::chars_format::fixed, decimals).ptr);
    };
    auto text = print(value);
    // For example, -0.001 with 2 decimals prints "-0.00"; only '-', '0' and '.' remain, so it is
    // reprinted as "0.00".
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text = print(0.0);
    return juce::String(text);
}
