#pragma once
// The order manager's implementation object: every order and position of a
// login, the pre-trade checks, buying power, the session log and the server
// links. The handle (order_manager.h) forwards to it; the links and the desk
// call its operations directly.
//
// Operations are implemented one responsibility per file:
//   manager_core.cpp    start-up, order registry, callback, send gate, queries
//   session_log.cpp     the session log file
//   order_sending.cpp   SendOrder and the pre-trade checks
//   buying_power.cpp    buying power, exposure, pending values, account figures
//   positions_book.cpp  lots, realized profit, futures table
//   order_updates.cpp   UpdateOrder and the cancel-all
//   connection.cpp      the link pointers, the executor connection, the link reports
//
// Locks, outermost first. A thread never takes a lock that comes earlier in
// this order while it holds a later one:
//   orderState  the fields of the orders the manager holds (see below)
//   send        the re-send test of SendOrder
//   positions   OpenPositionsMap, the pending value map, the buying power figures
//   orderMap    mapOrder, the customers map, the next client id, unactivated orders
//   liveList    the live order list
//   pendingOrders, lists
//   log         (inside SessionLog)
//   links       the link pointers only; nothing else is taken under it
//
// The order state lock: the manager's orders are read and written by the
// desk's thread, the executor's receive and send threads and the
// configuration server's receive thread. Every engine path that reads or
// writes the fields of a managed order holds this lock, and client callbacks
// that carry an order are raised with it held, so a receiver's copy of the
// order is consistent. A callback must therefore never wait for another
// thread that may enter the manager.
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fixed_text.h"
#include "engine/link_interfaces.h"
#include "engine/live_order_list.h"
#include "engine/manager_records.h"
#include "engine/open_positions_map.h"
#include "engine/order.h"
#include "engine/order_event.h"
#include "engine/order_manager.h"
#include "engine/positions.h"
#include "engine/session_log.h"
#include "platform/recursive_lock.h"
#include "platform/tls_stream.h"

// Exposure figures the desk shows for the selected customer.
struct RequirementFigures {
  double equity = 0;
  double options = 0;
};

class CKXExecutorOrderManagerImpl {
 public:
  static constexpr const char* kVersionText = "1.30.24";

  CKXExecutorOrderManagerImpl(CKXExecutorOrderManager* handle, std::shared_ptr<ILinkFactory> links);
  ~CKXExecutorOrderManagerImpl();
  CKXExecutorOrderManagerImpl(const CKXExecutorOrderManagerImpl&) = delete;
  CKXExecutorOrderManagerImpl& operator=(const CKXExecutorOrderManagerImpl&) = delete;

  // ---- start-up, log, callback (manager_core.cpp, session_log.cpp) ----
  int Init(OrderCallback callback, void* cookie, int bReqFullL1, int bECNTOB, const char* logPrefix,
           int bThinClient, int maxCrossPercentage);
  void WriteLog(const char* text, char category, char level, int length = 0);
  void LogFormat(char category, char level, const char* format, ...) __attribute__((format(printf, 4, 5)));
  bool IsLogOn() const { return log_.IsOpen(); }
  SessionLog& Log() { return log_; }
  // Raises the client callback (no-op without one).
  void RaiseCallback(std::uint32_t kind, CKXAutoTradingOrder* order, OrderEventInfo* info);
  void NotifyText(const char* text);
  void NotifyValue(const char* text20, const char* message, std::uint32_t value);

  // ---- order registry (manager_core.cpp) ----
  CKXAutoTradingOrder* CreateOrderObject(const char* clientId);
  int ActivateOrder(CKXAutoTradingOrder* order);
  int RemoveOrder(CKXAutoTradingOrder* order);
  CKXAutoTradingOrder* FindOrder(const char* clientId) const;
  OrderRef FindOrderRef(const char* clientId) const;

  // Orders the executor has not acknowledged yet (acknowledgement_watch.cpp).
  // A new order or replacement handed to the executor link is watched from
  // then on; TakeUnacknowledged gives each one still without an executor
  // order id timeoutMs after it went, once, and logs it.
  void WatchAcknowledgement(const CKXAutoTradingOrder& order);

