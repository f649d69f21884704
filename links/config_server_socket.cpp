#include "links/config_server_socket.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <strings.h>

#include "engine/access_key.h"
#include "engine/order_manager.h"
#include "engine/order_manager_impl.h"
#include "links/config_fields.h"
#include "links/connect_bound.h"
#include "links/link_tls.h"
#include "links/config_messages.h"
#include "links/config_wire.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kLoginReplyWait = 5000ms;
constexpr auto kReceiveStartWait = 10000ms;
constexpr auto kPasswordReplyWait = 10000ms;
constexpr auto kWriterReadyWait = 500ms;  // as 50 ready probes 10 ms apart
constexpr auto kReconnectWait = 2000ms;
// Messages waiting for the writer, and how long one may take to go out,
// before a server that does not read counts as a broken connection.
constexpr std::size_t kMostQueuedMessages = 4096;
constexpr auto kWriterSendStall = 10s;
// How long a login reconnected before its initial download ended may take
// to come up before it ends.
constexpr auto kDownloadAfterReconnectWait = 15s;
// Given to the two thread stops one after the other, so Shutdown spends it per thread, not once
// for both.
constexpr auto kThreadGrace = 2000ms;
constexpr auto kTakeOverSendWait = 2000ms;

constexpr std::size_t kLongestLoginId = 6;
constexpr std::size_t kLongestPassword = 32;
// Shorter than what Login accepts, so a password set here also passes Login's 32-character check.
constexpr std::size_t kLongestNewPassword = 19;
// Three characters and the terminator fill the four bytes of sourceCode_.
constexpr std::size_t kLongestSourceCode = 3;
constexpr std::uint32_t kLargestPort = 65535;

// These markers take the same way through Dispatch as server messages, so the manager sees link
// state in order with the data.
constexpr const char* kConnectionLost = "SOCKET CONNECTION LOST@";
constexpr const char* kReconnecting = "SOCKET RECONNECTING@";
constexpr const char* kReconnectWaitMarker = "2 SECOND WAIT@";
constexpr const char* kReconnected = "SOCKET RECONNECTED@";

// The first heartbeat answer of the process is logged.
std::atomic<bool> firstHeartbeatAnswered{false};

// Turns a null argument into an empty view, so the length checks of the callers need no null test
// of their own.
std::string_view TextOf(const char* text) { return text != nullptr ? std::string_view(text) : std::string_view(); }

