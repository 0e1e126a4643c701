#pragma once

#include "foundation/TWSymbol.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

// Name -> 1-based index, in symbol order (so map order is not index order).
using TWProcNameMap = std::map<TWSymbol, uint32_t>;

// One of a proc class's name maps (params, inputs or outputs). Readers on any thread, the audio thread
// included, look names up without a lock; adding a name copies the map under a lock and publishes
// the copy, so a reader never sees a map being changed. Old copies stay alive with the map (names are
// only ever added, and rarely), so a reference from get() stays valid.
//
// indexOf and contains search by the symbols' ids and numbers, not by symbol order: integer
// comparisons, with no name read from the symbol table.
class TWClassNameMap
{
public:
    TWClassNameMap();
    ~TWClassNameMap();
    TWClassNameMap(const TWClassNameMap&) = delete;
    TWClassNameMap& operator=(const TWClassNameMap&) = delete;

    const TWProcNameMap& get() const { return current.load(std::memory_order_acquire)->ordered; }
    // The index of a name, 0 when absent.
    uint32_t indexOf(TWSymbol name) const;
    bool contains(TWSymbol name) const;
    size_t size() const { return get().size(); }
    // The largest index ever given, 0 for an empty map.
    uint32_t getMaxIndex() const { return maxIndex.load(std::memory_order_acquire); }

    // map[name] := number of entries before the insertion + 1; a name given again is re-indexed so.
    uint32_t addIndexedName(TWSymbol name);
    // The index of a name that has a non-zero one; otherwise the name gets size + 1 as above and
    // added (when given) is set.
    uint32_t addIfMissing(TWSymbol name, bool* added = nullptr);

private:
    struct Snapshot
    {
        TWProcNameMap ordered;
        std::vector<std::pair<uint32_t, uint32_t>> byKey; // (id << 16 | number, index), sorted by key
    };

    static uint32_t keyOf(TWSymbol s);
    const std::pair<uint32_t, uint32_t>* find(TWSymbol name) const;
    uint32_t store(TWSymbol name, bool keepExisting, bool* added);

    std::atomic<const Snapshot*> current;
    std::atomic<uint32_t> maxIndex{0};
    std::mutex writeLock;
    std::vector<const Snapshot*> retired;
};

// The free function form used by declarations: map[name] := entries before + 1.
inline uint32_t addIndexedName(TWClassNameMap& map, TWSymbol name) { return map.addIndexedName(name); }
