#pragma once
// What the executor link's receive thread does with one framed line: a line
// of odd length is only logged; a logon response records the executor id; a
// heartbeat is ignored; every other line is an order reply, converted and
// applied to its order under the manager's order state lock.
#include "links/executor_line_splitter.h"

class CKXExecutorOrderManagerImpl;

void HandleExecutorLine(CKXExecutorOrderManagerImpl& manager, const ExecutorLine& line);
