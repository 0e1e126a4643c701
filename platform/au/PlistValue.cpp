/*
 * Implements a property-list value: a tagged union of dictionary, array, string, date, data,
 * integer, real and boolean. It can be written as XML property-list text and read back from it.
 * Dictionaries keep their entries sorted by key, so lookup, set and remove use binary search and
 * the writer emits keys in that order. toXml runs PlistXmlWriter recursively over the value.
 * fromXml checks size, zero bytes and UTF-8, then passes the text to PlistXmlReader, a
 * recursive-descent parser that moves one pointer through the buffer, limits depth and value
 * count, rejects duplicate keys and records the first error.
 */
#include "platform/au/PlistValue.h"

#include "dsp/engine/TWDescriptionReader.h"
#include "platform/au/Base64.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace au
{
// Each factory starts from a default-constructed value and sets the type and only the payload
// field that matches it.
PlistValue PlistValue::makeDictionary()
{
    PlistValue v;
    v.type = Type::dictionary;
    return v;
}

PlistValue PlistValue::makeArray()
{
    PlistValue v;
    v.type = Type::array;
    return v;
}

PlistValue PlistValue::makeString(const juce::String& s)
{
    PlistValue v;
    v.type = Type::string;
    v.text = s;
    return v;
}

// A zero size appends nothing, so data may then be null.
PlistValue PlistValue::makeData(const void* data, size_t size)
{
    PlistValue v;
    v.type = Type::data;
    if (size > 0)
        v.bytes.append(data, size);
    return v;
}

PlistValue PlistValue::makeData(const juce::MemoryBlock& data)
{
    return makeData(data.getData(), data.getSize());
}

PlistValue PlistValue::makeInteger(int64_t value)
{
    PlistValue v;
    v.type = Type::integer;
    v.integerValue = value;
    return v;
}

PlistValue PlistValue::makeReal(double value)
{
    PlistValue v;
    v.type = Type::real;
    v.realValue = value;
    return v;
}

PlistValue PlistValue::makeBoolean(bool value)
{
    PlistValue v;
    v.type = Type::boolean;
    v.booleanValue = value;
    return v;
}

// The date text is kept exactly as given; nothing here checks its form.
PlistValue PlistValue::makeDate(const juce::String& isoText)
{
    PlistValue v;
    v.type = Type::date;
    v.text = isoText;
    return v;
}

// Accessors return null or false on a type mismatch instead of converting, so an integer cannot be
// read as a real.
const juce::String* PlistValue::asString() const { return type == Type::string ? &text : nullptr; }

const juce::MemoryBlock* PlistValue::asData() const { return type == Type::data ? &bytes : nullptr; }

bool PlistValue::asInteger(int64_t& out) const
{
    if (type != Type::integer)
        return false;
    out = integerValue;
    return true;
}

bool PlistValue::asReal(double& out) const
{
    if (type != Type::real)
        return false;
    out = realValue;
    return true;
}

bool PlistValue::asBoolean(bool& out) const
{
    if (type != Type::boolean)
        return false;
    out = booleanValue;
    return true;
}

namespace
{
// Binary search over entries ordered by juce::String::compare. Every dictionary operation relies
// on entries staying sorted by this same comparison, and the reader sorts with it too.
template <typename Entries>
auto lowerBound(Entries& entries, const juce::String& key)
{
    return std::lower_bound(entries.begin(), entries.end(), key,
                            [](const auto& e, const juce::String& k) { return e.key.compare(k) < 0; });
}
} // namespace

const PlistValue* PlistValue::find(const juce::String& key) const
{
    if (type != Type::dictionary)
        return nullptr;
    auto it = lowerBound(entries, key);
    // lower_bound gives the first key not less than key, and only an exact match counts as found.
    return (it != entries.end() && it->key == key) ? &it->value : nullptr;
}

void PlistValue::set(const juce::String& key, PlistValue value)
{
    // Setting a key on a non-dictionary first replaces the whole value with an empty dictionary,
    // dropping what it held.
    if (type != Type::dictionary)
        *this = makeDictionary();
    auto it = lowerBound(entries, key);
    // An existing key has its value replaced in place. Otherwise the entry is inserted at the
    // search position, which keeps the order: with keys b and d, setting c lands between them.
    if (it != entries.end() && it->key == key)
        it->value = std::move(value);
    else
        entries.insert(it, Entry{key, std::move(value)});
}

bool PlistValue::remove(const juce::String& key)
{
    if (type != Type::dictionary)
        return false;
    // A missing key or a non-dictionary returns false and leaves the value unchanged.
    auto it = lowerBound(entries, key);
    if (it == entries.end() || it->key != key)
        return false;
    entries.erase(it);
    return true;
}

// Each typed getter returns null or false both when the key is missing and when its value has
// another type.
const juce::String* PlistValue::getString(const juce::String& key) const
{
    const auto* v = find(key);
    return v != nullptr ? v->asString() : nullptr;
}

const juce::MemoryBlock* PlistValue::getData(const juce::String& key) const
{
    const auto* v = find(key);
    return v != nullptr ? v->asData() : nullptr;
}

bool PlistValue::getInteger(const juce::String& key, int64_t& out) const
{
    const auto* v = find(key);
    return v != nullptr && v->asInteger(out);
}

// Keys come out in sorted order, so the writer emits them sorted whatever order they were set in.
juce::StringArray PlistValue::getKeys() const
{
    juce::StringArray keys;
    for (const auto& e : entries)
        keys.add(e.key);
    return keys;
}

void PlistValue::append(PlistValue value)
{
    // Appending to a non-array first turns it into an empty array, as set does for dictionaries.
    if (type != Type::array)
        *this = makeArray();
    items.push_back(std::move(value));
}

const PlistValue* PlistValue::at(size_t index) const
{
    return (type == Type::array && index < items.size()) ? &items[index] : nullptr;
}

// Scalars report size 0, the same as empty containers.
size_t PlistValue::size() const
{
    if (type == Type::dictionary)
        return entries.size();
    if (type == Type::array)
        return items.size();
    return 0;
}

bool PlistValue::operator==(const PlistValue& other) const
{
    // Values of different types are unequal even with similar content, such as a string and a date
    // holding the same text.
    if (type != other.type)
        return false;
    switch (type)
    {
    case Type::invalid:
        return true;
    // Both sides are sorted, so comparing entries position by position compares the dictionaries
    // as maps.
    case Type::dictionary:
        if (entries.size() != other.entries.size())
            return false;
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].key != other.entries[i].key || entries[i].value != other.entries[i].value)
                return false;
        return true;
    case Type::array:
        return items == other.items;
    case Type::string:
    case Type::date:
        return text == other.text;
    case Type::data:
        return bytes == other.bytes;
    case Type::integer:
        return integerValue == other.integerValue;
    // Reals compare with ==, so two values both holding NaN compare unequal.
    case Type::real:
        return realValue == other.realValue;
    case Type::boolean:
        return booleanValue == other.booleanValue;
    }
    // Reached only for a type value outside the enumeration.
    return false;
}

