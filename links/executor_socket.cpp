#include "links/executor_socket.h"

#include <algorithm>
#include <any>
#include <cerrno>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/access_key.h"
#include "engine/order_manager_impl.h"
#include "links/connect_bound.h"
#include "links/executor_line_handler.h"
#include "links/executor_line_splitter.h"
#include "links/executor_owner_gate.h"
#include "links/executor_packet.h"
#include "links/link_tls.h"
#include "links/executor_session_messages.h"
#include "platform/latency_probe.h"
#include "platform/manual_reset_event.h"
#include "platform/tcp_socket.h"

using namespace std::chrono_literals;

namespace links {

enum class ConnectState { kIdle, kConnecting, kConnected, kClosed };

// What the link's threads share with the link object; each thread keeps it
// alive, so a thread that outlives the object touches nothing freed.
struct ExecutorLinkState {
  explicit ExecutorLinkState(const IExecutorLink* link) : self(link) {}
  const IExecutorLink* const self;  // names the link in its drop report, never used to reach it
  OwnerGate owner;
  platform::TcpClientSocket socket;
  platform::MessageQueue sendQueue;
  std::atomic<bool> stop{false};
  std::atomic<bool> connected{false};
  std::atomic<bool> threadsStarted{false};
  std::atomic<bool> sendReady{false};
  std::atomic<bool> peerNotReading{false};
  platform::ManualResetEvent receiveStarted;
  platform::ManualResetEvent receiveEnded;
  platform::ManualResetEvent sendEnded;
  platform::ManualResetEvent sendReadyEvent;

  mutable std::mutex mutex;  // guards the fields below
  ConnectState state = ConnectState::kIdle;
  char loginId[8] = "";
  char address[20] = "";
  std::uint32_t port = 0;

  char packet[executor_packet::kBufferSize] = {};  // the send thread's
};

}  // namespace links

namespace {

using links::ConnectState;
using links::ExecutorLinkState;
using Message = executor_session::Message;

constexpr auto kThreadGrace = 2000ms;
constexpr auto kReceiveStartTimeout = 10000ms;
constexpr auto kSendReadyTimeout = 500ms;  // what 50 probes 10 ms apart allowed
constexpr std::size_t kReadBlock = 4096;
constexpr std::size_t kMaxLoginId = 7;
// An executor that stops reading: a packet not written within kSendStall, or more requests waiting than a desk ever sends at once,
// and the connection counts as broken.
constexpr auto kSendStall = 10s;
constexpr std::size_t kMaxQueuedRequests = 65536;

struct OrderRequest {
  OrderRef order;
  int type = 0;
};

std::string_view OrEmpty(const char* text) { return text != nullptr ? std::string_view(text) : std::string_view(); }

void CopyCut(char* out, std::size_t capacity, std::string_view text) {
  const std::size_t n = std::min(capacity - 1, text.size());
  if (n > 0) std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// "address port", split as "%s %u"; the address is cut to its field.
void ParseAddress(const char* addressAndPort, char (&address)[20], std::uint32_t& port) {
  address[0] = '\0';
  port = 0;
  unsigned value = 0;
  if (addressAndPort != nullptr && std::sscanf(addressAndPort, "%19s %u", address, &value) == 2) port = value;
}

// The executor does not read: the connection is shut down, and the
// receive thread reports the drop as for any broken connection. Logged
// once per connection.
void DropUnreadConnection(ExecutorLinkState& s, const std::string& why) {
  if (s.peerNotReading.exchange(true)) return;
  const std::string text = why + ". Connection Dropped";
  s.owner.With([&](CKXExecutorOrderManagerImpl& m) { m.WriteLog(text.c_str(), 'E', 'J'); });
  s.socket.ShutdownBoth();
}

// ---- the send thread ----

void SendOrderRequest(ExecutorLinkState& s, const OrderRequest& request) {
  CKXAutoTradingOrder& order = *request.order;
  int length = 0;
  bool built = false;
  s.owner.With([&](CKXExecutorOrderManagerImpl& m) {
    platform::LockGuard stateLock(m.OrderStateLock());
    platform::latency_probe::Mark(platform::latency_probe::kStateLocked);
    built = BuildExecutorPacket(&m, &order, request.type, s.packet, length, InternalAccessKey()) != 0;
    // A request that could not be turned into a packet gets its "ES" line and
    // no callback.
    if (!built) m.WriteSendLine(order, 'J', "Conversion Error");
  });
  if (!built) return;
  s.owner.With([&](CKXExecutorOrderManagerImpl& m) { m.WriteLog(s.packet, 'B', 'S', length); });
  platform::latency_probe::Mark(platform::latency_probe::kPacketLogged);
  if (s.socket.SendAllWithin(s.packet, static_cast<std::size_t>(length), kSendStall)) {
    platform::latency_probe::Mark(platform::latency_probe::kPacketSent);
    return;
  }
  if (errno == ETIMEDOUT) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kSendStall).count();
    DropUnreadConnection(s, "Executor Not Reading For " + std::to_string(seconds) + " s");
  }
  s.owner.With([&](CKXExecutorOrderManagerImpl& m) {
    platform::LockGuard stateLock(m.OrderStateLock());
    OrderEventInfo event = MakeEmptyEvent();
    event.eventCode = 'J';
    SetEventText(event, "Socket Send Error");
    event.quantity = order.GetQuantity();
    event.remaining = order.GetRemaining();
    m.UpdateOrder(event, &order);
  });
}

