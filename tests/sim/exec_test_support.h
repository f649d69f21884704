/*
 * Builds fixed-layout packets as text and reads reply lines back by position. A builder starts
 * from blanks ending in CR LF and overwrites fields at zero-based positions; extended orders then
 * grow by replacing that line end. Tests hand the result to Client::Send, take answers through
 * ReadLine or ReadReply, and cut them with At, Status and Shares. Client keeps bytes beyond the
 * current line in pending_ for the next read, while WaitClosed reads the socket directly and
 * discards what it gets.
 */
#pragma once
// Test side of the executor protocol: a raw loopback client socket and
// writers for the desk's packets, built from the wire tables on their own
// (they share no code with the stand-in executor).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace exec_test {

// Writes text into packet at first, cut to width, left- or right-justified.
inline void PutLeft(std::string& packet, std::size_t first, std::size_t width, std::string_view text) {
  text = text.substr(0, width);
  // Replacing exactly as many characters as it writes keeps the packet's length, so later fields
  // do not shift. Positions the text does not reach keep what they held.
  packet.replace(first, text.size(), text);
}
inline void PutRight(std::string& packet, std::size_t first, std::size_t width, std::string_view text) {
  text = text.substr(0, width);
  // The start moves right by the unused width: "00000007" in the nine positions from 11 begins at
  // 12 and leaves 11 as it was.
  packet.replace(first + width - text.size(), text.size(), text);
}

inline std::string Blank(std::size_t size) {
  // The size includes CR LF, so Blank(126) holds 124 spaces; a size below 2 would wrap around.
  std::string packet(size - 2, ' ');
  return packet + "\r\n";
}

inline std::string LogonPacket(std::string_view login, std::string_view password, char auto_cancel = 'N') {
  std::string packet = Blank(126);
  PutLeft(packet, 20, 6, login);
  PutLeft(packet, 50, 10, password);
  PutLeft(packet, 72, 5, "LOGON");
  packet[99] = auto_cancel;
  PutLeft(packet, 100, 16, "BO");
  PutLeft(packet, 116, 8, "1.30.24");
  return packet;
}

inline std::string LogoutPacket(std::string_view login) {
  std::string packet = Blank(126);
  PutLeft(packet, 20, 6, login);
  PutLeft(packet, 72, 6, "LOGOUT");
  packet[99] = 'N';
  return packet;
}

// A new order as the desk writes it.
struct Order {
  std::string client_id = "00000007";
  char side = 'B';  // 'B', 'S', 's' (written 'T'), 'E'
  std::string symbol = "IBM";
  long quantity = 100;
  std::string price = "12.5";  // "MKT" for a market order
  std::string network = "ARCA";
  std::string contra;
  std::string replaced_executor_order_id;  // cancel/replace
  char type_code = ' ';
  std::string option_root;  // option extension fields
  char put_call = 'C';
  char open_close = 'O';
  std::string strike;
  std::string expiry;
};

