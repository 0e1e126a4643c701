// Outside bytes shown inside one-line messages.

#include "TWEscapedText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
// Well-formed UTF-8 from U+00A0 up reads as it is; controls (C0, DEL and C1), the characters that
// reorder or break a line (U+061C, U+200E, U+200F, U+2028 to U+202E, U+2066 to U+2069) and bytes that are
// not well-formed UTF-8 (stray, cut short, overlong, surrogates, past U+10FFFF) become \xHH.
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
        // Bidirectional controls and the line and paragraph separators; their neighbours show as they are.
        {"a\xe2\x80\xae"
         "b \xd8\x9c \xe2\x80\x8e\xe2\x80\x8f",
         "a\\xe2\\x80\\xaeb \\xd8\\x9c \\xe2\\x80\\x8e\\xe2\\x80\\x8f"},
        {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad",
         "\\xe2\\x80\\xaa\\xe2\\x80\\xab\\xe2\\x80\\xac\\xe2\\x80\\xad"},
        {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9",
         "\\xe2\\x81\\xa6\\xe2\\x81\\xa7\\xe2\\x81\\xa8\\xe2\\x81\\xa9"},
        {"1\xe2\x80\xa8"
         "2\xe2\x80\xa9"
         "3",
         "1\\xe2\\x80\\xa82\\xe2\\x80\\xa93"},
        {"\xd8\x9b \xe2\x80\x8d \xe2\x80\xa7 \xe2\x80\xaf \xe2\x81\xa5 \xe2\x81\xaa",
         "\xd8\x9b \xe2\x80\x8d \xe2\x80\xa7 \xe2\x80\xaf \xe2\x81\xa5 \xe2\x81\xaa"},
    };
    for (const auto& [bytes, shown] : cases)
        EXPECT_EQ(escapedText(bytes), shown) << ::testing::PrintToString(bytes);
    EXPECT_EQ(escapedText("caf\xc3\xa9\n", true), "caf\\xc3\\xa9\\n");
}
} // namespace
