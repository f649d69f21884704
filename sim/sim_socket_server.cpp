/*
 * Runs one accept thread and one reader thread per client, and passes what the clients send to the
 * handler. A client goes from AcceptLoop through StartReader to ReadLoop; when that ends the
 * reader is marked finished, and the accept thread or Stop joins it. Once started, the listener is
 * touched by the accept thread alone, so RefuseFor leaves a request, wakes that thread and waits
 * for its confirmation.
 */
#include "sim/sim_socket_server.h"

#include <sys/socket.h>

#include <algorithm>

#include "sim/sim_socket_frame.h"

namespace sim {

namespace {

constexpr int kRelistenRetryMs = 50;

int MillisecondsUntil(std::chrono::steady_clock::time_point when) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      when - std::chrono::steady_clock::now());
  // A time already past gives 0, as does the initial refuse_until_, so 0 means that nothing is
  // being refused.
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

bool ServerConnection::Send(std::string_view message) {
  std::string framed;
  framed.reserve(message.size() + 1);
  framed.append(message);
  framed.push_back(kMessageEnd);
  return SendRaw(framed);
}

bool ServerConnection::SendRaw(std::string_view bytes) {
  std::lock_guard send_lock(send_mutex_);
  int fd = -1;
  {
    std::lock_guard fd_lock(fd_mutex_);
    if (!fd_.Valid() || dropped_) return false;
    fd = fd_.Get();
  }
  // The descriptor stays open while send_mutex_ is held: Close takes it too.
  return SendAll(fd, bytes);
}

void ServerConnection::Drop() {
  // Takes fd_mutex_ alone, so it can shut down a socket on which a send is blocked with
  // send_mutex_ held. The descriptor itself stays open for the reader, which closes it at its own
  // end.
  std::lock_guard fd_lock(fd_mutex_);
  if (fd_.Valid() && !dropped_) ::shutdown(fd_.Get(), SHUT_RDWR);
  dropped_ = true;
}

bool ServerConnection::Open() const {
  std::lock_guard fd_lock(fd_mutex_);
  return fd_.Valid() && !dropped_;
}

void ServerConnection::Close() {
  std::lock_guard send_lock(send_mutex_);
  std::lock_guard fd_lock(fd_mutex_);
  dropped_ = true;
  fd_.Reset();
}

bool MessageServer::Start(uint16_t port) {
  std::lock_guard lock(mutex_);
  // started_ is not reset by Stop, so a server runs once and a second Start returns false.
  if (started_ || !stop_.Valid()) return false;
  if (!listener_.Listen(port)) return false;
  port_ = listener_.Port();
  started_ = true;
  acceptor_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void MessageServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (!started_ || stopping_) return;
    stopping_ = true;
    if (accept_wake_) accept_wake_->Wake();
  }
  changed_.notify_all();
  stop_.Wake();
  // The acceptor ends before the clients are dropped, so no new reader can appear afterwards.
  // mutex_ is free here because AcceptLoop needs it to see stopping_.
  if (acceptor_.joinable()) acceptor_.join();
  DropAll();
  std::vector<std::unique_ptr<Reader>> readers;
  {
    std::lock_guard lock(mutex_);
    readers.swap(readers_);
  }
  // Joined without mutex_, which a reader must take to mark itself finished.
  for (auto& reader : readers) {
    if (reader->thread.joinable()) reader->thread.join();
  }
}

void MessageServer::DropAll() {
  std::vector<uint64_t> dropped;
  const auto caller = std::this_thread::get_id();
  for (const auto& connection : Connections()) {
    connection->Drop();
    dropped.push_back(connection->Id());
  }
  std::unique_lock lock(mutex_);
  // A reader that ended is marked finished, or already reaped and gone.
  changed_.wait(lock, [&] {
    // Just the readers dropped above count, so a client accepted meanwhile does not delay the
    // return. The caller's own reader is left out because it would wait for itself.
    return std::none_of(readers_.begin(), readers_.end(), [&](const auto& reader) {
      return !reader->finished && reader->thread.get_id() != caller &&
             std::find(dropped.begin(), dropped.end(), reader->connection->Id()) != dropped.end();
    });
  });
}

void MessageServer::RefuseFor(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  refuse_until_ = std::chrono::steady_clock::now() + duration;
  // Each call takes a number: of two overlapping calls, the first waits for confirmation 1 or
  // later and the second for 2.
  const uint64_t asked = ++refusals_asked_;
  if (accept_wake_) accept_wake_->Wake();
  // The accept thread closes the listener before it confirms, and it
  // accepts nothing once woken, so no client slips in after the return.
  changed_.wait(lock, [&] { return !started_ || stopping_ || refusals_confirmed_ >= asked; });
}