  // The executor and quote server addresses the configuration server may
  // name: dotted addresses separated by ',' or blanks; empty allows any.
  void SetAllowedServerAddresses(std::string_view list);
  bool IsAllowedServerAddress(std::string_view address) const;
  // How each server link connects (plain unless set); read by the link at
  // each connect.
  enum class ServerLink { kConfigServer, kExecutor, kQuoteServer };
  void SetLinkTls(ServerLink link, const platform::TlsClientOptions& options);
  platform::TlsClientOptions LinkTls(ServerLink link) const;
  std::vector<OrderRef> TakeUnacknowledged(std::uint32_t timeoutMs);
  CKXAutoTradingOrder* FindOrderByExecutorId(const char* executorOrderId, std::uint32_t quantity) const;
  // Makes an order for a reply the manager did not know and activates it.
  OrderRef AdoptOrder(const char* clientId, const char* onBehalfOf);
  void LiveRemove(CKXAutoTradingOrder* order);
  // Sets an order's remaining: the one way the engine changes it, so that
  // the live figures kept by symbol learn of it. Order state lock held.
  void SetRemaining(CKXAutoTradingOrder& order, std::uint32_t remaining);
  bool IsLive(const CKXAutoTradingOrder* order) const;
  LiveOrderNode* GetLiveOrders();
  static void FreeLiveOrders(LiveOrderNode* chain);
  std::size_t LiveOrderCount() const;
  void FlushPositionAndOrderLists(bool keepLive);
  int GetPendingOrders(std::vector<PendingOrderRecord>& list) const;
  void LogOpenOrders(const char* symbol);
  void LogOpenPositions();

  // ---- customer, user, settings (manager_core.cpp) ----
  void SetBrokerMode(const char* brokerName);
  void SetCurrentCustomer(const char* account);
  void SetFirmId(const char* text);
  void SetMaxCrossPercentage(int n);
  const char* GetCustomerAccount() const;
  const char* GetBrokerLogin() const;
  void UpdateCanSendOrders();
  bool CanSendOrders() const { return canSendOrders_.load(); }
  int ManualAdvise(const char* symbol);
  int ManualUnadvise(const char* symbol);

  // ---- sending and checks (order_sending.cpp) ----
  int SendOrder(CKXAutoTradingOrder* order, int type, int bypassMaxQuantity = 0, int userAcceptedBuyingPower = 0,
                int skipPendingSellCheck = 0);

  // ---- the ES line (order_sending.cpp) ----
  // The "ES" line of a request with the given event code and text: SendOrder
  // writes 'O' or 'C' with no text, the packet writer 'J' with "Conversion
  // Error". With the log off only the buying power figures return to their
  // bases. Takes the positions and log locks: call it holding no lock other
  // than the order state lock.
  void WriteSendLine(const CKXAutoTradingOrder& order, char eventCode, const char* text);

  // ---- buying power and exposure (buying_power.cpp) ----
  double OpenPositionExposure(bool allAccounts);
  double LiveOrderExposure() const;
  // The same, for a caller that holds the order state lock.
  double LiveOrderExposureLocked() const;
  // Remaining shares of the live long sales ('S') of `symbol`. The caller
  // holds the order state lock.
  std::int64_t PendingLongSaleShares(const char* symbol) const;
  void UpdatePendingValue(CKXAutoTradingOrder* order);
  // The same, for a caller that holds the order state lock.
  void UpdatePendingValueLocked(CKXAutoTradingOrder& order);
  int CheckBuyingPower(CKXAutoTradingOrder* order, std::int32_t& value);
  // As above, for a caller that holds the order state lock, with the live
  // order exposure when it was already taken under that same hold.
  int CheckBuyingPower(CKXAutoTradingOrder* order, std::int32_t& value, std::optional<double> liveExposure);
  void SetFloatingBuyingPower(double x);
  void DeductCashBuyRow(const char* row);
  void LogBuyingPowerReject(CKXAutoTradingOrder* order, const OrderEventInfo& event, const char* message);
  static double PriceValue(const char* text);
  RequirementFigures PositionRequirement(bool allLots) const;
  RequirementFigures PendingRequirement() const;

