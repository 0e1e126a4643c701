#include "foundation/TWSymbolTable.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

// ---------------------------------------------------------------------------------------------------
// TWSymbolKey

TWSymbolKey::TWSymbolKey(TWSymbolKey&& other) noexcept
    : name(other.name), length(other.length), copy(other.copy)
{
    other.copy = nullptr;
}

TWSymbolKey::~TWSymbolKey() { delete[] copy; }

void TWSymbolKey::makeString()
{
    if (length == 0 || copy != nullptr)
        return;
    copy = new char[length + 1];
    std::memcpy(copy, name, length);
    copy[length] = 0;
    name = copy;
}

bool TWSymbolKey::operator<(const TWSymbolKey& other) const
{
    const uint32_t n = length < other.length ? length : other.length;
    for (uint32_t i = 0; i < n; ++i)
    {
        const signed char a = static_cast<signed char>(name[i]);
        const signed char b = static_cast<signed char>(other.name[i]);
        if (a != b)
            return a < b;
    }
    return length < other.length;
}

// ---------------------------------------------------------------------------------------------------
// TWSymbolTable

TWSymbolTable::TWSymbolTable()
{
    map.emplace(TWSymbolKey("", 0), static_cast<uint16_t>(0));
    sortIndex[0] = 0;
}

uint16_t TWSymbolTable::findSymbolID(const char* name, uint32_t length) const
{
    if (length == 0)
        return 0;
    const auto it = map.find(TWSymbolKey(name, length));
    return it != map.end() ? it->second : static_cast<uint16_t>(0);
}

uint16_t TWSymbolTable::getSymbolID(const char* name, uint32_t length)
{
    if (length == 0)
        return 0;
    // Known names are found without the lock: the audio thread looks names up this way.
    {
        const auto it = map.find(TWSymbolKey(name, length));
        if (it != map.end())
            return it->second;
    }

    std::lock_guard<std::mutex> guard(internLock);
    const auto found = map.find(TWSymbolKey(name, length));
    if (found != map.end())
        return found->second;

    const size_t n = map.size();
    if (n >= static_cast<size_t>(maxSymbols))
    {
        std::printf("symbol table size exceeded!\n");
        std::fflush(stdout);
        return 0;
    }

    TWSymbolKey key(name, length);
    key.makeString();
    const auto it = map.emplace(std::move(key), static_cast<uint16_t>(n)).first;

    // The new name's position follows its predecessor's (the empty name is always first, so a
    // new name always has one); same result as counting entries from the start.
    const uint16_t p = static_cast<uint16_t>(sortIndex[std::prev(it)->second] + 1);
    for (size_t u = 0; u < n; ++u)
    {
        if (sortIndex[u] >= p)
            ++sortIndex[u];
    }
    sortIndex[n] = p;
    return static_cast<uint16_t>(n);
}

std::string TWSymbolTable::getName(uint16_t id) const
{
    const size_t position = sortIndex[id];
    if (position >= map.size())
        return nullName;
    auto it = map.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(position));
    const char* copy = it->first.getCopy();
    return copy != nullptr ? std::string(copy, it->first.getLength()) : nullName;
}

void TWSymbolTable::audit()
{
    std::lock_guard<std::mutex> guard(internLock);
    std::vector<std::map<TWSymbolKey, uint16_t>::const_iterator> byPosition;
    byPosition.reserve(map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        byPosition.push_back(it);

    const size_t n = map.size();
    for (size_t id = 0; id < n; ++id)
    {
        const size_t position = sortIndex[id];
        std::string entryName = nullName;
        unsigned foundID = 0;
        if (position < n)
        {
            const char* copy = byPosition[position]->first.getCopy();
            if (copy != nullptr)
                entryName.assign(copy, byPosition[position]->first.getLength());
            foundID = byPosition[position]->second;
            if (foundID == id)
                continue;
        }
        std::printf("TWSymbolTable: error in symbol table, line %u:\n    ID %u: index %u = %s, ID = %u\n",
                    static_cast<unsigned>(id), static_cast<unsigned>(id), static_cast<unsigned>(position),
                    entryName.c_str(), foundID);
        std::fflush(stdout);
        return;
    }
}

void TWSymbolTable::dump()
{
    std::lock_guard<std::mutex> guard(internLock);
    unsigned position = 0;
    for (const auto& entry : map)
    {
        const char* copy = entry.first.getCopy();
        std::printf("%u: %s (ID %u, index %u)\n", position,
                    copy != nullptr ? std::string(copy, entry.first.getLength()).c_str() : nullName.c_str(),
                    static_cast<unsigned>(entry.second), static_cast<unsigned>(sortIndex[entry.second]));
        ++position;
    }
    std::fflush(stdout);
}

TWSymbolTable* theSymbolTable()
{
    static TWSymbolTable* const table = new TWSymbolTable();
    return table;
}
