/*
 * Checks how TWSymbol splits text into an interned name and a number after '#', how it prints,
 * compares and orders, how findExisting looks names up without interning them, and how
 * nextGeneratedSymbol spells a counter in letters. Most cases build a symbol from text and check
 * it several ways at once: the number, the name alone through withFinalNumber(0), the printed text
 * both from toString and from stream output, and equality with a symbol made from the same text
 * held in a std::string.
 */
#include "foundation/TWSymbol.h"
#include "foundation/TWSymbolTable.h"

#include "tests/support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// One parse case: the input text, the text the name prints as once its number is cleared, the
// number getNumber must return, and the full printed text.
struct ParseCase
{
    const char* text;
    const char* name; // the text of the name alone, "[]" for the empty name
    int number;
    const char* printed;
};

TEST(SymbolText, ParsesIntoNameAndNumberAndPrintsBack)
{
    // Worked cases: "a#70000" keeps only the low 16 bits, 70000 − 65536 = 4464. "a#-2" keeps −2,
    // yet prints as 65534 because the printed number is unsigned and only −1 prints as "*". Text
    // starting with digits gives the empty name with that number ("12abc" gives []#12), and
    // reading stops at the first character that is not part of the number ("a#3x", "a#5#6").
    const ParseCase cases[] = {{"", "[]", 0, "[]"},
                               {"#", "[]", 0, "[]"},
                               {"a", "a", 0, "a"},
                               {"a#", "a", 0, "a"},
                               {"a#0", "a", 0, "a"},
                               {"a#*", "a", -1, "a#*"},
                               {"a#-1", "a", -1, "a#*"},
                               {"a#70000", "a", 4464, "a#4464"},
                               {"12abc", "[]", 12, "[]#12"},
                               {"a#b#c", "a", 0, "a"},
                               {"a#3x", "a", 3, "a#3"},
                               {"#5", "[]", 5, "[]#5"},
                               {"5", "[]", 5, "[]#5"},
                               {"1", "[]", 1, "[]#1"},
                               {"a# 5", "a", 5, "a#5"},
                               {"a#+7", "a", 7, "a#7"},
                               {"a#-2", "a", -2, "a#65534"},
                               {"a#5#6", "a", 5, "a#5"},
                               {"voice#*", "voice", -1, "voice#*"},
                               {"in1", "in1", 0, "in1"},
                               // Far beyond 32 bits: wraps instead of overflowing, then the low 16 bits.
                               {"a#99999999999", "a", -6145, "a#59391"},
                               {"99999999999", "[]", -6145, "[]#59391"}};
    for (const ParseCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        const TWSymbol s(c.text);
        EXPECT_EQ(s.getNumber(), c.number);
        // Clearing the number leaves only the name, so this compares the parsed name with the
        // expected one.
        EXPECT_EQ(s.withFinalNumber(0).toString(), c.name);
        EXPECT_EQ(s.isNull(), std::string(c.name) == "[]");
        EXPECT_EQ(s.toString(), c.printed);
        std::ostringstream out;
        out << s;
        EXPECT_EQ(out.str(), c.printed);
        EXPECT_EQ(TWSymbol(std::string(c.text)), s);
    }
}

// The std::string constructor stops at the embedded zero byte, so "ab\0cd" names the same symbol
// as "ab".
TEST(SymbolText, StringObjectIsReadUpToItsFirstZeroByte)
{
    EXPECT_EQ(TWSymbol(std::string("ab\0cd", 5)), TWSymbol("ab"));
}

TEST(SymbolText, SameTextsGiveSameSymbolsAndNumbersSeparateThem)
{
    EXPECT_EQ(TWSymbol("gain"), TWSymbol("gain"));
    EXPECT_NE(TWSymbol("gain"), TWSymbol("gain#1"));
    EXPECT_NE(TWSymbol("in1"), TWSymbol("in2"));
    EXPECT_EQ(TWSymbol("gain#1").withFinalNumber(0), TWSymbol("gain"));
    EXPECT_EQ(TWSymbol("gain").withFinalNumber(-1), TWSymbol("gain#*"));
    EXPECT_EQ(TWSymbol("value").withFinalNumber(15).toString(), "value#15");
}

