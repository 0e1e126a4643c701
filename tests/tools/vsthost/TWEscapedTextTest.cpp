// Outside bytes shown inside one-line messages.

#include "TWEscapedText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
// Well-formed UTF-8 from U+00A0 up reads as it is; controls (C0, DEL and C1) and bytes that are not
// well-formed UTF-8 (stray, cut short, overlong, surrogates, past U+10FFFF) become \xHH.
TEST(TWEscapedText, KeepsPrintableUtf8AndEscapesEverythingElse)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"take 2.wav", "take 2.wav"},
        {"a\nb\r\tc\\", "a\\nb\\r\\tc\\\\"},
        {std::string("\0\x1b[2J\x7f", 6), "\\x00\\x1b[2J\\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5 \xc2\xa0 \xf4\x8f\xbf\xbf",
         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5 \xc2\xa0 \xf4\x8f\xbf\xbf"},
        {"\xc2\x9bJ \xc2\x85 \x9bJ", "\\xc2\\x9bJ \\xc2\\x85 \\x9bJ"},
        {"\xc0\x8a \xe0\x80\x8a \xf0\x80\x80\x8a", "\\xc0\\x8a \\xe0\\x80\\x8a \\xf0\\x80\\x80\\x8a"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80 \xf8\x88\x80\x80\x80", "\\xf4\\x90\\x80\\x80 \\xf8\\x88\\x80\\x80\\x80"},
        {"\xe2\x82x \xe2\x82", "\\xe2\\x82x \\xe2\\x82"},
        {"\xff\xfe", "\\xff\\xfe"},
    };
    for (const auto& [bytes, shown] : cases)
        EXPECT_EQ(escapedText(bytes), shown) << ::testing::PrintToString(bytes);
    EXPECT_EQ(escapedText("caf\xc3\xa9\n", true), "caf\\xc3\\xa9\\n");
}
} // namespace