//==============================================================================
namespace
{
// Escapes the three markup characters. Control characters other than tab and newline become
// decimal references, so a carriage return becomes &#13;. Bytes of 0x80 and above pass through
// untouched, which keeps multibyte UTF-8 intact.
void appendEscaped(std::string& out, const juce::String& s)
{
    const std::string utf8 = s.toStdString();
    for (const char c : utf8)
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n')
                out += "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";
            else
                out += c;
        }
    }
}

void indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth), '\t'); }

// NaN and the infinities get fixed words that parseReal accepts, so they read back as the same
// kind of value.
std::string formatReal(double v)
{
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v > 0 ? "+infinity" : "-infinity";
    // Seventeen significant digits and '.' for the point, whatever the process locale.
    char buffer[40];
    // Seventeen significant digits are enough for any double to read back as exactly the same
    // value.
    const auto end = std::to_chars(buffer, buffer + sizeof(buffer), v, std::chars_format::general, 17).ptr;
    return std::string(buffer, end);
}
} // namespace

// Writes one value at the given tab depth and recurses into containers; each element it writes
// ends with a newline.
class PlistXmlWriter
{
public:
    static void write(std::string& out, const PlistValue& v, int depth);
};

juce::MemoryBlock PlistValue::toXml() const
{
    juce::MemoryBlock block;
    // An invalid value produces an empty block rather than a document.
    if (!isValid())
        return block;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n";
    // The top value is written at depth 0, directly inside <plist>.
    PlistXmlWriter::write(out, *this, 0);
    out += "</plist>\n";
    block.append(out.data(), out.size());
    return block;
}

