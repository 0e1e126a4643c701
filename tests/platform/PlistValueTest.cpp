/*
 * Tests the Base64 codec and PlistValue, a tree of property-list values that can be built in code,
 * read through typed accessors, written as XML and read back. The helpers wrap a single value in
 * the standard plist document, parse from a std::string, and build one dictionary that holds every
 * value type at its edge cases. The tests cover exact round trips, including under a comma-decimal
 * locale, the layout of the written XML, input from other writers, refusal of malformed, oversized
 * or too-deep documents, and the rule that a failed parse leaves the output invalid and fills in
 * an error.
 */
#include "platform/au/PlistValue.h"
#include "platform/au/Base64.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using au::PlistValue;

namespace
{
// ok reports whether decoding succeeded; the text returned is whatever bytes the decoder left in
// the block.
std::string decodeToString(const std::string& text, bool& ok)
{
    juce::MemoryBlock out;
    ok = au::Base64::decode(text.data(), text.size(), out);
    return out.toString().toStdString();
}

// The error text is optional; tests that need it pass a string and print it when a parse fails.
bool parse(const std::string& xml, PlistValue& out, juce::String* error = nullptr)
{
    return PlistValue::fromXml(xml.data(), xml.size(), out, error);
}

// The prolog and plist root around a single value, without a DOCTYPE line, so reading does not
// depend on one.
std::string wrap(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// Holds every value kind at an awkward edge: bytes 0, 0xfe and 0xff and markup characters in data,
// XML special characters, a tab, a newline and UTF-8 in a string, the int64 extremes, a tiny real
// and negative infinity, empty containers, a dictionary nested inside an array, and a key with
// markup characters in it.
PlistValue everyType()
{
    const uint8_t bytes[] = {0, 1, 2, 0xfe, 0xff, '<', '&'};
    PlistValue inner = PlistValue::makeDictionary();
    inner.set("deep", PlistValue::makeString("x"));
    PlistValue array = PlistValue::makeArray();
    array.append(PlistValue::makeInteger(-1));
    array.append(PlistValue::makeReal(0.1));
    array.append(inner);
    array.append(PlistValue::makeArray());

    PlistValue dict = PlistValue::makeDictionary();
    dict.set("string", PlistValue::makeString("a <b> & \"c\" \xc3\xa9 tab\there\nline"));
    dict.set("empty string", PlistValue::makeString(""));
    dict.set("data", PlistValue::makeData(bytes, sizeof(bytes)));
    dict.set("empty data", PlistValue::makeData(nullptr, 0));
    dict.set("big", PlistValue::makeInteger(INT64_MAX));
    dict.set("small", PlistValue::makeInteger(INT64_MIN));
    dict.set("real", PlistValue::makeReal(-1.25e-300));
    dict.set("infinity", PlistValue::makeReal(-HUGE_VAL));
    dict.set("yes", PlistValue::makeBoolean(true));
    dict.set("no", PlistValue::makeBoolean(false));
    dict.set("when", PlistValue::makeDate("2001-01-01T00:00:00Z"));
    dict.set("array", array);
    dict.set("empty dict", PlistValue::makeDictionary());
    dict.set("k\xc3\xa9y & <more>", PlistValue::makeInteger(7));
    return dict;
}
} // namespace

TEST(Base64, StandardVectors)
{
    // Padding follows the input length: 1 leftover byte gives 2 characters plus "==", 2 bytes give
    // 3 characters plus "=", and 3 bytes need no padding.
    const std::pair<const char*, const char*> vectors[] = {{"", ""},
                                                           {"f", "Zg=="},
                                                           {"fo", "Zm8="},
                                                           {"foo", "Zm9v"},
                                                           {"foob", "Zm9vYg=="},
                                                           {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, encoded] : vectors)
    {
        EXPECT_EQ(au::Base64::encode(plain, std::strlen(plain)), juce::String(encoded)) << plain;
        bool ok = false;
        EXPECT_EQ(decodeToString(encoded, ok), plain);
        EXPECT_TRUE(ok) << encoded;
    }
    // Bytes that use the last two characters of the alphabet.
    const uint8_t high[] = {0xfb, 0xff, 0xbf};
    // 0xfb 0xff 0xbf splits into the 6-bit groups 62, 63, 62, 63, the last two characters of the
    // alphabet.
    EXPECT_EQ(au::Base64::encode(high, 3), "+/+/");
}

TEST(Base64, DecodingSkipsWhitespaceAndRefusesEverythingElse)
{
    bool ok = false;
    EXPECT_EQ(decodeToString(" Zm9v\n\tYmFy\r\n", ok), "foobar");
    EXPECT_TRUE(ok);

    // Each input is wrong in one way: a length that is not a multiple of four, wrong padding, data
    // after padding, only padding, characters outside the alphabet such as '!', '-' and '_', or a
    // trailing partial group. A failure must also empty a block that already held bytes.
    for (const char* bad :
         {"Zm9", "Zg=", "Z===", "Zg==Zg==", "Zg=A", "Zm9v!", "Zm-v", "Zm_v", "====", "Zm9vY"})
    {
        juce::MemoryBlock out;
        out.append("junk", 4);
        EXPECT_FALSE(au::Base64::decode(bad, std::strlen(bad), out)) << bad;
        EXPECT_EQ(out.getSize(), 0u) << bad;
    }
}

TEST(PlistValue, EveryTypeSurvivesWritingAndReading)
{
    const PlistValue original = everyType();
    const auto xml = original.toXml();
    PlistValue back;
    juce::String error;
    ASSERT_TRUE(PlistValue::fromXml(xml.getData(), xml.getSize(), back, &error)) << error;
    EXPECT_TRUE(back == original);

    // NaN is checked on its own because it never compares equal, which would make the equality
    // check above fail.
    double nanValue = 0.0;
    PlistValue withNan = PlistValue::makeReal(std::nan(""));
    const auto nanXml = withNan.toXml();
    ASSERT_TRUE(PlistValue::fromXml(nanXml.getData(), nanXml.getSize(), back));
    ASSERT_TRUE(back.asReal(nanValue));
    EXPECT_TRUE(std::isnan(nanValue));

    // A comma-decimal process locale writes the same document and reads it back alike.
    twtest::CommaLocale comma;
    ASSERT_TRUE(comma.ok());
    EXPECT_EQ(original.toXml(), xml);
    ASSERT_TRUE(PlistValue::fromXml(xml.getData(), xml.getSize(), back, &error)) << error;
    EXPECT_TRUE(back == original);
}

TEST(PlistValue, WritesTheXmlPropertyListFormatWithSortedKeys)
{
    PlistValue dict = PlistValue::makeDictionary();
    dict.set("version", PlistValue::makeInteger(0));
    dict.set("name", PlistValue::makeString("Hall"));
    dict.set("data", PlistValue::makeData("foobar", 6));
    const auto xml = dict.toXml().toString();
    // Keys come out sorted (data, name, version) whatever the order they were set in, and data is
    // written as Base64 on its own tab-indented line.
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC"));
    EXPECT_TRUE(
        xml.contains("<plist version=\"1.0\">\n<dict>\n\t<key>data</key>\n\t<data>\n\tZm9vYmFy\n\t</data>\n"
                     "\t<key>name</key>\n\t<string>Hall</string>\n\t<key>version</key>\n"
                     "\t<integer>0</integer>\n</dict>\n</plist>\n"))
        << xml;
}

TEST(PlistValue, TypedAccessFindsOnlyTheAskedType)
{
    PlistValue dict = PlistValue::makeDictionary();
    dict.set("s", PlistValue::makeString("text"));
    dict.set("d", PlistValue::makeData("ab", 2));
    dict.set("i", PlistValue::makeInteger(5));
    int64_t i = 0;
    EXPECT_NE(dict.getString("s"), nullptr);
    EXPECT_EQ(dict.getString("d"), nullptr);
    EXPECT_EQ(dict.getString("missing"), nullptr);
    EXPECT_NE(dict.getData("d"), nullptr);
    EXPECT_EQ(dict.getData("s"), nullptr);
    EXPECT_TRUE(dict.getInteger("i", i));
    EXPECT_EQ(i, 5);
    EXPECT_FALSE(dict.getInteger("s", i));
    // find on a value that is not a dictionary returns null rather than failing.
    EXPECT_EQ(PlistValue::makeString("x").find("s"), nullptr);

    // Setting an existing key replaces its value, so the size stays 3. A second remove of the same
    // key returns false.
    dict.set("s", PlistValue::makeInteger(1));
    EXPECT_EQ(dict.size(), 3u);
    EXPECT_EQ(dict.getString("s"), nullptr);
    EXPECT_TRUE(dict.remove("s"));
    EXPECT_FALSE(dict.remove("s"));
    EXPECT_EQ(dict.getKeys(), juce::StringArray({"d", "i"}));
}

TEST(PlistValue, ReadsWhatOtherWritersProduce)
{
    // Comments, a processing instruction, a byte order mark, CDATA, character references, self-closing
    // empties, line-wrapped data and unknown-to-us spacing.
    const std::string xml =
        "\xef\xbb\xbf<?xml version=\"1.0\"?>\n<!-- made elsewhere -->\n"
        "<!DOCTYPE plist PUBLIC \"-//x//DTD PLIST 1.0//EN\" \"http://example.invalid/p.dtd\">\n"
        "<plist version='1.0'><dict>\n"
        "  <key>a</key> <string>x &#x41;&#66;&lt;<![CDATA[<raw> & ]]></string>\n"
        "  <!-- between -->\n"
        "  <key>b</key><data>\n    Zm9v\n    YmFy\n  </data>\n"
        "  <key>c</key><string/>\n"
        "  <key>d</key><array/>\n"
        "  <key>e</key><integer> -42 </integer>\n"
        "  <key>f</key><real>2.5</real>\n"
        "  <key>g</key><true></true>\n"
        "</dict></plist>\n<!-- trailing -->\n";
    PlistValue v;
    juce::String error;
    ASSERT_TRUE(parse(xml, v, &error)) << error;
    ASSERT_NE(v.getString("a"), nullptr);
    // The string joins its pieces in order: "x ", &#x41; as A, &#66; as B, &lt; as <, and the
    // CDATA text kept raw, markup and ampersand included.
    EXPECT_EQ(*v.getString("a"), "x AB<<raw> & ");
    ASSERT_NE(v.getData("b"), nullptr);
    EXPECT_EQ(v.getData("b")->toString(), "foobar");
    EXPECT_EQ(*v.getString("c"), "");
    EXPECT_EQ(v.find("d")->size(), 0u);
    int64_t e = 0;
    EXPECT_TRUE(v.getInteger("e", e));
    // Spaces around an integer are ignored, and <true></true> reads the same as <true/>.
    EXPECT_EQ(e, -42);
    double f = 0;
    EXPECT_TRUE(v.find("f")->asReal(f));
    EXPECT_EQ(f, 2.5);
    bool g = false;
    EXPECT_TRUE(v.find("g")->asBoolean(g));
    EXPECT_TRUE(g);
}

TEST(PlistValue, NumbersReadAlikeInEveryLocale)
{
    twtest::CommaLocale comma;
    ASSERT_TRUE(comma.ok());
    // Every real is parsed with '.' as the decimal point even under a comma locale. A sign, a
    // missing integer or fraction part, and an exponent are accepted; overflow gives ±HUGE_VAL and
    // underflow gives 0.
    const std::pair<const char*, double> reals[] = {
        {"2.5", 2.5},          {" +1.5 ", 1.5}, {"-0.25", -0.25},           {".5", 0.5},
        {"5.", 5.0},           {"1e3", 1000.0}, {"-1.25E-300", -1.25e-300}, {"1e400", HUGE_VAL},
        {"-1e400", -HUGE_VAL}, {"1e-400", 0.0},
    };
    for (const auto& [text, expected] : reals)
    {
        PlistValue v;
        juce::String error;
        ASSERT_TRUE(parse(wrap(std::string("<real>") + text + "</real>"), v, &error)) << text << error;
        double read = -1.0;
        ASSERT_TRUE(v.asReal(read)) << text;
        EXPECT_EQ(read, expected) << text;
    }
    const std::pair<const char*, int64_t> integers[] = {
        {"0", 0},
        {"+7", 7},
        {" -42 ", -42},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
    };
    for (const auto& [text, expected] : integers)
    {
        PlistValue v;
        ASSERT_TRUE(parse(wrap(std::string("<integer>") + text + "</integer>"), v)) << text;
        int64_t read = -1;
        ASSERT_TRUE(v.asInteger(read)) << text;
        EXPECT_EQ(read, expected) << text;
    }
    // Each refused text breaks the number syntax in one way: a comma decimal, two signs, a sign
    // inside the number, an exponent with no digits, a lone sign, a fraction in an integer, or one
    // below INT64_MIN.
    for (const char* refused : {"<real>0,5</real>", "<real>+-5</real>", "<real>1-2</real>", "<real>1e</real>",
                                "<real>-</real>", "<integer>--1</integer>", "<integer>1.0</integer>",
                                "<integer>-9223372036854775809</integer>", "<integer>+</integer>"})
    {
        PlistValue v;
        EXPECT_FALSE(parse(wrap(refused), v)) << refused;
    }
}

TEST(PlistValue, MalformedDocumentsAreErrors)
{
    const std::string good = wrap("<dict><key>k</key><data>Zm9vYmFy</data></dict>");
    PlistValue v;
    ASSERT_TRUE(parse(good, v));

    // A thousand nested arrays, more than the parser's depth limit allows.
    std::string deep;
    for (int i = 0; i < 1000; ++i)
        deep += "<array>";
    for (int i = 0; i < 1000; ++i)
        deep += "</array>";

    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"truncated", good.substr(0, good.size() / 2)},
        {"truncated in a tag", good.substr(0, good.find("</data>") + 3)},
        {"missing end of plist", good.substr(0, good.find("</plist>"))},
        {"bad base64", wrap("<dict><key>k</key><data>Zm9v!mFy</data></dict>")},
        {"bad base64 padding", wrap("<data>Zg=</data>")},
        {"depth 1000", wrap(deep)},
        {"wrong root", "<?xml version=\"1.0\"?><dict><key>k</key><string>v</string></dict>"},
        {"html root", "<html><body/></html>"},
        {"empty plist", "<plist/>"},
        {"two values", wrap("<string>a</string><string>b</string>")},
        {"content after the end", good + "<plist/>"},
        {"key without value", wrap("<dict><key>k</key></dict>")},
        {"value without key", wrap("<dict><string>v</string></dict>")},
        {"duplicate key", wrap("<dict><key>k</key><true/><key>k</key><false/></dict>")},
        {"unknown element", wrap("<dict><key>k</key><float>1</float></dict>")},
        {"mismatched end", wrap("<dict><key>k</key><string>v</data></dict>")},
        {"element in text", wrap("<string>a<b/>c</string>")},
        {"integer overflow", wrap("<integer>9223372036854775808</integer>")},
        {"integer text", wrap("<integer>12abc</integer>")},
        {"real text", wrap("<real>1.5x</real>")},
        {"unknown entity", wrap("<string>&nbsp;</string>")},
        {"entity declaration", "<!DOCTYPE plist [<!ENTITY x \"boom\">]><plist><string>&x;</string></plist>"},
        {"external entity",
         "<!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><plist><string>&x;</string></plist>"},
        {"character reference zero", wrap("<string>&#0;</string>")},
        {"surrogate reference", wrap("<string>&#xD800;</string>")},
        {"not utf-8", wrap("<string>\xff\xfe</string>")},
        {"nul byte", wrap(std::string("<string>a\0b</string>", 20))},
        {"unterminated comment", wrap("<!-- <string>a</string>")},
        {"unterminated attribute", "<plist version=\"1.0><string>a</string></plist>"},
    };
    for (const auto& [name, xml] : cases)
    {
        // out starts with a value so the test can show that a failed parse leaves it invalid
        // rather than unchanged, and that every failure sets an error message.
        PlistValue out = PlistValue::makeString("previous");
        juce::String error;
        EXPECT_FALSE(parse(xml, out, &error)) << name;
        EXPECT_FALSE(out.isValid()) << name;
        EXPECT_TRUE(error.isNotEmpty()) << name;
    }
}

TEST(PlistValue, SizeAndValueCountAreBounded)
{
    // maxXmlBytes of content plus the wrapper is over the limit, and the error names that limit.
    std::string big = wrap("<string>" + std::string(PlistValue::maxXmlBytes, 'a') + "</string>");
    PlistValue v;
    juce::String error;
    EXPECT_FALSE(parse(big, v, &error));
    EXPECT_EQ(error, "document too large");

    std::string many;
    // maxValues + 1 booleans, plus the array that holds them, go over the value limit.
    for (size_t i = 0; i <= PlistValue::maxValues; ++i)
        many += "<true/>";
    EXPECT_FALSE(parse(wrap("<array>" + many + "</array>"), v, &error));
    EXPECT_EQ(error, "too many values");

    // Nesting up to the limit is fine.
    std::string nested;
    // maxDepth − 1 arrays around a single value stays within the depth limit, so it must parse.
    for (int i = 1; i < PlistValue::maxDepth; ++i)
        nested += "<array>";
    nested += "<true/>";
    for (int i = 1; i < PlistValue::maxDepth; ++i)
        nested += "</array>";
    EXPECT_TRUE(parse(wrap(nested), v, &error)) << error;
}
