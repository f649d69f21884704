// The first step of the connection sequence: making the configuration
// server link, connecting and logging in. The rest of the sequence (the
// executor and the quote server) follows from what the server then sends.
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

}  // namespace

int CKXExecutorOrderManager::ConnectConfigServer(const char* addressAndPort, const char* loginId,
                                                 const char* password) {
  return impl_->ConnectConfigServer(addressAndPort, loginId, password);
}

int CKXExecutorOrderManager::ChangePassword(const char* user, const char* oldPassword, const char* newPassword) {
  return impl_->ChangePassword(user, oldPassword, newPassword);
}

int CKXExecutorOrderManagerImpl::ConnectConfigServer(const char* addressAndPort, const char* loginId,
                                                     const char* password) {
  {
    std::shared_ptr<IConfigServerLink> previous;
    {
      std::lock_guard links(linksMutex_);
      previous = std::move(configServerLink_);
    }
    TakeDown(std::move(previous));
  }
  if (addressAndPort == nullptr || std::strchr(addressAndPort, ' ') == nullptr) {
    ReportLoginResult(14, "Invalid Cfg or Admn Addr.");
    LogFormat('E', 'J', "CfgSvr Con Failed Reason: CfgAddr=%s", addressAndPort ? addressAndPort : "(null)");
    return 0;
  }
  std::shared_ptr<IConfigServerLink> link = linkFactory_ ? linkFactory_->MakeConfigServerLink() : nullptr;
  if (!link) {
    ReportLoginResult(14, "Invalid Cfg Socket Obj.");
    WriteLog("CfgSvr Con Failed Reason: Invalid Cfg Socket Obj.", 'E', 'J');
    return 0;
  }
  const char* id = loginId != nullptr ? loginId : "";
  if (std::strlen(id) > kLongestLoginId) {
    ReportLoginResult(15, "Login Name Too Long.");
    WriteLog("CfgSvr Con Failed Reason: Login Name Too Long", 'E', 'J');
    TakeDown(std::move(link));
    return 0;
  }
  // The login id names the session log and goes into every request.
  if (!config_link::IsSafeLoginId(id)) {
    ReportLoginResult(15, "Login Name Invalid.");
    WriteLog("CfgSvr Con Failed Reason: Login Name Invalid", 'E', 'J');
    TakeDown(std::move(link));
    return 0;
  }
  SetLoginId(id);

  // Installed first: the initial download starts as soon as the login is
  // answered, and its handling sends through the link.
  {
    std::lock_guard links(linksMutex_);
    configServerLink_ = link;
  }
  const char* secret = password != nullptr ? password : "";
  // Kept before the login goes out: the download the server starts on its
  // answer connects the executor and the quote server with it, on the
  // link's receive thread, possibly before Login returns here.
  SetExecutorLogonPassword(secret);
  const int loggedIn = link->Connect(addressAndPort, handle_) ? link->Login(orderSourceCode_, loginId_, secret) : 0;

  adminHistoryReceived_ = 1;
  if (loggedIn) {
    WriteLog("CfgSvr Initialize Completed", 'E', 'I');
  } else {
    WriteLog("CfgSvr Initialize Completed With Errors", 'E', 'J');
  }

  const int state = link->LoginState();
  if (state == 1 || state == 2) {
    UpdateCanSendOrders();
    if (state == 2) {
      const int days = link->DaysToPasswordExpiry();
      char text[64];
      std::snprintf(text, sizeof text, "Password Expires in %d Days!", days);
      OrderEventInfo event = MakeEmptyEvent();
      event.eventCode = 2;
      event.quantity = static_cast<std::uint32_t>(days);
      SetEventText(event, text);
      RaiseCallback(callback_kind::kPasswordNotice, nullptr, &event);
      WriteLog(text, 'E', 'W');
    }
    return 1;
  }

  std::memset(executorLogonPassword_, 0, sizeof executorLogonPassword_);
  ReportLoginResult(16, "CfgSvr Con Failed.", static_cast<std::uint32_t>(state));
  LogFormat('E', 'J', "CfgSvr Con Failed Reason:%d", state);
  {
    std::lock_guard links(linksMutex_);
    if (configServerLink_ == link) configServerLink_.reset();
  }
  TakeDown(std::move(link));
  UpdateCanSendOrders();
  return 0;
}

int CKXExecutorOrderManagerImpl::ChangePassword(const char* user, const char* oldPassword, const char* newPassword) {
  const std::shared_ptr<IConfigServerLink> link = ConfigServerLink();
  return link ? link->ChangePassword(user, oldPassword, newPassword) : -1;
}
