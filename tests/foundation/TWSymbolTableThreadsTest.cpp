#include "foundation/TWSymbol.h"
#include "foundation/TWSymbolTable.h"

#include "tests/support/StdoutCapture.h"
#include "tests/support/ThreadSanitizer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The audio thread finds symbols in maps (a container's procs, a class's params) while another thread
// interns new names (the first editor, a legacy state): no lookup may miss, mis-order or print a wrong
// name meanwhile.
TEST(SymbolTableThreads, KnownNamesHoldWhileAnotherThreadInterns)
{
    constexpr int knownCount = 200;
    const int newCount = twtest::underThreadSanitizer ? 2000 : 20000;
    std::vector<std::string> names;
    std::vector<TWSymbol> known;
    std::map<TWSymbol, int> byName;
    for (int k = 0; k < knownCount; ++k)
    {
        names.push_back("held" + std::to_string(k * 37 % knownCount));
        known.emplace_back(names.back());
        byName[known.back()] = k;
    }

    std::atomic<bool> interned{false};
    // New names fall between the known ones all over the order.
    std::thread interner(
        [&]
        {
            for (int i = 0; i < newCount; ++i)
                TWSymbol("held" + std::to_string(i * 7919 % newCount) + "_" + std::to_string(i));
            interned.store(true);
        });

    int misses = 0;
    int misnamed = 0;
    int misordered = 0;
    bool last = false;
    while (!last)
    {
        last = interned.load();
        for (int k = 0; k < knownCount; ++k)
        {
            const auto found = byName.find(known[k]);
            misses += found == byName.end() || found->second != k || TWSymbol(names[k]) != known[k];
            misnamed += known[k].toString() != names[k];
            misordered +=
                (known[k] < known[(k + 1) % knownCount]) != (names[k] < names[(k + 1) % knownCount]);
        }
    }
    interner.join();
    EXPECT_EQ(misses, 0);
    EXPECT_EQ(misnamed, 0);
    EXPECT_EQ(misordered, 0);

    twtest::StdoutCapture cap;
    theSymbolTable()->audit();
    EXPECT_EQ(cap.text(), "");
}
} // namespace
