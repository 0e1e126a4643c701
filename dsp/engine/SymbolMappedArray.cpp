/*
 * Resolves a param name to one float slot: the class map turns the name into a 1-based index,
 * indices 1 to 16 live in the object, and higher ones live in an overflow array. A larger overflow
 * is made by copying the current one, published with a compare-exchange, and chained to the array
 * it replaced. The destructor frees that chain, and every failed lookup falls back to the shared
 * null value.
 */
#include "dsp/engine/SymbolMappedArray.h"

#include "foundation/TWDiagnosticLog.h"

#include <new>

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
        // Example: a map whose max index is 20 needs 4 overflow slots and gets 8, covering indices
        // 17 to 24. If the allocation fails, overflow stays null and slotAt tries again on first
        // use.
        if (k > inObjectCount)
            overflow.store(grow(nullptr, 2 * (k - inObjectCount)), std::memory_order_release);
    }
}

SymbolMappedArray::~SymbolMappedArray()
{
    // Walks the previous links newest first, freeing each array that ever replaced another.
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
    // New slots copy the null value's current content, which a failed write may have left nonzero.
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

    // Example: k = 17 gives i = 0.
    const unsigned i = k - inObjectCount - 1;
    Overflow* o = overflow.load(std::memory_order_acquire);
    while (o == nullptr || i >= o->capacity)
    {
        // Example: k = 40 asks for 48 slots, so i = 23 fits with room to spare.
        Overflow* bigger = grow(o, 2 * (k - inObjectCount));
        if (bigger == nullptr)
        {
            TWDiagnosticLog::post(TWDiagnosticLine()
                                  << "SymbolMappedArray::operator[]: reallocate failed!\n");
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

// Reports are queued: params are read and set on the audio thread.
std::atomic<float>& SymbolMappedArray::operator[](TWSymbol name)
{
    if (map == nullptr)
    {
        TWDiagnosticLog::post(TWDiagnosticLine() << "SymbolMappedArray::operator[]: aiieee, no map!\n");
        return sharedNullValue;
    }
    const uint32_t k = map->indexOf(name);
    if (k == 0)
    {
        TWDiagnosticLog::post(TWDiagnosticLine()
                              << "SymbolMappedArray::operator[]: bogus key " << name << "!\n");
        return sharedNullValue;
    }
    return slotAt(k);
}
