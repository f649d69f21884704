// The manager's side of the quote link: making and connecting it, its
// start-up requests, and what the link reports (ready, dropped, option
// information).
//
// The link pointer is guarded by linksMutex_ like the other links. A link
// that drops reports it on its own receive thread: it is set aside among
// the retired links there and destroyed later on another thread (the next
// ConnectQuotes or the manager's destruction).
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/order_manager_impl.h"

namespace {

constexpr char kQuoteLinkDroppedCode = 4;
constexpr char kQuoteFailureCode = 10;

}  // namespace

int CKXExecutorOrderManagerImpl::ConnectQuotes() {
  std::vector<std::shared_ptr<IQuoteSource>> retired;
  bool connected = false;
  {
    std::lock_guard links(linksMutex_);
    connected = quoteLink_ != nullptr;
    if (!connected) retired.swap(retiredQuoteLinks_);
  }
  if (connected) {
    WriteLog("Connect Quotes: Already Connected A", 'E', 'W');
    return 1;
  }
  retired.clear();

  std::shared_ptr<IQuoteLink> link = linkFactory_ ? linkFactory_->MakeQuoteLink() : nullptr;
  if (link) link->SetOwner(handle_);

  const bool viaVpn = vpnFlag_ != 0 && brokerMode_ == 0;
  const char* address = viaVpn ? vpnQuoteServerAddress_ : quoteServerAddress_;
  if (viaVpn) {
    LogFormat('E', 'I', "Connect Quotes: VPN Detected QS=%s", address);
  } else {
    LogFormat('E', 'I', "Connect Quotes: VPN NOT Detected QS or QORD=%s", address);
  }

  // In place before it connects, so that a drop during the start-up
  // requests finds it.
  {
    std::lock_guard links(linksMutex_);
    quoteLink_ = link;
  }
  const auto takeDown = [this, &link] {
    {
      std::lock_guard links(linksMutex_);
      if (quoteLink_ == link) quoteLink_.reset();
    }
    if (link) link->SetOwner(nullptr);
    link.reset();
  };

  if (!link || !link->Connect(loginId_, executorLogonPassword_, orderSourceCode_, kVersionText, address,
                              quoteServerPort_)) {
    canSendOrders_ = false;
    char failure[96];
    std::snprintf(failure, sizeof failure, "QuoteSvr Con Failed: %s%s %u", viaVpn ? "VPN " : "", address,
                  static_cast<unsigned>(quoteServerPort_));
    ReportLoginResult(kQuoteFailureCode, failure);
    WriteLog(failure, 'E', 'J');
    takeDown();
    return 0;
  }

  if (ecnTob_) link->RequestEcnList();
  if (!reqFullL1_) {
    link->RequestStatus();
    {
      // A link that dropped meanwhile has been reported lost; it is not
      // reported ready after that.
      std::lock_guard links(linksMutex_);
      if (quoteLink_ != link) return 0;
      quoteLinkReady_ = 1;
    }
    UpdateCanSendOrders();
    WriteLog("Quote Svr Init Done\n", 'E', 'I');
    RaiseCallback(callback_kind::kQuoteLinkReady, nullptr, nullptr);
    return 1;
  }

  WriteLog("Advise All NASD Symbols Sent", 'Q', 'I');
  if (!link->AdviseAllNasd()) {
    WriteLog("Advise All NASD Symbols Failed", 'Q', 'J');
    ReportLoginResult(kQuoteFailureCode, "QuoteSvr Failed. Sends Failed.");
    takeDown();
    UpdateCanSendOrders();
    return 0;
  }
  return 1;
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
