/*
 * Reads text commands line by line from a Unix socket and from an input descriptor, passes each to
 * a handler and writes back the answer. The socket side has an accepting thread and one thread per
 * client, so its handler has to bear calls from several threads at once. Stop wakes and joins
 * these threads, so a handler must not call it from a command, or the thread would join itself.
 */
#include "sim/sim_socket_control.h"

#include "sim/sim_socket_frame.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace sim {

namespace {

// Limits the unfinished line left after the complete ones are answered, not the size of a read. A
// client over the limit is no longer served, while the console drops the text and reads on.
constexpr size_t kMaxCommandLine = 8192;

// Cuts complete lines out of `held` and answers each with `answer`.
template <typename Answer>
void AnswerLines(std::string& held, Answer&& answer) {
  for (size_t end = held.find('\n'); end != std::string::npos; end = held.find('\n')) {
    std::string line = held.substr(0, end);
    held.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    answer(line);
  }
}

}  // namespace

std::vector<std::string_view> CommandWords(std::string_view line) { return SplitAtBlanks(line); }

// For "wait a b" and a count of 1 the result is "a b". When the line has fewer words than count, i
// stops at its end and substr gives an empty view.
std::string_view TextAfterWords(std::string_view line, size_t count) {
  size_t i = 0;
  for (size_t word = 0; word < count; ++word) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  }
  while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  return line.substr(i);
}

std::string Ok(std::string_view detail) {
  return detail.empty() ? std::string("OK") : "OK " + std::string(detail);
}

std::string Error(std::string_view reason) { return "ERR " + std::string(reason); }

std::optional<long> CommandNumber(std::string_view word) {
  long value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc() || end != word.data() + word.size() || value < 0) return std::nullopt;
  return value;
}

std::string ListMessages(const std::vector<WireMessage>& messages, size_t last_count,
                         const std::function<std::string(std::string_view)>& mask) {
  // Of 10 messages with a last_count of 3, the list starts at index 7. The comparison comes first
  // because the unsigned subtraction would wrap for a shorter list.
  const size_t first = messages.size() > last_count ? messages.size() - last_count : 0;
  std::string out;
  for (size_t i = first; i < messages.size(); ++i) {
    out += std::to_string(messages[i].connection) + " " + mask(messages[i].text) + "\n";
  }
  return out + Ok(std::to_string(messages.size() - first));
}

bool ControlChannel::Listen(const std::string& path, std::string* error) {
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    if (error) *error = "control socket path is empty or too long";
    return false;
  }
  struct stat existing {};
  // bind fails when the file exists, so a leftover socket is removed first. lstat does not follow
  // links, so a link to a socket is refused like any other file.
  if (::lstat(path.c_str(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode)) {
      if (error) *error = "control path exists and is not a socket: " + path;
      return false;
    }
    ::unlink(path.c_str());
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) {
    if (error) *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Owner-only from the start: bind creates the socket file under the umask.
  const mode_t old_mask = ::umask(0177);
  // The socket file gets mode 0777 & ~0177 = 0600. The umask belongs to the whole process, so it
  // is restored straight after bind.
  const int bound = ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::umask(old_mask);
  if (bound != 0 || ::listen(fd.Get(), 4) != 0) {
    if (error) *error = "cannot listen on " + path + ": " + std::strerror(errno);
    return false;
  }
  listener_ = std::move(fd);
  path_ = path;
  acceptor_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void ControlChannel::Stop() {
  stop_.Wake();
  // The acceptor is joined before the clients are collected, since it could still add one until
  // then.
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::pair<std::shared_ptr<UniqueFd>, std::thread>> clients;
  {
    std::lock_guard lock(mutex_);
    clients.swap(clients_);
  }
  for (auto& [fd, thread] : clients) thread.join();
  // The listener is set only by a successful Listen, so a path that was refused is not unlinked
  // here, and a second Stop skips this step.
  if (listener_) {
    listener_.Reset();
    ::unlink(path_.c_str());
  }
}

void ControlChannel::AcceptLoop() {
  while (WaitReadable(listener_.Get(), stop_) == WaitResult::kReadable) {
    const int client = ::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    auto fd = std::make_shared<UniqueFd>(client);
    std::lock_guard lock(mutex_);
    clients_.emplace_back(fd, std::thread([this, fd] { Serve(fd->Get()); }));
  }
}

void ControlChannel::Serve(int fd) {
  std::string held;
  char buffer[1024];
  for (;;) {
    const ReadOutcome got = ReadSome(fd, stop_, buffer, sizeof buffer);
    if (got.kind != ReadOutcome::kData) return;
    held.append(buffer, got.size);
    AnswerLines(held, [&](const std::string& line) { SendAll(fd, handler_(line) + "\n"); });
    if (held.size() > kMaxCommandLine) return;
  }
}

void ConsoleReader::Start() {
  reader_ = std::thread([this] { ReadLoop(); });
}

void ConsoleReader::Stop() {
  stop_.Wake();
  if (reader_.joinable()) reader_.join();
}

void ConsoleReader::ReadLoop() {
  std::string held;
  char buffer[1024];
  for (;;) {
    // Waiting first lets Stop end the thread; a plain read on an idle terminal would hold up the
    // join.
    if (WaitReadable(input_fd_, stop_) != WaitResult::kReadable) return;
    const ssize_t got = ::read(input_fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;  // the end of input stops the reading only
    held.append(buffer, static_cast<size_t>(got));
    AnswerLines(held, [&](const std::string& line) {
      const std::string reply = handler_(line);
      std::fprintf(output_, "%s\n", reply.c_str());
      std::fflush(output_);
    });
    if (held.size() > kMaxCommandLine) held.clear();
  }
}

}  // namespace sim
