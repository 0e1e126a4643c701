#include "plugin/TWXmlTextScanner.h"

#include <cstring>

namespace
{
using Text = juce::CharPointer_UTF8;
using juce::CharacterFunctions;
using juce::CharPointer_ASCII;

const char* const tooManyElements = "too many elements";
const char* const tooDeep = "elements nested too deep";
const char* const tooManyAttributes = "too many attributes";
const char* const unendedReference = "'&' without ';'";
const char* const foreignMarkup = "markup a state never holds";
const char* const instruction = "a processing instruction";
const char* const tooManyReferences = "too many references";

// The parser's test for characters of element and attribute names.
bool isNameChar(juce::juce_wchar c)
{
    static const juce::uint32 ascii[] = {0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0};
    if ((juce::uint32)c < 160)
        return (ascii[c >> 5] & (juce::uint32)(1 << (c & 31))) != 0;
    return CharacterFunctions::isLetterOrDigit(c) || c == '_' || c == '-' || c == ':' || c == '.';
}

Text endOfName(Text p)
{
    while (isNameChar(*p))
        ++p;
    return p;
}

int utf8Bytes(juce::juce_wchar c)
{
    return c == 0                      ? 0
           : (juce::uint32)c < 0x80    ? 1
           : (juce::uint32)c < 0x800   ? 2
           : (juce::uint32)c < 0x10000 ? 3
                                       : 4;
}

// One walk of the text in the parser's steps. Every step that may fail checks `problem` and returns; the
// parser's own loops all advance, except the one a processing instruction sends round for ever, which is
// refused where the instruction stands.
class Walk
{
public:
    Walk(Text text, const TWXmlTextScanner::Limits& limits) : input(text), limits(limits) {}

    const char* run()
    {
        if (input.isEmpty())
            return nullptr;
        // The XML declaration is stepped over with the white space before the element.
        skipWhiteSpace();
        if (problem == nullptr && readDocumentType())
            readElement(true);
        return problem;
    }

private:
    juce::juce_wchar readNextChar()
    {
        const auto c = input.getAndAdvance();
        if (c == 0)
        {
            outOfData = true;
            --input;
        }
        return c;
    }

