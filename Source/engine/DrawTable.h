#pragma once

#include <array>
#include <atomic>

namespace gyrix
{
/** Number of points of one drawn cycle. */
constexpr int drawTableSize = 128;

/** The drawn curve: entry i is the value (-1..1) at cycle position i / 128.
    Written on the message thread, read on the audio thread, one atomic entry at a time. */
using DrawTable = std::array<std::atomic<float>, drawTableSize>;
} // namespace gyrix
