#pragma once
#include <cstdint>

// The most shares one lot or one execution may hold: what the executor's
// nine-digit shares field can carry. A peer's figure beyond it is refused
// where it is read, so lots never wrap the 32 bits they are kept in.
inline constexpr std::int32_t kMostSharesInALot = 999'999'999;

// True when a peer's share count may be booked as one lot.
inline constexpr bool IsBookableShareCount(std::int64_t shares) {
  return shares >= -kMostSharesInALot && shares <= kMostSharesInALot;
}

// One lot of an open position.
struct PositionLot {
  std::int32_t quantity = 0;  // signed: positive long, negative short
  char price[20] = "";
  std::uint32_t overnight = 0;
  std::uint32_t cashAccount = 0;
  char symbol[48] = "";  // filled for lots loaded from the configuration server
  char lotCode[4] = "";  // second character: option open/close mark
};

// One symbol's summary for the desk; a chain freed with FreePositions.
struct PositionSummary {
  char symbol[48] = "";
  std::int32_t quantity = 0;
  char averagePrice[20] = "";  // "%0.2f"
  char lotCode[4] = "";
  PositionSummary* next = nullptr;
};

// A futures contract's figures, each kept with single precision.
struct FuturesEntry {
  float initialMargin = 0;
  float maintenanceRequirement = 0;
  float tick = 0;
  float size = 0;
};

// True for the test symbols that take no part in profit, exposure and dumps.
bool IsTestSymbol(const char* symbol);
