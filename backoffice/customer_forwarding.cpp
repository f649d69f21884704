/*
 * Builds a '|'-separated line for an execution and delivers it to a customer's TCP address from
 * one worker thread. Queue posts an address and its line, Run takes them off the queue, and
 * SendToCustomerExecutor checks the address, connects, sends, lingers and closes. Queue refuses
 * lines until Start has created the thread. Stop raises the stopping flag before it wakes the
 * thread and quits the queue, so that lines Run still receives are reported instead of sent.
 * Within the forwarder connection_ is touched on the worker thread alone, while the two counters
 * are atomic so that other threads can read them.
 */
#include "backoffice/customer_forwarding.h"

#include <any>
#include <cstdio>
#include <cstring>

#include "backoffice/database_rows.h"
#include "engine/order.h"
#include "engine/order_event.h"

namespace backoffice {

namespace {

constexpr std::uint32_t kForwardMessage = platform::MessageQueue::kUserBase;
// The limit includes CR LF: ForwardingMessage cuts the fields to 2045 characters and then adds the
// two.
constexpr std::size_t kLongestMessage = 2047;

// The bar closes a field instead of separating two, so an empty field still keeps its place as
// "||" and the positions after it do not shift.
void AppendField(std::string& line, std::string_view field) {
  line.append(field);
  line.push_back('|');
}

}  // namespace

std::string ForwardingMessage(const CKXAutoTradingOrder& order, const OrderEventInfo& event) {
  // Field by field: kind, executor order id ("0" until acknowledged), "0",
  // customer, symbol, executed shares, side (a short sale as 'T'),
  // execution price, network, contra, "R", time in force, "Y", open/close
  // (options only, else "N"), "R".
  const std::string_view executorId = order.GetExecutorOrderId();
  const char side = order.GetSide() == 's' ? 'T' : order.GetSide();
  const char* symbol = order.GetSymbol();
  // A leading '!' marks an option symbol. An empty symbol has its terminator at index 0 and so
  // gets 'N'.
  const char openClose = symbol[0] == '!' ? order.GetOpenClose() : 'N';
  std::string line;
  line.reserve(128);
  AppendField(line, "E");
  // Only an id that starts with '?' becomes "0"; an empty id goes out as an empty field.
  AppendField(line, !executorId.empty() && executorId.front() == '?' ? std::string_view("0") : executorId);
  AppendField(line, "0");
  AppendField(line, order.GetOnBehalfOf());
  AppendField(line, symbol);
  AppendField(line, std::to_string(static_cast<std::int32_t>(event.quantity)));
  // A zero side gives a view of length 0, which keeps a NUL byte out of the line; the open/close
  // field below does the same.
  AppendField(line, std::string_view(&side, side == '\0' ? 0 : 1));
  // strnlen stops at the end of the array, so a price that fills it without a terminator is not
  // read past.
  AppendField(line, WithoutTrailingBlanks(std::string_view(event.price, strnlen(event.price, sizeof event.price))));
  AppendField(line, order.GetNetwork());
  AppendField(line, order.GetContra());
  AppendField(line, "R");
  AppendField(line, std::to_string(static_cast<std::int32_t>(order.GetTimeInForce())));
  AppendField(line, "Y");
  AppendField(line, std::string_view(&openClose, openClose == '\0' ? 0 : 1));
  AppendField(line, "R");
  if (line.size() > kLongestMessage - 2) line.resize(kLongestMessage - 2);
  line.append("\r\n");
  return line;
}

bool IsForwardableAddress(std::string_view address) {
  int numbers = 0;
  while (numbers < 4) {
    std::size_t digits = 0;
    int value = 0;
    // At most three digits are taken, so value stays at or below 999. In "1234.1.1.1" the '4' is
    // then found where a dot must be, and the address fails.
    while (digits < address.size() && address[digits] >= '0' && address[digits] <= '9' && digits < 3) {
      value = value * 10 + (address[digits] - '0');
      ++digits;
    }
    if (digits == 0 || value > 255 || (numbers == 0 && value == 0)) return false;
    address.remove_prefix(digits);
    ++numbers;
    if (numbers < 4) {
      if (address.empty() || address.front() != '.') return false;
      address.remove_prefix(1);
    }
  }
  return address.empty();
}

// ---------------------------------------------------------------------------
// One connection

CCustomerExecutorSocket::~CCustomerExecutorSocket() {
  platform::LockGuard hold(lock_);
  socket_.Close();
}

int CCustomerExecutorSocket::Connect(std::string_view address) {
  platform::LockGuard hold(lock_);
  // Open takes its target from these two fields, so they must be set before the call. Open locks
  // again, which works only because the lock is re-entrant.
  port_ = portToUse_;
  address_ = address;
  if (Open() == 1) return 1;
  address_.clear();
  port_ = 0;
  return 0;
}

int CCustomerExecutorSocket::Send(std::string_view text) {
  platform::LockGuard hold(lock_);
  // An empty text counts as a failed send, like a closed socket.
  if (!socket_.IsOpen() || text.empty()) return 0;
  return socket_.SendAll(text) ? 1 : 0;
}

int CCustomerExecutorSocket::Open() {
  platform::LockGuard hold(lock_);
  // ConnectWithin answers zero on success, so the result is turned round to this class's 1 for
  // success. The wake descriptor lets Stop end a connect that is still waiting.
  return socket_.ConnectWithin(address_, port_, connectTimeoutMs_, wakeDescriptor_) ? 0 : 1;
}

int CCustomerExecutorSocket::Close() {
  platform::LockGuard hold(lock_);
  socket_.Close();
  return 1;
}

// ---------------------------------------------------------------------------
// The forwarding thread

CustomerExecutorForwarder::CustomerExecutorForwarder(ForwardingOptions options, ForwardingReports reports)
    : options_(std::move(options)), reports_(std::move(reports)) {}

// Destroying a std::thread that is still joinable ends the program, so the thread is joined before
// the members go.
CustomerExecutorForwarder::~CustomerExecutorForwarder() { Stop(); }

bool CustomerExecutorForwarder::Start(std::chrono::milliseconds startTimeout) {
  if (thread_.joinable()) return true;
  thread_ = std::thread([this] { Run(); });
  // When the thread does not report in time, Stop joins it, so a false result leaves no thread
  // running.
  if (started_.WaitFor(startTimeout)) return true;
  Stop();
  return false;
}

bool CustomerExecutorForwarder::Queue(std::string address, std::string message) {
  if (!thread_.joinable() || stopping_.IsSet()) return false;
  // True means queued, not delivered; the outcome shows later in the counters and the session
  // lines.
  return queue_.Post(kForwardMessage, Pending{std::move(address), std::move(message)});
}

// The flag goes first: it ends the wait after a send and makes Run report what it still receives.
// Wake then ends a pending connect, Quit lets Get run out, and join waits for Run to return. It
// must not be called from a report callback, because those run on this very thread and it would
// join itself.
void CustomerExecutorForwarder::Stop() {
  if (!thread_.joinable()) return;
  stopping_.Set();
  wake_.Wake();
  queue_.Quit();
  thread_.join();
}

void CustomerExecutorForwarder::Run() {
  started_.Set();
  while (std::optional<platform::ThreadMessage> message = queue_.Get()) {
    if (message->id != kForwardMessage) continue;
    // The pointer form of any_cast gives null for another payload type instead of throwing. The
    // result points into message and is valid for this round of the loop only.
    const auto* pending = std::any_cast<Pending>(&message->payload);
    if (pending == nullptr) continue;
    if (stopping_.IsSet()) {
      ++failed_;
      Session("Customer Executor on: " + pending->address + " - NOT forwarded, the desk is closing: " +
                  pending->message,
              'E', 'C');
      continue;
    }
    SendToCustomerExecutor(pending->address, pending->message);
  }
  // A socket whose connect failed is still held here after the last line, so it is released before
  // the thread ends.
  if (connection_) {
    connection_->Close();
    connection_.reset();
  }
}

// Counts a line once, as delivered or as failed. The linger runs on this thread, so at the default
// 1000 ms the queue moves by no more than about one line a second.
void CustomerExecutorForwarder::SendToCustomerExecutor(const std::string& address, const std::string& text) {
  if (connection_) {
    connection_->Close();
    connection_.reset();
  }
  bool connected = false;
  if (IsForwardableAddress(address)) {
    // Reports keep naming the queued address, even when route sends the connection elsewhere.
    auto [reachAt, port] = options_.route ? options_.route(address) : std::pair{address, options_.port};
    auto socket = std::make_unique<CCustomerExecutorSocket>(port, static_cast<int>(options_.connectTimeout.count()),
                                                            wake_.ReadDescriptor());
    if (socket->Connect(reachAt) == 1) {
      connection_ = std::move(socket);
      connected = true;
    } else {
      const std::string line = "Customer Executor on: " + address + " - ERROR Could not connect";
      Panel(line, ForwardingReports::Colour::kRed);
      Session(line, 'E', 'C');
      connection_ = std::move(socket);  // kept until the next line, as a failed connect is
    }
  } else {
    Session("Customer Executor - ERROR Invalid address", 'E', 'C');
  }
  // Reached by an invalid address and by a failed connect alike, so a failed connect reports
  // twice: red above, dark red here.
  if (!connected) {
    ++failed_;
    const std::string line = "ERROR Cannot connect to Customer Executor on: " + address;
    Panel(line, ForwardingReports::Colour::kDarkRed);
    Session(line, 'E', 'C');
    return;
  }
  // Delivered means that the whole text was sent; no answer from the executor is read.
  if (connection_->Send(text) == 1) {
    ++delivered_;
    Session(text, 'b', 'I');
  } else {
    ++failed_;
    Session("ERROR Cannot send to Customer Executor " + address + ": " + text, 'E', 'C');
  }
  // The executor reads the line before the connection goes; a stop cuts
  // the wait short.
  stopping_.WaitFor(options_.lingerAfterSend);
  connection_->Close();
  connection_.reset();
}

void CustomerExecutorForwarder::Panel(const std::string& text, ForwardingReports::Colour colour) const {
  // Calling an empty std::function throws, so a report that nobody asked for is skipped.
  if (reports_.panelLine) reports_.panelLine(text, colour);
}

void CustomerExecutorForwarder::Session(const std::string& text, char category, char level) const {
  if (reports_.sessionLine) reports_.sessionLine(text, category, level);
}

}  // namespace backoffice
