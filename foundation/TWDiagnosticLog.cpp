#include "foundation/TWDiagnosticLog.h"

#include "foundation/TWMultiWriterRing.h"
#include "foundation/TWSymbolTable.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <pthread.h>
#include <thread>

// ---------------------------------------------------------------------------------------------------
// TWDiagnosticFormat

namespace
{
template <typename Integer>
std::string_view integerText(char (&digits)[24], Integer value, int base)
{
    const auto result = std::to_chars(digits, digits + sizeof(digits), value, base);
    return std::string_view(digits, static_cast<size_t>(result.ptr - digits));
}
} // namespace

template <class Text>
Text& TWDiagnosticFormat<Text>::appendInteger(long long value)
{
    char digits[24];
    return appended(integerText(digits, value, 10));
}

template <class Text>
Text& TWDiagnosticFormat<Text>::appendInteger(unsigned long long value, int base)
{
    char digits[24];
    return appended(integerText(digits, value, base));
}

template <class Text>
Text& TWDiagnosticFormat<Text>::number(double value, int precision, int width)
{
    char digits[64];
    const auto result =
        std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::general, precision);
    const int n = static_cast<int>(result.ptr - digits);
    for (int pad = width - n; pad > 0; --pad)
        appended(" ");
    return appended(std::string_view(digits, static_cast<size_t>(n)));
}

template <class Text>
Text& TWDiagnosticFormat<Text>::operator<<(const void* pointer)
{
    if (pointer == nullptr)
        return appended("0");
    appended("0x");
    return appendInteger(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)), 16);
}

template <class Text>
Text& TWDiagnosticFormat<Text>::operator<<(TWSymbol symbol)
{
    appended(theSymbolTable()->getNameView(symbol.getID()));
    if (symbol.getNumber() == -1)
        return appended("#*");
    if (symbol.getNumber() != 0)
    {
        appended("#");
        return appendInteger(static_cast<unsigned long long>(static_cast<uint16_t>(symbol.getNumber())));
    }
    return self();
}

template <class Text>
Text& TWDiagnosticFormat<Text>::operator<<(const TWPath& path)
{
    for (int i = 0; i < path.size(); ++i)
    {
        if (i > 0)
            appended("/");
        *this << path[i];
    }
    return self();
}

template class TWDiagnosticFormat<TWDiagnosticLine>;
template class TWDiagnosticFormat<TWDiagnosticPrint>;

void TWDiagnosticLine::append(std::string_view text)
{
    const size_t n = std::min(text.size(), capacity - length);
    std::copy_n(text.data(), n, chars + length);
    length = static_cast<uint16_t>(length + n);
}

// ---------------------------------------------------------------------------------------------------
// TWDiagnosticLog

namespace
{
using Queue = TWMultiWriterRing<TWDiagnosticLine, TWDiagnosticLog::capacity>;

// Both are ready before any code runs: posting needs nothing made at run time.
Queue queue;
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

struct KeepsCodeLoaded
{
    ~KeepsCodeLoaded() { touched = false; }
    void touch() { touched = true; }
    bool touched = false;
};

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
        std::unique_lock<std::mutex> wait(waitLock);
        stopping = false;
        running = false;
        thread = std::thread([this] { run(); });
        wake.wait(wait, [this] { return running; });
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
        // The thread runs this code until it has ended: a thread-local object with a destructor keeps the
        // code that defines it loaded until then, so a host that unloads a module carrying it while an
        // effect is still open (the printer thread lives as long as one is) does not pull the code from
        // under this thread or the module's others.
        static thread_local KeepsCodeLoaded keep;
        keep.touch();
        std::unique_lock<std::mutex> wait(waitLock);
        running = true;
        wake.notify_all();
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
    bool running = false; // the thread has started and keeps the code loaded
    int users = 0;
    std::thread thread;
};

PrinterThread& printerThread()
{
    static PrinterThread printer;
    return printer;
}

// Forks counted in the child: a Printer made before the last one belongs to a parent.
std::atomic<unsigned> forks{0};

// A forked child has only the thread that forked. The printer thread, any thread that was printing or
// posting, and the waiter on the printer's condition variable stayed in the parent: their locks, their
// half-written slot and the waiter would hang the child's prints and its exit. The child starts afresh
// instead, its parent's unprinted texts left to the parent, which prints them.
void restartInChild()
{
    forks.fetch_add(1, std::memory_order_relaxed);
    new (&queue) Queue();
    new (&printLock) std::mutex();
    // The old printer is abandoned, not destroyed: its thread is not this process's to join.
    new (&printerThread()) PrinterThread();
}

[[maybe_unused]] const bool forkHandled = pthread_atfork(nullptr, nullptr, restartInChild) == 0;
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

TWDiagnosticLog::Printer::Printer() : generation(forks.load(std::memory_order_relaxed))
{
    printerThread().enter();
}

TWDiagnosticLog::Printer::~Printer()
{
    if (generation == forks.load(std::memory_order_relaxed))
        printerThread().leave();
    flush();
}
