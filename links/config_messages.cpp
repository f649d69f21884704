// The configuration server's inbound dispatcher (ProcessCfgSvrMsg) and the
// two requests that ask it for data. The dispatcher runs on the link's
// receive thread, and on its writer thread for the reconnect markers.
//
// A message is tested against the rows below in order; the first that
// takes it wins. Rows for one mode only (broker or normal client) let the
// other mode's messages fall through, and in the end every message no row
// takes goes to the administrator messages.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "links/config_messages.h"

#include "engine/access_key.h"
#include "engine/order_manager_impl.h"
#include "links/admin_messages.h"
#include "links/config_fields.h"
#include "links/config_log_noise.h"
#include "links/quote_connection.h"

using config_link::CopyBounded;
using config_link::DateTimeParts;
using config_link::FieldReader;
using config_link::LeadingDecimal;
using config_link::LeadingInt;
using config_link::LeadingUnsigned;

namespace {

constexpr std::string_view kSettingPrefix = "U|0|";
constexpr std::size_t kLongestAddress = 19;
constexpr std::size_t kLongestSymbol = 47;

constexpr std::uint32_t kInitialDownloadDone = callback_kind::kInitialDownloadDone;
// The link number of a lost link (callback kind 9) for a login whose
// connection was lost before its initial download ended (1 to 4 name the
// configuration server, the admin server, the executor, the quote server).
constexpr char kDownloadCutShort = 5;

// The client mode a setting belongs to. In the other mode ApplySetting returns false for it, and
// the message goes on to the administrator messages.
enum class Mode { kAny, kBroker, kNormal };
// What ApplySetting writes to the log: kValue gives the text from the key on, without "U|0|", and
// kWholeText gives the entire message.
enum class Logged { kNo, kValue, kWholeText };

// The three markers the link passes in for its own state (with their '@',
// which no server message keeps).
struct Marker {
  std::string_view text;
  const char* logLine;  // ('E','I'), or none
  bool clearsRequest;   // a reconnection ends any pending request
  std::uint32_t kind;
  char eventCode;
  const char* notice;
};
// Each text is compared with the whole message. The first three rows share one callback kind and
// event code, so a listener can tell them apart by the notice alone. In the last row event code 1
// is the link number of the configuration server.
constexpr Marker kMarkers[] = {
    {"SOCKET RECONNECTED@", "CfgSvr Reconnected.", true, callback_kind::kCfgSvrReconnect, 100,
     "CfgSvr Socket Reconnected."},
    {"SOCKET RECONNECTING@", "CfgSvr Recon Attempt.", false, callback_kind::kCfgSvrReconnect, 100,
     "CfgSvr Socket Reconnecting..."},
    {"2 SECOND WAIT@", "CfgSvr Recon Sleeping.", false, callback_kind::kCfgSvrReconnect, 100,
     "CfgSvr Socket Recon Sleep."},
    {"SOCKET CONNECTION LOST@", nullptr, false, callback_kind::kLinkDropped, 1, "CfgSvr Socket Drop."},
};

// "4 characters, then <name>|": the item names of the "U|0|" family that
// are not settings.
bool HasItemName(std::string_view text, std::string_view nameAndBar) {
  // The length test must come first, because substr(4) throws on a text shorter than four
  // characters. The first four characters themselves are not compared.
  return text.size() >= 4 && text.substr(4).starts_with(nameAndBar);
}

// A field that may be the last of its message: taken with its '|' when
// one follows, else the rest.
std::string_view NextOrRest(FieldReader& fields) {
  std::string_view field;
  return fields.Next(field) ? field : fields.Rest();
}

// Looks at the first character alone: "T" is stored as 's', any other letter is kept as it is, and
// an empty field gives '\0'.
char SideOf(std::string_view field) {
  if (field.empty()) return '\0';
  return field.front() == 'T' ? 's' : field.front();
}

// The cast to unsigned char matters: where char is signed, bytes from 0x80 up would be negative
// and fail the test against 0x20. As written they pass, and so does an empty text.
bool IsDisplayText(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

// "address[:port]": the address before ':' (at most 19 characters, nothing
// that cannot travel in a message field) and the number after it.
struct AddressValue {
  std::string address;
  bool hasPort = false;
  std::uint32_t port = 0;
};
// "host:7000" gives the address "host" and port 7000; "host" alone leaves hasPort false, since
// substr up to npos takes the whole text. On refusal `parsed` is left untouched, so callers must
// not use it then.
bool ParseAddressValue(std::string_view value, AddressValue& parsed) {
  const std::size_t colon = value.find(':');
  const std::string_view address = value.substr(0, colon);
  if (address.size() > kLongestAddress || !config_link::IsSafeWireField(address) || !IsDisplayText(address)) {
    return false;
  }
  parsed.address.assign(address);
  parsed.hasPort = colon != std::string_view::npos;
  if (parsed.hasPort) parsed.port = LeadingUnsigned(value.substr(colon + 1));
  return true;
}

// The time "HH:MM:SS" of a "year:month:day:hour:minute:second" text.
template <std::size_t N>
void FormatTime(char (&field)[N], const DateTimeParts& when) {
  // Pads each part to two digits: 9, 5, 0 becomes "09:05:00". The output is cut to the field's
  // size and terminated.
  std::snprintf(field, N, "%02d:%02d:%02d", when.hour, when.minute, when.second);
}

// The rows of the dispatcher, with the manager's locks at hand.
class CfgSvrRows {
 public:
  using Manager = CKXExecutorOrderManagerImpl;
  using Kind = config_link::CfgSvrMessageKind;

  static Kind Handle(Manager& m, const char* text) {
    const std::string_view message(text);
    if (TakeMarker(m, message)) return Kind::kRecord;
    if (const std::optional<Kind> kind = TakeRow(m, text, message)) return *kind;
    const char* admin = message.starts_with("AH|") ? text + 3 : text;
    if (!config_link::ProcessAdminSvrMsg(m, admin)) return Kind::kUnknown;
    // A text for the user is a notice; every other one is an action.
    return std::string_view(admin).starts_with("SM") ? Kind::kRoutine : Kind::kRecord;
  }

 private:
  static bool Broker(const Manager& m) { return m.brokerMode_.load() != 0; }
  static bool NormalWithLists(const Manager& m) { return !Broker(m) && m.thinClient_ == 0; }

  static bool TakeMarker(Manager& m, std::string_view message) {
    if (message == config_link::kInitialDownloadLostMarker) {
      // The marker is taken even when the initial download has already ended; it then changes
      // nothing, but must not fall through to the rows.
      if (!m.initialDownloadEnded_.load()) EndLoginCutShort(m);
      return true;
    }
    for (const Marker& marker : kMarkers) {
      if (message != marker.text) continue;
      if (marker.logLine != nullptr) m.WriteLog(marker.logLine, 'E', 'I');
      // Both request functions refuse to start while this is not 0, and the answer to a request
      // sent on the lost connection may not come. Clearing it lets the desk ask again.
      if (marker.clearsRequest) m.pendingRequest_ = 0;
      Notify(m, marker.kind, marker.eventCode, marker.notice);
      return true;
    }
    return false;
  }

  // What took the message, if a row did.
  static std::optional<Kind> TakeRow(Manager& m, const char* text, std::string_view message) {
    if (HasItemName(message, "UserRightsBullets|")) return Kind::kRoutine;
    if (message.starts_with("B|")) return Taken(Kind::kRoutine, TakeBuyingPower(m, text, message.substr(2)));
    if (message.starts_with("J|") && Broker(m)) return Taken(Kind::kRecord, StoreCustomer(m, message.substr(2)));
    if (HasItemName(message, "ShortableSymbols|")) {
      return Taken(Kind::kRecord, AddShortable(m, message.substr(4 + 17)));
    }
    if (message.starts_with("FB|")) return Taken(Kind::kRoutine, TakeFuturesBuyingPower(m, message.substr(3)));
    if (message == "E") return EndOfReply(m);
    if (message.starts_with("C|")) return Taken(Kind::kRoutine, TakeRealizedProfit(m, message.substr(2)));
    if (message.starts_with("N|")) return Taken(Kind::kRecord, TakeUserLimits(m, text, message.substr(2)));
    if (message.starts_with("U|0|FuturesSymbols|")) {
      m.AddFuturesEntry(text + 19);
      return Kind::kRecord;
    }
    if (message.starts_with("Z|")) return RequestFailed(m);
    if (message.starts_with("X|") && Broker(m)) {
      m.DeductCashBuyRow(text);
      return Kind::kRecord;
    }
    if (message.starts_with("TS|") && Broker(m)) return Taken(Kind::kRecord, TakeAccountType(m, message.substr(3)));
    if (message.starts_with("G|")) return Taken(Kind::kRecord, LoadPosition(m, message.substr(2)));
    if (message.starts_with(kSettingPrefix) && ApplySetting(m, text, message)) return Kind::kRecord;
    if (message.starts_with("F|")) return Taken(Kind::kRecord, StorePendingOrder(m, message.substr(2)));
    if (message.starts_with("O|") && NormalWithLists(m)) {
      return Taken(Kind::kRecord, StoreExecutorPending(m, message.substr(2)));
    }
    if (message.starts_with("S|")) return Kind::kRoutine;
    if (message.starts_with("X|") && NormalWithLists(m)) {
      return Taken(Kind::kRecord, StoreExecution(m, message.substr(2)));
    }
    return std::nullopt;
  }

  static std::optional<Kind> Taken(Kind kind, bool taken) {
    return taken ? std::optional<Kind>(kind) : std::nullopt;
  }

  static void Notify(Manager& m, std::uint32_t kind, char eventCode, const char* text) {
    OrderEventInfo event = MakeEmptyEvent();
    event.eventCode = eventCode;
    SetEventText(event, text);
    m.RaiseCallback(kind, nullptr, &event);
  }

  // ---- figures ----

  static bool TakeBuyingPower(Manager& m, const char* text, std::string_view body) {
    const double value = LeadingDecimal(body);
    {
      // The lock is held for this block alone. It is released before the order map lock is taken
      // below, so this row does not hold the two together.
      platform::LockGuard positions(m.PositionsLock());
      m.buyingPower_ = value;
      m.buyingPowerBase_ = value;
    }
    m.SetFloatingBuyingPower(value);
    m.WriteLog(text, 'E', 'I');
    // While a positions request (2) is pending, the figure is also written into the customer
    // record filed under m.loginId_. Without such a record nothing is added.
    if (m.pendingRequest_.load() == 2) {
      platform::LockGuard map(m.OrderMapLock());
      const auto customer = m.customers_.find(m.loginId_);
      if (customer != m.customers_.end()) customer->second.buyingPower = value;
    }
    return true;
  }

  static bool TakeFuturesBuyingPower(Manager& m, std::string_view body) {
    platform::LockGuard positions(m.PositionsLock());
    m.futuresBuyingPower_ = LeadingDecimal(body);
    return true;
  }

  static bool TakeRealizedProfit(Manager& m, std::string_view body) {
    platform::LockGuard positions(m.PositionsLock());
    m.realizedProfit_ = LeadingDecimal(body);
    return true;
  }

  // "N|" max shares '|' firm id '|' customer code: a missing '|' ends the
  // parse after the field before it.
  static bool TakeUserLimits(Manager& m, const char* text, std::string_view body) {
    m.WriteLog(text, 'E', 'I');
    FieldReader fields(body);
    std::string_view maxShares;
    const bool firmFollows = fields.Next(maxShares);
    if (!firmFollows) maxShares = fields.Rest();
    // "N|5000|AB|C" gives 5000 shares, firm "AB" and code 'C', while "N|5000" gives the share
    // limit alone. A broker ignores the number here, as its limit comes from the
    // DSK_MaxSharesPerOrder setting.
    if (!Broker(m)) m.maxSharesPerOrder_ = LeadingInt(maxShares);
    if (!firmFollows) return true;
    std::string_view firm;
    const bool codeFollows = fields.Next(firm);
    if (!codeFollows) firm = fields.Rest();
    // The field is a view into the message with no terminator of its own, so it is copied into a
    // string before it is passed as a C string.
    m.SetFirmId(std::string(firm).c_str());
    if (!codeFollows) return true;
    const std::string_view code = NextOrRest(fields);
    // An empty code keeps the customer code set earlier.
    if (!code.empty()) {
      platform::LockGuard state(m.OrderStateLock());
      m.customerCode_ = code.front();
    }
    return true;
  }

  static bool TakeAccountType(Manager& m, std::string_view body) {
    FieldReader fields(body);
    std::string_view name;
    // Of the "TS|" rows only AccountType is used: "TS|AccountType|2" stores 2. Other names are
    // taken and dropped.
    if (!fields.Next(name) || name != "AccountType") return true;
    const std::int32_t type = LeadingInt(NextOrRest(fields));
    platform::LockGuard state(m.OrderStateLock());
    m.customerAccountType_ = type;
    return true;
  }

  static bool AddShortable(Manager& m, std::string_view body) {
    FieldReader fields(body);
    const std::string_view symbol = NextOrRest(fields);
    platform::LockGuard map(m.OrderMapLock());
    // Each row adds one symbol, cut to 47 characters, at the end of the list. Symbols already
    // present are not looked for.
    m.shortableSymbols_.emplace_back(symbol.substr(0, kLongestSymbol));
    return true;
  }

  // ---- replies to requests ----

  static Kind EndOfReply(Manager& m) {
    int pending = m.pendingRequest_.load();
    if (pending == 0) {
      if (m.initialDownloadEnded_.exchange(true)) {
        m.WriteLog("CfgSvr E Answers No Request. Ignored.", 'C', 'J');
        return Kind::kAnswersNothing;
      }
      EndOfInitialDownload(m);
      return Kind::kRecord;
    }
    if (m.callback_ == nullptr || !m.pendingRequest_.compare_exchange_strong(pending, 0)) return Kind::kRecord;
    const char* done = pending == 1 ? "QORD Clients Req Done." : "QORD Positions Req Done.";
    m.WriteLog(done, 'C', 'X');
    Notify(m, callback_kind::kCfgSvrRequestDone, static_cast<char>(pending), done);
    return Kind::kRecord;
  }

  static Kind RequestFailed(Manager& m) {
    if (m.callback_ == nullptr) return Kind::kRecord;
    const int pending = m.pendingRequest_.exchange(0);
    const char* failed = pending == 1   ? "QORD Clients Req Failed."
                         : pending == 2 ? "QORD Positions Req Failed."
                                        : "CfgSvr Req Failed.";
    Notify(m, callback_kind::kCfgSvrRequestFailed, static_cast<char>(pending), failed);
    return pending == 0 ? Kind::kAnswersNothing : Kind::kRecord;
  }

  // The connection was lost before the initial download ended, and the
  // re-login did not bring it (nor the links) either: the login ends here,
  // saying why, instead of a desk that looks logged in and cannot trade.
  static void EndLoginCutShort(Manager& m) {
    m.WriteLog("CfgSvr Lost During The Initial Download. Logging Out.", 'E', 'J');
    // The shared pointer keeps the link alive during the call, even if the manager lets go of it
    // meanwhile. The notice is raised last, so a listener finds the link already told to stop and
    // trading switched off.
    if (const std::shared_ptr<IConfigServerLink> link = m.ConfigServerLink()) link->SetStopping();
    m.tradingEnabled_ = 0;
    m.UpdateCanSendOrders();
    Notify(m, callback_kind::kLinkDropped, kDownloadCutShort, "CfgSvr Lost During The Initial Download.");
  }

  static void EndOfInitialDownload(Manager& m) {
    // This attempt is for brokers; a normal client's executor is connected from its address and
    // port settings as they arrive.
    if (Broker(m) && m.ConnectExecutor(true)) m.UpdateCanSendOrders();
    m.WriteLog("CfgSvr Init Success", 'E', 'I');
    // Port 0 means no quote server port has been set, and the attempt is skipped. The quote
    // settings merely store their values, so the connection is made here, once the whole download
    // has been applied.
    if (m.quoteServerPort_ != 0) {
      m.WriteLog("QS Connection Attempt", 'E', 'I');
      if (links::ConnectQuotes(m)) m.UpdateCanSendOrders();
    }
    // Raised whether or not the connections above succeeded: it reports the end of the download,
    // not a working link.
    m.RaiseCallback(kInitialDownloadDone, nullptr, nullptr);
  }

  // ---- customers ----

  // "J|" account '|' buying power '|' firm id '|' code '|' whole number '|'
  // second figure '|': each field is taken only when a '|' follows it.
  static bool StoreCustomer(Manager& m, std::string_view body) {
    FieldReader fields(body);
    std::string_view account;
    if (!fields.Next(account)) {
      m.WriteLog("Error in J Message Format(User). Aborting Parse.", 'J', 'J');
      return true;
    }
    CustomerRecord record;
    {
      // The desk's own firm id is the default, copied under its lock and replaced further down
      // when the row names a firm. The lock is released before InsertCustomer takes the order map
      // lock.
      platform::LockGuard state(m.OrderStateLock());
      CopyBounded(record.firmId, m.firmId_);
    }
    record.customerCode = 'A';
    std::string_view buyingPower;
    std::string_view firm;
    // A row that stops before the buying power or the firm still yields a customer, with the
    // defaults for what is missing, and is marked as short.
    if (!fields.Next(buyingPower)) return StoreShortCustomer(m, account, record);
    record.buyingPower = LeadingDecimal(buyingPower);
    if (!fields.Next(firm)) return StoreShortCustomer(m, account, record);
    CopyBounded(record.firmId, firm);
    std::string_view code;
    if (!fields.Next(code)) {
      // The last field of this short form: its second character is the code.
      code = fields.Rest();
      // For "J|ACC|1000|FIRM|xB" the rest is "xB" and the code is 'B'. A rest of one character or
      // none leaves 'A'.
      record.customerCode = code.size() >= 2 ? code[1] : 'A';
      return InsertCustomer(m, account, record);
    }
    if (!code.empty()) record.customerCode = code.front();
    std::string_view wholeNumber;
    std::string_view secondFigure;
    // Once the code has its '|', both remaining figures must follow with theirs; otherwise no
    // record is stored for the account.
    if (!fields.Next(wholeNumber) || !fields.Next(secondFigure)) return true;
    record.wholeNumber = LeadingInt(wholeNumber);
    record.secondFigure = LeadingDecimal(secondFigure);
    return InsertCustomer(m, account, record);
  }

  static bool StoreShortCustomer(Manager& m, std::string_view account, const CustomerRecord& record) {
    InsertCustomer(m, account, record);
    {
      // InsertCustomer takes and releases this same lock itself, so it is called before this block
      // and not inside it.
      platform::LockGuard map(m.OrderMapLock());
      m.shortCustomerRecords_ = 1;
    }
    m.WriteLog("Short J Message Format. Aborting Parse.", 'J', 'W');
    return true;
  }

  // An account already present keeps its record.
  static bool InsertCustomer(Manager& m, std::string_view account, const CustomerRecord& record) {
    platform::LockGuard map(m.OrderMapLock());
    // BrokerRequestMyClientsFromCfgSvr empties the map before it asks, so the rows of a new reply
    // are not held back by old records.
    m.customers_.try_emplace(std::string(account), record);
    return true;
  }

  // ---- positions ----

  // "G|" date '|' symbol '|' quantity '|' price '|' account type '|' lot
  // code, read as if a '|' ended it: at least six fields. A quantity no lot
  // can hold refuses the row.
  static bool LoadPosition(Manager& m, std::string_view body) {
    constexpr std::size_t kFields = 6;
    std::string_view f[kFields];
    FieldReader fields(body);
    std::size_t count = 0;
    while (count < kFields && fields.Next(f[count])) ++count;
    // Text after the last '|' counts as one more field, so the lot code needs no '|' of its own.
    // With five terminated fields the count reaches six; with four it stops at five and the row is
    // dropped.
    if (count < kFields) f[count++] = fields.Rest();
    if (count < kFields) return true;

    const std::string_view symbol = f[1];
    const std::int64_t quantity = links::ReadWholeNumber(f[2]);
    // Tested on the 64-bit number, before the cast to int32 below. The other way round, a huge
    // quantity could wrap into one that looks valid.
    if (!IsBookableShareCount(quantity)) {
      m.WriteLog("Error in G Message Quantity (Out Of Range). Row Refused.", 'J', 'J');
      return true;
    }
    const std::int32_t accountType = LeadingInt(f[4]);
    const bool cashAccount = accountType < 2;
    const std::string_view lotCode = f[5];
    DateTimeParts when;
    // A row dated today goes through the execution path. One with another date, or a date that
    // cannot be read, is loaded as an overnight lot.
    if (config_link::ParseDateTimeParts(f[0], when) && config_link::IsToday(when)) {
      BookTodaysExecution(m, symbol, quantity, f[3], accountType, lotCode);
      return true;
    }
    PositionLot lot;
    lot.quantity = static_cast<std::int32_t>(quantity);
    CopyBounded(lot.price, f[3]);
    lot.overnight = 1;
    lot.cashAccount = cashAccount ? 1 : 0;
    CopyBounded(lot.symbol, symbol, kLongestSymbol);
    CopyBounded(lot.lotCode, lotCode);
    // The second argument is the lot's own copy of the symbol, terminated and cut to 47
    // characters, so it agrees with the symbol inside the lot.
    m.LoadOvernightLot(lot, lot.symbol);
    return true;
  }

  // A row of today is an execution: booked through a temporary order. The
  // order takes the row's account type (CASH below 2): left at its initial
  // IRA, every margin customer's buy would be booked as a cash buy.
  static void BookTodaysExecution(Manager& m, std::string_view symbol, std::int64_t quantity, std::string_view price,
                                  std::int32_t accountType, std::string_view lotCode) {
    CKXAutoTradingOrder order;
    OrderEventInfo event = MakeEmptyEvent();
    event.eventCode = 'E';
    order.SetAccountType(accountType < 2 ? 1 : accountType);
    char text[kLongestSymbol + 1];
    // A leading '*' is not part of the symbol: "*ABC" is booked as "ABC" on network "ESSX".
    // Without it the order's network is left at its initial value.
    if (symbol.starts_with('*')) {
      CopyBounded(text, symbol.substr(1));
      order.SetSymbol(text);
      order.SetNetwork("ESSX");
    } else {
      CopyBounded(text, symbol);
      order.SetSymbol(text);
    }
    char priceText[sizeof event.price];
    CopyBounded(priceText, price);
    SetEventPrice(event, priceText);
    // The sign becomes the side and the event carries the size: -300 gives 'S' and 300. Zero
    // counts as a buy. The negation is done in 64 bits, before the cast.
    order.SetSide(quantity >= 0 ? 'B' : 'S');
    event.quantity = static_cast<std::uint32_t>(quantity >= 0 ? quantity : -quantity);
    // The second character of the lot code is the open/close mark; a shorter code gives '\0'. The
    // full code still goes into the event below.
    order.SetOpenClose(lotCode.size() >= 2 ? lotCode[1] : '\0');
    CopyBounded(event.lotCode, lotCode);
    // The selected account is read and checked under the order state lock.
    platform::LockGuard state(m.OrderStateLock());
    if (Broker(m)) order.SetOnBehalfOf(m.selectedAccount_);
    m.UpdateOpenPos(event, &order);
  }

  // ---- pending orders and the normal client's lists ----

  // The thirteen '|'-terminated fields of an "F|" or "O|" row.
  struct PendingRow {
    static constexpr std::size_t kFields = 13;
    // These are views into the message and not copies, so a row must not outlive the text it was
    // read from.
    std::string_view f[kFields];
    bool Read(std::string_view body) {
      FieldReader fields(body);
      for (std::string_view& field : f) {
        // All thirteen fields need their '|', the last one included. After a false return the
        // later fields are empty and the row must not be used.
        if (!fields.Next(field)) return false;
      }
      return true;
    }
    std::string_view executorOrderId() const { return f[0]; }
    std::string_view symbol() const { return f[1]; }
    std::string_view side() const { return f[2]; }
    std::string_view price() const { return f[3]; }
    std::string_view quantity() const { return f[4]; }
    std::string_view network() const { return f[5]; }
    std::string_view field7() const { return f[6]; }
    std::string_view dateTime() const { return f[7]; }
  };

  template <std::size_t N>
  static void CopyClientIdOfExecutorOrder(Manager& m, const char* executorOrderId, char (&clientId)[N]) {
    // The client id is copied while the lock is held, because the order behind the pointer may
    // change or go once it is released. If no order has this executor id, the field is left as it
    // was.
    platform::LockGuard state(m.OrderStateLock());
    if (const CKXAutoTradingOrder* order = m.FindOrderByExecutorId(executorOrderId, 0)) {
      CopyBounded(clientId, order->GetClientId());
    }
  }

  // A pending order of today; an executor order id already present keeps
  // its record.
  static bool StorePendingOrder(Manager& m, std::string_view body) {
    PendingRow row;
    DateTimeParts when;
    // A row that is incomplete, has an unreadable date or is not from today is dropped without a
    // log line.
    if (!row.Read(body) || !config_link::ParseDateTimeParts(row.dateTime(), when) || !config_link::IsToday(when)) {
      return true;
    }
    PendingOrderRecord record{};
    // The id is cut to at most 10 characters, and this cut copy serves both as the key of the map
    // and in the search for the client id.
    CopyBounded(record.executorOrderId, row.executorOrderId(), 10);
    CopyBounded(record.symbol, row.symbol(), kLongestSymbol);
    record.side = SideOf(row.side());
    CopyBounded(record.price, row.price(), 15);
    CopyBounded(record.quantityText, row.quantity(), 9);
    // The number is read from the full field, not from the text cut to 9 characters above it. For
    // 12345678901 the number is held at 2147483647.
    record.quantity = LeadingInt(row.quantity());
    CopyBounded(record.network, row.network(), 9);
    CopyBounded(record.field7, row.field7(), 9);
    FormatTime(record.time, when);
    CopyBounded(record.doneShares1, row.f[8], 9);
    CopyBounded(record.doneShares2, row.f[9], 9);
    CopyBounded(record.doneShares3, row.f[10], 9);
    CopyBounded(record.field12, row.f[11], 9);
    CopyBounded(record.field13, row.f[12], 29);
    // Done before the pending orders lock is taken, so the order state lock is already released by
    // then and the two are not nested.
    CopyClientIdOfExecutorOrder(m, record.executorOrderId, record.clientId);
    platform::LockGuard pending(m.PendingOrdersLock());
    m.pendingOrders_.try_emplace(record.executorOrderId, record);
    return true;
  }

  // Normal client mode: the same row, whatever its date, among the
  // executor's pending records.
  static bool StoreExecutorPending(Manager& m, std::string_view body) {
    PendingRow row;
    if (!row.Read(body)) return true;
    ExecutorPendingRecord record;
    CopyBounded(record.executorOrderId, row.executorOrderId());
    CopyBounded(record.symbol, row.symbol());
    record.side = SideOf(row.side());
    CopyBounded(record.price, row.price());
    CopyBounded(record.quantityText, row.quantity());
    // Read as unsigned, so a negative quantity becomes 0 here, unlike in the list of today's
    // pending orders.
    record.quantity = LeadingUnsigned(row.quantity());
    CopyBounded(record.network, row.network());
    CopyBounded(record.contra, row.field7());
    DateTimeParts when;
    // A date that cannot be read does not drop the row; the record keeps its initial order time.
    if (config_link::ParseDateTimeParts(row.dateTime(), when)) FormatTime(record.orderTime, when);
    CopyClientIdOfExecutorOrder(m, record.executorOrderId, record.clientId);
    platform::LockGuard lists(m.ListsLock());
    // An executor order id already in the map keeps its first record.
    m.executorPending_.try_emplace(record.executorOrderId, record);
    return true;
  }

  // Normal client mode: "X|" executor order id, quantity, price, two more
  // texts, date and time, symbol, side.
  static bool StoreExecution(Manager& m, std::string_view body) {
    constexpr std::size_t kTerminated = 7;
    std::string_view f[kTerminated];
    FieldReader fields(body);
    for (std::string_view& field : f) {
      if (!fields.Next(field)) return true;
    }
    const std::string_view side = NextOrRest(fields);
    ExecutionRecord record;
    CopyBounded(record.executorOrderId, f[0]);
    // LeadingInt returns an int32, widened here so that even -2147483648 can be negated without
    // overflow.
    const std::int64_t quantity = LeadingInt(f[1]);
    record.quantity = static_cast<std::uint32_t>(quantity >= 0 ? quantity : -quantity);
    // Written from the number and not copied from the field, so "-300" is stored as the text
    // "300".
    std::snprintf(record.quantityText, sizeof record.quantityText, "%u", record.quantity);
    CopyBounded(record.price, f[2]);
    CopyBounded(record.contra, f[3]);
    // The time is what follows the third ':' of the date and time.
    std::string_view time = f[5];
    // Each pass drops the text up to and including one ':'. "2024:1:2:09:30:00" leaves "09:30:00";
    // with fewer than three colons the time ends up empty.
    for (int colon = 0; colon < 3; ++colon) {
      const std::size_t at = time.find(':');
      time = at == std::string_view::npos ? std::string_view() : time.substr(at + 1);
    }
    CopyBounded(record.time, time);
    CopyBounded(record.symbol, f[6]);
    record.side = SideOf(side);
    platform::LockGuard lists(m.ListsLock());
    // Appended without a search for the id, since one order can be filled in several parts that
    // share it.
    m.executions_.push_back(record);
    return true;
  }

  // ---- settings ("U|0|" key '|' value) ----

  using Apply = void (*)(Manager&, std::string_view value);
  // One row of the settings table. `apply` is a plain function pointer, so a lambda used there
  // cannot capture anything and gets the manager as an argument.
  struct Setting {
    std::string_view key;
    Mode mode;
    Logged logged;
    Apply apply;
  };

  static bool ApplySetting(Manager& m, const char* text, std::string_view message) {
    const std::string_view item = message.substr(kSettingPrefix.size());
    const std::size_t bar = item.find('|');
    if (bar == std::string_view::npos) return false;
    const std::string_view key = item.substr(0, bar);
    const std::string_view value = item.substr(bar + 1);
    for (const Setting& setting : Settings()) {
      if (setting.key != key) continue;
      // The search ends at the first row with the key, even in the wrong mode. Keys must therefore
      // stay unique: a second row for the other mode would not be reached.
      if ((setting.mode == Mode::kBroker && !Broker(m)) || (setting.mode == Mode::kNormal && Broker(m))) return false;
      // Logged before the value is applied, so a value that is then refused is still on record.
      if (setting.logged == Logged::kValue) m.WriteLog(text + kSettingPrefix.size(), 'E', 'I');
      if (setting.logged == Logged::kWholeText) m.WriteLog(text, 'E', 'I');
      setting.apply(m, value);
      return true;
    }
    return false;
  }

  static std::span<const Setting> Settings() {
    // Built once, on the first call, which the language makes safe between threads. Being static,
    // the table outlives the span returned over it.
    static const Setting kSettings[] = {
        {"SRV_Ip_Order", Mode::kNormal, Logged::kValue, &SetExecutorAddressThenConnect},
        {"DSK_Executor", Mode::kBroker, Logged::kValue, &SetExecutorAddressThenConnect},
        {"DSK_ExemptShortSale", Mode::kBroker, Logged::kNo,
         [](Manager& m, std::string_view v) { m.exemptShortSaleAllowed_ = LeadingInt(v); }},
        {"DSK_ExemptLongSale", Mode::kAny, Logged::kValue,
         [](Manager& m, std::string_view v) { m.exemptLongSaleAllowed_ = LeadingInt(v); }},
        {"DSK_QuoteServer", Mode::kBroker, Logged::kValue, &SetQuoteServerAddress},
        {"DSK_BuyingPowerOverride", Mode::kBroker, Logged::kValue,
         [](Manager& m, std::string_view v) { m.buyingPowerOverrideAllowed_ = LeadingInt(v); }},
        {"QORD_MARKETS", Mode::kBroker, Logged::kValue,
         [](Manager& m, std::string_view v) {
           platform::LockGuard map(m.OrderMapLock());
           m.marketsText_.assign(v);
         }},
        {"QORD_OTCBB_MARKETS", Mode::kBroker, Logged::kValue,
         [](Manager& m, std::string_view v) {
           platform::LockGuard map(m.OrderMapLock());
           m.otcMarketsText_.assign(v);
         }},
        {"DSK_MaxSharesPerOrder", Mode::kBroker, Logged::kValue,
         [](Manager& m, std::string_view v) { m.maxSharesPerOrder_ = LeadingInt(v); }},
        {"SRV_Port_Order", Mode::kNormal, Logged::kValue, &SetExecutorPortThenConnect},
        {"SRV_Ip_Quote", Mode::kNormal, Logged::kWholeText, &SetQuoteServerAddress},
        {"VPN", Mode::kAny, Logged::kNo, [](Manager& m, std::string_view v) { m.vpnFlag_ = LeadingInt(v); }},
        {"SRV_Ip_VPNQuote", Mode::kNormal, Logged::kWholeText, &SetVpnQuoteServerAddress},
        {"BPFloatingMultiple", Mode::kAny, Logged::kNo, &SetFloatingMultiple},
        {"AutoTradingApproved", Mode::kNormal, Logged::kNo,
         [](Manager& m, std::string_view v) {
           m.autoTradingApproved_ = LeadingInt(v);
           // Run at once, so that a change of approval counts without waiting for another event.
           m.UpdateCanSendOrders();
         }},
        {"OddLotsTradingPermission", Mode::kAny, Logged::kNo,
         [](Manager& m, std::string_view v) { m.oddLotsPermitted_ = LeadingInt(v); }},
        {"UserRightsAutoCancelAtLogoff", Mode::kAny, Logged::kNo,
         [](Manager& m, std::string_view v) { m.autoCancelAtLogoff_ = LeadingInt(v); }},
    };
    return kSettings;
  }

  // An executor or quote server address: well formed, and one of the
  // allowed addresses when the desk names any (the executor's LOGON
  // carries the broker's password there).
  static bool ParseAddressOrRefuse(Manager& m, std::string_view value, AddressValue& parsed) {
    // Either refusal is logged and returns false, and the callers then leave the address and port
    // they already hold unchanged.
    if (!ParseAddressValue(value, parsed)) {
      m.WriteLog("CfgSvr Setting Refused: Bad Address", 'E', 'J');
      return false;
    }
    if (m.IsAllowedServerAddress(parsed.address)) return true;
    m.LogFormat('E', 'J', "CfgSvr Setting Refused: Address %s Not Allowed", parsed.address.c_str());
    return false;
  }

  static void ConnectExecutorNow(Manager& m) {
    m.ConnectExecutor(false);
    // Run whether or not the connection was made, so the state also follows a failed attempt.
    m.UpdateCanSendOrders();
  }

  static void SetExecutorAddressThenConnect(Manager& m, std::string_view value) {
    AddressValue parsed;
    if (!ParseAddressOrRefuse(m, value, parsed)) return;
    // A value without a port passes the present port back in, so a port that arrived earlier is
    // kept.
    m.SetExecutorAddress(parsed.address.c_str(), parsed.hasPort ? parsed.port : m.executorPort_);
    if (m.executorPort_ != 0) ConnectExecutorNow(m);
  }

  static void SetExecutorPortThenConnect(Manager& m, std::string_view value) {
    m.executorPort_ = LeadingUnsigned(value);
    if (std::string_view(m.executorAddress_) != "0.0.0.0") ConnectExecutorNow(m);
  }

  static void SetQuoteServerAddress(Manager& m, std::string_view value) {
    AddressValue parsed;
    if (!ParseAddressOrRefuse(m, value, parsed)) return;
    CopyBounded(m.quoteServerAddress_, parsed.address);
    // Without a port in the value the earlier one stays. Nothing connects here;
    // EndOfInitialDownload does that later.
    if (parsed.hasPort) m.quoteServerPort_ = parsed.port;
  }

  static void SetVpnQuoteServerAddress(Manager& m, std::string_view value) {
    AddressValue parsed;
    // Only the address is kept; a port in the value is read but not stored.
    if (ParseAddressOrRefuse(m, value, parsed)) CopyBounded(m.vpnQuoteServerAddress_, parsed.address);
  }

  static void SetFloatingMultiple(Manager& m, std::string_view value) {
    const double multiple = LeadingDecimal(value);
    // Both limits are excluded: 4 is taken, 0 and 40 are not. A value that was not finite has
    // become 0 by now and is refused as well. The multiple set earlier then stays.
    if (!(multiple > 0.0 && multiple < 40.0)) return;
    platform::LockGuard positions(m.PositionsLock());
    m.floatingMultiple_ = static_cast<float>(multiple);
  }
};

// The lines of a noise message that the limiter keeps out are taken back
// out of the batch; the counts of what was left out go in.
void LimitNoise(CKXExecutorOrderManagerImpl& m, SessionLog::Batch& lines, std::size_t held,
                config_link::CfgSvrLogNoise& noise, std::string_view message, config_link::CfgSvrMessageKind kind) {
  const config_link::CfgSvrLogNoise::Verdict verdict =
      noise.Judge(message, kind, config_link::CfgSvrLogNoise::Clock::now());
  if (!verdict.keep) lines.DropSince(held);
  for (const std::string& count : verdict.counts) m.WriteLog(count.c_str(), 'C', 'W');
}

}  // namespace

namespace config_link {

void ProcessCfgSvrMsg(CKXExecutorOrderManagerImpl& m, const char* text, std::uint32_t key) {
  ProcessCfgSvrMsg(m, text, key, nullptr);
}

void ProcessCfgSvrMsg(CKXExecutorOrderManagerImpl& m, const char* text, std::uint32_t key, CfgSvrLogNoise* noise) {
  if (key != InternalAccessKey()) {
    m.tradingEnabled_ = 0;
    m.canSendOrders_ = 0;
    return;
  }
  if (text == nullptr) return;
  // The lines one message makes the manager log go out with one write.
  SessionLog::Batch lines(m.Log());
  const std::size_t held = lines.Held();
  m.WriteLog(text, 'C', 'C');
  CfgSvrMessageKind kind = CfgSvrMessageKind::kRecord;
  try {
    kind = CfgSvrRows::Handle(m, text);
  } catch (const std::exception&) {
    m.WriteLog("Error: ProcessCfgSvrMsg", 'E', 'X');
  }
  if (noise != nullptr) LimitNoise(m, lines, held, *noise, text, kind);
}

int BrokerRequestMyClientsFromCfgSvr(CKXExecutorOrderManagerImpl& m) {
  const std::shared_ptr<IConfigServerLink> link = m.ConfigServerLink();
  if (!link || !IsSafeWireField(m.loginId_)) return 0;
  int none = 0;
  // Claims the single request slot, and fails if another request is pending. It is claimed before
  // the lists are emptied, so a refused call leaves them alone, and before sending, so that a
  // quick "E" finds the request it answers.
  if (!m.pendingRequest_.compare_exchange_strong(none, 1)) return 0;
  try {
    m.FlushPositionAndOrderLists(true);
    {
      platform::LockGuard map(m.OrderMapLock());
      m.customers_.clear();
    }
    const std::string request = std::string("J|") + m.loginId_ + "@";
    // On success the slot stays at 1; the server's "E" or "Z|" reply, or a reconnection, clears
    // it.
    if (link->SendMsg(request.c_str(), true)) return 1;
  } catch (const std::exception&) {
    m.WriteLog("Error: BrokerRequestMyClientsFromCfgSvr", 'E', 'X');
  }
  // Nothing went out: no request is pending.
  int mine = 1;
  // Cleared only if it is still 1: a reconnection may have reset it, and another request may have
  // taken it since.
  m.pendingRequest_.compare_exchange_strong(mine, 0);
  return 0;
}

int BrokerRequestClientPositions(CKXExecutorOrderManagerImpl& m, const char* loginId, const char* account) {
  const std::shared_ptr<IConfigServerLink> link = m.ConfigServerLink();
  // The null tests must come before the field checks, because a string_view cannot be made from a
  // null pointer.
  if (!link || loginId == nullptr || account == nullptr) return 0;
  if (!IsSafeWireField(loginId) || !IsSafeWireField(account)) {
    m.WriteLog("Positions Request Refused: Invalid Account", 'E', 'J');
    return 0;
  }
  int none = 0;
  if (!m.pendingRequest_.compare_exchange_strong(none, 2)) return 0;
  // Positions and orders are emptied for the new account, but the customer list is kept, unlike in
  // the clients request.
  m.FlushPositionAndOrderLists(true);
  // For login "desk1" and account "ACC7" this sends "I|desk1|ACC7@"; the '@' ends the message.
  const std::string request = std::string("I|") + loginId + "|" + account + "@";
  const int sent = link->SendMsg(request.c_str(), true);
  // Nothing went out, so no reply will free the slot. It is released here, provided it still holds
  // this request's 2.
  if (!sent) {
    int mine = 2;
    m.pendingRequest_.compare_exchange_strong(mine, 0);
  }
  return sent;
}

}  // namespace config_link
