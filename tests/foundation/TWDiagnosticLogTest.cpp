#include "foundation/TWDiagnosticLog.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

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