// compare works on the printed text, so the null symbol matches "[]" and not the empty string.
TEST(SymbolText, CompareIsTheStringCompareOfThePrintedText)
{
    EXPECT_EQ(TWSymbol("abc").compare("abc"), 0);
    EXPECT_LT(TWSymbol("abc").compare("abd"), 0);
    EXPECT_GT(TWSymbol("abc#2").compare("abc"), 0);
    EXPECT_EQ(TWSymbol().compare("[]"), 0);
    EXPECT_NE(TWSymbol().compare(""), 0);
}

// A name that was never interned gives a null symbol, but the number after '#' is still parsed;
// the unchanged table size shows that nothing was added. "7" parses to the empty name with number
// 7, so findExisting and the constructor agree on it.
TEST(SymbolText, FindExistingNeverInterns)
{
    TWSymbolTable* table = theSymbolTable();
    const int before = table->size();
    const TWSymbol missing = TWSymbol::findExisting("only_looked_up_never_made#3");
    EXPECT_TRUE(missing.isNull());
    EXPECT_EQ(missing.getNumber(), 3);
    EXPECT_EQ(table->size(), before);

    const TWSymbol made("looked_up_after_made#2");
    EXPECT_EQ(TWSymbol::findExisting("looked_up_after_made#2"), made);
    EXPECT_EQ(TWSymbol::findExisting(std::string("looked_up_after_made")), made.withFinalNumber(0));
    EXPECT_EQ(TWSymbol::findExisting("7"), TWSymbol("7"));
}

// The null symbol comes first, and "1" and "2" are the empty name with numbers 1 and 2, so they
// follow it. "\x80" sorts before "B" because name bytes compare as signed. For the same name,
// numbers compare as unsigned 16-bit values: 10 < 32768 (−32768) < 65533 (−3) < 65535 ("*").
TEST(SymbolOrder, FollowsSignedByteOrderThenUnsignedNumber)
{
    // Each symbol orders strictly before the next.
    const std::vector<TWSymbol> ascending = {
        TWSymbol(),       TWSymbol("1"),   TWSymbol("2"),   TWSymbol("\x80"), TWSymbol("B"),
        TWSymbol("a"),    TWSymbol("a#2"), TWSymbol("a#5"), TWSymbol("a#10"), TWSymbol("a#-32768"),
        TWSymbol("a#-3"), TWSymbol("a#*"), TWSymbol("aa"),  TWSymbol("ab"),   TWSymbol("b")};
    for (size_t i = 0; i < ascending.size(); ++i)
    {
        for (size_t j = 0; j < ascending.size(); ++j)
            EXPECT_EQ(ascending[i] < ascending[j], i < j) << ascending[i] << " vs " << ascending[j];
    }
}

// The map keeps text order even though "aa_order_test" is interned last, so the order of symbols
// cannot come from the order in which names were interned.
TEST(SymbolOrder, MapsKeyedBySymbolsStayOrderedAsNamesAreAdded)
{
    std::map<TWSymbol, int> m;
    m[TWSymbol("zz_order_test")] = 1;
    m[TWSymbol("mm_order_test")] = 2;
    // New names land between the existing ones; the map's order must still hold.
    m[TWSymbol("nn_order_test")] = 3;
    m[TWSymbol("aa_order_test")] = 4;
    std::vector<int> order;
    for (const auto& e : m)
        order.push_back(e.second);
    EXPECT_EQ(order, (std::vector<int>{4, 2, 3, 1}));
    EXPECT_EQ(m.count(TWSymbol("mm_order_test")), 1u);
}

// The counter is written in base 26 with A as the zero digit: 25 gives Z, 26 gives BA, 701 = 1·676
// + 0·26 + 25 gives BAZ, and 702 gives BBA. Each call also adds one to the counter passed in.
TEST(SymbolGenerated, WritesTheCounterInLettersAndIncrementsIt)
{
    const struct
    {
        unsigned counter;
        const char* text;
    } cases[] = {{0, "A"}, {1, "B"}, {25, "Z"}, {26, "BA"}, {27, "BB"}, {701, "BAZ"}, {702, "BBA"}};
    for (const auto& c : cases)
    {
        unsigned counter = c.counter;
        const TWSymbol s = nextGeneratedSymbol(counter);
        EXPECT_EQ(s.toString(), c.text);
        EXPECT_EQ(s, TWSymbol(c.text));
        EXPECT_EQ(counter, c.counter + 1);
    }
}
} // namespace
