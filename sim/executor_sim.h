#pragma once
// Stand-in executor (order router) for tests and the qord-sim program. It
// listens on 127.0.0.1, serves every desk connection on a thread of its
// own, records every packet it reads and, in auto mode, answers LOGON,
// orders, cancel/replaces and cancels as configured. Tests script lines to,
// and drop, the current client: the latest connection still open.
//
// Orders are tied to the user who logged on: the replies to a packet go out
// on the connection that sent it, and the timed fills of an order on a
// connection of the user who sent it (its re-login after a drop), never on
// another desk's.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/exec_book.h"
#include "sim/exec_options.h"
#include "sim/exec_wire.h"
#include "sim/net_util.h"

namespace sim {

struct ReceivedPacket {
  PacketKind kind = PacketKind::kUnknown;
  std::string bytes;  // exactly as read, CR LF included
};

class ExecutorSim {
 public:
  explicit ExecutorSim(ExecutorSimOptions options = {});
  ~ExecutorSim();
  ExecutorSim(const ExecutorSim&) = delete;
  ExecutorSim& operator=(const ExecutorSim&) = delete;

  // Binds the port and starts serving; false when the port cannot be had
  // or the executor was started before.
  bool Start();
  std::uint16_t Port() const { return listener_.Port(); }
  // Closes the client and the listener and joins the thread; idempotent.
  void Stop();

  // The desk connections: the current client is the latest one still open.
  bool HasClient() const;
  std::size_t ClientCount() const;
  bool WaitUntilClientCount(std::size_t count, std::chrono::milliseconds timeout) const;
  int ClientsAccepted() const;
  bool WaitForClient(std::chrono::milliseconds timeout) const;
  bool WaitForNoClient(std::chrono::milliseconds timeout) const;
  // Shuts the current connection down; the executor then accepts again.
  void DropClient();
  // While set, every new connection is closed as soon as it is accepted.
  void SetRefuseClients(bool refuse);

  // Scripted output to the current client; false when there is none or
  // the send fails.
  bool SendRaw(std::string_view bytes);
  bool SendLine(std::string_view text);  // appends CR LF
  bool SendReply(const ReplyFields& fields);
  bool SendLogonResponse(std::string_view executor_id);
  bool SendHeartbeat();
  // Sends one "EXECUTED" for an open order of the book (price empty: the
  // fill price) and books it; false when the order has nothing left.
  bool Execute(std::string_view executor_order_id, std::int64_t shares,
               std::string_view price = {});

  // What was read and written, in order.
  std::vector<ReceivedPacket> Packets() const;
  std::vector<LogonPacket> Logons() const;
  std::vector<OrderPacket> Orders() const;  // new orders and cancel/replaces
  std::vector<CancelPacket> Cancels() const;
  std::vector<std::string> SentLines() const;  // CR LF included
  bool WaitForPackets(std::size_t count, std::chrono::milliseconds timeout) const;
  bool WaitForSentLines(std::size_t count, std::chrono::milliseconds timeout) const;

  // The book of auto mode.
  std::optional<WorkingOrder> FindOrder(std::string_view executor_order_id) const;
  // The executor order id last given to a client id.
  std::optional<std::string> ExecutorOrderIdFor(std::string_view client_id) const;

 private:
  struct Connection {
    UniqueFd fd;
    std::mutex write_mutex;
    std::string owner;  // the user of its LOGON (before one, the connection alone); mutex_
  };
  using ConnectionPtr = std::shared_ptr<Connection>;

  void Run();
  void Serve(const ConnectionPtr& connection);
  void HandlePacket(const ConnectionPtr& connection, std::string bytes);
  std::vector<std::string> Answer(Connection& connection, PacketKind kind, std::string_view bytes);
  int WaitTimeoutMs(const Connection& connection, SimClock::time_point next_ping) const;
  bool SendTo(const ConnectionPtr& connection, std::string_view bytes);
  ConnectionPtr CurrentClient() const;
  void Log(std::string_view prefix, std::string_view bytes) const;
  template <typename Predicate>
  bool WaitUntil(std::chrono::milliseconds timeout, Predicate predicate) const;

  const ExecutorSimOptions options_;
  TcpListener listener_;
  WakePipe wake_;
  std::thread worker_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool started_ = false;
  bool stopping_ = false;
  bool refuse_clients_ = false;
  ConnectionPtr client_;
  std::vector<ConnectionPtr> clients_;  // every connection being served
  int clients_accepted_ = 0;
  std::vector<std::thread> servers_;  // one per connection; started by the worker, joined by Stop
  std::vector<ReceivedPacket> packets_;
  std::vector<LogonPacket> logons_;
  std::vector<OrderPacket> orders_;
  std::vector<CancelPacket> cancels_;
  std::vector<std::string> sent_lines_;
  ExecBook book_;
};

}  // namespace sim
