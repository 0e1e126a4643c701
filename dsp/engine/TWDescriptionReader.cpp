/*
 * Implements the description's text rules by hand: tag and attribute names are matched without
 * regard to case, and numbers and integers are scanned character by character. readNumber first
 * finds the span a number covers, then hands only that span to std::from_chars, whose parse does
 * not depend on the locale. Out-of-range results are resolved from the digit positions found while
 * scanning.
 */
#include "dsp/engine/TWDescriptionReader.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <string>

namespace
{
// Matches the C locale's white-space set without any locale lookup.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }
} // namespace

bool TWDescriptionReader::tagIs(const juce::XmlElement& element, const char* tag)
{
    return element.getTagName().equalsIgnoreCase(tag);
}

const juce::String* TWDescriptionReader::findAttribute(const juce::XmlElement& element, const char* name)
{
    const int n = element.getNumAttributes();
    for (int i = 0; i < n; ++i)
    {
        if (element.getAttributeName(i).equalsIgnoreCase(name))
            return &element.getAttributeValue(i);
    }
    return nullptr;
}

juce::String TWDescriptionReader::attribute(const juce::XmlElement& element, const char* name)
{
    const juce::String* value = findAttribute(element, name);
    return value != nullptr ? *value : juce::String();
}

double TWDescriptionReader::readNumber(const char* text)
{
    if (text == nullptr)
        return 0.0;
    const char* p = text;
    while (isSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    const char* start = p;
    // Decimal magnitude of the first significant digit, to tell overflow from underflow.
    long long firstSignificant = LLONG_MIN;
    long long position = 0;
    int intDigits = 0;
    while (isDigit(*p))
    {
        // position counts digits across both the integer and the fraction parts, so
        // firstSignificant is the leading nonzero digit's place from the left; for example, "0.05"
        // gives 2.
        if (*p != '0' && firstSignificant == LLONG_MIN)
            firstSignificant = position;
        ++position;
        ++intDigits;
        ++p;
    }
    long long pointPosition = position;
    int fracDigits = 0;
    // A point counts only with a digit before or after it: "." and ".e5" read as no number and
    // give 0, while "5." reads as 5.
    if (*p == '.' && (intDigits > 0 || isDigit(p[1])))
    {
        ++p;
        while (isDigit(*p))
        {
            if (*p != '0' && firstSignificant == LLONG_MIN)
                firstSignificant = position;
            ++position;
            ++fracDigits;
            ++p;
        }
    }
    if (intDigits == 0 && fracDigits == 0)
        return 0.0;
    long long exponent = 0;
    if (*p == 'e' || *p == 'E')
    {
        const char* q = p + 1;
        bool negativeExponent = false;
        if (*q == '+' || *q == '-')
        {
            negativeExponent = *q == '-';
            ++q;
        }
        if (isDigit(*q))
        {
            while (isDigit(*q))
            {
                // Digits past the cap are still consumed but no longer accumulated, so a huge
                // exponent cannot overflow; beyond the cap it only decides the sign of the
                // magnitude below.
                if (exponent < 100000000)
                    exponent = exponent * 10 + (*q - '0');
                ++q;
            }
            if (negativeExponent)
                exponent = -exponent;
            // p moves past the exponent only when it had a digit, so "1e" and "1e+" stop at the e
            // and read as 1.
            p = q;
        }
    }
    double value = 0.0;
    // The sign was consumed above, so from_chars parses only the magnitude and never meets a
    // leading "+".
    const auto result = std::from_chars(start, p, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
    {
        if (firstSignificant == LLONG_MIN)
            value = 0.0;
        else
        {
            // magnitude is the power of ten just above the leading digit. For example, "5e-400"
            // gives 1 - 0 - 400 = -399 and so 0, while "0.05e400" gives 1 - 2 + 400 = 399 and so
            // HUGE_VAL.
            const long long magnitude = pointPosition - firstSignificant + exponent;
            value = magnitude > 0 ? HUGE_VAL : 0.0;
        }
    }
    else if (result.ec != std::errc())
        value = 0.0;
    return negative ? -value : value;
}

double TWDescriptionReader::readNumber(const juce::String& text) { return readNumber(text.toRawUTF8()); }

int TWDescriptionReader::readInteger(const char* text)
{
    if (text == nullptr)
        return 0;
    const char* p = text;
    while (isSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '-')
    {
        negative = true;
        ++p;
    }
    long long value = 0;
    while (isDigit(*p))
    {
        // Accumulation stops once value passes INT_MAX + 1, with the remaining digits skipped, so
        // the long long cannot overflow and the result still saturates. "-2147483648" lands
        // exactly on INT_MIN.
        if (value <= (long long)INT_MAX + 1)
            value = value * 10 + (*p - '0');
        ++p;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return (int)value;
}

int TWDescriptionReader::readInteger(const juce::String& text) { return readInteger(text.toRawUTF8()); }