// LOGON and LOGOUT. A failed send is not reported further.
void SendSessionMessage(ExecutorLinkState& s, const Message& message, bool isLogon) {
  const Message shown = isLogon ? executor_session::MaskPassword(message) : message;
  s.owner.With([&](CKXExecutorOrderManagerImpl& m) {
    m.WriteLog(shown.data(), 'B', 'S', static_cast<int>(shown.size()));
  });
  s.socket.SendAll(message.data(), message.size());
}

// Returns false when the loop is to end.
bool HandleSendMessage(ExecutorLinkState& s, const platform::ThreadMessage& message) {
  switch (message.id) {
    case CExecutorSocket::kOrderRequestMessage: {
      platform::latency_probe::Mark(platform::latency_probe::kRequestTaken);
      const auto* request = std::any_cast<OrderRequest>(&message.payload);
      // A request queued while the link is being torn down is dropped.
      if (request != nullptr && request->order && !s.stop) SendOrderRequest(s, *request);
      return true;
    }
    case CExecutorSocket::kReadyProbeMessage:
      s.sendReady = true;
      s.sendReadyEvent.Set();
      return true;
    case CExecutorSocket::kLogonMessage:
    case CExecutorSocket::kLogoutMessage: {
      if (const auto* buffer = std::any_cast<Message>(&message.payload)) {
        SendSessionMessage(s, *buffer, message.id == CExecutorSocket::kLogonMessage);
      }
      return !s.stop;
    }
    default:
      return true;
  }
}

// After each message the send thread watches its queue for a while before
// it sleeps: an order that follows soon goes out without the thread having
// to be woken, which on a busy or virtual machine can take longer than the
// rest of the way to the executor.
constexpr std::chrono::microseconds kSendSpin{250};

void SendLoop(ExecutorLinkState& s) {
  while (const std::optional<platform::ThreadMessage> message = s.sendQueue.GetSpinningFirst(kSendSpin)) {
    if (!HandleSendMessage(s, *message)) break;
  }
  s.sendEnded.Set();
}

// ---- the receive thread ----

// The executor closed the connection or the read failed. A link that was
// connected and not being torn down reports the drop to its owner; either
// way both threads end.
void OnReadFailure(ExecutorLinkState& s) {
  bool report = false;
  {
    std::lock_guard lock(s.mutex);
    report = !s.stop && s.state == ConnectState::kConnected;
    s.stop = true;
    s.connected = false;
  }
  s.sendQueue.Quit();
  if (report) s.owner.With([&s](CKXExecutorOrderManagerImpl& m) { m.OnExecutorDropped(s.self); });
}

// After each read the receive thread looks for the next one for a while
// before it blocks: the replies to a burst of orders, and the reply to an
// order sent soon after the last reply, are read without the thread having
// to be woken.
constexpr std::chrono::microseconds kReceiveSpin{250};

