#pragma once

#include <cstddef>

namespace testing_support
{
/** Number of global operator new calls made by the calling thread since it started. */
std::size_t allocationCount() noexcept;

/** Counts the calling thread's allocations while it is alive. */
class AllocationScope
{
public:
    AllocationScope() noexcept : start (allocationCount()) {}
    std::size_t allocations() const noexcept { return allocationCount() - start; }

private:
    std::size_t start;
};
} // namespace testing_support
