#include "foundation/TWDiagnosticLog.h"

#include "foundation/TWMultiWriterRing.h"
#include "foundation/TWSymbolTable.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

// ---------------------------------------------------------------------------------------------------
// TWDiagnosticLine

void TWDiagnosticLine::append(std::string_view text)
{
    const size_t n = std::min(text.size(), capacity - length);
    std::copy_n(text.data(), n, chars + length);
    length = static_cast<uint16_t>(length + n);
}

TWDiagnosticLine& TWDiagnosticLine::operator<<(std::string_view text)
{
    append(text);
    return *this;
}

TWDiagnosticLine& TWDiagnosticLine::operator<<(const char* text)
{
    if (text != nullptr)
        append(text);
    return *this;
}

TWDiagnosticLine& TWDiagnosticLine::operator<<(char c)
{
    append(std::string_view(&c, 1));
    return *this;
}

namespace
{
template <typename Integer>
std::string_view integerText(char (&digits)[24], Integer value, int base)
{
    const auto result = std::to_chars(digits, digits + sizeof(digits), value, base);
    return std::string_view(digits, static_cast<size_t>(result.ptr - digits));
}
} // namespace

TWDiagnosticLine& TWDiagnosticLine::appendInteger(long long value)
{
    char digits[24];
    append(integerText(digits, value, 10));
    return *this;
}

TWDiagnosticLine& TWDiagnosticLine::appendInteger(unsigned long long value, int base)
{
    char digits[24];
    append(integerText(digits, value, base));
    return *this;
}

TWDiagnosticLine& TWDiagnosticLine::operator<<(double value) { return number(value, 6, 0); }

TWDiagnosticLine& TWDiagnosticLine::number(double value, int precision, int width)
{
    char digits[64];
    const auto result =
        std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::general, precision);
    const int n = static_cast<int>(result.ptr - digits);
    for (int pad = width - n; pad > 0; --pad)
        append(" ");
    append(std::string_view(digits, static_cast<size_t>(n)));
    return *this;
}

TWDiagnosticLine& TWDiagnosticLine::operator<<(const void* pointer)
{
    if (pointer == nullptr)
        return *this << "0";
    append("0x");
    appendInteger(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)), 16);
    return *this;
}

TWDiagnosticLine& TWDiagnosticLine::operator<<(TWSymbol symbol)
{
    append(theSymbolTable()->getNameView(symbol.getID()));
    if (symbol.getNumber() == -1)
        append("#*");
    else if (symbol.getNumber() != 0)
    {
        append("#");
        appendInteger(static_cast<unsigned long long>(static_cast<uint16_t>(symbol.getNumber())));
    }
    return *this;
}

// ---------------------------------------------------------------------------------------------------
// TWDiagnosticLog

namespace
{
// Both are ready before any code runs: posting needs nothing made at run time.
TWMultiWriterRing<TWDiagnosticLine, TWDiagnosticLog::capacity> queue;
std::mutex printLock;

// Prints the queued texts and then the extra text, as one piece of standard output; the caller holds
// printLock.
void printQueued(std::string_view extra)
{
    TWDiagnosticLine line;
    bool any = queue.read(line);
    if (!any && extra.empty())
        return;
    // Other threads' stream output goes before or after, never in between.
    flockfile(stdout);
    for (; any; any = queue.read(line))
        std::fwrite(line.text().data(), 1, line.text().size(), stdout);
    if (!extra.empty())
        std::fwrite(extra.data(), 1, extra.size(), stdout);
    std::fflush(stdout);
    funlockfile(stdout);
}

// What is still queued when the program ends (or the module is unloaded) is printed then.
struct FlushAtExit
{
    ~FlushAtExit() { TWDiagnosticLog::flush(); }
} flushAtExit;

class PrinterThread
{
public:
    ~PrinterThread() { stop(); }

    // One more Printer; the first starts the thread.
    void enter()
    {
        const std::lock_guard<std::mutex> guard(lifecycle);
        if (users++ > 0)
            return;
        {
            const std::lock_guard<std::mutex> wait(waitLock);
            stopping = false;
        }
        thread = std::thread([this] { run(); });
    }

    // One Printer less; the last stops the thread.
    void leave()
    {
        const std::lock_guard<std::mutex> guard(lifecycle);
        if (--users == 0)
            stop();
    }

private:
    // The longest a posted text waits while nothing else prints.
    static constexpr std::chrono::milliseconds period{50};

    void run()
    {
        std::unique_lock<std::mutex> wait(waitLock);
        while (!stopping)
        {
            wake.wait_for(wait, period, [this] { return stopping; });
            wait.unlock();
            TWDiagnosticLog::flush();
            wait.lock();
        }
    }

    void stop()
    {
        {
            const std::lock_guard<std::mutex> wait(waitLock);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }

    std::mutex lifecycle; // held while the thread starts or stops
    std::mutex waitLock;
    std::condition_variable wake;
    bool stopping = false;
    int users = 0;
    std::thread thread;
};

PrinterThread& printerThread()
{
    static PrinterThread printer;
    return printer;
}
} // namespace

void TWDiagnosticLog::post(const TWDiagnosticLine& line) noexcept { queue.write(line); }

void TWDiagnosticLog::flush()
{
    const std::lock_guard<std::mutex> guard(printLock);
    printQueued({});
}

void TWDiagnosticLog::print(std::string_view text)
{
    const std::lock_guard<std::mutex> guard(printLock);
    printQueued(text);
}

TWDiagnosticLog::Printer::Printer() { printerThread().enter(); }

TWDiagnosticLog::Printer::~Printer()
{
    printerThread().leave();
    flush();
}