// Ignores case, so "ab12" matches "AB12". The sizes are compared first because strncasecmp gets
// one length for both views, which need not end in a terminator.
bool SameLogin(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Making and taking down.

std::shared_ptr<CKXConfigServerSocket> CKXConfigServerSocket::Create() {
  // Passkey is private, so outside code cannot name it to call the public constructor that
  // make_shared needs. Connect relies on this shared ownership when it calls shared_from_this.
  return std::make_shared<CKXConfigServerSocket>(Passkey{});
}

// Two reference counts are at work: the manager's pointer has its own, and its deleter holds the
// link's real one. When the manager's last reference goes, the deleter shuts the link down; the
// object itself lives on while a thread still holds its own reference.
std::shared_ptr<IConfigServerLink> CKXConfigServerSocket::MakeLink() {
  std::shared_ptr<CKXConfigServerSocket> link = Create();
  CKXConfigServerSocket* const raw = link.get();
  return std::shared_ptr<IConfigServerLink>(raw, [link](IConfigServerLink*) mutable {
    link->Shutdown();
    // The deleter sits in the outer control block, which a weak reference can keep around; the
    // reset lets the link go now instead of with that block.
    link.reset();
  });
}

CKXConfigServerSocket::CKXConfigServerSocket(Passkey) {}

// Running threads hold a reference, so this is reached after their functions have let go, possibly
// on one of those threads. The password is wiped before its memory is given back.
CKXConfigServerSocket::~CKXConfigServerSocket() {
  Shutdown();
  std::lock_guard credentials(credentialsMutex_);
  config_link::WipeText(password_);
}

// Called on a thread of the link itself, a thread cannot wait for itself:
// it ends on its own once it returns, touching only what it keeps alive.
void CKXConfigServerSocket::Shutdown() {
  std::lock_guard lifecycle(lifecycleMutex_);
  TellLeftOutNoise();
  TellUnsentMessages();
  owner_ = nullptr;
  SetStopping();
  Close();
  writerThread_.Stop(kThreadGrace);
  receiveThread_.Stop(kThreadGrace);
}

void CKXConfigServerSocket::SetStopping() {
  // The flag is set before the wake-ups because the woken loops test it again. After it come the
  // reconnect pause, the parked receive thread, the socket wait and the writer's queue, one
  // wake-up for each place a thread can block.
  stopping_ = true;
  stopRequested_.Set();
  {
    // The empty lock closes a gap: stopping_ changes outside this mutex, so a receive thread could
    // have tested it and not yet gone to sleep. Once the lock is obtained that thread is waiting,
    // and the notify reaches it.
    std::lock_guard suspend(suspendMutex_);
  }
  resumed_.notify_all();
  wake_.Wake();
  writerQueue_.Quit();
}

// ---------------------------------------------------------------------------
// Socket.

int CKXConfigServerSocket::Connect(const char* addressAndPort, CKXExecutorOrderManager* owner) {
  if (owner == nullptr) return 0;
  std::string address;
  std::uint32_t port = 0;
  const bool parsed = config_link::ParseAddressAndPort(TextOf(addressAndPort), address, port);
  serverAddress_ = address;
  serverPort_ = port;
  owner_ = owner;
  // The socket is opened before the threads start, because the receive thread takes a missing
  // socket for a broken connection.
  if (!parsed || !Open()) {
    serverPort_ = 0;
    owner_ = nullptr;
    StoreLoginState(kStateConnectFailed);
    return 0;
  }

  // The stop flag and both events are reset before the threads start; a leftover stop would end
  // the receive loop at once, and a leftover start event would make the wait below meaningless.
  stopping_ = false;
  stopRequested_.Reset();
  receiveStarted_.Reset();
  // Both thread functions capture this reference, which keeps the object alive until they return.
  const std::shared_ptr<CKXConfigServerSocket> self = shared_from_this();
  receiveThread_.Start([self] { self->ReceiveLoop(); });
  writerThread_.Start([self] { self->WriterLoop(); });
  // The writer sets the event when it takes this probe from the queue. The result of the wait is
  // not used: a slow writer merely costs the 500 ms, since messages stay queued for it.
  writerQueue_.Post(kReadyProbe);
  writerReadyEvent_.WaitFor(kWriterReadyWait);
  if (receiveStarted_.WaitFor(kReceiveStartWait)) return 1;
  Close();
  owner_ = nullptr;
  StoreLoginState(kStateLoginFailed);
  return 0;
}

bool CKXConfigServerSocket::Open() {
  {
    std::lock_guard lock(socketMutex_);
    if (socket_) return true;
  }
  const std::uint32_t port = serverPort_.load();
  if (port > kLargestPort) return false;
  auto fresh = std::make_shared<platform::TcpClientSocket>();
  if (fresh->ConnectWithin(serverAddress_, static_cast<std::uint16_t>(port), links::kServerConnectTimeoutMs,
                            wake_.ReadDescriptor())) {
    return false;
  }
  if (!SecureIfAsked(*fresh, port)) return false;
  std::lock_guard lock(socketMutex_);
  if (stopping_) return false;
  if (!socket_) socket_ = std::move(fresh);
  return true;
}

// With TLS asked for, the handshake is part of opening the connection; a
// failed one is a failed connect, logged with OpenSSL's reason. A stop
// cuts a handshake short.
bool CKXConfigServerSocket::SecureIfAsked(platform::TcpClientSocket& socket, std::uint32_t port) const {
  const CKXExecutorOrderManager* owner = owner_.load();
  if (owner == nullptr) return true;
  const links::TlsOpening opening =
      links::SecureIfAsked(socket, owner->Impl()->LinkTls(CKXExecutorOrderManagerImpl::ServerLink::kConfigServer),
                           "CfgSvr", serverAddress_, port, wake_.ReadDescriptor());
  if (!opening.line.empty()) Log(opening.line.c_str(), 'C', opening.secured ? 'I' : 'J');
  return opening.secured;
}

// Moving the pointer out under the lock leaves socket_ null, so a second Close finds nothing to
// do, and the shutdown itself runs outside the lock.
void CKXConfigServerSocket::Close() {
  SocketRef closing;
  {
    std::lock_guard lock(socketMutex_);
    closing = std::move(socket_);
  }
  // Wakes a thread reading or sending on it; the descriptor goes with the
  // last user.
  if (closing) closing->ShutdownBoth();
}

CKXConfigServerSocket::SocketRef CKXConfigServerSocket::CurrentSocket() const {
  std::lock_guard lock(socketMutex_);
  return socket_;
}

// For a queued message 1 means that the writer's queue took it, not that it was sent. The
// reconnect loop sends its login unqueued, because it runs on the writer thread and would
// otherwise wait for itself.
int CKXConfigServerSocket::SendMsg(const char* text, bool queued) {
  if (text == nullptr) return 0;
  LogMessage(text);
  if (!queued) {
    const SocketRef socket = CurrentSocket();
    return socket && socket->SendAll(std::string_view(text)) ? 1 : 0;
  }
  return QueueForWriter(text);
}

// A server that stops reading while it keeps sending (a heartbeat flood)
// would grow the writer's queue without end: past the bound the connection
// counts as broken and the reconnect runs as for a lost connection.
//
// From a lost connection until the re-login is done and the desk told of it,
// nothing is queued: the sender hears that it did not go, and asks again
// after the reconnection.
int CKXConfigServerSocket::QueueForWriter(const char* text) {
  const std::uint64_t connection = connection_.load();
  if (writerQueue_.Size() >= kMostQueuedMessages) {
    if (!writerOverflowLogged_.exchange(true)) {
      Log("CfgSvr Not Reading: Writer Queue Full. Connection Dropped", 'C', 'J');
    }
    Close();
    return 0;
  }
  if (!CurrentSocket()) {
    Log("Invalid Socket In SendMsg", 'C', 'J');
    return 0;
  }
  if (reconnecting_) {
    Log("CfgSvr Reconnecting: Message Not Sent", 'C', 'J');
    return 0;
  }
  try {
    if (!writerQueue_.Post(kQueuedMessage, QueuedText{std::string(text), connection})) {
      Log("Writer Thread Ended In SendMsg", 'C', 'J');
      return 0;
    }
  } catch (const std::bad_alloc&) {
    Log("NEW Failed In SendMsg", 'C', 'J');
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Login and password change.

int CKXConfigServerSocket::Login(const char* sourceCode, const char* loginId, const char* password) {
  // SendLogin reads the source code from the member, also on later re-logins, so it is stored here
  // and not passed along.
  config_link::CopyBounded(sourceCode_, TextOf(sourceCode), kLongestSourceCode);
  CKXExecutorOrderManager* const owner = owner_.load();
  if (owner == nullptr) return 0;
  const std::string_view id = TextOf(loginId);
  const std::string_view secret = TextOf(password);
  if (id.size() > kLongestLoginId || !config_link::IsSafeLoginId(id)) {
    StoreLoginState(kStateLoginIdTooLong);
    return 0;
  }
  if (secret.size() > kLongestPassword) {
    StoreLoginState(kStatePasswordTooLong);
    return 0;
  }
  // Stored before the send, because the writer may need them for a re-login as soon as the
  // connection has been answered.
  RememberCredentials(id, secret);
  // Reset before the send: a fast reply could otherwise set the event first and have it erased,
  // and Login would wait out its 5 s.
  loginReply_.Reset();
  if (!SendLogin(true, loginId, password, owner, false)) {
    // Takes effect when SendLogin stopped before storing an outcome. From a fresh state a password
    // with a pipe ends as 9, while a failed send has already become 12 and stays 12.
    StoreLoginState(kStateLoginNotSent);
    loginReply_.Set();
    return 0;
  }
  // On a timeout the state is still 21, so a late reply can store its outcome for whoever asks
  // LoginState afterwards.
  if (!loginReply_.WaitFor(kLoginReplyWait)) return 0;

  const int state = LoginState();
  // The login still counts as failed here: state 3 falls through to the final return and gives 0.
  if (state == kStateAlreadyLoggedIn && !stopping_) SendTakeOver(id, secret);
  if (state == kStateLoggedIn || (state == kStateLoggedInExpiring && DaysToPasswordExpiry() > 0)) {
    Log("Sending R 999999 Request", 'S', 'R');
    // For login AB12 this is "R|AB12|999999@". If it cannot be queued, the state is assigned
    // directly, because StoreLoginState would leave a 1 or 2 in place.
    const std::string request = "R|" + std::string(id) + "|999999@";
    // The request is part of the login: when it cannot go, the login failed.
    if (!SendMsg(request.c_str(), true)) loginState_ = kStateLoginNotSent;
    return 1;
  }
  // State 2 with no days left returns 1 without the request above; the remaining states return 0.
  return state == kStateLoggedInExpiring ? 1 : 0;
}

// Serves the first login, queued, and the re-login, sent directly. Returning 1 means the message
// was handed over and no stop is under way; the server's answer arrives separately in
// TakeLoginReply.
int CKXConfigServerSocket::SendLogin(bool queued, const char* loginId, const char* password,
                                     CKXExecutorOrderManager* owner, bool reconnect) {
  const std::string_view id = TextOf(loginId);
  const std::string_view secret = TextOf(password);
  // The fields are separated by pipes, so one inside the password would shift the fields after it.
  if (!config_link::IsSafeWireField(secret)) {
    Log("| Pipe in Password not allowed", 'C', 'J');
    return 0;
  }
  // On a re-login the state already holds the first outcome, so this store changes nothing and the
  // manager keeps seeing 1 or 2.
  StoreLoginState(kStateSending);
  const std::string version = VersionText(owner);
  const std::string addresses = config_link::LocalAddressList();
  const std::string computerName = config_link::ComputerName();
  std::string message =
      config_link::BuildLoginMessage({id, secret, version, addresses, computerName, sourceCode_}, reconnect);
  const std::string attempt = "Attempt Send Login to " + serverAddress_;
  Log(attempt.c_str(), 'C', 's');
  const bool sent = SendMsg(message.c_str(), queued) != 0;
  // This copy holds the password; a queued copy is wiped by SendQueued after its send.
  config_link::WipeText(message);

  // A re-login skips the wait, since the receive thread is known to be running and is parked until
  // the reconnect ends.
  const bool started = sent && (reconnect || receiveStarted_.WaitFor(kReceiveStartWait));
  if (started && !stopping_) return 1;
  Close();
  ForgetOwnerUnlessRelogin(reconnect, sent);
  StoreLoginState(kStateLoginFailed);
  return 0;
}

// The answer "already logged in": the take-over and the request that the
// other session quit, with the manager's own version text. They are sent
// before Login returns, so the link taken down on its failure still sends
// them.
void CKXConfigServerSocket::SendTakeOver(std::string_view loginId, std::string_view password) {
  const std::string_view version = CKXExecutorOrderManagerImpl::kVersionText;
  std::string takeOver = config_link::BuildTakeOverMessage(loginId, password, version, serverAddress_);
  std::string quitOther = config_link::BuildQuitOtherMessage(loginId, password);
  // The probe from Connect may have left the event set, and the wait below would then return
  // before the two messages are out.
  writerReadyEvent_.Reset();
  const bool queued = SendMsg(takeOver.c_str(), true) && SendMsg(quitOther.c_str(), true);
  config_link::WipeText(takeOver);
  config_link::WipeText(quitOther);
  // The ready probe comes out of the queue after both.
  if (queued && writerQueue_.Post(kReadyProbe)) writerReadyEvent_.WaitFor(kTakeOverSendWait);
}

// A re-login whose send failed keeps the owner: the reconnect loop goes on.
void CKXConfigServerSocket::ForgetOwnerUnlessRelogin(bool relogin, bool sent) {
  // A failed first login forgets the owner, and so does a re-login that was sent but met a stop. A
  // re-login that could not be sent keeps it, because the next round needs it for dispatching and
  // logging.
  if (!(relogin && !sent)) owner_ = nullptr;
}

int CKXConfigServerSocket::ChangePassword(const char* user, const char* oldPassword, const char* newPassword) {
  if (owner_.load() == nullptr) return kPasswordNoOwner;
  const std::string_view name = TextOf(user);
  const std::string_view previous = TextOf(oldPassword);
  const std::string_view next = TextOf(newPassword);
  if (name.size() > kLongestLoginId) {
    Log("PW Change User > 6 chars", 'C', 'J');
    return kPasswordUserTooLong;
  }
  if (previous.size() > kLongestPassword) {
    Log("PW Change Old Password > 32 chars", 'C', 'J');
    return kPasswordOldTooLong;
  }
  if (next.size() > kLongestNewPassword) {
    Log("PW Change New Password > 19 chars", 'C', 'J');
    return kPasswordNewTooLong;
  }
  if (!config_link::IsSafeWireField(name) || !config_link::IsSafeWireField(previous) ||
      !config_link::IsSafeWireField(next)) {
    Log("PW Change Invalid Character", 'C', 'J');
    return kPasswordNotSent;
  }

  // Preset before the send, so a wait that times out returns 41 without a separate test; a reply
  // overwrites it before setting the event.
  passwordResult_ = kPasswordNoReply;
  passwordReply_.Reset();
  std::string message = config_link::BuildPasswordChangeMessage(name, previous, next);
  const int sent = SendMsg(message.c_str(), true);
  config_link::WipeText(message);
  if (!sent) {
    Close();
    passwordResult_ = kPasswordNotSent;
    return kPasswordNotSent;
  }
  passwordReply_.WaitFor(kPasswordReplyWait);
  const int result = passwordResult_.load();
  // With 40 the remembered password is replaced, so that a later re-login sends the new one. The
  // name must match the remembered login, as the change may have been for another user.
  if (result == 40) {
    std::lock_guard credentials(credentialsMutex_);
    if (SameLogin(name, loginId_)) {
      config_link::WipeText(password_);
      password_.assign(next);
    }
  }
  return result;
}

void CKXConfigServerSocket::RememberCredentials(std::string_view loginId, std::string_view password) {
  std::lock_guard credentials(credentialsMutex_);
  loginId_.assign(loginId);
  // Wiped before the assignment, which may move to a larger buffer and release the old one with
  // its text still in it.
  config_link::WipeText(password_);
  password_.assign(password);
}

// The first outcome of a login attempt stays: a state is stored only while
// the state is 0 or 21.
bool CKXConfigServerSocket::StoreLoginState(int state) {
  // A failed exchange reloads current, so the loop judges the newest value. From 21 a reply of 1
  // is stored; a later 12 finds 1, is refused and yields false.
  int current = loginState_.load();
  while (current == kStateInitial || current == kStateSending) {
    if (loginState_.compare_exchange_weak(current, state)) return true;
  }
  return false;
}

std::string CKXConfigServerSocket::VersionText(CKXExecutorOrderManager* owner) const {
  const char* version = owner != nullptr ? owner->Impl()->GetBrokerLogin() : nullptr;
  // The fixed version text stands in when there is no owner or its implementation returns null.
  // Unsafe characters are removed because the result becomes a field of the login message.
  if (version == nullptr) version = CKXExecutorOrderManagerImpl::kVersionText;
  return config_link::WithoutUnsafeCharacters(version);
}

// ---------------------------------------------------------------------------
// Receive thread.

void CKXConfigServerSocket::ReceiveLoop() {
  receiveStarted_.Set();
  auto frames = std::make_unique<config_link::CfgSvrFrameBuffer>();
  while (!stopping_) {
    // Tested ahead of reading, so after a break the thread parks instead of spinning on the
    // missing socket.
    if (reconnecting_) {
      WaitWhileReconnecting();
      frames->Clear();  // nothing of the old connection prefixes the new one
      continue;
    }
    if (!ReadUntilBroken(*frames)) break;
    frames->Clear();
    if (!OnConnectionBroken()) break;
  }
  // Nobody waits for a reply that can no longer come.
  loginReply_.Set();
  passwordReply_.Set();
}

bool CKXConfigServerSocket::ReadUntilBroken(config_link::CfgSvrFrameBuffer& frames) {
  for (;;) {
    if (stopping_) return false;
    const SocketRef socket = CurrentSocket();
    if (!socket) return true;
    const int ready = socket->WaitReadable(wake_.ReadDescriptor(), -1);
    if (stopping_) return false;
    if (ready == 0) {
      wake_.Drain();
      continue;
    }
    if (ready < 0) return true;
    const std::span<char> space = frames.FreeSpace();
    const long count = socket->Receive(space.data(), space.size());
    if (count <= 0) return true;
    frames.Commit(
        static_cast<std::size_t>(count), [this](std::string_view message) { HandleMessage(message); },
        [this](std::string_view cut) { LogOverlongMessage(cut); });
    // 9,999 bytes without an '@': handled once as a broken connection.
    if (frames.IsFull()) return true;
  }
}

bool CKXConfigServerSocket::OnConnectionBroken() {
  TellLeftOutNoise();
  if (stopping_) return false;
  if (!replyReceived_) {
    StoreLoginState(kStateBrokenBeforeReply);
    stopping_ = true;
    return false;
  }
  Log("Recv Thread:Read Error", 'C', 'J');
  Dispatch(kConnectionLost);
  {
    std::lock_guard suspend(suspendMutex_);
    reconnecting_ = true;
    ++connection_;  // what is still queued went with the lost connection
  }
  Close();
  writerQueue_.Post(kReconnect);
  return true;
}

void CKXConfigServerSocket::WaitWhileReconnecting() {
  Log("Recv Thread:Sleeping Suspended", 'C', 'W');
  std::unique_lock suspend(suspendMutex_);
  resumed_.wait(suspend, [this] { return !reconnecting_ || stopping_; });
}

void CKXConfigServerSocket::HandleMessage(std::string_view message) {
  if (message.starts_with("1|")) {
    AnswerHeartbeat(message);
  } else if (message.starts_with("D|")) {
    TakeLoginReply(message);
  } else if (const int result = config_link::PasswordReplyResult(message); result != 0) {
    TakePasswordReply(message, result);
  } else if (!stopping_) {
    Dispatch(message, &serverNoise_);
  }
}

// Over-long messages are dropped; a stream of them is noise.
void CKXConfigServerSocket::LogOverlongMessage(std::string_view cut) {
  CKXExecutorOrderManager* const owner = owner_.load();
  if (owner == nullptr) return;
  std::uint32_t leftOut = 0;
  if (!overlongLog_.Admit(links::LogNoiseLimiter::Clock::now(), leftOut)) return;
  const SessionLog::Batch lines(owner->Impl()->Log());
  owner->Impl()->WriteLog(cut.data(), 'C', 'J', static_cast<int>(cut.size()));
  if (leftOut != 0) {
    const std::string skipped = links::LeftOutLine("CfgSvr Messages Too Long", leftOut, "messages");
    owner->Impl()->WriteLog(skipped.c_str(), 'C', 'W');
  }
}

void CKXConfigServerSocket::AnswerHeartbeat(std::string_view request) {
  const std::optional<std::int64_t> number = config_link::HeartbeatAnswer(request.substr(2));
  if (!number) return;
  // The longest answer needs 24 bytes: "0|", up to 20 characters for a 64-bit number with its
  // sign, "@" and the terminator.
  char answer[32];
  std::snprintf(answer, sizeof answer, "0|%lld@", static_cast<long long>(*number));
  std::uint32_t leftOut = 0;
  // The limiter thins out the log lines, not the answers. The answer is therefore queued directly,
  // as SendMsg would log each one.
  if (heartbeatLog_.Admit(links::LogNoiseLimiter::Clock::now(), leftOut)) {
    if (leftOut != 0 && IsLogOn()) {
      const std::string skipped = links::LeftOutLine("CfgSvr Heartbeat", leftOut, "answers");
      Log(skipped.c_str(), 'C', 'h');
    }
    LogMessage(answer);
  }
  QueueForWriter(answer);
  // The flag is shared by the whole process, so a later link does not log its first answer again.
  if (!firstHeartbeatAnswered.exchange(true) && IsLogOn()) {
    const std::string line =
        std::string("CfgSvr Heartbeat: sending first response ") + answer + " for request " + std::string(request);
    Log(line.c_str(), 'C', 'h');
  }
}

void CKXConfigServerSocket::TakeLoginReply(std::string_view message) {
  // Set for a refusal too: from here on a broken connection leads to a reconnect instead of ending
  // the thread.
  replyReceived_ = true;
  const config_link::LoginReply reply = config_link::ParseLoginReply(message);
  if (reply.state != kStateInitial) {
    const int current = loginState_.load();
    const bool storable = current == kStateInitial || current == kStateSending;
    // The days are stored before the state, so Login never reads state 2 with days that are not
    // yet written. They follow the same rule as the state, keeping both from the same reply.
    if (storable && reply.state == kStateLoggedInExpiring) daysToExpiry_ = reply.days;
    StoreLoginState(reply.state);
  }
  // strchr also finds the terminator, so a reply without a kind has to be excluded separately.
  if (std::strchr("MUPVRL", reply.kind) != nullptr && reply.kind != '\0') {
    const char line[] = {'D', '|', reply.kind, ' ', 'R', 'e', 'c', 'v', '\0'};
    Log(line, 'C', 'J');
  }
  loginReply_.Set();
}

void CKXConfigServerSocket::TakePasswordReply(std::string_view message, int result) {
  replyReceived_ = true;
  if (message.starts_with("P|O")) {
    Log("P|O Recv", 'C', 'J');
  } else if (message.starts_with("P|S")) {
    Log("P|S Recv", 'C', 'I');
  } else {
    Log("P|X Recv", 'C', 'J');
  }
  // The result is written before the event is set, because ChangePassword reads it as soon as it
  // wakes.
  passwordResult_ = result;
  passwordReply_.Set();
}

void CKXConfigServerSocket::Dispatch(std::string_view message, config_link::CfgSvrLogNoise* noise) {
  CKXExecutorOrderManager* const owner = owner_.load();
  if (owner == nullptr) return;
  // Messages are at most 498 characters (longer ones are dropped first).
  char text[config_link::CfgSvrFrameBuffer::kDroppedFrom + 1];
  config_link::CopyBounded(text, message);
  config_link::ProcessCfgSvrMsg(*owner->Impl(), text, InternalAccessKey(), noise);
}

// ---------------------------------------------------------------------------
// Writer thread.

void CKXConfigServerSocket::WriterLoop() {
  for (;;) {
    std::optional<platform::ThreadMessage> message = NextWriterMessage();
    if (!message) {
      if (writerQueue_.HasQuit()) return;
      CheckDownloadAfterReconnect();
      continue;
    }
    switch (message->id) {
      case kQueuedMessage:
        if (stopping_) return;
        if (auto* queued = std::any_cast<QueuedText>(&message->payload)) SendQueued(*queued);
        break;
      case kReadyProbe:
        writerReady_ = true;
        writerReadyEvent_.Set();
        break;
      case kReconnect:
        if (!Reconnect()) return;
        break;
      default:
        break;
    }
  }
}

// The next message; while a download deadline runs, nothing once it passed.
std::optional<platform::ThreadMessage> CKXConfigServerSocket::NextWriterMessage() {
  if (!downloadDeadline_) return writerQueue_.Get();
  // Rounded up so that 0.4 ms left becomes a wait of 1 ms. Cut to 0 it would count as passed here
  // but not in the check, and the loop would spin.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*downloadDeadline_ - std::chrono::steady_clock::now());
  if (left.count() <= 0) return std::nullopt;
  return writerQueue_.GetFor(left);
}

// A re-login does not repeat the initial download: a login that lost its
// connection before the download ended must come up (the server repeats
// what it needs) within a while, or it ends.
void CKXConfigServerSocket::WatchDownloadAfterReconnect() {
  const CKXExecutorOrderManager* owner = owner_.load();
  if (owner == nullptr || owner->Impl()->initialDownloadEnded_.load()) return;
  Log("CfgSvr Reconnected Before The Initial Download Ended", 'E', 'W');
  // Another break before the download has ended starts the 15 s anew.
  downloadDeadline_ = std::chrono::steady_clock::now() + kDownloadAfterReconnectWait;
}

void CKXConfigServerSocket::CheckDownloadAfterReconnect() {
  if (!downloadDeadline_ || std::chrono::steady_clock::now() < *downloadDeadline_) return;
  // Cleared before anything else, so the check happens once and the writer returns to waiting
  // without a limit.
  downloadDeadline_.reset();
  const CKXExecutorOrderManager* owner = owner_.load();
  if (owner == nullptr || stopping_) return;
  const CKXExecutorOrderManagerImpl& m = *owner->Impl();
  // Either sign of life is enough: an ended download or the ability to send orders keeps the
  // login.
  if (!m.initialDownloadEnded_.load() && !m.CanSendOrders()) Dispatch(config_link::kInitialDownloadLostMarker);
}

// A send that fails closes the socket: the receive thread then sees the
// broken connection and the reconnect runs as for a lost connection. A
// message of a connection that is gone goes nowhere.
void CKXConfigServerSocket::SendQueued(QueuedText& queued) {
  const SocketRef socket = queued.connection == connection_.load() ? CurrentSocket() : nullptr;
  const bool sent = socket && socket->SendAllWithin(queued.text.data(), queued.text.size(), kWriterSendStall);
  config_link::WipeText(queued.text);
  if (!socket) {
    ++unsent_;
  } else if (!sent) {
    Log("Writer Thread:Send Error", 'C', 'J');
    Close();
  }
}

void CKXConfigServerSocket::TellUnsentMessages() {
  const std::uint32_t unsent = unsent_.exchange(0);
  if (unsent == 0 || !IsLogOn()) return;
  const std::string line = "CfgSvr Connection Lost: " + std::to_string(unsent) + " Queued Messages Not Sent";
  Log(line.c_str(), 'C', 'J');
}

bool CKXConfigServerSocket::Reconnect() {
  TellUnsentMessages();
  Dispatch(kReconnecting);
  for (;;) {
    if (stopping_) return false;
    std::string loginId;
    std::string password;
    {
      std::lock_guard credentials(credentialsMutex_);
      loginId = loginId_;
      password = password_;
    }
    const int loggedIn = SendLogin(false, loginId.c_str(), password.c_str(), owner_.load(), true);
    config_link::WipeText(password);
    if (loggedIn) break;
    reconnecting_ = true;
    Close();
    if (Open()) continue;
    do {
      Dispatch(kReconnectWaitMarker);
      Close();
      stopRequested_.WaitFor(kReconnectWait);
      if (stopping_) {
        Log("ShutDown Recv in Sleep", 'C', 'J');
        return false;
      }
    } while (!Open());
  }
  // The desk hears of the reconnection before any message of the new
  // connection is handed on.
  writerOverflowLogged_ = false;
  Dispatch(kReconnected);
  WatchDownloadAfterReconnect();
  {
    std::lock_guard suspend(suspendMutex_);
    reconnecting_ = false;
  }
  resumed_.notify_all();
  return true;
}

// ---------------------------------------------------------------------------
// Log.

bool CKXConfigServerSocket::IsLogOn() const {
  const CKXExecutorOrderManager* owner = owner_.load();
  return owner != nullptr && owner->Impl()->IsLogOn();
}

// What the limiters left out and did not tell yet, told when a connection
// ends so that no count is lost with it.
void CKXConfigServerSocket::TellLeftOutNoise() {
  if (!IsLogOn()) return;
  for (const std::string& line : serverNoise_.TakeCounts()) Log(line.c_str(), 'C', 'W');
  if (const std::uint32_t answers = heartbeatLog_.TakeLeftOut(); answers != 0) {
    Log(links::LeftOutLine("CfgSvr Heartbeat", answers, "answers").c_str(), 'C', 'h');
  }
  if (const std::uint32_t overlong = overlongLog_.TakeLeftOut(); overlong != 0) {
    Log(links::LeftOutLine("CfgSvr Messages Too Long", overlong, "messages").c_str(), 'C', 'W');
  }
}

void CKXConfigServerSocket::Log(const char* text, char category, char level) const {
  // Without an owner the line is dropped, which silences the threads once Shutdown has begun.
  if (CKXExecutorOrderManager* owner = owner_.load()) owner->Impl()->WriteLog(text, category, level);
}

void CKXConfigServerSocket::LogMessage(std::string_view message) const {
  // Asked first to spare the masking work when logging is off.
  if (!IsLogOn()) return;
  const std::string shown = config_link::MaskForLog(message);
  Log(shown.c_str(), 'C', 's');
}