void PlistXmlWriter::write(std::string& out, const PlistValue& v, int depth)
{
    using Type = PlistValue::Type;
    indent(out, depth);
    switch (v.getType())
    {
    // An invalid value nested in a container is written as an empty string, so it reads back as a
    // string rather than as invalid.
    case Type::invalid:
        out += "<string></string>\n";
        return;
    case Type::dictionary:
    {
        if (v.size() == 0)
        {
            out += "<dict/>\n";
            return;
        }
        out += "<dict>\n";
        for (const auto& key : v.getKeys())
        {
            indent(out, depth + 1);
            out += "<key>";
            appendEscaped(out, key);
            out += "</key>\n";
            // find cannot fail here, because the key came from getKeys of the same dictionary.
            write(out, *v.find(key), depth + 1);
        }
        indent(out, depth);
        out += "</dict>\n";
        return;
    }
    case Type::array:
    {
        if (v.size() == 0)
        {
            out += "<array/>\n";
            return;
        }
        out += "<array>\n";
        for (size_t i = 0; i < v.size(); ++i)
            write(out, *v.at(i), depth + 1);
        indent(out, depth);
        out += "</array>\n";
        return;
    }
    case Type::string:
        out += "<string>";
        appendEscaped(out, *v.asString());
        out += "</string>\n";
        return;
    case Type::date:
        out += "<date>";
        appendEscaped(out, v.text);
        out += "</date>\n";
        return;
    case Type::data:
    {
        const auto* data = v.asData();
        const std::string encoded = Base64::encode(data->getData(), data->getSize()).toStdString();
        out += "<data>\n";
        // Base64 text is cut into 68-character lines, each indented to the element's depth;
        // decoding skips that whitespace. For example, 100 encoded characters become one line of
        // 68 and one of 32.
        const size_t lineLength = 68;
        for (size_t i = 0; i < encoded.size(); i += lineLength)
        {
            indent(out, depth);
            out.append(encoded, i, lineLength);
            out += '\n';
        }
        indent(out, depth);
        out += "</data>\n";
        return;
    }
    case Type::integer:
    {
        char buffer[32];
        // PRId64 prints the full signed 64-bit range, so INT64_MIN is written out as digits that
        // parseInteger reads back.
        std::snprintf(buffer, sizeof(buffer), "%" PRId64, v.integerValue);
        out += "<integer>";
        out += buffer;
        out += "</integer>\n";
        return;
    }
    case Type::real:
        out += "<real>" + formatReal(v.realValue) + "</real>\n";
        return;
    case Type::boolean:
        out += v.booleanValue ? "<true/>\n" : "<false/>\n";
        return;
    }
}

//==============================================================================
// A reader for the property-list subset of XML: elements, attributes (read and ignored), text with the five
// predefined entities and numeric character references, CDATA, comments and processing instructions, and
// a document type declaration without an internal subset (skipped, never loaded).
class PlistXmlReader
{
public:
    // The buffer needs no terminating zero: scans compare p with end rather than looking for one.
    PlistXmlReader(const char* text, size_t size) : p(text), end(text + size) {}

    bool readDocument(PlistValue& out);
    // Keeps the first message set; later fail calls leave it unchanged.
    juce::String error;

private:
    struct Tag
    {
        std::string name;
        bool selfClosing = false;
    };

