#pragma once
#include <cstdint>

// The internal access key: a 32-bit value drawn at random when the program
// starts (never 0), known only to the order manager and the executor packet
// routines. The manager-only order setters and the packet routines refuse
// to act without it.
std::uint32_t InternalAccessKey();