void ReceiveLoop(ExecutorLinkState& s) {
  s.receiveStarted.Set();
  ExecutorLineSplitter splitter;
  ExecutorLineNoise noise;
  std::array<char, kReadBlock> block;
  long lastRead = 0;
  while (!s.stop) {
    lastRead = s.socket.ReceiveSpinningFirst(block.data(), block.size(), kReceiveSpin);
    if (lastRead <= 0) {
      OnReadFailure(s);
      s.receiveEnded.Set();
      return;
    }
    platform::latency_probe::Mark(platform::latency_probe::kReplyRead);
    const std::string_view bytes(block.data(), static_cast<std::size_t>(lastRead));
    s.owner.With([&](CKXExecutorOrderManagerImpl& m) {
      splitter.Feed(bytes, [&](const ExecutorLine& line) {
        if (s.stop) return false;
        HandleExecutorLine(m, line, noise);
        platform::latency_probe::Mark(platform::latency_probe::kLineHandled);
        return true;
      });
    });
  }
  s.owner.With([&](CKXExecutorOrderManagerImpl& m) {
    m.LogFormat('E', 'J', "Socket Abort: %d", static_cast<int>(lastRead));
  });
  s.receiveEnded.Set();
}

// With TLS asked for, the handshake is part of opening the connection; a
// failed one is a failed connect, logged with OpenSSL's reason.
bool SecureIfAsked(ExecutorLinkState& s, const std::string& address, std::uint32_t port) {
  platform::TlsClientOptions tls;
  s.owner.With([&](CKXExecutorOrderManagerImpl& m) {
    tls = m.LinkTls(CKXExecutorOrderManagerImpl::ServerLink::kExecutor);
  });
  const links::TlsOpening opening = links::SecureIfAsked(s.socket, tls, "Executor", address, port);
  if (opening.line.empty()) return true;
  s.owner.With([&](CKXExecutorOrderManagerImpl& m) {
    m.WriteLog(opening.line.c_str(), opening.secured ? 'B' : 'E', opening.secured ? 'R' : 'J');
  });
  return opening.secured;
}

// A connection attempt that failed: no address, no port, no owner.
void Abandon(ExecutorLinkState& s) {
  {
    std::lock_guard lock(s.mutex);
    s.state = ConnectState::kClosed;
    s.address[0] = '\0';
    s.port = 0;
  }
  s.owner.Close();
}

}  // namespace

CExecutorSocket::CExecutorSocket() : state_(std::make_shared<ExecutorLinkState>(this)) {}

CExecutorSocket::~CExecutorSocket() { StopThreads(); }

void CExecutorSocket::StopThreads() {
  ExecutorLinkState& s = *state_;
  s.stop = true;
  s.connected = false;
  // Requests still queued are dropped; a LOGOUT queued before still goes out.
  s.sendQueue.Quit();
  if (s.threadsStarted) s.sendEnded.WaitFor(kThreadGrace);
  s.socket.ShutdownBoth();
  const bool onOwnThread = receiveThread_.IsCurrentThread() || sendThread_.IsCurrentThread();
  const bool sendJoined = sendThread_.Stop(kThreadGrace);
  const bool receiveJoined = receiveThread_.Stop(kThreadGrace);
  if (!onOwnThread && !(sendJoined && receiveJoined)) {
    s.owner.With([](CKXExecutorOrderManagerImpl& m) {
      m.WriteLog("Executor link thread did not end in 2000 ms: detached", 'E', 'J');
    });
    // A detached thread may still be inside the manager: wait until it left.
    s.owner.Close();
    s.owner.WaitIdle();
  }
  s.owner.Close();
}