    // Always returns false, so callers can write return fail(...).
    bool fail(const juce::String& message)
    {
        if (error.isEmpty())
            error = message;
        return false;
    }
    bool startsWith(const char* s) const
    {
        const size_t n = std::strlen(s);
        return static_cast<size_t>(end - p) >= n && std::memcmp(p, s, n) == 0;
    }
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    void skipSpace()
    {
        while (p < end && isSpace(*p))
            ++p;
    }
    // Scans byte by byte for terminator and leaves p just after it, never searching beyond end.
    bool skipPast(const char* terminator, const char* what)
    {
        const size_t n = std::strlen(terminator);
        for (; static_cast<size_t>(end - p) >= n; ++p)
            if (std::memcmp(p, terminator, n) == 0)
            {
                p += n;
                return true;
            }
        return fail(juce::String("unterminated ") + what);
    }
    // Whitespace, comments and processing instructions between elements.
    bool skipMisc();
    bool skipDocumentType();
    bool readName(std::string& name);
    bool readStartTag(Tag& tag);
    bool readEndTag(const std::string& name);
    bool readText(const std::string& element, std::string& out);
    bool readEntity(std::string& out);
    bool readValue(PlistValue& out, int depth);
    bool readDictionary(PlistValue& out, int depth);
    bool readArray(PlistValue& out, int depth);

    const char* p;
    const char* end;
    // Counts every value read across the whole document, checked against PlistValue::maxValues, so
    // breadth is limited as well as depth.
    size_t valueCount = 0;
};

// Loops so that whitespace, comments and processing instructions are consumed in any order and
// number. It stops at the first other character without consuming it.
bool PlistXmlReader::skipMisc()
{
    for (;;)
    {
        skipSpace();
        if (startsWith("<!--"))
        {
            p += 4;
            if (!skipPast("-->", "comment"))
                return false;
        }
        else if (startsWith("<?"))
        {
            p += 2;
            if (!skipPast("?>", "processing instruction"))
                return false;
        }
        else
            return true;
    }
}