  // ---- positions book (positions_book.cpp) ----
  void UpdateOpenPos(const OrderEventInfo& event, CKXAutoTradingOrder* order);
  int GetPosition(const char* symbol, int which, std::int32_t& quantity, char* side) const;
  PositionSummary* GetPositions(int allLots);
  static void FreePositions(PositionSummary* chain);
  void LoadOvernightLot(const PositionLot& lot, const char* symbol);
  void AddFuturesEntry(const char* line);
  double FuturesMargin(const char* symbol) const;
  double FuturesSize(const char* symbol) const;
  void RealizeProfit(const char* symbol, std::int32_t closedQuantity, const char* lotPrice,
                     const char* executionPrice);
  // RealizeProfit with both prices already read.
  void BookRealizedProfit(const char* symbol, std::int32_t closedQuantity, double lotValue, double executionValue);

  // ---- order updates (order_updates.cpp) ----
  void UpdateOrder(OrderEventInfo& event, CKXAutoTradingOrder* order);
  void CancelAllLiveOrders(bool keepClosing);

  // ---- links and connection sequence (connection.cpp) ----
  // Call without holding a manager lock: it may take down an earlier link,
  // which joins that link's threads.
  int ConnectExecutor(bool reuse);
  void SetLoginId(const char* loginId);  // stores it in upper case
  const char* GetLoginId() const { return loginId_; }
  // The password the executor and quote server logons carry: kept at the
  // configuration server login and after a password change, read by the
  // connection steps on the configuration server's thread (links lock).
  struct LogonPassword {
    LogonPassword() = default;
    LogonPassword(const LogonPassword&) = delete;
    LogonPassword& operator=(const LogonPassword&) = delete;
    ~LogonPassword() { platform::WipeBytes(text, sizeof text); }
    char text[11] = "";
  };
  void SetExecutorLogonPassword(const char* password);
  void CopyExecutorLogonPassword(LogonPassword& copy) const;
  void ForgetExecutorLogonPassword();
  void SetExecutorAddress(const char* address, std::uint32_t port);
  bool IsExecutorConnected() const;
  void DisconnectExecutor();
  // Reported by the executor link on its own receive thread; a drop of a
  // link that is no longer the current one is logged and ignored.
  void OnExecutorDropped(const IExecutorLink* dropped);
  bool IsConfigServerUp() const;
  std::shared_ptr<IExecutorLink> ExecutorLink() const;
  std::shared_ptr<IConfigServerLink> ConfigServerLink() const;
  std::shared_ptr<IQuoteSource> QuoteLink() const;
  // Installs links made elsewhere (tests and benchmarks install fakes).
  void InstallExecutorLink(std::shared_ptr<IExecutorLink> link);
  void InstallConfigServerLink(std::shared_ptr<IConfigServerLink> link);
  void InstallQuoteLink(std::shared_ptr<IQuoteSource> link, bool ready);
  void SetQuoteLinkReady(bool ready);
  void RecordExecutorId(const char* id);
  std::string ExecutorId() const;

  // ---- the configuration server's data (manager_core.cpp) ----
  // The dispatcher of the configuration server's messages, the
  // administrator messages and the connection sequence act on the manager
  // from links/ (config_messages.h, admin_messages.h, config_connection.h,
  // quote_connection.h) through the operations here and above.
  // The customer list's firm-id support: supported unless the server sent
  // short customer records.
  bool FirmIdSupported() const;
  // Copies taken under the order map lock.
  std::string MarketsText() const;     // equity destinations (QORD_MARKETS)
  std::string OtcMarketsText() const;  // option destinations (QORD_OTCBB_MARKETS)
  std::vector<std::string> ShortableSymbols() const;

  // ---- the link pointers, as the connection sequence moves them
  //      (connection.cpp) ----
  ILinkFactory* LinkFactory() const { return linkFactory_.get(); }
  // Callback kind 13 (login result) with an event code and a text.
  void ReportLoginResult(char eventCode, const char* text, std::uint32_t quantity = 0);
  // Puts `link` in place of the configuration server link and returns the
  // one it replaces.
  std::shared_ptr<IConfigServerLink> ExchangeConfigServerLink(std::shared_ptr<IConfigServerLink> link);
  // Drops the configuration server link if it is still `link`.
  void ResetConfigServerLinkIf(const std::shared_ptr<IConfigServerLink>& link);
  // The quote links that dropped, taken for destruction when no quote link
  // is in place; false (and nothing taken) while one is.
  bool TakeRetiredQuoteLinksIfNone(std::vector<std::shared_ptr<IQuoteSource>>& retired);
  void SetQuoteLinkPointer(std::shared_ptr<IQuoteSource> link);
  // Drops the quote link if it is still `link`.
  void ResetQuoteLinkIf(const std::shared_ptr<IQuoteSource>& link);
  // Marks the quote link ready if it is still `link` (a link that dropped
  // meanwhile has been reported lost and is not reported ready after that).
  bool MarkQuoteLinkReadyIf(const std::shared_ptr<IQuoteSource>& link);