inline std::string OrderPacket(const Order& order) {
  std::string packet = Blank(160);
  // Decimal points sit at fixed positions. The one at 51 splits the order price into a whole part
  // at 42-50 and a fraction at 52-61.
  for (std::size_t dot : {51, 111, 120, 143, 153}) packet[dot] = '.';
  packet[100] = 'Y';
  PutLeft(packet, 90, 3, "ANY");
  packet[106] = 'A';
  PutRight(packet, 0, 10, order.client_id);
  packet[10] = order.side == 'B' ? ' ' : 'Y';
  PutRight(packet, 11, 9, order.client_id);
  PutLeft(packet, 20, 6, "BROKR1");
  const bool essx = order.network == "ESSX";
  if (essx) {
    // The star uses up one of the six symbol positions, so only five characters fit. A
    // six-character ESSX symbol is cut here and carried whole in the extension below.
    packet[26] = '*';
    PutLeft(packet, 27, 5, order.symbol);
  } else if (order.symbol.size() <= 6) {
    PutLeft(packet, 26, 6, order.symbol);
  }
  PutRight(packet, 32, 9, std::to_string(order.quantity));
  packet[41] = order.side == 's' ? 'T' : order.side;
  std::string price = order.price == "MKT" ? "0.00" : order.price;
  // Guarantees a point for the split that follows: "7" becomes "7.00".
  if (price.find('.') == std::string::npos) price += ".00";
  const std::size_t dot = price.find('.');
  PutRight(packet, 42, 9, price.substr(0, dot));
  std::string fraction = price.substr(dot + 1);
  // Pads with zeros or cuts to exactly ten digits, so "12.5" gives whole part "12" and fraction
  // "5000000000".
  fraction.resize(10, '0');
  PutLeft(packet, 52, 10, fraction);
  PutLeft(packet, 62, 4, order.network);
  PutLeft(packet, 66, 4, order.contra);
  PutLeft(packet, 93, 5, "99999");
  packet[99] = 'N';
  PutLeft(packet, 101, 5, "    0");
  PutLeft(packet, 125, 4, "HALV");
  if (!order.replaced_executor_order_id.empty()) {
    PutRight(packet, 129, 10, order.replaced_executor_order_id);
    // The id is right-justified in 129-138, so 131 is filled only from eight digits up. Then the
    // digits at 131-134 become letters, 0 as A to 9 as J: "1234567890" turns into "12DEFG7890".
    // The digit is used as an index, so the id must be numeric.
    if (packet[131] != ' ') {
      for (std::size_t i = 131; i <= 134; ++i) {
        if (packet[i] != ' ') packet[i] = "ABCDEFGHIJ"[packet[i] - '0'];
      }
    }
  }
  packet[148] = order.type_code;
  PutLeft(packet, 149, 4, "0000");
  PutLeft(packet, 154, 4, "0000");
  if (!order.symbol.empty() && order.symbol[0] == '!') {
    std::string extension(63, ' ');
    extension[0] = 'O';
    PutLeft(extension, 1, 8, order.option_root);
    extension[9] = order.put_call;
    extension[10] = order.open_close;
    PutLeft(extension, 11, 12, order.strike);
    PutLeft(extension, 23, 6, order.expiry);
    PutLeft(extension, 29, 32, order.symbol);
    extension.replace(61, 2, "\r\n");
    // The extension brings its own CR LF and takes the place of the old one at 158, giving 158 +
    // 63 = 221 bytes. Its first byte, the marker, lands at 158.
    packet.replace(158, 2, extension);
  } else if (order.symbol.size() > 6 || (essx && order.symbol.size() == 6)) {
    std::string extension(15, ' ');
    extension[0] = 'S';
    PutLeft(extension, 1, 12, order.symbol);
    extension.replace(13, 2, "\r\n");
    // Same splice with 15 bytes, for a total of 173.
    packet.replace(158, 2, extension);
  }
  return packet;
}

inline std::string CancelPacket(std::string_view executor_order_id, std::string_view network = "ARCA") {
  std::string packet = Blank(102);
  PutRight(packet, 0, 10, executor_order_id);
  // "%9s": a ten-digit id runs one position past the field.
  PutRight(packet, 10, std::max<std::size_t>(9, executor_order_id.size()), executor_order_id);
  PutLeft(packet, 40, 2, "0X");
  PutLeft(packet, 62, 4, network);
  return packet;
}

inline std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// Positions first..last of a line.
inline std::string At(const std::string& line, std::size_t first, std::size_t last) {
  // Both ends are included, so At(line, 72, 80) is nine characters. A line shorter than first
  // makes substr throw.
  return line.substr(first, last - first + 1);
}

// The status word (72-80) and the shares (32-40) of a reply line.
inline std::string Status(const std::string& line) { return Trimmed(At(line, 72, 80)); }
// stol skips the leading blanks of the right-justified number but throws when the whole field is
// blank.
inline long Shares(const std::string& line) { return std::stol(At(line, 32, 40)); }

// A blocking loopback client with time-outs on every read.
class Client {
 public:
  bool Connect(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() { Close(); }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    // Marks the descriptor as gone, so the destructor does not close it again after an explicit
    // Close.
    fd_ = -1;
  }
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
      // into a false return instead of a SIGPIPE that would end the test program.
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }
  // The next line with its CR LF; nullopt on time-out or end of stream.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    for (;;) {
      // Looks in the buffer before the socket, because one recv can bring several lines. The
      // time-out applies to each Fill, so a line arriving in pieces may take longer in total.
      if (const std::size_t end = pending_.find("\r\n"); end != std::string::npos) {
        std::string line = pending_.substr(0, end + 2);
        pending_.erase(0, end + 2);
        return line;
      }
      if (!Fill(timeout)) return std::nullopt;
    }
  }
  // The next line that is not a heartbeat.
  std::optional<std::string> ReadReply() {
    for (;;) {
      auto line = ReadLine();
      // A missing line is returned as it is, so time-out and end of stream reach the caller. Each
      // skipped heartbeat starts a fresh time-out.
      if (!line || line->find("PING") == std::string::npos) return line;
    }
  }
  // True when the executor closes the connection within the time-out.
  bool WaitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    for (;;) {
      pollfd fd{fd_, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return false;
      char buffer[512];
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      // End of stream and a receive error such as a reset both count as closed; data still on its
      // way is read and dropped first.
      if (got <= 0) return true;
    }
  }

 private:
  bool Fill(std::chrono::milliseconds timeout) {
    pollfd fd{fd_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return false;
    char buffer[512];
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    pending_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  int fd_ = -1;
  // Received bytes not yet handed out, possibly part of a line or several lines.
  std::string pending_;
};

}  // namespace exec_test
