#pragma once
// The configuration server's inbound dispatcher and the two requests that
// ask the server for data. They act on the manager through its
// implementation's operations; the link's threads run the dispatcher.
#include <cstdint>

class CKXExecutorOrderManagerImpl;

namespace config_link {

class CfgSvrLogNoise;

// The marker the link passes in when a login whose connection was lost
// before its initial download ended has still not come up a while after
// the re-login (which does not repeat the download): the login ends.
inline constexpr const char* kInitialDownloadLostMarker = "INITIAL DOWNLOAD LOST@";

// One message of the configuration server (or one of the markers the link
// passes in for its own state). Without the internal access key it only
// clears trading and can-send-orders.
void ProcessCfgSvrMsg(CKXExecutorOrderManagerImpl& manager, const char* text, std::uint32_t key);
// As above, with the link's protocol noise limited in the session log.
void ProcessCfgSvrMsg(CKXExecutorOrderManagerImpl& manager, const char* text, std::uint32_t key,
                      CfgSvrLogNoise* noise);

// "J|login@": the broker's customers; 1 when it went out. The customer
// list and the position and order lists are cleared first.
int BrokerRequestMyClientsFromCfgSvr(CKXExecutorOrderManagerImpl& manager);
// "I|login|account@": one customer's positions; 1 when it went out.
int BrokerRequestClientPositions(CKXExecutorOrderManagerImpl& manager, const char* loginId, const char* account);

}  // namespace config_link
