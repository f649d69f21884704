#pragma once
// The quote server step of the connection sequence.

class CKXExecutorOrderManagerImpl;

namespace links {

// Makes and connects the manager's quote link and sends its start-up
// requests; non-zero when it connected (1 at once while one is in place).
int ConnectQuotes(CKXExecutorOrderManagerImpl& manager);

}  // namespace links
