#pragma once
// Loopback listeners for tests of peers that do not answer.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <vector>

#include "platform/loopback_listener.h"

namespace test_support {

// A server that accepts connections and never answers: the login waits
// for its reply until the link gives up.
class SilentServer {
 public:
  std::uint16_t Port() const { return listener_.Port(); }

 private:
  platform_test::LoopbackListener listener_{true, 4};
};

// A loopback listener whose backlog is full and that never accepts: a
// connect to it gets no answer, as to an unroutable address, until the
// connecting side gives up.
class StalledListener {
 public:
  StalledListener() {
    if (!listener_.Valid()) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(listener_.Port());
    // Fill the queue of connections waiting to be accepted.
    for (int i = 0; i < 4; ++i) {
      platform_test::Descriptor filler(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
      ::connect(filler.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
      fillers_.push_back(std::move(filler));
    }
  }
  std::uint16_t Port() const { return listener_.Port(); }

 private:
  platform_test::LoopbackListener listener_{true, 0};
  std::vector<platform_test::Descriptor> fillers_;
};

}  // namespace test_support
