/*
 * Implements a copy-on-write name map. Readers load the current snapshot with acquire and
 * binary-search its key-sorted vector. Writers are serialised by writeLock: each builds a whole
 * new snapshot from the old one and publishes it with a release store. Replaced snapshots are kept
 * in retired and freed only by the destructor, so a reader still holding an old snapshot never has
 * it deleted under it.
 */
#include "dsp/engine/TWClassNameMap.h"

#include <algorithm>

TWClassNameMap::TWClassNameMap() : current(new Snapshot()) {}

TWClassNameMap::~TWClassNameMap()
{
    delete current.load();
    for (const Snapshot* s : retired)
        delete s;
}

uint32_t TWClassNameMap::keyOf(TWSymbol s)
{
    // Packs the id into the upper 16 bits and the number, truncated to 16 bits, into the lower
    // bits; for example id 3 and number 2 give 0x00030002.
    return (static_cast<uint32_t>(s.getID()) << 16) | static_cast<uint16_t>(s.getNumber());
}

const std::pair<uint32_t, uint32_t>* TWClassNameMap::find(TWSymbol name) const
{
    const auto& entries = current.load(std::memory_order_acquire)->byKey;
    const uint32_t key = keyOf(name);
    auto it =
        std::lower_bound(entries.begin(), entries.end(), key,
                         [](const std::pair<uint32_t, uint32_t>& e, uint32_t k) { return e.first < k; });
    // lower_bound gives the first entry whose key is not below key. It is a match only when its
    // key equals key; otherwise the result is nullptr.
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
    // The new index is the old entry count plus one, even when name is already present. For
    // example, re-adding one of 3 names gives it index 4 while the count stays 3.
    const uint32_t index = static_cast<uint32_t>(old->ordered.size()) + 1;
    next->ordered[name] = index;
    next->byKey.reserve(next->ordered.size());
    // byKey is rebuilt from the whole ordered map and then sorted, because find's lower_bound
    // depends on that order.
    for (const auto& entry : next->ordered)
        next->byKey.emplace_back(keyOf(entry.first), entry.second);
    std::sort(next->byKey.begin(), next->byKey.end());

    if (index > maxIndex.load(std::memory_order_relaxed))
        maxIndex.store(index, std::memory_order_release);
    // The old snapshot is retired rather than deleted, since readers that loaded it before the
    // store below may still be using it.
    retired.push_back(old);
    current.store(next, std::memory_order_release);
    return index;
}
