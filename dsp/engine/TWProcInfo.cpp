#include "dsp/engine/TWProcInfo.h"

#include <algorithm>
#include <iostream>
#include <new>

// ---------------------------------------------------------------------------------------------------
// TWClassNameMap

TWClassNameMap::TWClassNameMap() : current(new Snapshot()) {}

TWClassNameMap::~TWClassNameMap()
{
    delete current.load();
    for (const Snapshot* s : retired)
        delete s;
}

uint32_t TWClassNameMap::keyOf(TWSymbol s)
{
    return (static_cast<uint32_t>(s.getID()) << 16) | static_cast<uint16_t>(s.getNumber());
}

const std::pair<uint32_t, uint32_t>* TWClassNameMap::find(TWSymbol name) const
{
    const auto& entries = current.load(std::memory_order_acquire)->byKey;
    const uint32_t key = keyOf(name);
    auto it =
        std::lower_bound(entries.begin(), entries.end(), key,
                         [](const std::pair<uint32_t, uint32_t>& e, uint32_t k) { return e.first < k; });
    return it != entries.end() && it->first == key ? &*it : nullptr;
}

uint32_t TWClassNameMap::indexOf(TWSymbol name) const
{
    const auto* entry = find(name);
    return entry == nullptr ? 0 : entry->second;
}

bool TWClassNameMap::contains(TWSymbol name) const { return find(name) != nullptr; }

uint32_t TWClassNameMap::addIndexedName(TWSymbol name) { return store(name, false, nullptr); }

uint32_t TWClassNameMap::addIfMissing(TWSymbol name, bool* added) { return store(name, true, added); }

uint32_t TWClassNameMap::store(TWSymbol name, bool keepExisting, bool* added)
{
    std::lock_guard<std::mutex> lock(writeLock);
    if (added != nullptr)
        *added = false;
    if (keepExisting)
        if (const uint32_t existing = indexOf(name))
            return existing;
    if (added != nullptr)
        *added = true;

    const Snapshot* old = current.load(std::memory_order_relaxed);
    auto* next = new Snapshot{old->ordered, {}};
    const uint32_t index = static_cast<uint32_t>(old->ordered.size()) + 1;
    next->ordered[name] = index;
    next->byKey.reserve(next->ordered.size());
    for (const auto& entry : next->ordered)
        next->byKey.emplace_back(keyOf(entry.first), entry.second);
    std::sort(next->byKey.begin(), next->byKey.end());

    if (index > maxIndex.load(std::memory_order_relaxed))
        maxIndex.store(index, std::memory_order_release);
    retired.push_back(old);
    current.store(next, std::memory_order_release);
    return index;
}

// ---------------------------------------------------------------------------------------------------
// SymbolMappedArray

std::atomic<float> SymbolMappedArray::sharedNullValue{0.0f};

SymbolMappedArray::SymbolMappedArray(const TWClassNameMap* m)
{
    sharedNullValue.store(0.0f, std::memory_order_relaxed);
    for (auto& v : values)
        v.store(0.0f, std::memory_order_relaxed);
    map = m;
    if (map != nullptr)
    {
        const uint32_t k = map->getMaxIndex();
        if (k > inObjectCount)
            overflow.store(grow(nullptr, 2 * (k - inObjectCount)), std::memory_order_release);
    }
}

SymbolMappedArray::~SymbolMappedArray()
{
    Overflow* o = overflow.load();
    while (o != nullptr)
    {
        Overflow* previous = o->previous;
        delete o;
        o = previous;
    }
}

unsigned SymbolMappedArray::getOverflowCapacity() const
{
    const Overflow* o = overflow.load(std::memory_order_acquire);
    return o == nullptr ? 0 : o->capacity;
}

SymbolMappedArray::Overflow* SymbolMappedArray::grow(Overflow* old, unsigned capacity)
{
    auto* o = new (std::nothrow) Overflow();
    if (o == nullptr)
        return nullptr;
    o->values.reset(new (std::nothrow) std::atomic<float>[capacity]);
    if (!o->values)
    {
        delete o;
        return nullptr;
    }
    o->capacity = capacity;
    o->previous = old;
    const unsigned kept = old == nullptr ? 0 : old->capacity;
    for (unsigned i = 0; i < kept; ++i)
        o->values[i].store(old->values[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
    const float fill = sharedNullValue.load(std::memory_order_relaxed);
    for (unsigned i = kept; i < capacity; ++i)
        o->values[i].store(fill, std::memory_order_relaxed);
    return o;
}

std::atomic<float>& SymbolMappedArray::slotAt(uint32_t k)
{
    if (k == 0)
        return sharedNullValue;
    if (k <= inObjectCount)
        return values[k - 1];

    const unsigned i = k - inObjectCount - 1;
    Overflow* o = overflow.load(std::memory_order_acquire);
    while (o == nullptr || i >= o->capacity)
    {
        Overflow* bigger = grow(o, 2 * (k - inObjectCount));
        if (bigger == nullptr)
        {
            std::cout << "SymbolMappedArray::operator[]: reallocate failed!\n";
            return sharedNullValue;
        }
        // Another thread may have grown the array meanwhile: then try again from its array.
        if (overflow.compare_exchange_strong(o, bigger, std::memory_order_acq_rel, std::memory_order_acquire))
            o = bigger;
        else
        {
            bigger->previous = nullptr;
            delete bigger;
        }
    }
    return o->values[i];
}

std::atomic<float>& SymbolMappedArray::operator[](TWSymbol name)
{
    if (map == nullptr)
    {
        std::cout << "SymbolMappedArray::operator[]: aiieee, no map!\n";
        return sharedNullValue;
    }
    const uint32_t k = map->indexOf(name);
    if (k == 0)
    {
        std::cout << "SymbolMappedArray::operator[]: bogus key " << name << "!\n";
        return sharedNullValue;
    }
    return slotAt(k);
}

// ---------------------------------------------------------------------------------------------------
// TWProcClassInfo

void TWProcClassInfo::setParam(SymbolMappedArray& store, TWSymbol name, float value)
{
    // Known names never take the map's lock.
    if (variableParams.load(std::memory_order_relaxed) && paramMap.indexOf(name) == 0)
        paramMap.addIfMissing(name);
    store[name].store(value, std::memory_order_relaxed);
}

float TWProcClassInfo::getParam(SymbolMappedArray& store, TWSymbol name)
{
    if (variableParams.load(std::memory_order_relaxed) && paramMap.indexOf(name) == 0)
    {
        // A name first met by a read is stored as 0 (unless another thread added it meanwhile).
        bool added = false;
        paramMap.addIfMissing(name, &added);
        if (added)
            store[name].store(0.0f, std::memory_order_relaxed);
    }
    return store[name].load(std::memory_order_relaxed);
}
