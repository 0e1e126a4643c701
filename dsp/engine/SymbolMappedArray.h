#pragma once

#include "dsp/engine/TWClassNameMap.h"

#include <atomic>
#include <cstdint>
#include <memory>

// Per-instance float params, stored by the 1-based index that the class map gives a name: indices 1 to
// 16 inside the object, higher ones in an overflow array made on first need. Slots are relaxed
// atomics: a param may be set on one thread while the audio thread reads it.
//
// Every failed access (no map, a name the class lacks, a failed growth) goes to one float shared by
// all stores, the null value: a write lands there and a read returns it. Constructing a store resets
// it to 0.
class SymbolMappedArray
{
public:
    static constexpr unsigned inObjectCount = 16;

    // Overflow slots for every index the map already holds are made here (at build time), so a class
    // whose names are all known never grows its storage later.
    explicit SymbolMappedArray(const TWClassNameMap* map);
    ~SymbolMappedArray();
    SymbolMappedArray(const SymbolMappedArray&) = delete;
    SymbolMappedArray& operator=(const SymbolMappedArray&) = delete;

    // The slot of a name; the null value (with a message) when the name resolves to no index.
    std::atomic<float>& operator[](TWSymbol name);
    // The slot of index k (1-based); growing the overflow when k is beyond it.
    std::atomic<float>& slotAt(uint32_t k);

    unsigned getOverflowCapacity() const;
    static std::atomic<float>& nullValue() { return sharedNullValue; }

private:
    // Grown overflow arrays keep a link to the one they replaced: a reader on another thread may
    // still be using it, so every array lives as long as the store.
    struct Overflow
    {
        unsigned capacity = 0;
        std::unique_ptr<std::atomic<float>[]> values;
        Overflow* previous = nullptr;
    };

    Overflow* grow(Overflow* old, unsigned capacity);

    std::atomic<float> values[inObjectCount];
    std::atomic<Overflow*> overflow{nullptr};
    const TWClassNameMap* map = nullptr;

    static std::atomic<float> sharedNullValue;
};