  // ---- what the quote link reports (connection.cpp) ----
  // Called by the quote link on its receive thread: the advise-all
  // sequence is complete, or the socket dropped (the link is set aside and
  // destroyed later by its owner, never on its own thread).
  void OnQuoteLinkReady();
  void OnQuoteLinkDropped();
  // Option information arrived: an option's root is advised too.
  void OnOptionInfo(const char* symbol, const char* root);

  // A password change through the configuration server link (40 changed
  // ... 52; -1 without a link).
  int ChangePassword(const char* user, const char* oldPassword, const char* newPassword);

  // ---- quote queries, forwarded to the quote link ----
  std::string GetAskText(const char* symbol) const;
  std::string GetBidText(const char* symbol) const;
  std::string GetLastTrade(const char* symbol) const;
  std::string GetDescription(const char* symbol) const;
  int GetTradingState(const char* symbol) const;
  char GetListingCode(const char* symbol) const;
  bool IsSymbolKnown(const char* symbol) const;
  double GetMarginFigure(const char* symbol) const;
  int GetContractFigure(const char* symbol) const;
  std::string GetStrikeText(const char* symbol) const;
  double GetStrikeValue(const char* symbol) const;
  std::string GetReferencePrice(const char* symbol) const;

  CKXExecutorOrderManager* Handle() const { return handle_; }
  platform::RecursiveLock& OrderStateLock() const { return orderStateLock_; }
  platform::RecursiveLock& OrderMapLock() const { return orderMapLock_; }
  platform::RecursiveLock& PositionsLock() const { return positionsLock_; }
  platform::RecursiveLock& PendingOrdersLock() const { return pendingOrderLock_; }
  platform::RecursiveLock& ListsLock() const { return listsLock_; }

  // ---------------------------------------------------------------------
  // State. Grouped by purpose; the comment names the lock that guards it.

  // Client interface.
  OrderCallback callback_ = nullptr;
  void* cookie_ = nullptr;

  // Customer and user.
  std::atomic<int> brokerMode_{0};
  char brokerName_[32] = "";
  char orderSourceCode_[4] = "AT";
  char loginId_[8] = "";  // upper case, up to 6 characters (set before links start)
  char executorLogonPassword_[11] = "";  // links lock
  std::map<std::string, CustomerRecord, std::less<>> customers_;  // orderMap lock
  char selectedAccount_[7] = "";
  char customerCode_ = 'A';
  std::atomic<std::int32_t> customerAccountType_{1};  // written by the configuration thread
  char firmId_[5] = "HVPT";
  int thinClient_ = 1;
  int reqFullL1_ = 1;
  int ecnTob_ = 0;
  int shortCustomerRecords_ = 0;
  std::vector<std::string> shortableSymbols_;  // orderMap lock

  // User rights and limits.
  std::atomic<std::int32_t> maxSharesPerOrder_{100000};
  std::atomic<std::int32_t> maxCrossPercentage_{100};
  std::atomic<std::int32_t> autoTradingApproved_{0};
  std::atomic<std::int32_t> oddLotsPermitted_{0};
  std::atomic<std::int32_t> exemptShortSaleAllowed_{0};
  std::atomic<std::int32_t> exemptLongSaleAllowed_{0};
  std::atomic<std::int32_t> buyingPowerOverrideAllowed_{0};
  std::atomic<std::int32_t> autoCancelAtLogoff_{0};

  // Readiness flags.
  std::atomic<std::int32_t> tradingEnabled_{1};
  std::atomic<std::int32_t> quoteLinkReady_{0};
  std::atomic<std::int32_t> adminHistoryReceived_{1};
  std::atomic<std::int32_t> canSendOrders_{0};
  std::atomic<bool> stoppingLinks_{false};

