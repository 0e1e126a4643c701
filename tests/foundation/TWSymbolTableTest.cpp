/*
 * Checks TWSymbolTable on fresh tables. ID 0 is the empty name, and new names get IDs in order of
 * arrival. getIndex gives each ID's rank in byte order of names, with the empty name at rank 0.
 * audit must print nothing when IDs and ranks agree.
 */
#include "foundation/TWSymbolTable.h"
#include "foundation/TWSymbol.h"
#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{

TEST(SymbolTable, FreshTableGivesIdsInOrderOfArrivalAndIndicesInByteOrder)
{
    auto table = std::make_unique<TWSymbolTable>();
    EXPECT_EQ(table->size(), 1);
    // "b" arrives first and gets ID 1, yet ranks after "a".
    EXPECT_EQ(table->getSymbolID("b", 1), 1);
    EXPECT_EQ(table->getSymbolID("a", 1), 2);
    EXPECT_EQ(table->getIndex(0), 0);
    EXPECT_EQ(table->getIndex(2), 1);
    EXPECT_EQ(table->getIndex(1), 2);
    EXPECT_EQ(table->getSymbolID("b", 1), 1);
    // Repeated and empty names add nothing, so the size stays 3.
    EXPECT_EQ(table->getSymbolID("", 0), 0);
    EXPECT_EQ(table->size(), 3);
    EXPECT_EQ(table->getName(2), "a");
    // The empty name prints as "[]".
    EXPECT_EQ(table->getName(0), "[]");

    twtest::StdoutCapture cap;
    table->audit();
    EXPECT_EQ(cap.text(), "");
}

TEST(SymbolTable, SortIndicesMatchTheRankOfEveryNameAfterRandomInsertion)
{
    auto table = std::make_unique<TWSymbolTable>();
    std::vector<std::string> names;
    for (int i = 0; i < 600; ++i)
        names.push_back("n" + std::to_string(i * 7919 % 1000));
    names.push_back("n1");
    names.push_back("n10");
    names.push_back(std::string("\xC3\xA9t\xC3\xA9", 5));
    // A fixed seed gives the same order on every run.
    std::shuffle(names.begin(), names.end(), std::mt19937(42));

    std::map<std::string, uint16_t> ids;
    for (const std::string& n : names)
    {
        const uint16_t id = table->getSymbolID(n.data(), static_cast<uint32_t>(n.size()));
        const auto known = ids.find(n);
        if (known != ids.end())
            EXPECT_EQ(id, known->second);
        else
        {
            // New IDs count up from 1, one per distinct name.
            EXPECT_EQ(id, ids.size() + 1);
            ids[n] = id;
        }
    }
    // Byte order with signed bytes puts the non-ASCII name first.
    std::vector<std::string> sorted;
    for (const auto& e : ids)
        sorted.push_back(e.first);
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b)
              {
                  const size_t n = std::min(a.size(), b.size());
                  for (size_t i = 0; i < n; ++i)
                  {
                      if (a[i] != b[i])
                          return static_cast<signed char>(a[i]) < static_cast<signed char>(b[i]);
                  }
                  return a.size() < b.size();
              });
    EXPECT_EQ(sorted.front(), std::string("\xC3\xA9t\xC3\xA9", 5));
    for (size_t rank = 0; rank < sorted.size(); ++rank)
    {
        const uint16_t id = ids[sorted[rank]];
        // rank + 1 because rank 0 belongs to the empty name.
        EXPECT_EQ(table->getIndex(id), rank + 1) << sorted[rank];
        EXPECT_EQ(table->getName(id), sorted[rank]);
    }

    twtest::StdoutCapture cap;
    table->audit();
    EXPECT_EQ(cap.text(), "");
}

TEST(SymbolTable, GlobalTableAuditsSilently)
{
    TWSymbol("audit_probe_z");
    TWSymbol("audit_probe_a");
    twtest::StdoutCapture cap;
    theSymbolTable()->audit();
    EXPECT_EQ(cap.text(), "");
    // Every call returns the same table.
    EXPECT_EQ(theSymbolTable(), theSymbolTable());
}
} // namespace
