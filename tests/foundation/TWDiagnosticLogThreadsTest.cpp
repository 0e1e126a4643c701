/*
 * Checks TWDiagnosticLog under contention, with stdout captured. Three threads post 3000 lines
 * each through TWDiagnosticLine while a Printer is alive and a host thread calls print in a loop.
 * Once the inner scope closes, the captured text is split into lines and each poster line must
 * parse, name a valid poster and carry a number above any earlier one from that poster.
 */
#include "foundation/TWDiagnosticLog.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Threads post while the printer thread and another thread print: every printed text is whole, no text
// is printed twice, and each thread's texts come out in the order it posted them.
TEST(DiagnosticLog, PostingThreadsAndPrintingThreadsKeepEachThreadsOrder)
{
    constexpr int posters = 3;
    constexpr int perPoster = 3000;
    twtest::StdoutCapture capture;
    {
        const TWDiagnosticLog::Printer printer;
        std::atomic<bool> posting{true};
        std::thread host(
            [&]
            {
                while (posting.load())
                    TWDiagnosticLog::print("host\n");
            });
        std::vector<std::thread> threads;
        for (int t = 0; t < posters; ++t)
            threads.emplace_back(
                [t]
                {
                    for (int k = 0; k < perPoster; ++k)
                        TWDiagnosticLog::post(TWDiagnosticLine() << "poster " << t << " line " << k << "\n");
                });
        for (auto& thread : threads)
            thread.join();
        // Cleared only after every poster has joined, so host printing overlaps the whole posting
        // phase.
        posting = false;
        host.join();
    }
    std::istringstream lines(capture.text());
    std::vector<int> next(posters, 0);
    int printed = 0;
    std::string line;
    while (std::getline(lines, line))
    {
        if (line == "host")
            continue;
        int t = -1, k = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "poster %d line %d", &t, &k), 2) << line;
        ASSERT_TRUE(t >= 0 && t < posters) << line;
        ASSERT_GE(k, next[static_cast<size_t>(t)]) << line;
        next[static_cast<size_t>(t)] = k + 1;
        ++printed;
    }
    // Only asks that some poster line reached stdout; no line count is required.
    EXPECT_GT(printed, 0);
}
