#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The slot of an open-addressed table (a power of two wide, `mask` one less) where the search
// for an object's address starts: the address's bits mixed so that neighbouring allocations
// spread over the table.
inline std::size_t pointerSlot(const void* object, std::size_t mask) {
    auto bits = reinterpret_cast<std::uintptr_t>(object);
    bits ^= bits >> 29;
    bits *= 0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>(bits >> 17) & mask;
}

} // namespace platform
