#pragma once
#include <cstdint>
#include <memory>

#include "engine/order.h"
#include "engine/order_event.h"
#include "engine/positions.h"

class CKXExecutorOrderManager;
class CKXExecutorOrderManagerImpl;
class ILinkFactory;

// The manager's one client callback. The order and the info are valid only
// during the call; a receiver that needs them later copies them.
using OrderCallback = void (*)(std::uint32_t kind, void* cookie, CKXExecutorOrderManager* manager,
                               CKXAutoTradingOrder* order, OrderEventInfo* info);

// Callback kinds.
namespace callback_kind {
inline constexpr std::uint32_t kOrderEvent = 1;
inline constexpr std::uint32_t kBuyingPowerMaxed = 7;  // also "Executor Con Failed", lower case login
inline constexpr std::uint32_t kLinkDropped = 9;
inline constexpr std::uint32_t kInitialDownloadDone = 12;
inline constexpr std::uint32_t kLoginResult = 13;
inline constexpr std::uint32_t kText = 14;
inline constexpr std::uint32_t kQuoteLinkReady = 15;
inline constexpr std::uint32_t kPasswordNotice = 16;
inline constexpr std::uint32_t kValue = 50;
// ---- server links: configuration server and administrator ----
inline constexpr std::uint32_t kAdminCancelAll = 3;
inline constexpr std::uint32_t kAdminLogoff = 4;
inline constexpr std::uint32_t kAdminTradingEnabled = 5;
inline constexpr std::uint32_t kAdminTradingDisabled = 6;
inline constexpr std::uint32_t kAdminText = 7;           // "End Admin History" and "SM" texts
inline constexpr std::uint32_t kAdminBuyingPower = 8;
inline constexpr std::uint32_t kCfgSvrReconnect = 14;    // event code 100
inline constexpr std::uint32_t kCfgSvrRequestDone = 81;
inline constexpr std::uint32_t kCfgSvrRequestFailed = 82;
}  // namespace callback_kind

// One node of the live order snapshot. The node keeps its order alive until
// the chain is freed.
struct LiveOrderNode {
  CKXAutoTradingOrder* order = nullptr;
  LiveOrderNode* next = nullptr;
  OrderRef keepAlive;
};

// The order manager: a handle owning its implementation.
class CKXExecutorOrderManager {
 public:
  CKXExecutorOrderManager();
  explicit CKXExecutorOrderManager(std::shared_ptr<ILinkFactory> links);
  CKXExecutorOrderManager(const CKXExecutorOrderManager&) = delete;
  CKXExecutorOrderManager& operator=(const CKXExecutorOrderManager&) = delete;
  virtual ~CKXExecutorOrderManager();

  int Init(OrderCallback callback, void* cookie, int bReqFullL1, int bECNTOB, const char* logPrefix,
           int bThinClient, int maxCrossPercentage);
  CKXAutoTradingOrder* CreateOrderObject(const char* clientId);
  int ActivateOrder(CKXAutoTradingOrder* order);
  int RemoveOrder(CKXAutoTradingOrder* order);
  int SendOrder(CKXAutoTradingOrder* order, int type);

  LiveOrderNode* GetLiveOrders();
  void FreeLiveOrders(LiveOrderNode* chain);
  PositionSummary* GetPositions(int allLots);
  void FreePositions(PositionSummary* chain);

  const char* GetLoginId() const;
  double GetFloatingBuyingPower() const;

  // A password change through the configuration server link (40 changed
  // ... 52; -1 without a link). The connection to the configuration server
  // itself is made by links/config_connection.h.
  int ChangePassword(const char* user, const char* oldPassword, const char* newPassword);

  CKXExecutorOrderManagerImpl* Impl() { return impl_.get(); }
  const CKXExecutorOrderManagerImpl* Impl() const { return impl_.get(); }

 private:
  std::unique_ptr<CKXExecutorOrderManagerImpl> impl_;
};