bool PlistXmlReader::skipDocumentType()
{
    // Only reached after readDocument matched the keyword, so those nine bytes are there to skip.
    p += 9; // "<!DOCTYPE"
    // Tracks a quoted literal, so a '>' or '[' inside an identifier neither ends nor rejects the
    // declaration. An internal subset, opened by '[', is refused, so no entity definitions are
    // ever read.
    char quote = 0;
    for (; p < end; ++p)
    {
        const char c = *p;
        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[')
            return fail("document type declarations are not accepted");
        else if (c == '>')
        {
            ++p;
            return true;
        }
    }
    return fail("unterminated document type");
}

bool PlistXmlReader::readName(std::string& name)
{
    name.clear();
    // Names are judged one byte at a time with isalpha and isdigit: a letter, underscore or colon
    // starts one, and digits, hyphen and dot may follow.
    auto isNameStart = [](char c)
    { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == ':'; };
    auto isNameChar = [&](char c)
    { return isNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.'; };
    if (p >= end || !isNameStart(*p))
        return fail("element name expected");
    while (p < end && isNameChar(*p))
        name += *p++;
    return true;
}

bool PlistXmlReader::readStartTag(Tag& tag)
{
    if (p >= end || *p != '<')
        return fail("element expected");
    ++p;
    if (!readName(tag.name))
        return false;
    for (;;)
    {
        // Recorded before skipping, so an attribute must be separated from the name or the
        // previous attribute by whitespace. For example, <dict a="1"b="2"> fails.
        const bool spaced = p < end && isSpace(*p);
        skipSpace();
        if (p >= end)
            return fail("unterminated tag <" + juce::String(tag.name) + ">");
        if (*p == '>')
        {
            ++p;
            tag.selfClosing = false;
            return true;
        }
        if (startsWith("/>"))
        {
            p += 2;
            tag.selfClosing = true;
            return true;
        }
        // An attribute: read and ignored.
        std::string attribute;
        if (!spaced || !readName(attribute))
            return fail("malformed tag <" + juce::String(tag.name) + ">");
        skipSpace();
        if (p >= end || *p != '=')
            return fail("malformed attribute");
        ++p;
        skipSpace();
        if (p >= end || (*p != '"' && *p != '\''))
            return fail("malformed attribute");
        const char quote = *p++;
        // Attribute values are skipped without being parsed, but a raw '<' inside one fails.
        while (p < end && *p != quote)
        {
            if (*p == '<')
                return fail("malformed attribute");
            ++p;
        }
        if (p >= end)
            return fail("unterminated attribute");
        ++p;
    }
}

bool PlistXmlReader::readEndTag(const std::string& name)
{
    if (!startsWith("</"))
        return fail("</" + juce::String(name) + "> expected");
    p += 2;
    std::string found;
    // The end tag must repeat the start tag's name exactly; whitespace is allowed only before the
    // '>'.
    if (!readName(found) || found != name)
        return fail("</" + juce::String(name) + "> expected");
    skipSpace();
    if (p >= end || *p != '>')
        return fail("unterminated end tag");
    ++p;
    return true;
}

bool PlistXmlReader::readEntity(std::string& out)
{
    ++p; // '&'
    // The semicolon is sought within the next 12 bytes, which is enough for the longest reference
    // accepted: "#x" plus eight digits.
    const char* semicolon =
        static_cast<const char*>(std::memchr(p, ';', static_cast<size_t>(std::min<ptrdiff_t>(end - p, 12))));
    if (semicolon == nullptr)
        return fail("malformed entity");
    const std::string name(p, semicolon);
    p = semicolon + 1;
    if (name == "lt")
        out += '<';
    else if (name == "gt")
        out += '>';
    else if (name == "amp")
        out += '&';
    else if (name == "quot")
        out += '"';
    else if (name == "apos")
        out += '\'';
    else if (name.size() >= 2 && name[0] == '#')
    {
        const bool hex = name[1] == 'x';
        const std::string digits = name.substr(hex ? 2 : 1);
        // At most eight digits keep code within 32 bits, hexadecimal included, before the range
        // check.
        if (digits.empty() || digits.size() > 8)
            return fail("malformed character reference");
        uint32_t code = 0;
        for (const char c : digits)
        {
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return fail("malformed character reference");
            code = code * (hex ? 16u : 10u) + static_cast<uint32_t>(d);
        }
        // Zero, values past U+10FFFF and UTF-16 surrogates are not characters. So &#xD800; fails,
        // while &#x41; yields 'A'.
        if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return fail("character reference out of range");
        // A code point takes at most four UTF-8 bytes, so eight zeroed bytes always leave a
        // terminator for the append.
        char utf8[8] = {};
        juce::CharPointer_UTF8 w(utf8);
        w.write(static_cast<juce::juce_wchar>(code));
        out += utf8;
    }
    else
        return fail("unknown entity");
    return true;
}

// Collects character data up to the element's end tag. It decodes entities, copies CDATA bodies
// verbatim and drops comments. Any other '<', a nested start tag included, goes to readEndTag and
// fails there.
bool PlistXmlReader::readText(const std::string& element, std::string& out)
{
    out.clear();
    while (p < end)
    {
        const char c = *p;
        if (c == '&')
        {
            if (!readEntity(out))
                return false;
        }
        else if (c == '<')
        {
            if (startsWith("<!--"))
            {
                p += 4;
                if (!skipPast("-->", "comment"))
                    return false;
            }
            else if (startsWith("<![CDATA["))
            {
                p += 9;
                const char* start = p;
                if (!skipPast("]]>", "CDATA section"))
                    return false;
                // p is already past "]]>" here, so the three terminator bytes are left out of the
                // copy.
                out.append(start, static_cast<size_t>(p - 3 - start));
            }
            else
                return readEndTag(element);
        }
        else
        {
            out += c;
            ++p;
        }
    }
    return fail("unterminated <" + juce::String(element) + ">");
}

namespace
{
// Lets whitespace surround number text, so <integer> 42 </integer> reads as 42.
std::string trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// The text after one optional sign; false when nothing or a second sign follows it.
bool splitSign(const std::string& s, bool& negative, const char*& digits)
{
    // "-5" gives negative and digits "5", while "+-5" and "-" fail.
    negative = !s.empty() && s[0] == '-';
    digits = s.c_str() + ((negative || (!s.empty() && s[0] == '+')) ? 1 : 0);
    return *digits != '\0' && *digits != '-' && *digits != '+';
}

// Integers and reals are read with from_chars: '.' for the point whatever the process locale.
bool parseInteger(const std::string& text, int64_t& out)
{
    const std::string s = trimmed(text);
    bool negative = false;
    const char* digits = nullptr;
    if (!splitSign(s, negative, digits))
        return false;
    // The magnitude as unsigned, so INT64_MIN reads too.
    uint64_t magnitude = 0;
    const char* end = s.c_str() + s.size();
    const auto [stop, ec] = std::from_chars(digits, end, magnitude);
    // Negatives allow one more in magnitude: 9223372036854775808 reads only with a '-', giving
    // INT64_MIN.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    if (ec != std::errc() || stop != end || magnitude > limit)
        return false;
    // Negating in unsigned arithmetic avoids signed overflow at INT64_MIN.
    out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

bool parseReal(const std::string& text, double& out)
{
    const std::string s = trimmed(text);
    // Only these exact spellings name NaN and the infinities. "NaN" or "Infinity" are refused by
    // the character check below.
    if (s == "nan")
        out = std::nan("");
    else if (s == "+infinity" || s == "infinity" || s == "inf")
        out = HUGE_VAL;
    else if (s == "-infinity" || s == "-inf")
        out = -HUGE_VAL;
    else
    {
        bool negative = false;
        const char* digits = nullptr;
        // Only digits, signs, the point and exponent letters may appear. This also refuses
        // spellings such as "INF" that from_chars would accept.
        if (!splitSign(s, negative, digits) || s.find_first_not_of("0123456789+-.eE") != std::string::npos)
            return false;
        const char* end = s.c_str() + s.size();
        double value = 0.0;
        const auto [stop, ec] = std::from_chars(digits, end, value, std::chars_format::general);
        // A number beyond a double's range is kept rather than refused; anything that leaves text
        // unread fails.
        if (stop != end || (ec != std::errc() && ec != std::errc::result_out_of_range))
            return false;
        // Past a double's range: infinity or 0, as the description reader reads such numbers.
        if (ec == std::errc::result_out_of_range)
            value = TWDescriptionReader::readNumber(digits);
        // The sign was split off, so from_chars saw only the magnitude, and the sign is applied
        // here.
        out = negative ? -value : value;
    }
    return true;
}
} // namespace

bool PlistXmlReader::readValue(PlistValue& out, int depth)
{
    // Depth is 1 for the value inside <plist>, and each dictionary or array level adds one.
    if (depth > PlistValue::maxDepth)
        return fail("nesting too deep");
    // Counted before the tag is read, so every value, scalar or container, takes one slot.
    if (++valueCount > PlistValue::maxValues)
        return fail("too many values");
    Tag tag;
    if (!readStartTag(tag))
        return false;
    const std::string& name = tag.name;
    if (name == "dict")
    {
        out = PlistValue::makeDictionary();
        // A self-closing <dict/> or <array/> is an empty container; otherwise children are read up
        // to the end tag.
        return tag.selfClosing || readDictionary(out, depth);
    }
    if (name == "array")
    {
        out = PlistValue::makeArray();
        return tag.selfClosing || readArray(out, depth);
    }
    if (name == "true" || name == "false")
    {
        out = PlistValue::makeBoolean(name == "true");
        // Both <true/> and <true></true> read, but any text between them, even a space, fails in
        // readEndTag.
        return tag.selfClosing || readEndTag(name);
    }
    std::string content;
    // A self-closing scalar reads as empty text: <string/> is an empty string, while <integer/>
    // fails to parse.
    if (!tag.selfClosing && !readText(name, content))
        return false;
    if (name == "string")
        out =
            PlistValue::makeString(juce::String::fromUTF8(content.data(), static_cast<int>(content.size())));
    else if (name == "date")
        out = PlistValue::makeDate(juce::String::fromUTF8(content.data(), static_cast<int>(content.size())));
    else if (name == "data")
    {
        juce::MemoryBlock decoded;
        if (!Base64::decode(content.data(), content.size(), decoded))
            return fail("bad base64 in <data>");
        out = PlistValue::makeData(decoded);
    }
    else if (name == "integer")
    {
        int64_t v = 0;
        if (!parseInteger(content, v))
            return fail("bad <integer>");
        out = PlistValue::makeInteger(v);
    }
    else if (name == "real")
    {
        double v = 0.0;
        if (!parseReal(content, v))
            return fail("bad <real>");
        out = PlistValue::makeReal(v);
    }
    else
        return fail("unexpected <" + juce::String(name) + ">");
    return true;
}

bool PlistXmlReader::readDictionary(PlistValue& out, int depth)
{
    // Entries are gathered first and sorted once: inserting each in order would cost quadratic time on
    // a large dictionary.
    auto& entries = out.entries;
    for (;;)
    {
        if (!skipMisc())
            return false;
        if (startsWith("</"))
            break;
        Tag tag;
        if (!readStartTag(tag))
            return false;
        if (tag.name != "key")
            return fail("<key> expected in <dict>");
        std::string key;
        if (!tag.selfClosing && !readText("key", key))
            return false;
        if (!skipMisc())
            return false;
        // A key must be followed by a value before the closing tag, so <key>a</key></dict> fails.
        if (startsWith("</"))
            return fail("value expected after <key>");
        PlistValue value;
        if (!readValue(value, depth + 1))
            return false;
        entries.push_back(
            {juce::String::fromUTF8(key.data(), static_cast<int>(key.size())), std::move(value)});
    }
    if (!readEndTag("dict"))
        return false;
    // Sorting with the same compare as lowerBound lets find and set work on the result. It also
    // puts equal keys side by side, so one pass over neighbours finds any repeat.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const PlistValue::Entry& a, const PlistValue::Entry& b)
                     { return a.key.compare(b.key) < 0; });
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i - 1].key == entries[i].key)
            return fail("duplicate key " + entries[i].key);
    return true;
}

