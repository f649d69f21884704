#pragma once
#include <cstdint>
#include <memory>

class CKXExecutorOrderManagerImpl;

// The fixed-field record behind an order. Text fields are NUL-terminated
// inside their fixed size, sized to the fields of the executor's packet.
struct CKXAutoTradingOrderImpl {
  // What the walks of the live list read (side, shares, price, symbol)
  // comes first, so that a walk touches one cache line of each order.
  std::uint32_t quantity = 0;
  std::uint32_t remaining = 0;
  double priceNumber = 0;  // the price text read as a decimal number; 0 for "MKT", "AL", "AN"
  char side = 0;
  char symbol[48] = "";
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

// An order: a handle holding its record. Orders the manager makes are held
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

  // Every order holds its record; callers that test for one keep working.
  bool HasRecord() const { return true; }
  const CKXAutoTradingOrderImpl& Record() const { return record_; }

  // Getters.
  const char* GetOnBehalfOf() const { return record_.onBehalfOf; }
  const char* GetPrice() const { return record_.price; }
  // The price text read as a decimal number, as strtod reads it.
  double GetPriceNumber() const { return record_.priceNumber; }
  void GetPriceParts(std::int32_t& whole, std::int32_t& fraction) const;
  std::uint32_t GetSendStarted() const { return record_.sendStarted; }
  std::uint32_t GetCancelTick() const { return record_.cancelTick; }
  const char* GetOrderType() const { return record_.orderType; }
  char GetExecutorTypeCode() const { return record_.executorTypeCode; }
  const char* GetStopPrice() const { return record_.stopPrice; }
  const char* GetExecutorOrderId() const { return record_.executorOrderId; }
  const char* GetReplacedExecutorOrderId() const { return record_.replacedExecutorOrderId; }
  const char* GetOrderTime() const { return record_.orderTime; }
  const char* GetNetwork() const { return record_.network; }
  const char* GetClientId() const { return record_.clientId; }
  const char* GetReplacedClientId() const { return record_.replacedClientId; }
  char GetSide() const { return record_.side; }
  const char* GetSymbol() const { return record_.symbol; }
  std::uint32_t GetQuantity() const { return record_.quantity; }
  std::uint32_t GetRemaining() const { return record_.remaining; }
  const char* GetContra() const { return record_.contra; }
  std::uint32_t GetTimeInForce() const { return record_.timeInForce; }
  std::uint32_t GetDisplayQuantity() const { return record_.displayQuantity; }
  std::int32_t GetAccountType() const { return record_.accountType; }
  char GetSolicited() const { return static_cast<char>(record_.solicited); }
  const char* GetReceivedDateTime() const { return record_.receivedDateTime; }
  std::uint32_t IsActivated() const { return record_.activated; }
  const char* GetOptionRoot() const { return record_.optionRoot; }
  char GetPutCall() const { return record_.putCall; }
  char GetOpenClose() const { return record_.openClose; }
  const char* GetStrike() const { return record_.strike; }
  const char* GetExpiry() const { return record_.expiry; }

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
  void StorePriceText(const char* text);
  void CopyCancelTick(std::uint32_t tick);

  // The record lives inside the handle, first: one allocation per order,
  // and the fields a walk reads sit next to the handle's header.
  CKXAutoTradingOrderImpl record_;
  CKXExecutorOrderManagerImpl* logOwner_ = nullptr;
};

using OrderRef = std::shared_ptr<CKXAutoTradingOrder>;