bool MessageServer::Refusing() const {
  std::lock_guard lock(mutex_);
  return closed_for_refusal_ || std::chrono::steady_clock::now() < refuse_until_;
}

std::vector<ConnectionPtr> MessageServer::Connections() const {
  std::lock_guard lock(mutex_);
  std::vector<ConnectionPtr> open;
  for (const auto& reader : readers_) {
    if (!reader->finished) open.push_back(reader->connection);
  }
  return open;
}

void MessageServer::AcceptLoop() {
  for (;;) {
    ReapFinishedReaders();
    // A woken pipe stays woken, so every wait gets a fresh one.
    auto wake = std::make_shared<WakePipe>();
    int refuse_ms = 0;
    uint64_t refusals_seen = 0;
    {
      // The pipe is published and the requests are read under one lock. A RefuseFor before this
      // block shows in refuse_ms, and one after it wakes this very pipe, so none is missed.
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      accept_wake_ = wake;
      refuse_ms = MillisecondsUntil(refuse_until_);
      refusals_seen = refusals_asked_;
    }
    if (refuse_ms > 0) {
      listener_.Close();
      ConfirmRefusals(refusals_seen, true);
      WaitReadable(-1, *wake, refuse_ms);
      continue;
    }
    ConfirmRefusals(refusals_seen, false);
    if (!listener_.Listening() && !listener_.Listen(port_)) {
      WaitReadable(-1, *wake, kRelistenRetryMs);
      continue;
    }
    {
      std::lock_guard lock(mutex_);
      closed_for_refusal_ = false;
    }
    UniqueFd client = listener_.Accept(*wake);
    // Without a client the loop just starts again and reads stopping_ and the refusal time afresh.
    if (client) StartReader(std::move(client));
  }
}

void MessageServer::ConfirmRefusals(uint64_t seen, bool listener_closed) {
  {
    std::lock_guard lock(mutex_);
    if (listener_closed) closed_for_refusal_ = true;
    if (refusals_confirmed_ == seen) return;
    refusals_confirmed_ = seen;
  }
  changed_.notify_all();
}

void MessageServer::StartReader(UniqueFd fd) {
  // Held until raw->thread is assigned. The new thread needs mutex_ to set finished, so nobody
  // joins or compares a thread that is not stored yet.
  std::lock_guard lock(mutex_);
  auto reader = std::make_unique<Reader>();
  reader->connection = std::make_shared<ServerConnection>(next_id_++, std::move(fd));
  Reader* raw = reader.get();
  readers_.push_back(std::move(reader));
  raw->thread = std::thread([this, raw] {
    ReadLoop(raw->connection);
    {
      std::lock_guard done_lock(mutex_);
      raw->finished = true;
    }
    changed_.notify_all();
  });
}

void MessageServer::ReadLoop(const ConnectionPtr& connection) {
  handler_.OnConnected(connection);
  MessageSplitter splitter(max_message_length_);
  size_t oversized_seen = 0;
  char buffer[8192];
  for (;;) {
    const ReadOutcome got = ReadSome(connection->Fd(), stop_, buffer, sizeof buffer);
    if (got.kind != ReadOutcome::kData) break;
    splitter.Feed(std::string_view(buffer, got.size),
                  [&](std::string_view message) { handler_.OnMessage(connection, message); });
    // Several oversized messages ended within one read give a single OnOversized, after the good
    // messages of that read.
    if (splitter.Dropped() != oversized_seen) {
      oversized_seen = splitter.Dropped();
      handler_.OnOversized(connection);
    }
  }
  // Drop comes first because it ends a send that is still blocked; Close would otherwise wait for
  // that send's mutex.
  connection->Drop();
  handler_.OnDropped(connection);
  connection->Close();
}

void MessageServer::ReapFinishedReaders() {
  std::vector<std::unique_ptr<Reader>> finished;
  {
    std::lock_guard lock(mutex_);
    auto first_finished = std::stable_partition(readers_.begin(), readers_.end(),
                                                [](const auto& reader) { return !reader->finished; });
    std::move(first_finished, readers_.end(), std::back_inserter(finished));
    readers_.erase(first_finished, readers_.end());
  }
  // These threads have already set finished and have little left but their notify, so the joins
  // hold up accepting only briefly.
  for (auto& reader : finished) reader->thread.join();
}

}  // namespace sim
