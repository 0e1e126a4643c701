#pragma once

#include "foundation/TWSymbol.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

// One diagnostic text put together in place: what a stream would write, without an allocation and without
// the locale (numbers always in the C locale's form). Text beyond the capacity is cut off.
class TWDiagnosticLine
{
public:
    static constexpr size_t capacity = 248;

    TWDiagnosticLine& operator<<(std::string_view text);
    TWDiagnosticLine& operator<<(const char* text);
    TWDiagnosticLine& operator<<(char c);
    // Integers in decimal (a char is a character, above).
    template <typename Integer, typename = std::enable_if_t<std::is_integral_v<Integer>>>
    TWDiagnosticLine& operator<<(Integer value)
    {
        if constexpr (std::is_signed_v<Integer>)
            return appendInteger(static_cast<long long>(value));
        else
            return appendInteger(static_cast<unsigned long long>(value));
    }
    // Six significant digits in the shorter of fixed and exponent form, as a stream writes a double.
    TWDiagnosticLine& operator<<(double value);
    // "0x" and lower-case hexadecimal digits, "0" for null.
    TWDiagnosticLine& operator<<(const void* pointer);
    // The name ("[]" for the empty one) with "#" and the number, "#*" for every copy.
    TWDiagnosticLine& operator<<(TWSymbol symbol);
    // A number with the given significant digits, right-aligned in at least width characters.
    TWDiagnosticLine& number(double value, int precision, int width);

    std::string_view text() const { return {chars, length}; }

private:
    void append(std::string_view text);
    TWDiagnosticLine& appendInteger(long long value);
    TWDiagnosticLine& appendInteger(unsigned long long value, int base = 10);

    char chars[capacity] = {};
    uint16_t length = 0;
};

// Diagnostics of code that may run on a host's audio thread, which must never wait for standard output. A
// posted text waits in a queue, taken without a lock and without an allocation, until it is printed, in
// the order posted: by the printer thread (while a Printer lives), by the next flush or print on a thread
// that may wait, or at exit.
class TWDiagnosticLog
{
public:
    // Texts the queue holds.
    static constexpr int capacity = 512;

    // Any thread; never waits. A full queue drops the text.
    static void post(const TWDiagnosticLine& line) noexcept;
    // Prints what is queued. Never on the audio thread.
    static void flush();
    // Prints what is queued, then the text. Never on the audio thread.
    static void print(std::string_view text);

    // Keeps the printer thread running while one lives; the last one to go prints what is left.
    class Printer
    {
    public:
        Printer();
        ~Printer();
        Printer(const Printer&) = delete;
        Printer& operator=(const Printer&) = delete;
    };
};
