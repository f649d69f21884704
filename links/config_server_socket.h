#pragma once
// The TCP link from the order manager to the configuration server: login,
// password change, heartbeat answers, requests, and the stream of settings,
// data and administrator messages handed to the manager's dispatcher.
//
// Two threads: the receive thread cuts the stream at '@', answers the login,
// password and heartbeat replies itself and hands everything else to
// ProcessCfgSvrMsg; the writer thread sends the queued messages and runs the
// reconnect loop (every 2 seconds while the server cannot be reached) after
// the connection is lost. Both block until there is work or a stop request.
//
// Lifetime: the object is always held by shared ownership (Create()); its
// threads keep it alive while they run, so a thread that outlives a stop
// touches nothing freed. The manager holds the link through MakeLink(),
// whose last reference shuts the link down. Shutdown() forgets the owner
// and joins both threads, so nothing enters the manager afterwards.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/link_interfaces.h"
#include "links/config_framing.h"
#include "links/config_log_noise.h"
#include "links/log_noise_limiter.h"
#include "platform/manual_reset_event.h"
#include "platform/message_thread.h"
#include "platform/stoppable_thread.h"
#include "platform/tcp_socket.h"

class CKXExecutorOrderManager;

class CKXConfigServerSocket : public IConfigServerLink,
                              public std::enable_shared_from_this<CKXConfigServerSocket> {
  struct Passkey {};

 public:
  // Writer thread messages.
  static constexpr std::uint32_t kQueuedMessage = 1125;
  static constexpr std::uint32_t kReadyProbe = 1126;
  static constexpr std::uint32_t kReconnect = 1127;

  // Login states (1 and 2 mean logged in).
  static constexpr int kStateInitial = 0;
  static constexpr int kStateLoggedIn = 1;
  static constexpr int kStateLoggedInExpiring = 2;
  static constexpr int kStateAlreadyLoggedIn = 3;
  static constexpr int kStateConnectFailed = 8;
  static constexpr int kStateLoginNotSent = 9;
  static constexpr int kStateLoginFailed = 12;
  static constexpr int kStateLoginIdTooLong = 18;
  static constexpr int kStatePasswordTooLong = 19;
  static constexpr int kStateSending = 21;
  static constexpr int kStateBrokenBeforeReply = 22;

  // Password change results beyond the server's replies.
  static constexpr int kPasswordNoReply = 41;
  static constexpr int kPasswordUserTooLong = 42;
  static constexpr int kPasswordOldTooLong = 43;
  static constexpr int kPasswordNotSent = 44;
  static constexpr int kPasswordNewTooLong = 19;
  static constexpr int kPasswordNoOwner = -1;

  static std::shared_ptr<CKXConfigServerSocket> Create();
  // The link as the manager holds it: dropping the last reference runs
  // Shutdown().
  static std::shared_ptr<IConfigServerLink> MakeLink();

  explicit CKXConfigServerSocket(Passkey);
  ~CKXConfigServerSocket() override;
  CKXConfigServerSocket(const CKXConfigServerSocket&) = delete;
  CKXConfigServerSocket& operator=(const CKXConfigServerSocket&) = delete;

  // "address port": opens the socket and starts both threads. 1 or 0.
  int Connect(const char* addressAndPort, CKXExecutorOrderManager* owner) override;
  // Logs the message (passwords masked) and sends it: at once on this
  // thread, or queued for the writer thread. 1 or 0.
  int SendMsg(const char* text, bool queued) override;
  // Creates the socket and connects it; true when there is one.
  virtual bool Open();
  // Shuts the socket down and lets it go.
  virtual void Close();

  int Login(const char* sourceCode, const char* loginId, const char* password) override;
  int SendLogin(bool queued, const char* loginId, const char* password, CKXExecutorOrderManager* owner,
                bool reconnect);
  int ChangePassword(const char* user, const char* oldPassword, const char* newPassword) override;

  int LoginState() const override { return loginState_.load(); }
  int DaysToPasswordExpiry() const override { return daysToExpiry_.load(); }
  void SetStopping() override;
  void Shutdown() override;

  bool IsStopping() const { return stopping_.load(); }
  bool IsReconnecting() const { return reconnecting_.load(); }
  const std::string& ServerAddress() const { return serverAddress_; }
  std::uint32_t ServerPort() const { return serverPort_.load(); }

 private:
  using SocketRef = std::shared_ptr<platform::TcpClientSocket>;
  // A message for the writer, and the connection it was queued for.
  struct QueuedText {
    std::string text;
    std::uint64_t connection = 0;
  };

  // Threads.
  void ReceiveLoop();
  void WriterLoop();
  std::optional<platform::ThreadMessage> NextWriterMessage();
  void WatchDownloadAfterReconnect();
  void CheckDownloadAfterReconnect();
  // Reads until the connection breaks; false when the thread is to end.
  bool ReadUntilBroken(config_link::CfgSvrFrameBuffer& frames);
  // After a broken read; false when the thread is to end.
  bool OnConnectionBroken();
  void WaitWhileReconnecting();
  // The writer's reconnect loop; false when the writer is to end.
  bool Reconnect();
  void SendQueued(QueuedText& queued);
  void TellUnsentMessages();

  // Messages the receive thread answers itself, or hands on.
  void HandleMessage(std::string_view message);
  void AnswerHeartbeat(std::string_view request);
  int QueueForWriter(const char* text);
  void TakeLoginReply(std::string_view message);
  void TakePasswordReply(std::string_view message, int result);
  void Dispatch(std::string_view message, config_link::CfgSvrLogNoise* noise = nullptr);
  void LogOverlongMessage(std::string_view cut);
  void TellLeftOutNoise();

  bool StoreLoginState(int state);
  SocketRef CurrentSocket() const;
  bool SecureIfAsked(platform::TcpClientSocket& socket, std::uint32_t port) const;
  void Log(const char* text, char category, char level) const;
  void LogMessage(std::string_view message) const;
  bool IsLogOn() const;
  std::string VersionText(CKXExecutorOrderManager* owner) const;
  void RememberCredentials(std::string_view loginId, std::string_view password);
  void ForgetOwnerUnlessRelogin(bool relogin, bool sent);
  void SendTakeOver(std::string_view loginId, std::string_view password);

  // Owner and server.
  std::atomic<CKXExecutorOrderManager*> owner_{nullptr};
  std::string serverAddress_;  // set by Connect before the threads start
  std::atomic<std::uint32_t> serverPort_{0};
  char sourceCode_[4] = "";

  // Kept for the re-login after a reconnect.
  mutable std::mutex credentialsMutex_;
  std::string loginId_;
  std::string password_;

  // The socket: replaced by Open and Close; users hold a copy while they
  // read or send, so a close never frees a descriptor in use.
  mutable std::mutex socketMutex_;
  SocketRef socket_;

  // Flags and events.
  std::atomic<bool> stopping_{false};
  std::atomic<bool> reconnecting_{false};
  std::atomic<bool> writerReady_{false};
  std::atomic<bool> replyReceived_{false};  // a "D|" or "P|" reply came on this link
  std::mutex suspendMutex_;
  std::condition_variable resumed_;  // reconnecting cleared or stopping set
  platform::ManualResetEvent receiveStarted_;
  platform::ManualResetEvent writerReadyEvent_;
  platform::ManualResetEvent loginReply_;
  platform::ManualResetEvent passwordReply_;
  platform::ManualResetEvent stopRequested_;  // ends the 2-second reconnect wait
  platform::WakePipe wake_;                   // wakes the receive thread

  std::atomic<int> loginState_{kStateInitial};
  std::atomic<int> passwordResult_{kPasswordNoReply};
  std::atomic<int> daysToExpiry_{-1};

  platform::MessageQueue writerQueue_;
  // Counts the connections: a queued message goes out only on the one it
  // was queued for (a heartbeat answer or a request means nothing to the
  // next one, whose login already ended the pending request).
  std::atomic<std::uint64_t> connection_{0};
  std::atomic<std::uint32_t> unsent_{0};  // queued messages a lost connection took with it
  std::atomic<bool> writerOverflowLogged_{false};  // once per connection
  links::LogNoiseLimiter heartbeatLog_;
  // The server's own noise (receive thread).
  config_link::CfgSvrLogNoise serverNoise_;
  links::LogNoiseLimiter overlongLog_{std::chrono::seconds(1), config_link::CfgSvrLogNoise::kLinesPerSecond};
  // Set by a reconnection before the initial download ended (writer thread).
  std::optional<std::chrono::steady_clock::time_point> downloadDeadline_;
  std::mutex lifecycleMutex_;
  platform::StoppableThread receiveThread_;
  platform::StoppableThread writerThread_;
};
