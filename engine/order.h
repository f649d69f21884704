#pragma once
#include <cstdint>
#include <memory>

class CKXExecutorOrderManagerImpl;

// The fixed-field record behind an order. Text fields are NUL-terminated
// inside their fixed size, sized to the fields of the executor's packet.
struct CKXAutoTradingOrderImpl {
  char onBehalfOf[7] = "";
  std::int32_t priceWhole = 0;
  std::int32_t priceFraction = 0;  // ten-thousandths
  char price[11] = "";             // limit price text, "MKT", or "AL"/"AN"
  std::uint32_t sendStarted = 0;
  std::uint32_t cancelTick = 0;
  char orderType[4] = "";
  char executorTypeCode = 0;
  char stopPrice[10] = "";
  char executorOrderId[11] = "?";
  char replacedExecutorOrderId[11] = "";
  char orderTime[10] = "";
  char network[5] = "";
  char clientId[10] = "";
  char replacedClientId[11] = "";
  char side = 0;
  char symbol[48] = "";
  std::uint32_t quantity = 0;
  std::uint32_t remaining = 0;
  char contra[5] = "";
  std::uint32_t timeInForce = 0;
  std::uint32_t displayQuantity = 0;
  std::int32_t accountType = 0;
  std::int32_t solicited = ' ';
  char receivedDateTime[20] = "";
  std::uint32_t activated = 0;
  char optionRoot[8] = "";
  char putCall = 0;
  char openClose = 0;
  char strike[20] = "";
  char expiry[10] = "";
};

// An order: a handle owning its record. Orders the manager makes are held
// through shared ownership (the order map, the live list, the executor send
// queue and a reply being converted each keep the order alive), so the
// handle derives from enable_shared_from_this; copies the desk makes are
// plain objects.
class CKXAutoTradingOrder : public std::enable_shared_from_this<CKXAutoTradingOrder> {
 public:
  CKXAutoTradingOrder();
  CKXAutoTradingOrder(const CKXAutoTradingOrder& other);
  CKXAutoTradingOrder& operator=(const CKXAutoTradingOrder&) = delete;
  virtual ~CKXAutoTradingOrder();

  // The manager whose session log records this object's life (null when none).
  CKXExecutorOrderManagerImpl* LogOwner() const { return logOwner_; }
  void SetLogOwner(CKXExecutorOrderManagerImpl* owner) { logOwner_ = owner; }

  bool HasRecord() const { return impl_ != nullptr; }
  const CKXAutoTradingOrderImpl& Record() const { return *impl_; }

  // Getters.
  const char* GetOnBehalfOf() const { return impl_->onBehalfOf; }
  const char* GetPrice() const { return impl_->price; }
  void GetPriceParts(std::int32_t& whole, std::int32_t& fraction) const;
  std::uint32_t GetSendStarted() const { return impl_->sendStarted; }
  std::uint32_t GetCancelTick() const { return impl_->cancelTick; }
  const char* GetOrderType() const { return impl_->orderType; }
  char GetExecutorTypeCode() const { return impl_->executorTypeCode; }
  const char* GetStopPrice() const { return impl_->stopPrice; }
  const char* GetExecutorOrderId() const { return impl_->executorOrderId; }
  const char* GetReplacedExecutorOrderId() const { return impl_->replacedExecutorOrderId; }
  const char* GetOrderTime() const { return impl_->orderTime; }
  const char* GetNetwork() const { return impl_->network; }
  const char* GetClientId() const { return impl_->clientId; }
  const char* GetReplacedClientId() const { return impl_->replacedClientId; }
  char GetSide() const { return impl_->side; }
  const char* GetSymbol() const { return impl_->symbol; }
  std::uint32_t GetQuantity() const { return impl_->quantity; }
  std::uint32_t GetRemaining() const { return impl_->remaining; }
  const char* GetContra() const { return impl_->contra; }
  std::uint32_t GetTimeInForce() const { return impl_->timeInForce; }
  std::uint32_t GetDisplayQuantity() const { return impl_->displayQuantity; }
  std::int32_t GetAccountType() const { return impl_->accountType; }
  char GetSolicited() const { return static_cast<char>(impl_->solicited); }
  const char* GetReceivedDateTime() const { return impl_->receivedDateTime; }
  std::uint32_t IsActivated() const { return impl_ ? impl_->activated : 0; }
  const char* GetOptionRoot() const { return impl_->optionRoot; }
  char GetPutCall() const { return impl_->putCall; }
  char GetOpenClose() const { return impl_->openClose; }
  const char* GetStrike() const { return impl_->strike; }
  const char* GetExpiry() const { return impl_->expiry; }

  // Setters: 1 on success, 0 on failure (field unchanged unless stated).
  int SetClientId(const char* text);
  int SetSymbol(const char* text);
  void SetSide(char side);
  int SetPrice(const char* text);
  int SetStopPrice(const char* text);
  void SetQuantity(std::uint32_t n);
  void SetDisplayQuantity(std::uint32_t n);
  void SetRemaining(std::uint32_t n, std::uint32_t key);
  void SetTimeInForce(std::uint32_t seconds);
  void SetOrderType(const char* text);
  int SetNetwork(const char* text);
  int SetContra(const char* text);
  // Copies exactly 10 characters from a fixed-width packet field.
  void SetExecutorOrderId(const char* field10);
  void SetReplacedExecutorOrderId(const char* text);
  int SetReplacedClientId(const char* text);
  void SetOrderTime(const char* text);
  void StampOrderTime();
  int SetOnBehalfOf(const char* text);
  void SetAccountType(std::int32_t type);
  void SetSolicited(char value);
  int SetReceivedDateTime(const char* text);
  void SetOptionRoot(const char* text);
  void SetPutCall(char value);
  void SetOpenClose(char value);
  void SetStrike(const char* text);
  void SetExpiry(const char* text);
  void SetExecutorTypeCode(char code);
  void SetSendStarted(std::uint32_t value);
  void StampCancelTime(std::uint32_t key);
  // Used by the order map only.
  void SetActivated(std::uint32_t value);

 private:
  void RecomputePriceParts();
  void CopyCancelTick(std::uint32_t tick);

  std::unique_ptr<CKXAutoTradingOrderImpl> impl_;
  CKXExecutorOrderManagerImpl* logOwner_ = nullptr;
};

using OrderRef = std::shared_ptr<CKXAutoTradingOrder>;