  // Server addresses (set by the configuration server's settings).
  char executorAddress_[20] = "";
  std::uint32_t executorPort_ = 0;
  char quoteServerAddress_[20] = "";
  std::uint32_t quoteServerPort_ = 0;
  std::int32_t vpnFlag_ = 0;
  char vpnQuoteServerAddress_[20] = "";
  std::string marketsText_;
  std::string otcMarketsText_;
  std::atomic<std::int32_t> pendingRequest_{0};
  mutable std::mutex allowedAddressesMutex_;
  std::vector<std::string> allowedServerAddresses_;
  mutable std::mutex linkTlsMutex_;
  platform::TlsClientOptions linkTls_[3];  // by ServerLink
  std::mutex awaitingAcknowledgementMutex_;
  std::map<std::string, std::uint32_t, std::less<>> awaitingAcknowledgement_;  // client id, tick sent
  // Set by the "E" that ends the login's initial download: its steps run
  // once per login, and a later "E" must answer a request.
  std::atomic<bool> initialDownloadEnded_{false};

  // Buying power and positions (positions lock).
  double buyingPower_ = 0;
  double buyingPowerBase_ = 0;
  double floatingBuyingPower_ = 0;
  double floatingBuyingPowerBase_ = 0;
  float floatingMultiple_ = 1.0f;
  double realizedProfit_ = 0;  // ClosedPL
  double futuresBuyingPower_ = 0;
  double pendingEquityValue_ = 0;
  double pendingFuturesValue_ = 0;
  std::map<std::string, double, std::less<>> pendingValues_;       // by client id
  OpenPositionsMap openPositions_;                                 // OpenPositionsMap
  // Figures derived from the positions book alone, kept while its version
  // stays (positions lock; buying_power.cpp).
  struct BookFigures;
  mutable std::shared_ptr<BookFigures> bookFigures_;
  std::map<std::string, FuturesEntry> futuresTable_;

  // Order registry.
  // Keyed maps look up with a string_view: no key string is made per look-up.
  using OrderMap = std::map<std::string, OrderRef, std::less<>>;
  OrderMap mapOrder_;                                             // orderMap lock
  std::map<const CKXAutoTradingOrder*, OrderRef> unactivated_;    // orderMap lock
  // Changed under the order state lock and the live list lock both, so
  // either one keeps it still for a reader. Mutable: the figures it keeps by
  // symbol (the order state lock's alone) are brought up to date by the
  // exposure, which only reads the orders.
  mutable LiveOrderList liveOrders_;                              // orderState + liveList locks
  std::uint32_t nextClientId_ = 1;                                // orderMap lock
  std::map<std::string, PendingOrderRecord> pendingOrders_;       // pendingOrders lock
  std::map<std::string, ExecutorPendingRecord> executorPending_;  // lists lock
  std::vector<ExecutionRecord> executions_;                       // lists lock

 private:
  // Teardown steps of the destructor (connection.cpp, manager_core.cpp).
  void TakeDownLinks();
  void ReleaseOrdersAtTeardown();
  // Steps of UpdateOrder (order_updates.cpp).
  void RecordForNormalClient(const OrderEventInfo& event, const CKXAutoTradingOrder& order);
  void CancelAllWhenBuyingPowerMaxed();

  CKXExecutorOrderManager* handle_;
  std::shared_ptr<ILinkFactory> linkFactory_;

  SessionLog log_;

  mutable platform::RecursiveLock orderStateLock_;
  mutable platform::RecursiveLock sendLock_;
  mutable platform::RecursiveLock positionsLock_;
  mutable platform::RecursiveLock orderMapLock_;
  mutable platform::RecursiveLock liveListLock_;
  mutable platform::RecursiveLock pendingOrderLock_;
  mutable platform::RecursiveLock listsLock_;

  mutable std::mutex linksMutex_;
  std::shared_ptr<IExecutorLink> executorLink_;
  std::shared_ptr<IConfigServerLink> configServerLink_;
  std::shared_ptr<IQuoteSource> quoteLink_;
  // Links that dropped on their own threads; their owner takes them down.
  std::vector<std::shared_ptr<IExecutorLink>> retiredExecutorLinks_;
  std::vector<std::shared_ptr<IQuoteSource>> retiredQuoteLinks_;  // server links: quote server
  std::string executorId_ = "0";

  friend class OrderSendingSteps;
};
