#include "foundation/TWDiagnosticLog.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// A forked child inherits the record the C library keeps for the printer thread's thread-local destructor,
// but not the thread whose storage points to it: LeakSanitizer would count it lost at the child's exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:__cxa_thread_atexit_impl\n"; }
#endif

namespace
{
template <typename T>
std::string streamed(const T& value)
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << value;
    return s.str();
}

template <typename T>
std::string lined(const T& value)
{
    return std::string((TWDiagnosticLine() << value).text());
}
} // namespace

// A line reads as a stream in the C locale writes the same values, whatever the process locale.
TEST(DiagnosticLine, WritesWhatAStreamWrites)
{
    const twtest::CommaLocale comma;
    for (const int v : {0, -42, INT_MIN, INT_MAX})
        EXPECT_EQ(lined(v), streamed(v));
    for (const unsigned long long v : {0ull, 7ull, ULLONG_MAX})
        EXPECT_EQ(lined(v), streamed(v));
    EXPECT_EQ(lined(LLONG_MIN), streamed(LLONG_MIN));
    const double inf = std::numeric_limits<double>::infinity();
    for (const double v :
         {0.0, -0.0, 0.000431745, 44100.0, 1e-7, 123456789.0, -2.5, 1.0 / 3.0, inf, -inf, std::nan("")})
        EXPECT_EQ(lined(v), streamed(v)) << v;
    for (const void* p : {static_cast<const void*>(nullptr), reinterpret_cast<const void*>(0x1234abcdul)})
        EXPECT_EQ(lined(p), streamed(p));
    for (const char* name : {"voice#2", "voice#*", "dry_mix", "1", ""})
        EXPECT_EQ(lined(TWSymbol(name)), streamed(TWSymbol(name))) << name;
    EXPECT_EQ(lined(TWSymbol()), "[]");
    for (const double v : {1.5, 1.0 / 3.0, 2.0 + 1.0 / 3.0, -1234.5})
    {
        std::ostringstream s;
        s.imbue(std::locale::classic());
        s << std::setw(6) << std::setprecision(2) << v;
        EXPECT_EQ(std::string(TWDiagnosticLine().number(v, 2, 6).text()), s.str()) << v;
    }
}

TEST(DiagnosticLine, CutsOffWhatDoesNotFit)
{
    TWDiagnosticLine line;
    for (int i = 0; i < 100; ++i)
        line << "0123456789";
    EXPECT_EQ(line.text().size(), TWDiagnosticLine::capacity);
    EXPECT_EQ(line.text().substr(0, 12), "012345678901");
}

// Posted texts wait until a flush prints them, in the order posted; a full queue drops what comes after.
TEST(DiagnosticLog, PrintsPostedTextsInOrderAtTheFlushAndDropsWhenFull)
{
    twtest::StdoutCapture capture;
    TWDiagnosticLog::post(TWDiagnosticLine() << "first " << 1 << "\n");
    TWDiagnosticLog::post(TWDiagnosticLine() << "second\n");
    EXPECT_EQ(capture.textSoFar(), "");
    TWDiagnosticLog::print("then this\n");
    EXPECT_EQ(capture.textSoFar(), "first 1\nsecond\nthen this\n");

    std::string expected;
    for (int i = 0; i < TWDiagnosticLog::capacity + 10; ++i)
    {
        TWDiagnosticLog::post(TWDiagnosticLine() << i << "\n");
        if (i < TWDiagnosticLog::capacity)
            expected += std::to_string(i) + "\n";
    }
    TWDiagnosticLog::flush();
    TWDiagnosticLog::post(TWDiagnosticLine() << "room again\n");
    EXPECT_EQ(capture.text(), "first 1\nsecond\nthen this\n" + expected + "room again\n");
}

// Text printed off the audio thread has no length limit, reads as a stream in the C locale writes it, and
// prints when its statement ends, after what was queued before.
TEST(DiagnosticPrint, PrintsWhatAStreamWritesWhenItsStatementEnds)
{
    const twtest::CommaLocale comma;
    const TWPath path("reverb/tank#2/delay#*");
    const std::string longName(1000, 'x');
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << "queued\n"
      << "proc " << path << " (" << static_cast<const void*>(&path) << "): " << 44100.0 << " " << 0.1f << " "
      << size_t{7} << " " << -3 << " " << std::string(3, '-') << " " << longName << "\n";

    twtest::StdoutCapture capture;
    TWDiagnosticLog::post(TWDiagnosticLine() << "queued\n");
    TWDiagnosticPrint() << "proc " << path << " (" << static_cast<const void*>(&path) << "): " << 44100.0
                        << " " << 0.1f << " " << size_t{7} << " " << -3 << " " << std::string(3, '-') << " "
                        << longName << "\n";
    EXPECT_EQ(capture.textSoFar(), s.str());
}

// A host forks while the printer thread waits and a text is queued: the child exits normally, and what was
// queued is printed once, by the parent.
TEST(DiagnosticLog, AForkedChildExitsAndLeavesWhatIsQueuedToItsParent)
{
    twtest::StdoutCapture capture;
    {
        const TWDiagnosticLog::Printer printer;
        // Once the printer thread has printed a text, it waits on its condition variable again.
        TWDiagnosticLog::post(TWDiagnosticLine() << "printed by the printer thread\n");
        const auto printed = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (capture.textSoFar().empty() && std::chrono::steady_clock::now() < printed)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        TWDiagnosticLog::post(TWDiagnosticLine() << "queued by the parent\n");
        std::fflush(stdout);
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            TWDiagnosticLog::print("printed by the child\n");
            std::exit(7);
        }
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (::waitpid(pid, &status, WNOHANG) != pid)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                FAIL() << "the child did not exit";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
    }
    const std::string text = capture.text();
    const auto count = [&](const std::string& line)
    {
        int n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("printed by the printer thread\n"), 1) << text;
    EXPECT_EQ(count("queued by the parent\n"), 1) << text;
    EXPECT_EQ(count("printed by the child\n"), 1) << text;
}
