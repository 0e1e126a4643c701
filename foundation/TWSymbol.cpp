/*
 * Turns text into a TWSymbol, an interned id with a 16-bit number, and turns symbols back into
 * text. Construction interns the name through the global table, while findExisting only looks it
 * up. Ordering compares the names' bytes through the table, so symbols made on different threads
 * sort alike.
 */
#include "foundation/TWSymbol.h"
#include "foundation/TWSymbolTable.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

namespace
{
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads a decimal number the way atoi does (leading white space, optional sign, digits up to the
// first non-digit; nothing readable gives 0) but wraps in 32 bits instead of overflowing, then
// keeps the low 16 bits.
int16_t readNumber(const char* p)
{
    while (isSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    uint32_t v = 0;
    while (isDigit(*p))
    {
        v = v * 10u + static_cast<uint32_t>(*p - '0');
        ++p;
    }
    if (negative)
        v = 0u - v;
    // Example: "70000" keeps its low 16 bits, 4464; "40000" is above 32767 and gives -25536; "-1"
    // wraps to 0xFFFFFFFF and gives -1, the wildcard number.
    const uint16_t low = static_cast<uint16_t>(v & 0xFFFFu);
    return static_cast<int16_t>(low >= 0x8000u ? static_cast<int32_t>(low) - 0x10000
                                               : static_cast<int32_t>(low));
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// TWSymbol

TWSymbol::TWSymbol(const char* text) : TWSymbol(parse(text, true)) {}

TWSymbol::TWSymbol(const std::string& text) : TWSymbol(parse(text.c_str(), true)) {}

TWSymbol TWSymbol::findExisting(const char* text) { return parse(text, false); }

TWSymbol TWSymbol::findExisting(const std::string& text) { return parse(text.c_str(), false); }

TWSymbol TWSymbol::parse(const char* text, bool intern)
{
    if (text == nullptr || text[0] == 0)
        return TWSymbol();
    // A text starting with a digit has no name: "7" and "7abc" both give the empty name (id 0)
    // with number 7.
    if (isDigit(text[0]))
        return TWSymbol(0, readNumber(text));

    // The name ends at the first '#'. "voice#" reads no digits, so its number is 0 and it equals
    // "voice". "#3" has an empty name, which the table gives id 0, so it equals "3".
    const char* hash = std::strchr(text, '#');
    const uint32_t length = static_cast<uint32_t>(hash != nullptr ? hash - text : std::strlen(text));
    int16_t number = 0;
    // Only the character after '#' is checked for '*', so "voice#*x" is the wildcard too.
    if (hash != nullptr)
        number = hash[1] == '*' ? static_cast<int16_t>(-1) : readNumber(hash + 1);

    TWSymbolTable* table = theSymbolTable();
    const uint16_t id = intern ? table->getSymbolID(text, length) : table->findSymbolID(text, length);
    return TWSymbol(id, number);
}

TWSymbol TWSymbol::withFinalNumber(int n) const
{
    // Keeps the low 16 bits as a signed value, as readNumber does: 65535 gives -1, the wildcard.
    const uint16_t low = static_cast<uint16_t>(static_cast<uint32_t>(n) & 0xFFFFu);
    return TWSymbol(id, static_cast<int16_t>(low >= 0x8000u ? static_cast<int32_t>(low) - 0x10000
                                                            : static_cast<int32_t>(low)));
}

std::string TWSymbol::toString() const
{
    std::string s = theSymbolTable()->getName(id);
    // Numbers print unsigned, so -2 prints as "#65534", which readNumber reads back as -2. A zero
    // number prints nothing.
    if (number == -1)
        s += "#*";
    else if (number != 0)
    {
        s += "#";
        s += std::to_string(static_cast<uint16_t>(number));
    }
    return s;
}

int TWSymbol::compare(const char* text) const { return std::strcmp(toString().c_str(), text); }

bool TWSymbol::operator<(const TWSymbol& other) const
{
    // By the names themselves, which never change once interned: sort indices shift whenever another
    // thread interns a name, and every map keyed by symbols must keep one order meanwhile.
    if (id != other.id)
        return theSymbolTable()->nameLess(id, other.id);
    // Compared unsigned, so the wildcard (-1, seen as 65535) sorts after every numbered symbol of
    // its name.
    return static_cast<uint16_t>(number) < static_cast<uint16_t>(other.number);
}

std::ostream& operator<<(std::ostream& out, const TWSymbol& s) { return out << s.toString(); }

TWSymbol nextGeneratedSymbol(unsigned& counter)
{
    unsigned v = counter++;
    char digits[16];
    int n = 0;
    // Letters come out least significant first and are then reversed: 0 gives "A", 25 gives "Z",
    // and 26 yields 'A' then 'B', which reads "BA". A 32-bit counter needs at most seven letters.
    do
    {
        digits[n++] = static_cast<char>('A' + v % 26);
        v /= 26;
    } while (v != 0);
    std::string text;
    while (n > 0)
        text += digits[--n];
    return TWSymbol(text);
}