bool PlistXmlReader::readArray(PlistValue& out, int depth)
{
    for (;;)
    {
        if (!skipMisc())
            return false;
        if (startsWith("</"))
            return readEndTag("array");
        PlistValue value;
        if (!readValue(value, depth + 1))
            return false;
        // The document's order is kept; out was made an array in readValue, so append never resets
        // it.
        out.append(std::move(value));
    }
}

bool PlistXmlReader::readDocument(PlistValue& out)
{
    // A leading UTF-8 byte-order mark is skipped.
    if (startsWith("\xef\xbb\xbf"))
        p += 3;
    // Any mix of comments, processing instructions (the XML declaration among them) and document
    // type declarations may come before the root.
    for (;;)
    {
        if (!skipMisc())
            return false;
        if (startsWith("<!DOCTYPE"))
        {
            if (!skipDocumentType())
                return false;
        }
        else
            break;
    }
    Tag root;
    if (!readStartTag(root))
        return false;
    if (root.name != "plist")
        return fail("the root element is not <plist>");
    if (root.selfClosing)
        return fail("empty <plist>");
    if (!skipMisc())
        return false;
    // The plist must hold exactly one value; a second value fails at readEndTag.
    if (!readValue(out, 1))
        return false;
    if (!skipMisc() || !readEndTag("plist") || !skipMisc())
        return false;
    // Only whitespace, comments and processing instructions may follow </plist>.
    if (p != end)
        return fail("content after </plist>");
    return true;
}

bool PlistValue::fromXml(const void* text, size_t size, PlistValue& out, juce::String* error)
{
    // out is reset first and assigned only on success, so a failed parse leaves it invalid rather
    // than half-filled.
    out = PlistValue();
    auto report = [&](const juce::String& message)
    {
        if (error != nullptr)
            *error = message;
        return false;
    };
    if (text == nullptr || size == 0)
        return report("empty document");
    if (size > maxXmlBytes)
        return report("document too large");
    const auto* chars = static_cast<const char*>(text);
    // A zero byte anywhere is refused before the UTF-8 check.
    if (std::memchr(chars, 0, size) != nullptr ||
        !juce::CharPointer_UTF8::isValidString(chars, static_cast<int>(size)))
        return report("not UTF-8 text");
    PlistXmlReader reader(chars, size);
    PlistValue value;
    if (!reader.readDocument(value))
        return report(reader.error);
    out = std::move(value);
    return true;
}
} // namespace au
