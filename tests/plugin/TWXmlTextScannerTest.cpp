/*
 * Checks, for both the state and the description limit sets, that TWXmlTextScanner::findProblem
 * accepts XML sitting exactly at each bound and rejects XML one unit past it. A table of bounds
 * pairs a pointer to the matching Limits field with a builder that makes text of a requested size.
 * The test reads each limit through that pointer, builds the two texts and checks that findProblem
 * returns null for one and non-null for the other.
 */
#include "plugin/TWXmlTextScanner.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Each bound of each kind of text takes text exactly at it and refuses text one beyond it.
TEST(XmlTextScanner, EveryBoundTakesItsLimitAndRefusesOneMore)
{
    const auto repeated = [](const std::string& piece, int n)
    {
        std::string s;
        s.reserve(piece.size() * (size_t)n);
        for (int i = 0; i < n; ++i)
            s += piece;
        return s;
    };
    const struct
    {
        const char* bound;
        // A pointer to member lets one bounds table read the same field from either limit set.
        int TWXmlTextScanner::Limits::*limit;
        std::function<std::string(int)> make;
    } bounds[] = {
        {"bytes", &TWXmlTextScanner::Limits::bytes,
         [&](int n) { return "<a>" + std::string((size_t)n - 7, 'x') + "</a>"; }},
        {"elements", &TWXmlTextScanner::Limits::elements,
         [&](int n) { return "<a>" + repeated("<b/>", n - 1) + "</a>"; }},
        {"depth", &TWXmlTextScanner::Limits::depth,
         [&](int n) { return repeated("<a>", n) + repeated("</a>", n); }},
        {"attributes", &TWXmlTextScanner::Limits::attributes,
         [&](int n) { return "<a" + repeated(" x=\"1\"", n) + "/>"; }},
    };
    const struct
    {
        const char* kind;
        TWXmlTextScanner::Limits limits;
    } kinds[] = {{"state", TWXmlTextScanner::stateLimits},
                 {"description", TWXmlTextScanner::descriptionLimits}};
    for (const auto& kind : kinds)
        for (const auto& bound : bounds)
        {
            SCOPED_TRACE(std::string(kind.kind) + " " + bound.bound);
            // The limit at hand, which becomes the size handed to the builder for the accepted
            // text, with one added for the rejected text.
            const int limit = kind.limits.*bound.limit;
            const auto at = bound.make(limit);
            const auto beyond = bound.make(limit + 1);
            EXPECT_EQ(
                TWXmlTextScanner::findProblem(juce::String::fromUTF8(at.data(), (int)at.size()), kind.limits),
                nullptr);
            EXPECT_NE(TWXmlTextScanner::findProblem(juce::String::fromUTF8(beyond.data(), (int)beyond.size()),
                                                    kind.limits),
                      nullptr);
        }
}
