#pragma once

#include "foundation/TWSymbol.h"

#include <ostream>
#include <vector>

// A "/"-separated list of symbols naming a proc inside nested containers ("reverb/brightness").
// An element's number is a copy number: 0 none, n > 0 copy n, -1 ("#*") every copy.
class TWPath
{
public:
    TWPath() = default;
    explicit TWPath(const char* text);
    explicit TWPath(const TWSymbol& s);
    // A copy whose wildcard elements get number n (when n != 0), without its head when dropHead.
    TWPath(const TWPath& other, int copyNumber, bool dropHead);

    const TWSymbol& head() const { return elements.front(); }
    bool empty() const { return elements.empty(); }
    bool hasWildcard() const;
    TWPath withCopy(int n) const { return TWPath(*this, n, false); }
    TWPath tail() const { return TWPath(*this, 0, true); }

    int size() const { return static_cast<int>(elements.size()); }
    const TWSymbol& operator[](int i) const { return elements[static_cast<size_t>(i)]; }
    bool operator==(const TWPath& other) const { return elements == other.elements; }
    bool operator!=(const TWPath& other) const { return !(*this == other); }

private:
    std::vector<TWSymbol> elements;
};

std::ostream& operator<<(std::ostream& out, const TWPath& p);
