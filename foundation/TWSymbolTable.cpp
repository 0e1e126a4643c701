/*
 * Interns names under 16-bit ids and keeps three views of them in step: the ordered map from owned
 * name bytes to id, the sort index holding each id's position in that order, and an open-addressed
 * hash index with the names array. The hash index and names let any thread find ids and read names
 * without the mutex. getSymbolID fills the views in this order: map entry, sort indices, name
 * record, then the hash slot and count. The slot and count are published with release stores,
 * which lookUp pairs with its acquire load.
 */
#include "foundation/TWSymbolTable.h"

#include "foundation/TWModuleObjects.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

namespace
{
// Bytes compared as signed values over the shorter length; a name orders before its extensions.
bool bytesLess(const char* a, uint32_t aLength, const char* b, uint32_t bLength)
{
    const uint32_t n = aLength < bLength ? aLength : bLength;
    for (uint32_t i = 0; i < n; ++i)
    {
        // Bytes at or above 0x80 are negative here, so they order before every ASCII byte. "ab"
        // orders before "abc" by the length test.
        const signed char x = static_cast<signed char>(a[i]);
        const signed char y = static_cast<signed char>(b[i]);
        if (x != y)
            return x < y;
    }
    return aLength < bLength;
}

uint32_t hashOf(const char* name, uint32_t length)
{
    uint32_t h = 2166136261u; // FNV-1a
    for (uint32_t i = 0; i < length; ++i)
        h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
    return h;
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// TWSymbolKey

TWSymbolKey::TWSymbolKey(TWSymbolKey&& other) noexcept
    : name(other.name), length(other.length), copy(other.copy)
{
    // Only one key may own the copy. Nulling it here keeps two destructors from freeing it.
    other.copy = nullptr;
}

TWSymbolKey::~TWSymbolKey() { delete[] copy; }

void TWSymbolKey::makeString()
{
    // The empty name keeps its borrowed pointer, and a key that already owns a copy is left as it
    // is.
    if (length == 0 || copy != nullptr)
        return;
    copy = new char[length + 1];
    std::memcpy(copy, name, length);
    copy[length] = 0;
    // From here on the key no longer depends on the caller's buffer.
    name = copy;
}

bool TWSymbolKey::operator<(const TWSymbolKey& other) const
{
    return bytesLess(name, length, other.name, other.length);
}

// ---------------------------------------------------------------------------------------------------
// TWSymbolTable

TWSymbolTable::TWSymbolTable()
{
    // Id 0 is the empty name, at sort position 0. It never enters the hash index: 0 marks free
    // slots, and zero-length names are answered before any lookup.
    map.emplace(TWSymbolKey("", 0), static_cast<uint16_t>(0));
    sortIndex[0] = 0;
    names[0].bytes = "";
    count.store(1, std::memory_order_release);
}

uint16_t TWSymbolTable::lookUp(const char* name, uint32_t length) const
{
    // Linear probing from the hash. At most 65535 ids share 131072 slots, so every probe reaches a
    // free slot. Because 2^32 is a multiple of the slot count, slot wrapping keeps the probe
    // sequence continuous.
    for (uint32_t slot = hashOf(name, length);; ++slot)
    {
        // Pairs with the release that published the id after its name was stored.
        const uint16_t id = slots[slot % hashSlots].load(std::memory_order_acquire);
        if (id == 0)
            return 0;
        // Slots hold ids rather than names, so a hash collision is told apart by comparing length
        // and bytes.
        if (names[id].length == length && std::memcmp(names[id].bytes, name, length) == 0)
            return id;
    }
}

uint16_t TWSymbolTable::findSymbolID(const char* name, uint32_t length) const
{
    return length == 0 ? static_cast<uint16_t>(0) : lookUp(name, length);
}

uint16_t TWSymbolTable::getSymbolID(const char* name, uint32_t length)
{
    if (length == 0)
        return 0;
    // Known names are found without the lock: the audio thread looks names up this way.
    if (const uint16_t known = lookUp(name, length))
        return known;

    std::lock_guard<std::mutex> guard(internLock);
    // Looked up again under the lock, because another thread may have interned the same name
    // between the first lookup and the lock.
    if (const uint16_t known = lookUp(name, length))
        return known;

    // Ids are handed out one after another and the map holds one entry per id, so its size is the
    // next id. At 65536 entries every 16-bit id is in use.
    const size_t n = map.size();
    if (n >= static_cast<size_t>(maxSymbols))
    {
        std::printf("symbol table size exceeded!\n");
        std::fflush(stdout);
        return 0;
    }

    TWSymbolKey key(name, length);
    key.makeString();
    // The key's copy now lives in the map node, and std::map never moves its nodes, so the name
    // record below may keep pointing at it.
    const auto it = map.emplace(std::move(key), static_cast<uint16_t>(n)).first;

    // The new name's position follows its predecessor's (the empty name is always first, so a
    // new name always has one); same result as counting entries from the start.
    const uint16_t p = static_cast<uint16_t>(sortIndex[std::prev(it)->second] + 1);
    // Example: with "" at position 0 and "b" at 1, interning "a" finds predecessor "", so p is 1.
    // "b" moves to 2, and the new id gets 1.
    for (size_t u = 0; u < n; ++u)
    {
        if (sortIndex[u] >= p)
            ++sortIndex[u];
    }
    sortIndex[n] = p;

    const uint16_t id = static_cast<uint16_t>(n);
    names[id].bytes = it->first.getCopy();
    names[id].length = length;
    uint32_t slot = hashOf(name, length);
    // Only the holder of the lock writes slots, so a relaxed read is enough to find a free one.
    while (slots[slot % hashSlots].load(std::memory_order_relaxed) != 0)
        ++slot;
    // The name record is written before this release store, so a reader that finds the id also
    // sees its bytes and length.
    slots[slot % hashSlots].store(id, std::memory_order_release);
    count.store(static_cast<int>(n) + 1, std::memory_order_release);
    return id;
}

uint16_t TWSymbolTable::getIndex(uint16_t id) const
{
    // Interning rewrites the sort indices, so they are read under the same lock.
    std::lock_guard<std::mutex> guard(internLock);
    return sortIndex[id];
}

std::string TWSymbolTable::getName(uint16_t id) const { return std::string(getNameView(id)); }

std::string_view TWSymbolTable::getNameView(uint16_t id) const
{
    // Ids not yet interned have no bytes and, like id 0, read as "[]".
    return id == 0 || names[id].bytes == nullptr ? std::string_view(nullName)
                                                 : std::string_view(names[id].bytes, names[id].length);
}

bool TWSymbolTable::nameLess(uint16_t a, uint16_t b) const
{
    // Reads names without the lock. This holds because a name is stored once, before its id is
    // published.
    return bytesLess(names[a].bytes, names[a].length, names[b].bytes, names[b].length);
}

void TWSymbolTable::audit()
{
    std::lock_guard<std::mutex> guard(internLock);
    // Iterators are kept in map order, so element p of the vector is the entry at sort position p.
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
        // The entry at an id's sort position must carry that id. A position out of range counts as
        // a mismatch.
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
    // Made once on first use (a function-local static is initialised once, even across threads)
    // and registered with TWModuleObjects::keep.
    static TWSymbolTable* const table = TWModuleObjects::keep(new TWSymbolTable());
    return table;
}
