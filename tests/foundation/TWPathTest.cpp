/*
 * Checks TWPath, which splits text at every slash into TWSymbol elements: indexing, head and tail,
 * wildcard numbering with withCopy, and printing. print and elementsOf turn a path into text or a
 * vector, so whole paths compare in one expectation.
 */
#include "foundation/TWPath.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string print(const TWPath& p)
{
    std::ostringstream out;
    out << p;
    return out.str();
}

std::vector<TWSymbol> elementsOf(const TWPath& p)
{
    std::vector<TWSymbol> v;
    for (int i = 0; i < p.size(); ++i)
        v.push_back(p[i]);
    return v;
}

TEST(Path, SplitsAtEverySlashKeepingEmptyPieces)
{
    const struct
    {
        const char* text;
        std::vector<TWSymbol> elements;
    } cases[] = {
        {"a/b#2/x#*", {TWSymbol("a"), TWSymbol("b#2"), TWSymbol("x#*")}},
        {"a//b", {TWSymbol("a"), TWSymbol(), TWSymbol("b")}},
        {"/a", {TWSymbol(), TWSymbol("a")}},
        {"a/", {TWSymbol("a"), TWSymbol()}},
        {"", {TWSymbol()}},
        {"reverb", {TWSymbol("reverb")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(elementsOf(TWPath(c.text)), c.elements) << c.text;
    // An element ending in "#*" is a wildcard and reports number -1.
    EXPECT_EQ(TWPath("a/b#2/x#*")[2].getNumber(), -1);
}

TEST(Path, HeadTailAndEmpty)
{
    const TWPath p("reverb/brightness");
    EXPECT_EQ(p.head(), TWSymbol("reverb"));
    EXPECT_EQ(p.tail(), TWPath("brightness"));
    EXPECT_FALSE(p.tail().empty());
    // The tail of a one-element path is empty.
    EXPECT_TRUE(p.tail().tail().empty());
    EXPECT_TRUE(TWPath().empty());
    EXPECT_EQ(TWPath(TWSymbol("x#2")), TWPath("x#2"));
}

TEST(Path, WithCopyNumbersEveryWildcard)
{
    const TWPath p("voices/voice#*/patcher");
    EXPECT_TRUE(p.hasWildcard());
    const TWPath c = p.withCopy(3);
    EXPECT_EQ(elementsOf(c),
              (std::vector<TWSymbol>{TWSymbol("voices"), TWSymbol("voice#3"), TWSymbol("patcher")}));
    EXPECT_FALSE(c.hasWildcard());
    // Copy 0 leaves the path unchanged, wildcard included, and elements that already carry a
    // number are never renumbered.
    EXPECT_EQ(p.withCopy(0), p);
    EXPECT_EQ(TWPath("a/b#2").withCopy(5), TWPath("a/b#2"));
    EXPECT_EQ(TWPath("x#*/y#*").withCopy(2), TWPath("x#2/y#2"));
    // The three-argument form drops the first element and numbers the wildcard, here giving the
    // same as p.tail().withCopy(4).
    EXPECT_EQ(TWPath(p, 4, true), TWPath("voice#4/patcher"));
}

TEST(Path, PrintsElementsJoinedBySlashes)
{
    EXPECT_EQ(print(TWPath("voices/voice#*/patcher")), "voices/voice#*/patcher");
    // Empty text still makes one empty element, printed as "[]"; a default path has no elements
    // and prints nothing.
    EXPECT_EQ(print(TWPath("")), "[]");
    EXPECT_EQ(print(TWPath("a//b#2")), "a/[]/b#2");
    EXPECT_EQ(print(TWPath()), "");
}
} // namespace
