#pragma once

#include <cstddef>

namespace twtest
{
// Counts global operator new calls made by the current thread while a scope is alive.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    std::size_t count() const;

private:
    std::size_t start;
};
} // namespace twtest
