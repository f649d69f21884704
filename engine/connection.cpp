// The manager's side of the link connection sequence: making and connecting
// the executor link, the login id and the executor logon password, what the
// links report (a drop, the quote link's readiness, option information), and
// the link pointers themselves. The steps that start the configuration
// server and the quote server live in links/ and move the pointers through
// the operations here.
//
// The link pointers are guarded by linksMutex_ and nothing else is taken
// under it: each operation copies the pointer it needs and uses the copy.
// A link is destroyed only on a thread other than its own (its destructor
// joins its threads), and never while a manager lock is held.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <memory>
#include <utility>
#include <vector>

#include "engine/fixed_text.h"
#include "engine/order_manager_impl.h"

namespace {

using platform::CopyCut;
using platform::WipeBytes;

constexpr std::size_t kMaxLoginId = 7;
constexpr std::size_t kMaxExecutorPassword = 10;
constexpr std::size_t kMaxExecutorId = 15;
constexpr char kQuoteLinkDroppedCode = 4;
constexpr int kPasswordChanged = 40;


}  // namespace

void CKXExecutorOrderManagerImpl::ReportLoginResult(char eventCode, const char* text, std::uint32_t quantity) {
  OrderEventInfo event = MakeEmptyEvent();
  event.eventCode = eventCode;
  event.quantity = quantity;
  SetEventText(event, text);
  RaiseCallback(callback_kind::kLoginResult, nullptr, &event);
}

int CKXExecutorOrderManagerImpl::ConnectExecutor(bool reuse) {
  std::vector<std::shared_ptr<IExecutorLink>> retired;
  std::shared_ptr<IExecutorLink> previous;
  {
    std::lock_guard links(linksMutex_);
    if (reuse && executorLink_) return 1;
    retired.swap(retiredExecutorLinks_);
    previous = std::move(executorLink_);
  }
  if (previous) previous->SetStopping();
  previous.reset();
  retired.clear();

  std::shared_ptr<IExecutorLink> link = linkFactory_ ? linkFactory_->MakeExecutorLink() : nullptr;
  if (!link) {
    canSendOrders_ = false;
    ReportLoginResult(7, "Executor Con Failed");
    WriteLog("Executor Con Failed", 'E', 'J');
    return 0;
  }
  stoppingLinks_ = false;
  {
    std::lock_guard links(linksMutex_);
    executorLink_ = link;
  }

  char address[48];
  std::snprintf(address, sizeof address, "%s %d", executorAddress_, static_cast<int>(executorPort_));
  LogonPassword password;
  CopyExecutorLogonPassword(password);
  if (link->Connect(address, handle_, loginId_, password.text, orderSourceCode_, kVersionText)) {
    if (const std::shared_ptr<IConfigServerLink> config = ConfigServerLink()) {
      const std::string notice = std::string("C|") + loginId_ + "|E|" + executorAddress_ + "@";
      config->SendMsg(notice.c_str(), true);
    }
    UpdateCanSendOrders();
    return 1;
  }

  link->SetStopping();
  canSendOrders_ = false;
  const std::string failure = std::string("Executor Con Failed: ") + address;
  ReportLoginResult(7, failure.c_str());
  WriteLog(failure.c_str(), 'E', 'J');
  {
    std::lock_guard links(linksMutex_);
    if (executorLink_ == link) executorLink_.reset();
  }
  link.reset();
  return 0;
}

void CKXExecutorOrderManagerImpl::SetLoginId(const char* loginId) {
  char upper[sizeof loginId_];
  CopyCut(upper, loginId, kMaxLoginId);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  CopyCut(loginId_, upper);
  if (loginId != nullptr && std::strcmp(upper, loginId) != 0) {
    OrderEventInfo event = MakeEmptyEvent();
    SetEventText(event, "Lower Case LoginName Changed.");
    RaiseCallback(callback_kind::kBuyingPowerMaxed, nullptr, &event);
    WriteLog("Lower Case LoginName Changed", 'E', 'W');
  }
}

