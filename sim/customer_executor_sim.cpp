/*
 * Accepts and reads clients on one background thread, serving each to its end before the next.
 * Start opens the listener before launching the thread that runs Run and Serve; Stop wakes that
 * thread, joins it and then closes the listener. Received lines reach callers through lines_,
 * guarded by mutex_.
 */
#include "sim/customer_executor_sim.h"

namespace sim {

namespace {

// A desk holds its connection about a second after the line; a client
// that stays longer is let go.
constexpr int kClientIdleMs = 10000;

}  // namespace

CustomerExecutorSim::~CustomerExecutorSim() { Stop(); }

bool CustomerExecutorSim::Start() {
  if (!wake_.Valid() || !listener_.Listen(requested_port_)) return false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void CustomerExecutorSim::Stop() {
  // A repeated Stop, such as the destructor's after an explicit one, ends here.
  if (!thread_.joinable()) return;
  wake_.Wake();
  thread_.join();
  listener_.Close();
}

std::vector<CustomerExecutorLine> CustomerExecutorSim::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::size_t CustomerExecutorSim::LineCount() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

void CustomerExecutorSim::Run() {
  for (;;) {
    UniqueFd client = listener_.Accept(wake_);
    if (!client) return;
    Serve(std::move(client), ++connections_);
  }
}

void CustomerExecutorSim::Serve(UniqueFd client, std::uint64_t connection) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ReadOutcome read = ReadSome(client.Get(), wake_, buffer, sizeof buffer, kClientIdleMs);
    if (read.kind != ReadOutcome::kData) break;
    pending.append(buffer, read.size);
    std::size_t end;
    // One read may bring several lines or part of one; the unfinished rest waits in pending.
    while ((end = pending.find('\n')) != std::string::npos) {
      CustomerExecutorLine line{connection, pending.substr(0, end)};
      if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
      pending.erase(0, end + 1);
      // Runs before the lock is taken, so the callback may call Lines() or LineCount(), which do
      // not show this line yet.
      if (on_line) on_line(line);
      std::lock_guard lock(mutex_);
      lines_.push_back(std::move(line));
    }
  }
  if (!pending.empty()) {
    // A line without its end is kept as it came.
    std::lock_guard lock(mutex_);
    lines_.push_back({connection, pending});
  }
}

}  // namespace sim
