// The first step of the connection sequence, on the manager's operations:
// the previous link goes, the address and login id are checked, the new
// link is installed before it logs in.
#include "links/config_connection.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "engine/order_manager.h"
#include "engine/order_manager_impl.h"
#include "links/config_fields.h"

namespace {

constexpr std::size_t kLongestLoginId = 6;

// Shuts a link down (its threads end before it goes) on this thread.
void TakeDown(std::shared_ptr<IConfigServerLink> link) {
  if (link) link->Shutdown();
}

// The password expiry notice of a login answered "D|E|".
void NoticePasswordExpiry(CKXExecutorOrderManagerImpl& m, int days) {
  char text[64];
  std::snprintf(text, sizeof text, "Password Expires in %d Days!", days);
  OrderEventInfo event = MakeEmptyEvent();
  event.eventCode = 2;
  event.quantity = static_cast<std::uint32_t>(days);
  SetEventText(event, text);
  m.RaiseCallback(callback_kind::kPasswordNotice, nullptr, &event);
  m.WriteLog(text, 'E', 'W');
}

}  // namespace

namespace config_link {

int ConnectConfigServer(CKXExecutorOrderManager& manager, const char* addressAndPort, const char* loginId,
                        const char* password) {
  CKXExecutorOrderManagerImpl& m = *manager.Impl();
  TakeDown(m.ExchangeConfigServerLink(nullptr));
  if (addressAndPort == nullptr || std::strchr(addressAndPort, ' ') == nullptr) {
    m.ReportLoginResult(14, "Invalid Cfg or Admn Addr.");
    m.LogFormat('E', 'J', "CfgSvr Con Failed Reason: CfgAddr=%s", addressAndPort ? addressAndPort : "(null)");
    return 0;
  }
  std::shared_ptr<IConfigServerLink> link = m.LinkFactory() ? m.LinkFactory()->MakeConfigServerLink() : nullptr;
  if (!link) {
    m.ReportLoginResult(14, "Invalid Cfg Socket Obj.");
    m.WriteLog("CfgSvr Con Failed Reason: Invalid Cfg Socket Obj.", 'E', 'J');
    return 0;
  }
  const char* id = loginId != nullptr ? loginId : "";
  if (std::strlen(id) > kLongestLoginId) {
    m.ReportLoginResult(15, "Login Name Too Long.");
    m.WriteLog("CfgSvr Con Failed Reason: Login Name Too Long", 'E', 'J');
    TakeDown(std::move(link));
    return 0;
  }
  // The login id names the session log and goes into every request.
  if (!IsSafeLoginId(id)) {
    m.ReportLoginResult(15, "Login Name Invalid.");
    m.WriteLog("CfgSvr Con Failed Reason: Login Name Invalid", 'E', 'J');
    TakeDown(std::move(link));
    return 0;
  }
  m.SetLoginId(id);

  // Installed first: the initial download starts as soon as the login is
  // answered, and its handling sends through the link.
  m.ExchangeConfigServerLink(link);
  const char* secret = password != nullptr ? password : "";
  // Kept before the login goes out: the download the server starts on its
  // answer connects the executor and the quote server with it, on the
  // link's receive thread, possibly before Login returns here.
  m.SetExecutorLogonPassword(secret);
  m.initialDownloadEnded_ = false;
  const int loggedIn = link->Connect(addressAndPort, &manager) ? link->Login(m.orderSourceCode_, m.loginId_, secret) : 0;

  m.adminHistoryReceived_ = 1;
  if (loggedIn) {
    m.WriteLog("CfgSvr Initialize Completed", 'E', 'I');
  } else {
    m.WriteLog("CfgSvr Initialize Completed With Errors", 'E', 'J');
  }

  const int state = link->LoginState();
  if (state == 1 || state == 2) {
    m.UpdateCanSendOrders();
    if (state == 2) NoticePasswordExpiry(m, link->DaysToPasswordExpiry());
    return 1;
  }

  m.ForgetExecutorLogonPassword();
  m.ReportLoginResult(16, "CfgSvr Con Failed.", static_cast<std::uint32_t>(state));
  m.LogFormat('E', 'J', "CfgSvr Con Failed Reason:%d", state);
  m.ResetConfigServerLinkIf(link);
  TakeDown(std::move(link));
  m.UpdateCanSendOrders();
  return 0;
}

}  // namespace config_link