void CKXExecutorOrderManagerImpl::SetExecutorLogonPassword(const char* password) {
  std::lock_guard links(linksMutex_);
  WipeBytes(executorLogonPassword_, sizeof executorLogonPassword_);
  CopyCut(executorLogonPassword_, password, kMaxExecutorPassword);
}

void CKXExecutorOrderManagerImpl::CopyExecutorLogonPassword(LogonPassword& copy) const {
  std::lock_guard links(linksMutex_);
  std::memcpy(copy.text, executorLogonPassword_, sizeof copy.text);
}

void CKXExecutorOrderManagerImpl::ForgetExecutorLogonPassword() {
  std::lock_guard links(linksMutex_);
  WipeBytes(executorLogonPassword_, sizeof executorLogonPassword_);
}

void CKXExecutorOrderManagerImpl::SetExecutorAddress(const char* address, std::uint32_t port) {
  CopyCut(executorAddress_, address);
  executorPort_ = port;
}

bool CKXExecutorOrderManagerImpl::IsExecutorConnected() const {
  const std::shared_ptr<IExecutorLink> link = ExecutorLink();
  return link && link->IsConnected();
}

// At logout: the link sends LOGOUT and stops on its own; it is destroyed
// with the manager or at the next connection.
void CKXExecutorOrderManagerImpl::DisconnectExecutor() {
  canSendOrders_ = false;
  stoppingLinks_ = true;
  std::vector<std::shared_ptr<IExecutorLink>> retired;
  std::shared_ptr<IExecutorLink> link;
  {
    std::lock_guard links(linksMutex_);
    retired.swap(retiredExecutorLinks_);
    link = executorLink_;
  }
  if (link) {
    link->Logout();
    link->SetStopping();
  }
  retired.clear();
}

// Runs on the dropped link's own receive thread: the link is closed and set
// aside here, and destroyed later by its owner on another thread.
void CKXExecutorOrderManagerImpl::SetAllowedServerAddresses(std::string_view list) {
  std::vector<std::string> addresses;
  while (!list.empty()) {
    const std::size_t end = list.find_first_of(", ");
    const std::string_view address = list.substr(0, end);
    if (!address.empty()) addresses.emplace_back(address);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
  }
  std::lock_guard allowed(allowedAddressesMutex_);
  allowedServerAddresses_ = std::move(addresses);
}

bool CKXExecutorOrderManagerImpl::IsAllowedServerAddress(std::string_view address) const {
  std::lock_guard allowed(allowedAddressesMutex_);
  return allowedServerAddresses_.empty() ||
         std::find(allowedServerAddresses_.begin(), allowedServerAddresses_.end(), address) !=
             allowedServerAddresses_.end();
}

void CKXExecutorOrderManagerImpl::SetLinkTls(ServerLink link, const platform::TlsClientOptions& options) {
  std::lock_guard guard(linkTlsMutex_);
  linkTls_[static_cast<int>(link)] = options;
}

platform::TlsClientOptions CKXExecutorOrderManagerImpl::LinkTls(ServerLink link) const {
  std::lock_guard guard(linkTlsMutex_);
  return linkTls_[static_cast<int>(link)];
}

void CKXExecutorOrderManagerImpl::OnExecutorDropped(const IExecutorLink* dropped) {
  const std::shared_ptr<IExecutorLink> link = ExecutorLink();
  if (dropped == nullptr || link.get() != dropped) {
    WriteLog("Executor Socket Dropped: Not The Current Link, Ignored", 'E', 'W');
    return;
  }
  canSendOrders_ = false;
  link->Close();
  if (!stoppingLinks_) {
    OrderEventInfo event = MakeEmptyEvent();
    SetEventText(event, "Executor Socket Dropped.");
    event.eventCode = 3;
    RaiseCallback(callback_kind::kLinkDropped, nullptr, &event);
  }
  std::lock_guard links(linksMutex_);
  if (executorLink_ == link) {
    retiredExecutorLinks_.push_back(std::move(executorLink_));
    executorLink_.reset();
  }
}