    // The parser's white-space skip, which also steps over comments and processing instructions. In a state
    // only the XML declaration may stand before the element, once.
    void skipWhiteSpace()
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();
            if (input.isEmpty())
            {
                outOfData = true;
                return;
            }
            if (*input != '<')
                return;
            if (atComment())
            {
                if (!skipPast(4, "-->"))
                    return;
                continue;
            }
            if (input[1] != '?')
                return;
            if (!limits.anyHarmlessMarkup &&
                (elementSeen || instructionSeen ||
                 CharacterFunctions::compareUpTo(input + 2, CharPointer_ASCII("xml"), 3) != 0 ||
                 !(input[5] == '?' || CharacterFunctions::isWhitespace(input[5]))))
            {
                problem = instruction;
                return;
            }
            instructionSeen = true;
            if (!skipPast(2, "?>"))
                return;
        }
    }

    bool atComment() const { return input[1] == '!' && input[2] == '-' && input[3] == '-'; }

    // Steps over the opening of a comment or instruction and to the end of its close, as the parser does;
    // false when there is no close (the parser has run out of text).
    bool skipPast(int opening, const char* close)
    {
        input += opening;
        const int end = input.indexOf(CharPointer_ASCII(close));
        if (end < 0)
        {
            outOfData = true;
            return false;
        }
        input += end + (int)std::strlen(close);
        return true;
    }

    // A document type is taken without an internal subset only: the parser expands what that declares.
    bool readDocumentType()
    {
        if (CharacterFunctions::compareUpTo(input, CharPointer_ASCII("<!DOCTYPE"), 9) != 0)
            return true;
        input += 9;
        for (int depth = 1; depth > 0;)
        {
            const auto c = readNextChar();
            if (outOfData)
                return false;
            if (c == '[')
            {
                problem = foreignMarkup;
                return false;
            }
            if (c == '<')
                ++depth;
            else if (c == '>')
                --depth;
        }
        return true;
    }

    // The parser's reference reader, from the '&'; the bytes it appends, and whether the result starts
    // with '<' and goes on (character data reads such a result as elements).
    int readReference(bool& markup)
    {
        markup = false;
        {
            // The parser looks for the ';' (for names it has not its own, through the rest of the text).
            auto p = input;
            ++p;
            int n = 0;
            for (;; ++n)
            {
                const auto c = p.getAndAdvance();
                if (c == ';')
                    break;
                if (c == 0 || n + 1 >= TWXmlTextScanner::maxReferenceChars)
                {
                    problem = unendedReference;
                    return 0;
                }
            }
        }
        ++input;
        for (const char* name : {"amp;", "quot;", "apos;", "lt;", "gt;"})
        {
            const int length = (int)std::strlen(name);
            if (input.compareIgnoreCaseUpTo(CharPointer_ASCII(name), length) == 0)
            {
                input += length;
                return 1;
            }
        }
        if (*input == '#')
        {
            juce::int64 code = 0;
            ++input;
            if (*input == 'x' || *input == 'X')
            {
                ++input;
                int digits = 0;
                while (input[0] != ';')
                {
                    const auto value = CharacterFunctions::getHexDigitValue(input[0]);
                    if (value < 0 || ++digits > 8)
                        break;
                    code = (code << 4) | value;
                    ++input;
                }
                ++input;
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
                int digits = 0;
                for (;;)
                {
                    const auto c = input[0];
                    if (c == 0)
                        return 0;
                    if (c == ';' || ++digits > 12)
                        break;
                    code = code * 10 + ((int)c - '0');
                    ++input;
                }
                ++input;
            }
            else
            {
                return 1; // the '&' itself
            }
            return utf8Bytes((juce::juce_wchar)code);
        }
        // A name it does not know: the parser takes the name itself (a document type without an internal
        // subset declares nothing).
        const auto start = input;
        const int end = input.indexOf((juce::juce_wchar)';');
        markup = *input == '<' && end > 1;
        input += end + 1;
        return (int)(input.getAddress() - start.getAddress()) - 1;
    }

    void addWork(juce::int64 bytes)
    {
        work += bytes + TWXmlTextScanner::pieceOverhead;
        if (work > TWXmlTextScanner::maxReferenceWork)
            problem = tooManyReferences;
    }

    void appendToValue(juce::int64& length, juce::int64 bytes)
    {
        if (bytes <= 0)
            return;
        addWork(length);
        length += bytes;
    }

    void readQuotedValue()
    {
        const auto quote = readNextChar();
        juce::int64 length = 0;
        while (!outOfData && problem == nullptr)
        {
            const auto c = readNextChar();
            if (c == quote)
                return;
            --input;
            if (c == '&')
            {
                bool markup;
                appendToValue(length, readReference(markup));
                continue;
            }
            const auto start = input;
            for (;;)
            {
                const auto character = *input;
                if (character == quote || character == '&')
                {
                    appendToValue(length, input.getAddress() - start.getAddress());
                    if (character == quote)
                    {
                        ++input;
                        return;
                    }
                    break;
                }
                if (character == 0)
                {
                    outOfData = true;
                    break;
                }
                ++input;
            }
        }
    }

    // True when the parser makes an element here.
    bool readElement(bool withChildren)
    {
        skipWhiteSpace();
        if (outOfData || problem != nullptr || *input != '<')
            return false;
        ++input;
        if (*input == '!' && !limits.anyHarmlessMarkup)
        {
            problem = foreignMarkup;
            return false;
        }
        auto end = endOfName(input);
        if (end == input)
        {
            skipWhiteSpace();
            if (problem != nullptr)
                return false;
            end = endOfName(input);
            if (end == input)
                return false;
        }
        if (++elements > limits.elements)
        {
            problem = tooManyElements;
            return false;
        }
        elementSeen = true;
        input = end;
        for (;;)
        {
            skipWhiteSpace();
            if (problem != nullptr)
                return false;
            const auto c = *input;
            if (c == '/' && input[1] == '>')
            {
                input += 2;
                break;
            }
            if (c == '>')
            {
                ++input;
                if (withChildren)
                {
                    if (++openElements > limits.depth)
                    {
                        problem = tooDeep;
                        return false;
                    }
                    readChildren();
                    --openElements;
                }
                break;
            }
            if (!isNameChar(c))
                break;
            input = endOfName(input);
            skipWhiteSpace();
            if (problem != nullptr)
                return false;
            if (readNextChar() != '=')
                break;
            skipWhiteSpace();
            if (problem != nullptr || (*input != '"' && *input != '\''))
                break;
            if (++attributes > limits.attributes)
            {
                problem = tooManyAttributes;
                return false;
            }
            readQuotedValue();
        }
        return true;
    }

    void readChildren()
    {
        while (problem == nullptr)
        {
            const auto before = input;
            skipWhiteSpace();
            if (outOfData || problem != nullptr)
                return;
            if (*input == '<')
            {
                if (input[1] == '/')
                {
                    const int end = input.indexOf((juce::juce_wchar)'>');
                    if (end >= 0)
                        input += end + 1;
                    return;
                }
                if (limits.anyHarmlessMarkup &&
                    CharacterFunctions::compareUpTo(input + 1, CharPointer_ASCII("![CDATA["), 8) == 0)
                {
                    if (!skipPast(9, "]]>"))
                        return;
                    continue;
                }
                if (!readElement(true))
                    return;
                continue;
            }
            // Character data, read again from before the white space.
            input = before;
            readCharacterData();
            if (outOfData)
                return;
            if (input == before && problem == nullptr)
                problem = foreignMarkup; // the parser would come back here for ever
        }
    }

    void readCharacterData()
    {
        while (problem == nullptr)
        {
            const auto c = *input;
            if (c == '<')
            {
                if (atComment() && skipPast(4, "-->"))
                    continue;
                return;
            }
            if (c == 0)
            {
                outOfData = true;
                return;
            }
            if (c == '&')
            {
                bool markup;
                readReference(markup);
                if (markup)
                    problem = foreignMarkup;
                else
                    addWork(0);
                continue;
            }
            while (*input != '<' && *input != '&' && *input != 0)
                ++input;
        }
    }

    Text input;
    const TWXmlTextScanner::Limits& limits;
    bool outOfData = false;
    bool elementSeen = false;
    bool instructionSeen = false;
    int elements = 0;
    int openElements = 0;
    int attributes = 0;
    juce::int64 work = 0;
    const char* problem = nullptr;
};
} // namespace

const char* TWXmlTextScanner::findProblem(const juce::String& text, const Limits& limits)
{
    const Text start = text.getCharPointer();
    const auto bytes = ::strnlen(start.getAddress(), (size_t)limits.bytes + 1);
    if (bytes > (size_t)limits.bytes)
        return "too large";
    // The parser steps over a sequence by its first byte alone, so a broken one would take it past the
    // end of the text.
    if (!juce::CharPointer_UTF8::isValidString(start.getAddress(), (int)bytes))
        return "not UTF-8";
    return Walk(start, limits).run();
}
