#pragma once
// How long a server link waits for its TCP connect to be answered. An
// address that silently drops packets would otherwise hold the connecting
// thread (the window's own, for the configuration server's login) until the
// kernel gives up, which takes minutes. Five seconds is as long as the login
// waits for the server's reply once connected.

namespace links {

inline constexpr int kServerConnectTimeoutMs = 5000;

}  // namespace links