// A changed password of the logged-in user is the one the next executor and
// quote server logons of the session carry.
int CKXExecutorOrderManagerImpl::ChangePassword(const char* user, const char* oldPassword, const char* newPassword) {
  const std::shared_ptr<IConfigServerLink> link = ConfigServerLink();
  if (!link) return -1;
  const int result = link->ChangePassword(user, oldPassword, newPassword);
  if (result == kPasswordChanged && user != nullptr && newPassword != nullptr && strcasecmp(user, loginId_) == 0) {
    SetExecutorLogonPassword(newPassword);
  }
  return result;
}

void CKXExecutorOrderManagerImpl::OnQuoteLinkReady() {
  quoteLinkReady_ = 1;
  UpdateCanSendOrders();
  RaiseCallback(callback_kind::kQuoteLinkReady, nullptr, nullptr);
  if (const std::shared_ptr<IConfigServerLink> config = ConfigServerLink()) {
    const std::string notice = std::string("C|") + loginId_ + "|Q|" + quoteServerAddress_ + "@";
    config->SendMsg(notice.c_str(), true);
  }
}

// Runs on the dropped link's receive thread, under the link's lock.
void CKXExecutorOrderManagerImpl::OnQuoteLinkDropped() {
  quoteLinkReady_ = 0;
  {
    std::lock_guard links(linksMutex_);
    if (quoteLink_) retiredQuoteLinks_.push_back(std::move(quoteLink_));
    quoteLink_.reset();
  }
  UpdateCanSendOrders();
  OrderEventInfo event = MakeEmptyEvent();
  event.eventCode = kQuoteLinkDroppedCode;
  SetEventText(event, "QuoteSvr Socket Dropped.");
  RaiseCallback(callback_kind::kLinkDropped, nullptr, &event);
}

// An option's underlying is quoted too.
void CKXExecutorOrderManagerImpl::OnOptionInfo(const char* symbol, const char* root) {
  if (symbol == nullptr || symbol[0] != '!' || root == nullptr) return;
  if (const std::shared_ptr<IQuoteSource> quotes = QuoteLink()) quotes->Advise(root, brokerMode_ != 0);
}

bool CKXExecutorOrderManagerImpl::IsConfigServerUp() const {
  const std::shared_ptr<IConfigServerLink> config = ConfigServerLink();
  if (!config) return false;
  const int state = config->LoginState();
  return state == 1 || state == 2;
}

std::shared_ptr<IExecutorLink> CKXExecutorOrderManagerImpl::ExecutorLink() const {
  std::lock_guard links(linksMutex_);
  return executorLink_;
}

std::shared_ptr<IConfigServerLink> CKXExecutorOrderManagerImpl::ConfigServerLink() const {
  std::lock_guard links(linksMutex_);
  return configServerLink_;
}

std::shared_ptr<IQuoteSource> CKXExecutorOrderManagerImpl::QuoteLink() const {
  std::lock_guard links(linksMutex_);
  return quoteLink_;
}

std::shared_ptr<IConfigServerLink> CKXExecutorOrderManagerImpl::ExchangeConfigServerLink(
    std::shared_ptr<IConfigServerLink> link) {
  std::lock_guard links(linksMutex_);
  return std::exchange(configServerLink_, std::move(link));
}

void CKXExecutorOrderManagerImpl::ResetConfigServerLinkIf(const std::shared_ptr<IConfigServerLink>& link) {
  std::lock_guard links(linksMutex_);
  if (configServerLink_ == link) configServerLink_.reset();
}

bool CKXExecutorOrderManagerImpl::TakeRetiredQuoteLinksIfNone(std::vector<std::shared_ptr<IQuoteSource>>& retired) {
  std::lock_guard links(linksMutex_);
  if (quoteLink_ != nullptr) return false;
  retired.swap(retiredQuoteLinks_);
  return true;
}

void CKXExecutorOrderManagerImpl::SetQuoteLinkPointer(std::shared_ptr<IQuoteSource> link) {
  std::lock_guard links(linksMutex_);
  quoteLink_ = std::move(link);
}

void CKXExecutorOrderManagerImpl::ResetQuoteLinkIf(const std::shared_ptr<IQuoteSource>& link) {
  std::lock_guard links(linksMutex_);
  if (quoteLink_ == link) quoteLink_.reset();
}

