#pragma once

#include "foundation/TWPath.h"
#include "foundation/TWSymbol.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

// What a stream writes for each value, without the locale (numbers always in the C locale's form) and
// without a stream object: diagnostics go to standard output through C stdio alone, so that they print
// whatever C++ runtime objects the host program holds. Text is the class that keeps the characters
// (its append).
template <class Text>
class TWDiagnosticFormat
{
public:
    Text& operator<<(std::string_view text) { return appended(text); }
    Text& operator<<(const char* text) { return text != nullptr ? appended(text) : self(); }
    Text& operator<<(const std::string& text) { return appended(text); }
    Text& operator<<(char c) { return appended(std::string_view(&c, 1)); }
    // Integers in decimal (a char is a character, above).
    template <typename Integer, typename = std::enable_if_t<std::is_integral_v<Integer>>>
    Text& operator<<(Integer value)
    {
        if constexpr (std::is_signed_v<Integer>)
            return appendInteger(static_cast<long long>(value));
        else
            return appendInteger(static_cast<unsigned long long>(value));
    }
    // Six significant digits in the shorter of fixed and exponent form, as a stream writes a double.
    Text& operator<<(double value) { return number(value, 6, 0); }
    // "0x" and lower-case hexadecimal digits, "0" for null.
    Text& operator<<(const void* pointer);
    // The name ("[]" for the empty one) with "#" and the number, "#*" for every copy.
    Text& operator<<(TWSymbol symbol);
    // The symbols joined by "/".
    Text& operator<<(const TWPath& path);
    // A number with the given significant digits, right-aligned in at least width characters.
    Text& number(double value, int precision, int width);

private:
    Text& self() { return static_cast<Text&>(*this); }
    Text& appended(std::string_view text)
    {
        self().append(text);
        return self();
    }
    Text& appendInteger(long long value);
    Text& appendInteger(unsigned long long value, int base = 10);
};

// One diagnostic text put together in place, without an allocation, for code that may run on the audio
// thread. Text beyond the capacity is cut off.
class TWDiagnosticLine : public TWDiagnosticFormat<TWDiagnosticLine>
{
public:
    static constexpr size_t capacity = 248;

    std::string_view text() const { return {chars, length}; }

private:
    friend class TWDiagnosticFormat<TWDiagnosticLine>;
    void append(std::string_view text);

    char chars[capacity] = {};
    uint16_t length = 0;
};

// Diagnostics of code that may run on a host's audio thread, which must never wait for standard output. A
// posted text waits in a queue, taken without a lock and without an allocation, until it is printed, in
// the order posted: by the printer thread (while a Printer lives), by the next flush or print on a thread
// that may wait, or at exit.
//
// A process forked while texts wait leaves them to the parent: the child starts with an empty queue and no
// printer thread, and exits normally.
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

    private:
        // Printers a forked child inherits belong to its parent's printer thread, not to the child's.
        unsigned generation;
    };
};

// A diagnostic of code that never runs on the audio thread, of any length, printed (after what the log
// holds) when the statement that makes it ends:
//
//     TWDiagnosticPrint() << "TWProc::prepareToProcess: no context for " << name << "!\n";
class TWDiagnosticPrint : public TWDiagnosticFormat<TWDiagnosticPrint>
{
public:
    TWDiagnosticPrint() = default;
    TWDiagnosticPrint(const TWDiagnosticPrint&) = delete;
    TWDiagnosticPrint& operator=(const TWDiagnosticPrint&) = delete;
    ~TWDiagnosticPrint() { TWDiagnosticLog::print(chars); }

private:
    friend class TWDiagnosticFormat<TWDiagnosticPrint>;
    void append(std::string_view text) { chars.append(text); }

    std::string chars;
};

extern template class TWDiagnosticFormat<TWDiagnosticLine>;
extern template class TWDiagnosticFormat<TWDiagnosticPrint>;
