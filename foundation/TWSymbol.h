#pragma once

#include <cstdint>
#include <ostream>
#include <string>

// An interned name with a small signed number: 4 bytes, copied by value, ordered by integer work.
// "voice#2" is the name voice with number 2, "voice#*" its wildcard (-1); a text starting with a
// digit is the empty name with that number ("1" is []#1).
class TWSymbol
{
public:
    TWSymbol() = default;
    TWSymbol(const char* text);
    TWSymbol(const std::string& text);

    // Makes a symbol from outside text without adding its name to the table: a name that is not
    // interned yet gives id 0 (a null symbol). Safe for text whose amount nobody controls.
    static TWSymbol findExisting(const char* text);
    static TWSymbol findExisting(const std::string& text);

    TWSymbol withFinalNumber(int n) const;
    bool isNull() const { return id == 0; }
    std::string toString() const;
    int compare(const char* text) const;

    uint16_t getID() const { return id; }
    int16_t getNumber() const { return number; }

    bool operator<(const TWSymbol& other) const;
    bool operator==(const TWSymbol& other) const { return id == other.id && number == other.number; }
    bool operator!=(const TWSymbol& other) const { return !(*this == other); }

private:
    TWSymbol(uint16_t i, int16_t n) : id(i), number(n) {}
    static TWSymbol parse(const char* text, bool intern);

    uint16_t id = 0;
    int16_t number = 0;
};

std::ostream& operator<<(std::ostream& out, const TWSymbol& s);

// Returns the symbol of the counter's value written in base 26 with the letters A..Z (A, B .. Z, BA ..)
// and increments the counter.
TWSymbol nextGeneratedSymbol(unsigned& counter);
