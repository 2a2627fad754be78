#pragma once
// Counts the heap allocations of each thread: the benchmark binary replaces
// the global operator new.

#include <cstdint>

namespace bench {

// Allocations the calling thread has made so far.
uint64_t allocationsOnThisThread() noexcept;

} // namespace bench
