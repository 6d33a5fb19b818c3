#pragma once

#include <cstddef>

namespace testing_support
{
/** Number of allocations (operator new, malloc, calloc, realloc and the aligned kinds)
    made by the calling thread since it started. */
std::size_t allocationCount() noexcept;

/** The largest single allocation, in bytes, the calling thread made since the last
    resetLargestAllocation() on it. */
std::size_t largestAllocation() noexcept;
void resetLargestAllocation() noexcept;

/** Counts the calling thread's allocations while it is alive, and the largest of them. */
class AllocationScope
{
public:
    AllocationScope() noexcept : start (allocationCount()) { resetLargestAllocation(); }
    std::size_t allocations() const noexcept { return allocationCount() - start; }
    std::size_t largest() const noexcept { return largestAllocation(); }

private:
    std::size_t start;
};
} // namespace testing_support
