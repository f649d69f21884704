#pragma once
// The TLS handshake a server link runs as part of opening its connection,
// when the link's setting asks for it. A failed handshake is a failed
// connect; the link logs the line given back, with OpenSSL's reason.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/tcp_socket.h"
#include "platform/tls_stream.h"

namespace links {

struct TlsOpening {
  bool secured = true;  // also true for a plain link
  std::string line;     // "<link> TLS: A P certificate verified", "<link> TLS Failed: A P: reason"; empty when plain
};

// A stop's wake descriptor (-1: none) cuts the handshake short.
inline TlsOpening SecureIfAsked(platform::TcpClientSocket& socket, const platform::TlsClientOptions& tls,
                                std::string_view linkName, const std::string& address, std::uint32_t port,
                                int wakeDescriptor = -1) {
  if (!tls.enabled) return {};
  std::string failure;
  const bool secured = socket.StartTls(address, tls, failure, wakeDescriptor);
  const std::string where = address + " " + std::to_string(port);
  std::string line(linkName);
  line += secured ? " TLS: " + where + " certificate verified" : " TLS Failed: " + where + ": " + failure;
  return {secured, std::move(line)};
}

}  // namespace links
