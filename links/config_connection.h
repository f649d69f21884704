#pragma once
// The first step of the connection sequence: making the configuration
// server link, connecting and logging in. The rest of the sequence (the
// executor and the quote server) follows from what the server then sends.

class CKXExecutorOrderManager;

namespace config_link {

// Connects `manager` to the configuration server at "address port" and
// logs in; 1 when logged in. A link made earlier is taken down first.
int ConnectConfigServer(CKXExecutorOrderManager& manager, const char* addressAndPort, const char* loginId,
                        const char* password);

}  // namespace config_link
