#pragma once

#include "foundation/TWSymbol.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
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
// indexOf and contains search by the symbols' ids and numbers, not by symbol order: they never read
// the symbol table, whose sort order changes while names are interned on other threads.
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

// The part of a proc class's info that belongs to the class: made on first use (so a registration
// in any source file finds it during static initialisation) and never destroyed.
struct TWProcClassInfo
{
    TWClassNameMap paramMap;
    TWClassNameMap inputMap;
    TWClassNameMap outputMap;
    std::atomic<bool> variableParams{false};
    std::atomic<bool> variableInputs{false};
    std::atomic<bool> variableOutputs{false};
    TWSymbol className; // the registration key; set at static initialisation only

    // The param access of every TWProcInfo<T>: a class with variable params adds a new name first
    // (a read of a new name then stores 0 in its slot).
    void setParam(SymbolMappedArray& store, TWSymbol name, float value);
    float getParam(SymbolMappedArray& store, TWSymbol name);
};

// How procs and containers see a proc's class and params.
class TWProcInfoBase
{
public:
    virtual ~TWProcInfoBase() = default;
    virtual void setParam(TWSymbol name, float value) = 0;
    virtual float getParam(TWSymbol name) = 0;
    virtual const TWProcNameMap& getClassParamMap() const = 0;
    virtual const TWProcNameMap& getClassInputMap() const = 0;
    virtual const TWProcNameMap& getClassOutputMap() const = 0;
    virtual bool hasVariableParams() const = 0;
    virtual bool hasVariableInputs() const = 0;
    virtual bool hasVariableOutputs() const = 0;
    virtual TWSymbol getClassName() const = 0;
};

// The info of proc class T: T's class part (static, filled by T's registration) and this proc's
// param store. Every proc class embeds one and returns it from procInfo().
template <class T>
class TWProcInfo : public TWProcInfoBase
{
public:
    TWProcInfo() : params(&classInfo().paramMap) {}

    void setParam(TWSymbol name, float value) override { classInfo().setParam(params, name, value); }
    float getParam(TWSymbol name) override { return classInfo().getParam(params, name); }
    const TWProcNameMap& getClassParamMap() const override { return classInfo().paramMap.get(); }
    const TWProcNameMap& getClassInputMap() const override { return classInfo().inputMap.get(); }
    const TWProcNameMap& getClassOutputMap() const override { return classInfo().outputMap.get(); }
    bool hasVariableParams() const override
    {
        return classInfo().variableParams.load(std::memory_order_relaxed);
    }
    bool hasVariableInputs() const override
    {
        return classInfo().variableInputs.load(std::memory_order_relaxed);
    }
    bool hasVariableOutputs() const override
    {
        return classInfo().variableOutputs.load(std::memory_order_relaxed);
    }
    TWSymbol getClassName() const override { return classInfo().className; }

    SymbolMappedArray& getParamStore() { return params; }

    // The class part, reachable without an instance (registration, tests).
    static TWProcClassInfo& classInfo()
    {
        static TWProcClassInfo* info = new TWProcClassInfo();
        return *info;
    }

private:
    SymbolMappedArray params;
};
