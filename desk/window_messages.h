#pragma once
// The desk window's own message numbers (WM_USER = 0x400 upward). Each one
// travels as a platform::ui::WindowMessageEvent posted to the main window;
// a payload the sender allocated goes with the event and is freed by
// whoever handles it, or with the event when nobody does.
#include "ui/window_message.h"

namespace desk::wm {

using platform::ui::kWmUser;

// Posted by the window itself after a successful StartSession: ContinueLogin.
inline constexpr unsigned kContinueLogin = kWmUser + 2111;  // 3135
// The configuration server login that ContinueLogin runs off the UI thread
// has ended; wParam is its result. The window's own continuation message.
inline constexpr unsigned kLoginWaitDone = kWmUser + 2112;  // 3136
// Callback kind 15: the quote server is connected.
inline constexpr unsigned kQuoteServerReady = kWmUser + 3111;  // 4135
// Callback kind 50: a quote server symbol error (symbol and message texts).
inline constexpr unsigned kQuoteSymbolError = kWmUser + 3112;  // 4136
// Callback kinds 1 and 11: an order event (order copy and event copy).
inline constexpr unsigned kOrderFromCallback = kWmUser + 4001;  // 5025
// Callback kind 9: a socket was lost; wParam is the link number.
inline constexpr unsigned kSocketLost = kWmUser + 4002;  // 5026
// Callback kind 12: the configuration server's initial download is done.
inline constexpr unsigned kCfgSvrInitDone = kWmUser + 4003;  // 5027
// Callback kind 13: a login result; wParam is the result code.
inline constexpr unsigned kLoginResult = kWmUser + 4004;  // 5028
// Callback kind 7: an administrator message text.
inline constexpr unsigned kAdminMsg = kWmUser + 4005;  // 5029
// Callback kind 14: a status text; wParam is its code (100 reconnection).
inline constexpr unsigned kStatusMsg = kWmUser + 4006;  // 5030
// Callback kind 81: a configuration server response is complete; wParam
// is the response type.
inline constexpr unsigned kCfgSvrRespDone = kWmUser + 4007;  // 5031
// Callback kind 82: the configuration server answered with a database error.
inline constexpr unsigned kCfgSvrDbError = kWmUser + 4008;  // 5032
// Callback kind 16: password expiry; wParam is the signed day count.
inline constexpr unsigned kPasswordExpiry = kWmUser + 4009;  // 5033
// Every other callback kind that carries an event record; wParam is the
// kind. Posted with a copy of the record (never sent and waited for: the
// configuration server's receive thread must not wait on the UI thread,
// which may itself be waiting for that thread during a logout).
inline constexpr unsigned kUpdate = kWmUser + 4050;  // 5074
// The login dialog was accepted: connect the databases.
inline constexpr unsigned kConnectDatabases = kWmUser + 4051;  // 5075
// Reload the current customer's positions (no sender in the desk itself).
inline constexpr unsigned kReloadPositions = kWmUser + 4052;  // 5076
// The forwarding thread queued log lines.
inline constexpr unsigned kQueuedLogLines = kWmUser + 4053;  // 5077
// Callback kind 50 without a message: a symbol's quote has arrived. At most
// one is waiting at a time; the buying power labels are worked out again,
// since a sold option's requirement takes its root's price.
inline constexpr unsigned kQuoteArrived = kWmUser + 4054;  // 5078

}  // namespace desk::wm
