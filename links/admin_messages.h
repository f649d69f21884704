#pragma once
// Administrator messages: a type in the first two characters, any
// separator, the value from position 3. They reach the manager on the
// configuration server link's receive thread, through the dispatcher.

class CKXExecutorOrderManagerImpl;

namespace config_link {

void ProcessAdminSvrMsg(CKXExecutorOrderManagerImpl& manager, const char* text);

}  // namespace config_link
