#pragma once
#include <cstdint>

namespace platform {

// Milliseconds since the system started (CLOCK_BOOTTIME), as an unsigned
// 32-bit value that wraps about every 49.7 days. Differences between two
// readings are taken in unsigned 32-bit arithmetic.
std::uint32_t GetTickCount();

}  // namespace platform
