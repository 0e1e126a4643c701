/*
 * Fills the process-wide symbol table to maxSymbols with generated names. A new name past the
 * limit must then get ID 0 with its number part kept, printing one message per lookup. Existing
 * names, ordering and audit must keep working silently.
 */
#include "foundation/TWSymbol.h"
#include "foundation/TWSymbolTable.h"

#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(SymbolTableFull, NewNamesBeyondTheLimitBecomeTheEmptyNameWithAMessage)
{
    TWSymbolTable* table = theSymbolTable();
    // Made before filling, so they hold IDs within the limit.
    const TWSymbol first("full_first");
    const TWSymbol numbered("full_numbered#4");

    int i = 0;
    while (table->size() < TWSymbolTable::maxSymbols)
        TWSymbol("full_" + std::to_string(i++));
    EXPECT_EQ(table->size(), 65536);
    const TWSymbol last("full_" + std::to_string(i - 1));
    // IDs run from 0 to 65535, so the last of 65536 names has 65535.
    EXPECT_EQ(last.getID(), 65535);

    {
        twtest::StdoutCapture cap;
        const TWSymbol overflow("one_too_many#7");
        EXPECT_EQ(overflow.getID(), 0);
        EXPECT_EQ(overflow.getNumber(), 7);
        EXPECT_TRUE(overflow.isNull());
        const TWSymbol again("one_too_many");
        EXPECT_EQ(again.getID(), 0);
        EXPECT_EQ(cap.text(), "symbol table size exceeded!\nsymbol table size exceeded!\n");
    }

    // Known names keep working, silently, and the sort index is still sound.
    twtest::StdoutCapture cap;
    EXPECT_EQ(TWSymbol("full_first"), first);
    EXPECT_EQ(TWSymbol("full_numbered#4"), numbered);
    EXPECT_EQ(TWSymbol("full_" + std::to_string(i - 1)), last);
    EXPECT_EQ(last.toString(), "full_" + std::to_string(i - 1));
    EXPECT_TRUE(TWSymbol("full_0") < TWSymbol("full_1"));
    // A name that is a prefix of another sorts first.
    EXPECT_TRUE(TWSymbol("full_1") < TWSymbol("full_10"));
    EXPECT_TRUE(first < TWSymbol("full_numbered"));
    theSymbolTable()->audit();
    EXPECT_EQ(table->size(), 65536);
    EXPECT_EQ(cap.text(), "");
}
} // namespace
