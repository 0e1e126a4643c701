#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

// A bounded ring of elements with any number of writers and one reader, none of them ever waiting for
// another. A write takes a place with two atomic increments (one counts the places taken, one hands out
// slots in turn), copies the element into its slot and marks the slot ready; it stores nothing when the
// ring already holds its capacity of unread elements. The reader takes elements in the order their slots
// were handed out, so each writer's elements come out in the order it wrote them; a slot handed out but not
// yet marked ready holds the later ones back until its writer has finished.
//
// The ring needs no construction at run time, so a global ring can be written to from the first moment.
template <typename T, uint32_t Capacity>
class TWMultiWriterRing
{
    static_assert(Capacity > 0 && (Capacity & (Capacity - 1)) == 0, "the capacity is a power of two");
    static_assert(std::is_trivially_copyable<T>::value, "elements are copied as bytes");

public:
    static constexpr uint32_t capacity = Capacity;

    // Any thread. False, and nothing stored, when the ring is full. A write that finds the ring full gives
    // its place back at once; another write counting in that moment may find the ring full as well.
    bool write(const T& element) noexcept
    {
        if (taken.load(std::memory_order_relaxed) >= Capacity)
            return false;
        if (taken.fetch_add(1, std::memory_order_acq_rel) >= Capacity)
        {
            taken.fetch_sub(1, std::memory_order_acq_rel);
            return false;
        }
        // Fewer than Capacity places were taken, so the element that last used this slot has been read:
        // the reader gives a place back only after it has copied its element out.
        const uint32_t ticket = next.fetch_add(1, std::memory_order_acq_rel);
        Slot& slot = slots[ticket & mask];
        slot.element = element;
        slot.ready.store(ticket + 1, std::memory_order_release);
        return true;
    }

    // The one reader. False, and element untouched, when the next element is not ready.
    bool read(T& element) noexcept
    {
        Slot& slot = slots[head & mask];
        if (slot.ready.load(std::memory_order_acquire) != head + 1)
            return false;
        element = slot.element;
        ++head;
        taken.fetch_sub(1, std::memory_order_acq_rel);
        return true;
    }

private:
    static constexpr uint32_t mask = Capacity - 1;

    struct Slot
    {
        T element{};
        // The slot's ticket plus one once its element is in place.
        std::atomic<uint32_t> ready{0};
    };

    Slot slots[Capacity] = {};
    std::atomic<uint32_t> taken{0};
    std::atomic<uint32_t> next{0};
    uint32_t head = 0; // the reader's
};