int CExecutorSocket::Connect(const char* addressAndPort, CKXExecutorOrderManager* owner, const char* loginId,
                             const char* password, const char* sourceCode, const char* version) {
  if (owner == nullptr) return 0;
  ExecutorLinkState& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    if (s.state != ConnectState::kIdle) return 0;
    s.state = ConnectState::kConnecting;
    CopyCut(s.loginId, std::min(sizeof s.loginId, kMaxLoginId + 1), OrEmpty(loginId));
    ParseAddress(addressAndPort, s.address, s.port);
  }
  s.owner.Open(owner);
  if (!Open()) {
    Abandon(s);
    return 0;
  }

  s.stop = false;
  s.threadsStarted = true;
  receiveThread_.Start([state = state_] { ReceiveLoop(*state); });
  sendThread_.Start([state = state_] { SendLoop(*state); });
  s.sendQueue.Post(kReadyProbeMessage);
  s.sendReadyEvent.WaitFor(kSendReadyTimeout);
  const bool receiving = s.receiveStarted.WaitFor(kReceiveStartTimeout);
  {
    std::lock_guard lock(s.mutex);
    if (receiving && !s.stop) {
      s.state = ConnectState::kConnected;
      s.connected = true;
    }
  }
  if (!s.connected) {
    s.stop = true;
    s.socket.ShutdownBoth();
    s.sendQueue.Quit();
    Abandon(s);
    return 0;
  }

  executor_session::LogonFields fields;
  fields.loginId = OrEmpty(loginId);
  fields.password = OrEmpty(password);
  fields.autoCancelAtLogoff = owner->Impl()->autoCancelAtLogoff_ != 0;
  fields.sourceCode = OrEmpty(sourceCode);
  fields.version = OrEmpty(version);
  const Message logon = executor_session::BuildLogon(fields);
  const Message shown = executor_session::MaskPassword(logon);
  s.owner.With([&](CKXExecutorOrderManagerImpl& m) {
    m.WriteLog(shown.data(), 'B', 'R', static_cast<int>(shown.size()));
  });
  s.sendQueue.Post(kLogonMessage, logon);
  return 1;
}

int CExecutorSocket::Open() {
  ExecutorLinkState& s = *state_;
  // The threads use the socket once they run.
  if (s.threadsStarted) return 0;
  std::string address;
  std::uint32_t port = 0;
  {
    std::lock_guard lock(s.mutex);
    address = s.address;
    port = s.port;
  }
  if (s.socket.ConnectWithin(address, static_cast<std::uint16_t>(port), links::kServerConnectTimeoutMs)) return 0;
  if (!SecureIfAsked(s, address, port)) return 0;
  s.owner.With([&](CKXExecutorOrderManagerImpl& m) {
    m.LogFormat('B', 'R', "Connected to executor: %s", address.c_str());
  });
  return 1;
}

void CExecutorSocket::Logout() {
  ExecutorLinkState& s = *state_;
  std::string loginId;
  {
    std::lock_guard lock(s.mutex);
    if (s.loginId[0] == '\0') return;
    loginId = s.loginId;
  }
  char autoCancelMark = 'N';
  s.owner.With([&](CKXExecutorOrderManagerImpl& m) { autoCancelMark = m.autoCancelAtLogoff_ != 0 ? 'Y' : 'N'; });
  const Message logout = executor_session::BuildLogout(loginId, autoCancelMark);
  s.owner.With([&](CKXExecutorOrderManagerImpl& m) {
    m.WriteLog(logout.data(), 'B', 'R', static_cast<int>(logout.size()));
  });
  s.sendQueue.Post(kLogoutMessage, logout);
  std::lock_guard lock(s.mutex);
  s.loginId[0] = '\0';
}

int CExecutorSocket::QueueOrder(const OrderRef& order, int requestType) {
  if (!order || !state_->threadsStarted) return 0;
  ExecutorLinkState& s = *state_;
  if (s.sendQueue.Size() >= kMaxQueuedRequests) {
    DropUnreadConnection(s, "Executor Send Queue Full: " + std::to_string(kMaxQueuedRequests) + " Requests Waiting");
    return 0;
  }
  const bool queued = s.sendQueue.Post(kOrderRequestMessage, OrderRequest{order, requestType});
  platform::latency_probe::Mark(platform::latency_probe::kOrderQueued);
  return queued ? 1 : 0;
}

bool CExecutorSocket::IsConnected() const { return state_->connected; }

void CExecutorSocket::SetStopping() {
  state_->stop = true;
  state_->connected = false;
}

void CExecutorSocket::Close() {
  state_->connected = false;
  state_->socket.ShutdownBoth();
}

bool CExecutorSocket::ThreadsRunning() const { return receiveThread_.Running() || sendThread_.Running(); }

std::string CExecutorSocket::Address() const {
  std::lock_guard lock(state_->mutex);
  return state_->address;
}

std::uint32_t CExecutorSocket::Port() const {
  std::lock_guard lock(state_->mutex);
  return state_->port;
}
