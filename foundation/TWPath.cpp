/*
 * Parses paths of symbols from text, copies them with copy numbers filled in, and prints them
 * joined by "/".
 */
#include "foundation/TWPath.h"

#include <string>

TWPath::TWPath(const char* text)
{
    if (text == nullptr)
        text = "";
    const char* start = text;
    for (;;)
    {
        const char* p = start;
        while (*p != 0 && *p != '/')
            ++p;
        // Every slash ends an element, so "a//b" gives three elements with an empty middle one,
        // and null or empty text gives one empty element.
        elements.emplace_back(std::string(start, static_cast<size_t>(p - start)));
        if (*p == 0)
            break;
        start = p + 1;
    }
}

TWPath::TWPath(const TWSymbol& s) : elements{s} {}

TWPath::TWPath(const TWPath& other, int copyNumber, bool dropHead)
{
    const size_t first = dropHead && !other.elements.empty() ? 1 : 0;
    elements.reserve(other.elements.size() - first);
    for (size_t i = first; i < other.elements.size(); ++i)
    {
        const TWSymbol& s = other.elements[i];
        // Only wildcard elements (number -1) take the copy number; a copyNumber of 0 leaves them
        // wildcards.
        if (copyNumber != 0 && s.getNumber() == -1)
            elements.push_back(s.withFinalNumber(copyNumber));
        else
            elements.push_back(s);
    }
}

bool TWPath::hasWildcard() const
{
    for (const TWSymbol& s : elements)
    {
        if (s.getNumber() == -1)
            return true;
    }
    return false;
}

std::ostream& operator<<(std::ostream& out, const TWPath& p)
{
    for (int i = 0; i < p.size(); ++i)
    {
        if (i > 0)
            out << "/";
        out << p[i];
    }
    return out;
}
