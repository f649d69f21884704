#pragma once
// Administrator messages: a type in the first two characters, any
// separator, the value from position 3. They reach the manager on the
// configuration server link's receive thread, through the dispatcher.

class CKXExecutorOrderManagerImpl;

namespace config_link {

// False when the text is no administrator message (of no known type, or
// too long), which changes nothing.
bool ProcessAdminSvrMsg(CKXExecutorOrderManagerImpl& manager, const char* text);

}  // namespace config_link
