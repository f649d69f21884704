#pragma once
// The configuration server's inbound dispatcher and the two requests that
// ask the server for data. They act on the manager through its
// implementation's operations; the link's threads run the dispatcher.
#include <cstdint>

class CKXExecutorOrderManagerImpl;

namespace config_link {

// One message of the configuration server (or one of the markers the link
// passes in for its own state). Without the internal access key it only
// clears trading and can-send-orders.
void ProcessCfgSvrMsg(CKXExecutorOrderManagerImpl& manager, const char* text, std::uint32_t key);

// "J|login@": the broker's customers; 1 when it went out. The customer
// list and the position and order lists are cleared first.
int BrokerRequestMyClientsFromCfgSvr(CKXExecutorOrderManagerImpl& manager);
// "I|login|account@": one customer's positions; 1 when it went out.
int BrokerRequestClientPositions(CKXExecutorOrderManagerImpl& manager, const char* loginId, const char* account);

}  // namespace config_link
