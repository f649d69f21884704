// Start-up, the order registry, the client callback, the send gate and the
// small settings and queries of the order manager.
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <unordered_set>

#include "engine/access_key.h"
#include "engine/fixed_text.h"
#include "engine/order_manager_impl.h"
#include "platform/text_line.h"

namespace {

using platform::CopyCut;

// Upper limit on symbol length that ManualAdvise and ManualUnadvise share: 50 characters pass, 51
// are refused. Both log texts spell out the 50, so they have to change with it.
constexpr std::size_t kMaxAdviseSymbol = 50;

// The log prefix names the session log file: no folder separators, no
// parent references, no control characters.
bool IsSafeLogPrefix(const char* prefix) {
  // A missing prefix is accepted; Init then shows it as empty text in its parameter line.
  if (prefix == nullptr) return true;
  const std::string_view text(prefix);
  if (text.find_first_of("/\\") != std::string_view::npos) return false;
  // Two dots in a row are refused wherever they stand, so "a..b" fails while "a.b" passes.
  if (text.find("..") != std::string_view::npos) return false;
  return std::none_of(text.begin(), text.end(), [](char c) {
    // Where plain char is signed, a byte such as 0xE9 would compare as -23 and be taken for a
    // control character. The cast makes it 233, so letters beyond ASCII pass.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

const void* RecordOf(const CKXAutoTradingOrder* order) { return &order->Record(); }

// An order the manager lets go of while someone else still holds it may
// outlive the manager: from then on its destruction logs nowhere.
void Disown(const OrderRef& order) {
  // The test counts on the caller having moved its reference out of the container first. A count
  // of 1 then means that only the caller holds the order, which ends with the caller's reference
  // and may still log; a count of 2 or more means that someone else keeps it.
  if (order && order.use_count() > 1) order->SetLogOwner(nullptr);
}

}  // namespace

CKXExecutorOrderManagerImpl::CKXExecutorOrderManagerImpl(CKXExecutorOrderManager* handle,
                                                         std::shared_ptr<ILinkFactory> links)
    : handle_(handle), linkFactory_(std::move(links)) {}

// Links first (their threads may still enter the manager), then the orders
// and the book, then the log.
CKXExecutorOrderManagerImpl::~CKXExecutorOrderManagerImpl() {
  // Both flags are set before the links come down, so that a link thread still running during
  // TakeDownLinks already finds the manager stopping and the send gate shut.
  stoppingLinks_ = true;
  canSendOrders_ = false;
  TakeDownLinks();
  ReleaseOrdersAtTeardown();
  // The order map is already empty at this point, so this call has only the positions and the
  // pending orders left to clear. It can write to the log on failure, which is one reason why the
  // log is closed after it.
  FlushPositionAndOrderLists(false);
  log_.Close();
  // The whole buffer is wiped, not just the text in it, so that the password does not linger in
  // memory after the object is gone.
  platform::WipeBytes(executorLogonPassword_, sizeof executorLogonPassword_);
}

// Orders that someone else still holds (a snapshot chain the desk has not
// freed, a test) outlive the manager: they must not log to it any more.
void CKXExecutorOrderManagerImpl::ReleaseOrdersAtTeardown() {
  // Collects the references so that the orders are destroyed by the clear at the end, after the
  // three locks have been released and while the log is still open.
  std::vector<OrderRef> held;
  {
    // Lock order is order state, then map, then live list, as in FlushPositionAndOrderLists. Code
    // that takes several of them has to keep this order, or two threads could each wait for the
    // lock the other holds.
    platform::LockGuard state(orderStateLock_);
    platform::LockGuard map(orderMapLock_);
    platform::LockGuard live(liveListLock_);
    for (auto& entry : mapOrder_) held.push_back(std::move(entry.second));
    for (auto& entry : unactivated_) held.push_back(std::move(entry.second));
    for (auto& order : liveOrders_.TakeAll()) held.push_back(std::move(order));
    mapOrder_.clear();
    unactivated_.clear();
    // An order can be both in the map and on the live list and so be collected twice, which alone
    // gives a use count of 2. Sorting brings equal pointers together and unique leaves one of
    // each, so that a count above 1 below really means an outside holder.
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    for (const OrderRef& order : held) {
      if (order && order.use_count() > 1) order->SetLogOwner(nullptr);
    }
  }
  held.clear();
}

// ---------------------------------------------------------------------------
// Start-up, log, callback.

int CKXExecutorOrderManagerImpl::Init(OrderCallback callback, void* cookie, int bReqFullL1, int bECNTOB,
                                      const char* logPrefix, int bThinClient, int maxCrossPercentage) {
  // Both checks come before anything is stored, so a refused call returns 0 and leaves the manager
  // as it was.
  if (callback == nullptr) return 0;
  if (!IsSafeLogPrefix(logPrefix)) return 0;
  thinClient_ = bThinClient;
  // The callback and its cookie have to be stored before the log is opened, because a failure to
  // create the log folder is reported through them.
  callback_ = callback;
  cookie_ = cookie;
  // On a first start the log is not open yet, so the line this setter writes is dropped. That is
  // why the percentage is logged again at the end of Init.
  SetMaxCrossPercentage(maxCrossPercentage);
  reqFullL1_ = bReqFullL1;
  ecnTob_ = bECNTOB;

  // Only a folder failure ends the start-up. After any other result Init goes on, and the log
  // calls test for themselves whether the log is on.
  if (log_.Open(logPrefix) == SessionLog::OpenResult::kFolderFailed) {
    OrderEventInfo event = MakeEmptyEvent();
    SetEventText(event, "Log Dir Failed To Create");
    event.eventCode = 13;
    RaiseCallback(callback_kind::kLoginResult, nullptr, &event);
    return 0;
  }
  LogFormat('E', 'I', "Init Params: dCookie=%ld bReqFullL1=%d bECNTOB=%d LogPrefix=%s bThinClient=%d iMaxCrossPerc=%d",
            static_cast<long>(reinterpret_cast<std::intptr_t>(cookie)), bReqFullL1, bECNTOB,
            logPrefix ? logPrefix : "", bThinClient, maxCrossPercentage);
  WriteLog(thinClient_ ? "Thin Client Mode" : "Normal Client Mode", 'E', 'I');
  WriteLog("**New Session Started**", 'E', 'I');
  WriteLog(log_.FolderPath().c_str(), 'E', 'i');
  LogFormat('E', 'I', "KXOMan Ver %s", kVersionText);
  LogFormat('E', 'I', "Max Cross Percentage=%d", maxCrossPercentage_.load());
  return 1;
}

void CKXExecutorOrderManagerImpl::WriteLog(const char* text, char category, char level, int length) {
  // The file is opened by Init and closed by the destructor only, never while
  // other threads write, so the unlocked test is safe and spares the lock.
  if (!IsLogOn()) return;
  log_.Write(text, category, level, length);
}

void CKXExecutorOrderManagerImpl::LogFormat(char category, char level, const char* format, ...) {
  // Leaving here spares the formatting when the log is off, but the caller's arguments have been
  // evaluated by then. Costly ones need their own IsLogOn test, as in RemoveOrder.
  if (!IsLogOn()) return;
  va_list args;
  va_start(args, format);
  log_.WriteFormatV(category, level, format, args);
  va_end(args);
}

void CKXExecutorOrderManagerImpl::RaiseCallback(std::uint32_t kind, CKXAutoTradingOrder* order,
                                                OrderEventInfo* info) {
  // The events raised in this code are locals of the calling method, so the info pointer is good
  // only until the callback returns. The order pointer is null for events that concern no single
  // order.
  if (callback_ != nullptr) callback_(kind, cookie_, handle_, order, info);
}

void CKXExecutorOrderManagerImpl::NotifyText(const char* text) {
  if (callback_ == nullptr) return;
  OrderEventInfo event = MakeEmptyEvent();
  SetEventText(event, text);
  RaiseCallback(callback_kind::kText, nullptr, &event);
}

// Reuses the general event record: the value travels in the quantity field and text20 in the price
// field, while the message is optional. Event code 50 goes with each of these events.
void CKXExecutorOrderManagerImpl::NotifyValue(const char* text20, const char* message, std::uint32_t value) {
  if (callback_ == nullptr) return;
  OrderEventInfo event = MakeEmptyEvent();
  event.quantity = value;
  SetEventPrice(event, text20);
  if (message != nullptr) SetEventText(event, message);
  event.eventCode = 50;
  RaiseCallback(callback_kind::kValue, nullptr, &event);
}

// ---------------------------------------------------------------------------
// Order registry.

CKXAutoTradingOrder* CKXExecutorOrderManagerImpl::CreateOrderObject(const char* clientId) {
  platform::LockGuard map(orderMapLock_);
  char id[20];
  // A nonzero nextClientId_ means that the manager numbers the orders itself and the caller must
  // pass no id; with zero the caller must supply one. A call that mixes the two gets nullptr.
  if (nextClientId_ != 0) {
    if (clientId != nullptr) return nullptr;
    // Pads to eight digits, so 42 becomes "00000042". The number is used up even if the creation
    // fails further down, so ids can have gaps.
    std::snprintf(id, sizeof id, "%08u", static_cast<unsigned>(nextClientId_));
    ++nextClientId_;
  } else {
    if (clientId == nullptr) return nullptr;
    CopyCut(id, clientId);
  }
  // Only activated orders are compared. Two orders made under one id before either is activated
  // both pass, and ActivateOrder then lets the later activation take over the map entry.
  if (mapOrder_.find(std::string_view(id)) != mapOrder_.end()) return nullptr;

  OrderRef order = std::make_shared<CKXAutoTradingOrder>();
  order->SetLogOwner(this);
  LogFormat('E', 'I', "CreateOrderObject new CKXAutoTradingOrder %p(%p) %s", static_cast<const void*>(order.get()),
            RecordOf(order.get()), id);
  if (!order->SetClientId(id)) return nullptr;
  LogFormat('E', 'I', "%s Created CKXAutoTradingOrder %p(%p)", order->GetClientId(),
            static_cast<const void*>(order.get()), RecordOf(order.get()));
  // The raw pointer is taken before the reference is moved away, since it serves as the key and as
  // the return value. The entry in unactivated_ owns the order until it is activated or removed,
  // so the caller must not delete it.
  CKXAutoTradingOrder* made = order.get();
  unactivated_.emplace(made, std::move(order));
  return made;
}

int CKXExecutorOrderManagerImpl::ActivateOrder(CKXAutoTradingOrder* order) {
  if (order == nullptr || !order->HasRecord()) return 0;
  // Turns the raw pointer into a shared reference. This fails for an order that no shared pointer
  // owns, for example one on the stack, and such an order is refused.
  OrderRef ref = order->weak_from_this().lock();
  if (!ref) {
    // Only orders this manager made or adopted can go into the map.
    LogFormat('E', 'J', "ActivateOrder %s CKXAutoTradingOrder %p(%p) Not Managed", order->GetClientId(),
              static_cast<const void*>(order), RecordOf(order));
    return 0;
  }
  // Declared ahead of the lock guards, so it is destroyed after them: if this was the last
  // reference to the replaced order, its destructor runs with both locks released.
  OrderRef displaced;
  platform::LockGuard state(orderStateLock_);
  platform::LockGuard map(orderMapLock_);
  // Taken before the insertion, so the log gives the old size: adding a fourth order logs Total 3.
  const int total = static_cast<int>(mapOrder_.size());
  auto entry = mapOrder_.find(std::string_view(order->GetClientId()));
  if (entry == mapOrder_.end()) {
    mapOrder_.emplace(order->GetClientId(), ref);
    LogFormat('E', 'I', "ActivateOrder %s Added CKXAutoTradingOrder %p(%p) to mapOrder Total %d", order->GetClientId(),
              static_cast<const void*>(order), RecordOf(order), total);
  } else {
    displaced = std::exchange(entry->second, ref);
    Disown(displaced);
    LogFormat('E', 'I', "ActivateOrder %s Exists CKXAutoTradingOrder %p(%p) in mapOrder Total %d",
              order->GetClientId(), static_cast<const void*>(order), RecordOf(order), total);
  }
  order->SetActivated(1);
  // The map holds its own reference by now, so dropping the one from creation cannot destroy the
  // order.
  unactivated_.erase(order);
  return 1;
}

int CKXExecutorOrderManagerImpl::RemoveOrder(CKXAutoTradingOrder* order) {
  if (order == nullptr || !order->HasRecord()) return 0;
  // Keeps the order alive to the end of the method, because the log line still reads its record
  // after the map entry is gone. As it is declared before the guards, the last release happens
  // outside the locks.
  OrderRef dropped;
  platform::LockGuard state(orderStateLock_);
  platform::LockGuard map(orderMapLock_);
  if (nextClientId_ == 0) return 0;
  // An order that was never activated is not in the map, only among the unactivated ones. The
  // answer is 1 even if it is not found there either.
  if (!order->IsActivated()) {
    LogFormat('E', 'I', "Remove Order %s CKXAutoTradingOrder %p(%p). Not activated", order->GetClientId(),
              static_cast<const void*>(order), RecordOf(order));
    auto made = unactivated_.find(order);
    if (made != unactivated_.end()) {
      dropped = std::move(made->second);
      unactivated_.erase(made);
      Disown(dropped);
    }
    return 1;
  }
  char id[10];
  CopyCut(id, order->GetClientId(), 9);
  // The line gives the map's size before the removal.
  const int total = static_cast<int>(mapOrder_.size());
  // Only this very object is taken out: another object under the same id
  // (one that displaced it) stays in the map.
  auto entry = mapOrder_.find(std::string_view(id));
  const bool removed = entry != mapOrder_.end() && entry->second.get() == order;
  if (removed) {
    dropped = std::move(entry->second);
    mapOrder_.erase(entry);
    Disown(dropped);
  }
  // The line is put together only when it is written (it used to cost a
  // snprintf and a std::string on every removal, log on or off).
  if (IsLogOn()) {
    platform::TextLine<200> line;
    line.Text("Remove Order ").Text(id).Text(" CKXAutoTradingOrder ").Pointer(order).Char('(')
        .Pointer(RecordOf(order)).Text(") from mapOrder Total ").Number(total);
    line.Text(removed ? " Deleted" : " Not deleted (not found)");
    WriteLog(line.CString(), 'E', 'I', static_cast<int>(line.Size()));
  }
  return removed ? 1 : 0;
}

CKXAutoTradingOrder* CKXExecutorOrderManagerImpl::FindOrder(const char* clientId) const {
  // As FindOrderRef, without taking (and dropping) a reference on the way.
  if (clientId == nullptr || clientId[0] == '\0') return nullptr;
  platform::LockGuard map(orderMapLock_);
  auto entry = mapOrder_.find(std::string_view(clientId));
  // The map lock ends with this method, so the bare pointer is good only while something else
  // keeps the order. A caller that must survive a removal by another thread needs FindOrderRef.
  return entry == mapOrder_.end() ? nullptr : entry->second.get();
}

OrderRef CKXExecutorOrderManagerImpl::FindOrderRef(const char* clientId) const {
  if (clientId == nullptr || clientId[0] == '\0') return nullptr;
  platform::LockGuard map(orderMapLock_);
  auto entry = mapOrder_.find(std::string_view(clientId));
  return entry == mapOrder_.end() ? nullptr : entry->second;
}

CKXAutoTradingOrder* CKXExecutorOrderManagerImpl::FindOrderByExecutorId(const char* executorOrderId,
                                                                         std::uint32_t quantity) const {
  if (executorOrderId == nullptr) return nullptr;
  platform::LockGuard state(orderStateLock_);
  platform::LockGuard map(orderMapLock_);
  // A linear search that ignores case and returns the first match in map order. A quantity of 0
  // matches any order; with 300, an order with the right id but a quantity of 200 is passed over.
  for (const auto& entry : mapOrder_) {
    const CKXAutoTradingOrder& order = *entry.second;
    if (strcasecmp(order.GetExecutorOrderId(), executorOrderId) != 0) continue;
    if (quantity != 0 && order.GetQuantity() != quantity) continue;
    return entry.second.get();
  }
  return nullptr;
}

OrderRef CKXExecutorOrderManagerImpl::AdoptOrder(const char* clientId, const char* onBehalfOf) {
  platform::LockGuard state(orderStateLock_);
  platform::LockGuard map(orderMapLock_);
  OrderRef order = std::make_shared<CKXAutoTradingOrder>();
  order->SetLogOwner(this);
  order->SetClientId(clientId);
  order->SetOnBehalfOf(onBehalfOf);
  LogFormat('E', 'I', "ConvertOrderFromExecutor new CKXAutoTradingOrder %p(%p) %s",
            static_cast<const void*>(order.get()), RecordOf(order.get()), order->GetClientId());
  // ActivateOrder takes the same two locks again, so they must allow a second entry by the same
  // thread. Holding them from the start keeps other threads from seeing the new order half set up
  // under these locks.
  ActivateOrder(order.get());
  return order;
}

void CKXExecutorOrderManagerImpl::LiveRemove(CKXAutoTradingOrder* order) {
  if (order == nullptr || !order->HasRecord()) return;
  // Receives the reference that the live list gives up. It outlives both guards, so an order whose
  // last holder was the list is destroyed only after the locks are free.
  OrderRef leaving;
  platform::LockGuard state(orderStateLock_);
  LogFormat('E', 'I', "%s Live Remove", order->GetClientId());
  try {
    platform::LockGuard live(liveListLock_);
    leaving = liveOrders_.RemoveAll(order);
  } catch (...) {
    WriteLog("UpdateOrder Error 2", 'P', 'I');
  }
}

// Changes to the remaining quantity of a live order should come through here, because a direct
// change on the order would leave the live list without its mark. The value is written first, then
// the list is told under its own lock.
void CKXExecutorOrderManagerImpl::SetRemaining(CKXAutoTradingOrder& order, std::uint32_t remaining) {
  order.SetRemaining(remaining, InternalAccessKey());
  platform::LockGuard live(liveListLock_);
  liveOrders_.MarkChanged(order);
}

bool CKXExecutorOrderManagerImpl::IsLive(const CKXAutoTradingOrder* order) const {
  platform::LockGuard live(liveListLock_);
  return liveOrders_.Contains(order);
}

LiveOrderNode* CKXExecutorOrderManagerImpl::GetLiveOrders() {
  platform::LockGuard state(orderStateLock_);
  platform::LockGuard live(liveListLock_);
  LiveOrderNode* first = nullptr;
  // Points at the link to fill next: first the head, then the next field of the newest node. This
  // keeps list order without a special case for the first node, and an empty list gives nullptr.
  LiveOrderNode** link = &first;
  for (const OrderRef& order : liveOrders_) {
    auto* node = new LiveOrderNode;
    node->order = order.get();
    // The reference keeps the order alive for as long as the chain exists, even if it leaves the
    // manager meanwhile. The caller has to hand the chain to FreeLiveOrders to let go.
    node->keepAlive = order;
    *link = node;
    link = &node->next;
  }
  return first;
}

void CKXExecutorOrderManagerImpl::FreeLiveOrders(LiveOrderNode* chain) {
  while (chain != nullptr) {
    // Read before the delete, as the node is gone afterwards. Deleting a node also drops its hold
    // on the order, which can be the last one.
    LiveOrderNode* next = chain->next;
    delete chain;
    chain = next;
  }
}

std::size_t CKXExecutorOrderManagerImpl::LiveOrderCount() const {
  platform::LockGuard live(liveListLock_);
  return liveOrders_.size();
}

// Orders leave the map here; one still queued for sending, being converted
// or on the live list stays alive until that reference goes.
void CKXExecutorOrderManagerImpl::FlushPositionAndOrderLists(bool keepLive) {
  platform::LockGuard state(orderStateLock_);
  try {
    // Each of the three parts has its own lock and its own catch, so a failure in one is logged
    // and the others are still cleared. The order state lock covers all of them.
    platform::LockGuard positions(positionsLock_);
    openPositions_.clear();
  } catch (...) {
    WriteLog("{FlushPositionAndOrderLists} Error in clearing OpenPositionsMap", 'E', 'J');
  }
  try {
    platform::LockGuard pending(pendingOrderLock_);
    pendingOrders_.clear();
  } catch (...) {
    WriteLog("{FlushPositionAndOrderLists} Error in clearing PendingOrderMap", 'E', 'J');
  }
  // Declared outside the try block, so the released orders are destroyed after the map lock is
  // dropped, though still under the order state lock.
  std::vector<OrderRef> released;
  try {
    platform::LockGuard map(orderMapLock_);
    // Stays empty when keepLive is false, so the loop below then releases every order. Otherwise
    // the set answers each membership test without another walk of the live list.
    std::unordered_set<const CKXAutoTradingOrder*> live;
    if (keepLive) {
      platform::LockGuard liveList(liveListLock_);
      for (const OrderRef& order : liveOrders_) live.insert(order.get());
    }
    OrderMap kept;
    for (auto& entry : mapOrder_) {
      if (live.count(entry.second.get()) != 0) {
        kept.emplace(entry.first, std::move(entry.second));
      } else {
        released.push_back(std::move(entry.second));
      }
    }
    mapOrder_.swap(kept);
    for (const OrderRef& order : released) Disown(order);
  } catch (...) {
    WriteLog("{FlushPositionAndOrderLists} Error in clearing LiveOrderMap", 'E', 'J');
  }
}

int CKXExecutorOrderManagerImpl::GetPendingOrders(std::vector<PendingOrderRecord>& list) const {
  // The caller's list is replaced, not extended, and the count returned is its new size.
  list.clear();
  platform::LockGuard pending(pendingOrderLock_);
  for (const auto& entry : pendingOrders_) list.push_back(entry.second);
  return static_cast<int>(list.size());
}

void CKXExecutorOrderManagerImpl::LogOpenOrders(const char* symbol) {
  if (!IsLogOn()) return;
  platform::LockGuard state(orderStateLock_);
  WriteLog("Begin Log Open Orders", 'E', 'F');
  if (symbol != nullptr) WriteLog(symbol, 'E', 'F');
  {
    platform::LockGuard live(liveListLock_);
    for (const OrderRef& order : liveOrders_) {
      // A null symbol selects all live orders; otherwise the match is exact, including case.
      if (symbol != nullptr && std::strcmp(order->GetSymbol(), symbol) != 0) continue;
      LogFormat('E', 'F', "%s %s Floating %d Remaining %d", order->GetClientId(), order->GetSymbol(),
                static_cast<int>(order->GetQuantity()), static_cast<int>(order->GetRemaining()));
    }
  }
  WriteLog("End Log Open Orders", 'E', 'F');
}

void CKXExecutorOrderManagerImpl::LogOpenPositions() {
  if (!IsLogOn()) return;
  WriteLog("Begin Log Open Positions", 'L', 'P');
  {
    platform::LockGuard positions(positionsLock_);
    for (const auto& [symbol, lots] : std::as_const(openPositions_)) {
      if (IsTestSymbol(symbol.c_str()) || symbol.front() == '/') continue;
      for (const PositionLot& lot : lots) {
        // Only lots with a zero overnight field are listed, so a symbol held solely in other lots
        // leaves no line.
        if (lot.overnight != 0) continue;
        LogFormat('L', 'P', "Pos Symbol=%s Price=%s Qty=%d", symbol.c_str(), lot.price, lot.quantity);
      }
    }
  }
  WriteLog("End Log Open Positions", 'L', 'P');
}

// ---------------------------------------------------------------------------
// Customer, user, settings.

void CKXExecutorOrderManagerImpl::SetBrokerMode(const char* brokerName) {
  brokerMode_ = 1;
  CopyCut(brokerName_, brokerName);
  CopyCut(orderSourceCode_, "BO");
  // This flag and the next are two of the conditions of the send gate. Broker mode sets them
  // itself, and the gate has to be worked out again after both; it still waits for the links and
  // the other conditions.
  adminHistoryReceived_ = 1;
  autoTradingApproved_ = 1;
  UpdateCanSendOrders();
  oddLotsPermitted_ = 1;
}

void CKXExecutorOrderManagerImpl::SetCurrentCustomer(const char* account) {
  // An account of six characters is accepted, one of seven is ignored and the previous selection
  // stays.
  if (account == nullptr || std::strlen(account) > 6) return;
  platform::LockGuard state(orderStateLock_);
  platform::LockGuard positions(positionsLock_);
  platform::LockGuard map(orderMapLock_);
  CopyCut(selectedAccount_, account);
  auto customer = customers_.find(std::string_view(account));
  // An unknown account stays selected, but with no buying power.
  if (customer == customers_.end()) {
    buyingPower_ = 0;
    buyingPowerBase_ = 0;
    return;
  }
  buyingPower_ = customer->second.buyingPower;
  buyingPowerBase_ = customer->second.buyingPower;
  customerCode_ = customer->second.customerCode;
  SetFirmId(customer->second.firmId);
}

void CKXExecutorOrderManagerImpl::SetFirmId(const char* text) {
  if (text == nullptr) return;
  // Written under both the order state lock (the packet writer reads it
  // there) and the links mutex (the quote queries read it there).
  platform::LockGuard state(orderStateLock_);
  {
    std::lock_guard links(linksMutex_);
    CopyCut(firmId_, text);
  }
  // Reading the firm id here needs only the order state lock, because a writer must hold both
  // locks. The links mutex is already free, so the log is not written under it.
  LogFormat('E', 'W', "Firm ID set to: %s", firmId_);
}

void CKXExecutorOrderManagerImpl::SetMaxCrossPercentage(int n) {
  // The exchange sets the new value and fetches the old one in one step, so the logged pair stays
  // right when two threads set it at once.
  const int old = maxCrossPercentage_.exchange(n);
  LogFormat('E', 'I', "Max Cross Percentage=%d Old=%d", n, old);
}

const char* CKXExecutorOrderManagerImpl::GetCustomerAccount() const { return brokerMode_ ? selectedAccount_ : ""; }

const char* CKXExecutorOrderManagerImpl::GetBrokerLogin() const { return brokerMode_ ? brokerName_ : nullptr; }

void CKXExecutorOrderManagerImpl::UpdateCanSendOrders() {
  bool linksPresent = false;
  {
    // The three links are read together under their mutex, which is released before the gate is
    // changed and the log written.
    std::lock_guard links(linksMutex_);
    linksPresent = executorLink_ && configServerLink_ && quoteLink_;
  }
  const bool ready = callback_ != nullptr && linksPresent && tradingEnabled_ && adminHistoryReceived_ &&
                     autoTradingApproved_ && quoteLinkReady_;
  // Expects the opposite of the wanted state, so the exchange succeeds only on a real change. With
  // ready true and the gate at 0 it becomes 1 and is logged; if it is already 1 the exchange fails
  // and nothing is logged twice.
  std::int32_t expected = ready ? 0 : 1;
  if (!canSendOrders_.compare_exchange_strong(expected, ready ? 1 : 0)) return;
  if (ready) {
    WriteLog("Can Send Orders Set To TRUE: Everything Inited.\n", 'E', 'I');
  } else {
    WriteLog("Can Send Orders Set To FALSE.\n", 'E', 'W');
  }
}

int CKXExecutorOrderManagerImpl::ManualAdvise(const char* symbol) {
  if (symbol == nullptr) return -1;
  if (std::strchr(symbol, '*') != nullptr) {
    WriteLog("Advise Rej:Wildcard in Symbol", 'E', 'J');
    return -1;
  }
  // The local shared reference keeps the quote link alive through the calls below, even if the
  // manager lets go of it meanwhile.
  const std::shared_ptr<IQuoteSource> quotes = QuoteLink();
  if (!quotes) return -1;
  if (std::strlen(symbol) > kMaxAdviseSymbol) {
    WriteLog("Advise Rej:Symbol Name > 50 chars", 'E', 'J');
    return -1;
  }
  const std::string name(symbol);
  // For a symbol starting with '!' the option information is requested before the symbol is
  // advised.
  if (name.front() == '!') quotes->RequestOptionInfo(name);
  const int result = quotes->Advise(name, brokerMode_ != 0);
  LogFormat('E', 'I', "Manual Advise: %s Result/Count=%d", symbol, result);
  return result;
}

int CKXExecutorOrderManagerImpl::ManualUnadvise(const char* symbol) {
  const std::shared_ptr<IQuoteSource> quotes = QuoteLink();
  if (!quotes || symbol == nullptr) return -1;
  if (std::strlen(symbol) > kMaxAdviseSymbol) {
    WriteLog("Unadvise Rej:Symbol Name > 50 chars", 'E', 'J');
    return -1;
  }
  const int result = quotes->UnAdviseSymbolL1(symbol, true);
  // A result of 0 is logged as the quote being removed; any other value is logged as it stands.
  // Both go back to the caller.
  if (result != 0) {
    LogFormat('E', 'I', "Manual Unadvise: %s Result/Count=%d", symbol, result);
  } else {
    LogFormat('E', 'I', "Manual Unadvise: %s Quote Removed", symbol);
  }
  return result;
}

bool CKXExecutorOrderManagerImpl::FirmIdSupported() const {
  platform::LockGuard map(orderMapLock_);
  // A single short customer record is enough to make the answer false.
  return shortCustomerRecords_ == 0;
}

std::string CKXExecutorOrderManagerImpl::MarketsText() const {
  platform::LockGuard map(orderMapLock_);
  // Returns a copy made under the lock, so the caller's text does not change when the manager's is
  // replaced. The two methods below do the same.
  return marketsText_;
}

std::string CKXExecutorOrderManagerImpl::OtcMarketsText() const {
  platform::LockGuard map(orderMapLock_);
  return otcMarketsText_;
}

std::vector<std::string> CKXExecutorOrderManagerImpl::ShortableSymbols() const {
  platform::LockGuard map(orderMapLock_);
  return shortableSymbols_;
}

// ---------------------------------------------------------------------------
// Quote queries, forwarded to the quote link; with none, empty or 0.

namespace {

// The fallback value fixes the result type, so callers pass std::string(), 0.0 or '\0' to match
// their query. The null test has to precede the query, because building a std::string from a null
// pointer is undefined.
template <typename Result, typename Query>
Result AskQuoteLink(const std::shared_ptr<IQuoteSource>& quotes, const char* symbol, Result none, Query query) {
  if (!quotes || symbol == nullptr) return none;
  return query(*quotes, std::string(symbol));
}

}  // namespace

std::string CKXExecutorOrderManagerImpl::GetAskText(const char* symbol) const {
  return AskQuoteLink(QuoteLink(), symbol, std::string(),
                      [](IQuoteSource& q, const std::string& s) { return q.AskText(s); });
}

std::string CKXExecutorOrderManagerImpl::GetBidText(const char* symbol) const {
  return AskQuoteLink(QuoteLink(), symbol, std::string(),
                      [](IQuoteSource& q, const std::string& s) { return q.BidText(s); });
}

std::string CKXExecutorOrderManagerImpl::GetLastTrade(const char* symbol) const {
  return AskQuoteLink(QuoteLink(), symbol, std::string(),
                      [](IQuoteSource& q, const std::string& s) { return q.LastTrade(s); });
}

std::string CKXExecutorOrderManagerImpl::GetDescription(const char* symbol) const {
  return AskQuoteLink(QuoteLink(), symbol, std::string(),
                      [](IQuoteSource& q, const std::string& s) { return q.Description(s); });
}

// The fallback 0 cannot be told apart from a 0 that the link itself returns; the other numeric
// queries with a zero fallback share this.
int CKXExecutorOrderManagerImpl::GetTradingState(const char* symbol) const {
  return AskQuoteLink(QuoteLink(), symbol, 0,
                      [](IQuoteSource& q, const std::string& s) { return q.TradingState(s); });
}

char CKXExecutorOrderManagerImpl::GetListingCode(const char* symbol) const {
  return AskQuoteLink(QuoteLink(), symbol, '\0',
                      [](IQuoteSource& q, const std::string& s) { return q.ListingCode(s); });
}

// False can mean that the link does not know the symbol, or that there was no link to ask.
bool CKXExecutorOrderManagerImpl::IsSymbolKnown(const char* symbol) const {
  return AskQuoteLink(QuoteLink(), symbol, false,
                      [](IQuoteSource& q, const std::string& s) { return q.IsKnown(s); });
}

double CKXExecutorOrderManagerImpl::GetMarginFigure(const char* symbol) const {
  std::string firm;
  {
    // The firm id is copied under the mutex that its writer holds, and the mutex is released
    // before the link is queried. The lambda may refer to the local copy because it runs before
    // this method returns.
    std::lock_guard links(linksMutex_);
    firm = firmId_;
  }
  // Unlike the other queries, this one falls back to 100.0, not 0, when there is no link or no
  // symbol.
  return AskQuoteLink(QuoteLink(), symbol, 100.0,
                      [&firm](IQuoteSource& q, const std::string& s) { return q.MarginFigure(s, firm); });
}

int CKXExecutorOrderManagerImpl::GetContractFigure(const char* symbol) const {
  return AskQuoteLink(QuoteLink(), symbol, 0,
                      [](IQuoteSource& q, const std::string& s) { return q.ContractFigure(s); });
}

std::string CKXExecutorOrderManagerImpl::GetStrikeText(const char* symbol) const {
  return AskQuoteLink(QuoteLink(), symbol, std::string(),
                      [](IQuoteSource& q, const std::string& s) { return q.StrikeText(s); });
}

double CKXExecutorOrderManagerImpl::GetStrikeValue(const char* symbol) const {
  return AskQuoteLink(QuoteLink(), symbol, 0.0,
                      [](IQuoteSource& q, const std::string& s) { return q.StrikeValue(s); });
}

std::string CKXExecutorOrderManagerImpl::GetReferencePrice(const char* symbol) const {
  return AskQuoteLink(QuoteLink(), symbol, std::string(),
                      [](IQuoteSource& q, const std::string& s) { return q.ReferencePrice(s); });
}
