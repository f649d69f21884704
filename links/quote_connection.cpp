// The quote server step of the connection sequence: making and connecting
// the quote link and its start-up requests. What the link reports later
// (ready, dropped, option information) the manager handles itself.
//
// A link that drops reports it on its own receive thread: the manager sets
// it aside among the retired links there, and they are destroyed later on
// another thread (the next ConnectQuotes or the manager's destruction).
#include "links/quote_connection.h"

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "engine/order_manager_impl.h"

namespace {

constexpr char kQuoteFailureCode = 10;

bool ConnectWithLogonPassword(CKXExecutorOrderManagerImpl& m, IQuoteLink& link, const char* address) {
  CKXExecutorOrderManagerImpl::LogonPassword password;
  m.CopyExecutorLogonPassword(password);
  return link.Connect(m.loginId_, password.text, m.orderSourceCode_, CKXExecutorOrderManagerImpl::kVersionText,
                      address, m.quoteServerPort_) != 0;
}

// The start-up requests of a link that connected; 1 unless a send failed.
int StartQuotes(CKXExecutorOrderManagerImpl& m, const std::shared_ptr<IQuoteLink>& link) {
  if (m.ecnTob_) link->RequestEcnList();
  if (!m.reqFullL1_) {
    link->RequestStatus();
    if (!m.MarkQuoteLinkReadyIf(link)) return 0;
    m.UpdateCanSendOrders();
    m.WriteLog("Quote Svr Init Done\n", 'E', 'I');
    m.RaiseCallback(callback_kind::kQuoteLinkReady, nullptr, nullptr);
    return 1;
  }
  m.WriteLog("Advise All NASD Symbols Sent", 'Q', 'I');
  if (link->AdviseAllNasd()) return 1;
  m.WriteLog("Advise All NASD Symbols Failed", 'Q', 'J');
  m.ReportLoginResult(kQuoteFailureCode, "QuoteSvr Failed. Sends Failed.");
  return -1;
}

}  // namespace

namespace links {

int ConnectQuotes(CKXExecutorOrderManagerImpl& m) {
  {
    std::vector<std::shared_ptr<IQuoteSource>> retired;
    if (!m.TakeRetiredQuoteLinksIfNone(retired)) {
      m.WriteLog("Connect Quotes: Already Connected A", 'E', 'W');
      return 1;
    }
  }

  std::shared_ptr<IQuoteLink> link = m.LinkFactory() ? m.LinkFactory()->MakeQuoteLink() : nullptr;
  if (link) link->SetOwner(m.Handle());

  const bool viaVpn = m.vpnFlag_ != 0 && m.brokerMode_ == 0;
  const char* address = viaVpn ? m.vpnQuoteServerAddress_ : m.quoteServerAddress_;
  if (viaVpn) {
    m.LogFormat('E', 'I', "Connect Quotes: VPN Detected QS=%s", address);
  } else {
    m.LogFormat('E', 'I', "Connect Quotes: VPN NOT Detected QS or QORD=%s", address);
  }

  // In place before it connects, so that a drop during the start-up
  // requests finds it.
  m.SetQuoteLinkPointer(link);
  const auto takeDown = [&m, &link] {
    m.ResetQuoteLinkIf(link);
    if (link) link->SetOwner(nullptr);
    link.reset();
  };

  if (!link || !ConnectWithLogonPassword(m, *link, address)) {
    m.canSendOrders_ = false;
    char failure[96];
    std::snprintf(failure, sizeof failure, "QuoteSvr Con Failed: %s%s %u", viaVpn ? "VPN " : "", address,
                  static_cast<unsigned>(m.quoteServerPort_));
    m.ReportLoginResult(kQuoteFailureCode, failure);
    m.WriteLog(failure, 'E', 'J');
    takeDown();
    return 0;
  }

  const int started = StartQuotes(m, link);
  if (started < 0) {
    takeDown();
    m.UpdateCanSendOrders();
    return 0;
  }
  return started;
}

}  // namespace links
