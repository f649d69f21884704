#pragma once
// The executor's outgoing order packets: the 160-byte new-order packet (also
// used for a cancel/replace) with its 61-byte option extension or 13-byte
// long-symbol extension, and the 102-byte cancel packet.
#include <cstddef>
#include <cstdint>

class CKXAutoTradingOrder;
class CKXExecutorOrderManagerImpl;

namespace executor_packet {
inline constexpr std::size_t kNewOrderSize = 160;
inline constexpr std::size_t kOptionOrderSize = 221;      // with the 'O' extension
inline constexpr std::size_t kLongSymbolOrderSize = 173;  // with the 'S' extension
inline constexpr std::size_t kCancelSize = 102;
inline constexpr std::size_t kBufferSize = 1024;  // what the caller must provide
}  // namespace executor_packet

// Builds the packet for one request (1 new, 2 cancel, 3 cancel/replace) into
// buffer (at least executor_packet::kBufferSize bytes) and sets length to
// its size. Returns 1 with the packet built, 0 when nothing was built (type
// 0, a firm id that is not 4 characters, or a wrong key, which also stops
// trading). Sets the order's executorTypeCode, and for a stock stop limit
// its network "SIZE" and contra "STOP", under the manager's order state lock.
int BuildExecutorPacket(CKXExecutorOrderManagerImpl* manager, CKXAutoTradingOrder* order, int requestType,
                        char* buffer, int& length, std::uint32_t key);
