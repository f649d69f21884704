#pragma once
// The TCP client connection from the order manager to the executor (the
// order router). A receive thread reads the executor's lines in blocks and
// turns them into order events; a send thread, fed through its message
// queue, builds the packets and owns the writing side of the socket.
//
// Everything the threads touch lives in a shared state that each thread
// keeps alive, so the link object itself may go away on any thread, its
// own threads included. The destructor stops the threads without killing
// them: stop flag, quit message, shut the socket down, wait up to 2000 ms
// each and join; a thread that does not end in time is detached, and the
// destructor then waits until it has left the manager.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/link_interfaces.h"
#include "platform/message_thread.h"
#include "platform/stoppable_thread.h"

namespace links {
struct ExecutorLinkState;
}  // namespace links

class CExecutorSocket : public IExecutorLink {
 public:
  // Messages of the send thread (the user message base 1024 plus an offset).
  static constexpr std::uint32_t kOrderRequestMessage = platform::MessageQueue::kUserBase + 100;  // 1124
  static constexpr std::uint32_t kReadyProbeMessage = platform::MessageQueue::kUserBase + 101;    // 1125
  static constexpr std::uint32_t kLogonMessage = platform::MessageQueue::kUserBase + 102;         // 1126
  static constexpr std::uint32_t kLogoutMessage = platform::MessageQueue::kUserBase + 103;        // 1127

  CExecutorSocket();
  ~CExecutorSocket() override;
  CExecutorSocket(const CExecutorSocket&) = delete;
  CExecutorSocket& operator=(const CExecutorSocket&) = delete;

  // addressAndPort is "address port" (a dotted IPv4 address). Opens the
  // socket, starts both threads and queues LOGON: 1; 0 otherwise, leaving
  // the link closed with no address, no owner and port 0. One connection
  // per link object.
  int Connect(const char* addressAndPort, CKXExecutorOrderManager* owner, const char* loginId,
              const char* password, const char* sourceCode, const char* version) override;
  // Logs and queues LOGOUT, then forgets the login id (nothing while empty).
  void Logout() override;
  // Queues the request for the send thread; 0 for a null order or when the
  // send thread does not take requests.
  int QueueOrder(const OrderRef& order, int requestType) override;
  bool IsConnected() const override;
  void SetStopping() override;
  // Shuts the socket down in both directions; the descriptor itself is
  // released once both threads have ended.
  void Close() override;
  void StopThreads() override;

  // Connects the socket to the stored address and port. 1 or 0.
  int Open();

  // True while either thread runs.
  bool ThreadsRunning() const;
  std::string Address() const;
  std::uint32_t Port() const;

 private:
  std::shared_ptr<links::ExecutorLinkState> state_;
  platform::StoppableThread receiveThread_;
  platform::StoppableThread sendThread_;
};
