/*
 * Replaces the global operator new and delete with versions built on malloc, posix_memalign and
 * free, and counts allocations made on the calling thread while any AllocationCounter lives there.
 * All counters in one thread share a single thread_local total: each one records the total when it
 * is made and reports how far it has grown since. A depth counter keeps counting on while any
 * counter, nested or not, is alive. Every delete form goes to free, which pairs with both malloc
 * and posix_memalign.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Never reset, so a counter's result is always a difference from its start value.
thread_local std::size_t allocations = 0;
// Nesting depth: allocations are counted only while it is above zero.
thread_local int activeCounters = 0;

void* countedAlloc(std::size_t size)
{
    if (activeCounters > 0)
        ++allocations;
    // A request for zero bytes asks malloc for one byte, so that a valid pointer comes back
    // instead of nullptr, which would throw here.
    if (size == 0)
        size = 1;
    if (void* p = std::malloc(size))
        return p;
    throw std::bad_alloc();
}

void* countedAlignedAlloc(std::size_t size, std::align_val_t align)
{
    if (activeCounters > 0)
        ++allocations;
    const auto a = static_cast<std::size_t>(align);
    void* p = nullptr;
    // posix_memalign needs an alignment of at least sizeof(void*), so smaller alignments are
    // raised to that; a nonzero result means failure.
    if (posix_memalign(&p, a < sizeof(void*) ? sizeof(void*) : a, size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}
} // namespace

void* operator new(std::size_t size) { return countedAlloc(size); }
void* operator new[](std::size_t size) { return countedAlloc(size); }
void* operator new(std::size_t size, std::align_val_t a) { return countedAlignedAlloc(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return countedAlignedAlloc(size, a); }
// Shares countedAlloc and turns its bad_alloc into nullptr, as the nothrow form must.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return countedAlloc(size);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace twtest
{
// A counter made inside another starts from the total so far, so its count leaves out earlier
// allocations.
AllocationCounter::AllocationCounter() : start(allocations) { ++activeCounters; }
AllocationCounter::~AllocationCounter() { --activeCounters; }
std::size_t AllocationCounter::count() const { return allocations - start; }
} // namespace twtest