bool CKXExecutorOrderManagerImpl::MarkQuoteLinkReadyIf(const std::shared_ptr<IQuoteSource>& link) {
  std::lock_guard links(linksMutex_);
  if (quoteLink_ != link) return false;
  quoteLinkReady_ = 1;
  return true;
}

void CKXExecutorOrderManagerImpl::InstallExecutorLink(std::shared_ptr<IExecutorLink> link) {
  std::shared_ptr<IExecutorLink> previous;
  {
    std::lock_guard links(linksMutex_);
    previous = std::exchange(executorLink_, std::move(link));
  }
  if (previous) previous->SetStopping();
  previous.reset();
  UpdateCanSendOrders();
}

void CKXExecutorOrderManagerImpl::InstallConfigServerLink(std::shared_ptr<IConfigServerLink> link) {
  std::shared_ptr<IConfigServerLink> previous;
  {
    std::lock_guard links(linksMutex_);
    previous = std::exchange(configServerLink_, std::move(link));
  }
  previous.reset();
  UpdateCanSendOrders();
}

void CKXExecutorOrderManagerImpl::InstallQuoteLink(std::shared_ptr<IQuoteSource> link, bool ready) {
  std::shared_ptr<IQuoteSource> previous;
  {
    std::lock_guard links(linksMutex_);
    previous = std::exchange(quoteLink_, std::move(link));
  }
  previous.reset();
  quoteLinkReady_ = ready ? 1 : 0;
  UpdateCanSendOrders();
}

void CKXExecutorOrderManagerImpl::SetQuoteLinkReady(bool ready) {
  quoteLinkReady_ = ready ? 1 : 0;
  UpdateCanSendOrders();
}

void CKXExecutorOrderManagerImpl::RecordExecutorId(const char* id) {
  const std::string text = id ? std::string(id, strnlen(id, kMaxExecutorId)) : std::string();
  std::lock_guard links(linksMutex_);
  executorId_ = text;
}

std::string CKXExecutorOrderManagerImpl::ExecutorId() const {
  std::lock_guard links(linksMutex_);
  return executorId_;
}

namespace {
// A quote server link (not a plain quote source) stops reporting to its
// owner; it returns once none of its threads is inside the owner.
void DetachQuoteLink(IQuoteSource* source) {
  if (auto* link = dynamic_cast<IQuoteLink*>(source)) link->SetOwner(nullptr);
}
}  // namespace

// The order of the manager's destruction: every link is marked stopping;
// the executor links' threads are stopped and the quote links forget their
// owner, whoever else still holds them; then the configuration server link
// (shut down first: it forgets its owner and its threads end), the executor
// link (with any that dropped earlier) and the quote link (with any that
// dropped earlier) are released, each joining its threads when it goes.
void CKXExecutorOrderManagerImpl::TakeDownLinks() {
  std::shared_ptr<IConfigServerLink> config;
  std::shared_ptr<IExecutorLink> executor;
  std::vector<std::shared_ptr<IExecutorLink>> retired;
  std::shared_ptr<IQuoteSource> quotes;
  std::vector<std::shared_ptr<IQuoteSource>> retiredQuotes;
  {
    std::lock_guard links(linksMutex_);
    config = std::move(configServerLink_);
    executor = std::move(executorLink_);
    retired.swap(retiredExecutorLinks_);
    quotes = std::move(quoteLink_);
    retiredQuotes.swap(retiredQuoteLinks_);
  }
  if (executor) executor->SetStopping();
  for (const auto& link : retired) link->SetStopping();
  // Whoever else still holds an executor link (one of its own threads,
  // for a moment), none of its threads is inside the manager from here on.
  if (executor) executor->StopThreads();
  for (const auto& link : retired) link->StopThreads();
  // Quote links likewise report to the manager no more.
  for (const auto& link : retiredQuotes) DetachQuoteLink(link.get());
  DetachQuoteLink(quotes.get());
  if (config) config->Shutdown();
  config.reset();
  executor.reset();
  retired.clear();
  quotes.reset();
  retiredQuotes.clear();
}
