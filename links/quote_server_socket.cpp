#include "links/quote_server_socket.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "engine/order_manager.h"
#include "engine/order_manager_impl.h"
#include "links/connect_bound.h"
#include "links/link_tls.h"
#include "links/quote_framing.h"
#include "platform/tcp_socket.h"

// The socket and its wake-up pipe, shared by the link, its core (as the
// wire the sends go to) and the receive thread. The descriptor is closed
// only when the last of them lets go, so no thread ever uses a descriptor
// number that was closed and reused; a lost or closing connection is shut
// down instead.
class CQuoteServerSocket::Connection final : public links::QuoteWire {
 public:
  bool SendAll(std::string_view text, int& error) override {
    if (socket.SendAll(text)) return true;
    error = errno;
    return false;
  }
  void Shutdown() override { socket.ShutdownBoth(); }

  platform::TcpClientSocket socket;
  platform::WakePipe wake;
  std::atomic<bool> stopRequested{false};
};

namespace {

// The receive thread: blocks until the socket is readable or a stop is
// asked for, reads into the frame buffer and dispatches every complete
// message. A read of nothing (the server closed) or an error drops the link.
template <typename Connection>
void RunQuoteReceiveLoop(const std::shared_ptr<links::QuoteLinkCore>& core,
                         const std::shared_ptr<Connection>& connection) {
  links::QuoteFrameBuffer frames;
  const auto dispatch = [&core](std::span<const std::string_view> messages) { core->ProcessQuoteMsgs(messages); };
  for (;;) {
    const int ready = connection->socket.WaitReadable(connection->wake.ReadDescriptor(), -1);
    if (connection->stopRequested) return;
    if (ready == 0) {
      connection->wake.Drain();
      continue;
    }
    if (ready < 0) break;
    const std::span<char> space = frames.FreeSpace();
    const long got = connection->socket.Receive(space.data(), space.size());
    if (connection->stopRequested) return;
    if (got <= 0) break;
    if (frames.CommitInBatches<links::QuoteLinkCore::kReadBatch>(static_cast<std::size_t>(got), dispatch)) {
      core->ReportOversizedMessage();
    }
  }
  core->OnSocketDropped();
}

bool IsCorrelatorField(const char* text) { return text != nullptr && links::IsSafeWireField(text); }

constexpr char kLogCategory = 'Q';

// With TLS asked for, the handshake is part of opening the connection; a
// failed one is a failed connect, logged with OpenSSL's reason.
bool SecureIfAsked(links::QuoteLinkCore& core, platform::TcpClientSocket& socket, int wakeDescriptor,
                   const std::string& address, std::uint16_t port) {
  platform::TlsClientOptions tls;
  core.WithOwner([&](CKXExecutorOrderManagerImpl& m) {
    tls = m.LinkTls(CKXExecutorOrderManagerImpl::ServerLink::kQuoteServer);
  });
  const links::TlsOpening opening = links::SecureIfAsked(socket, tls, "QuoteSvr", address, port, wakeDescriptor);
  if (opening.line.empty()) return true;
  core.WithOwner([&](CKXExecutorOrderManagerImpl& m) {
    m.WriteLog(opening.line.c_str(), kLogCategory, opening.secured ? 'I' : 'J');
  });
  return opening.secured;
}

}  // namespace

CQuoteServerSocket::CQuoteServerSocket() : core_(std::make_shared<links::QuoteLinkCore>()) {}

CQuoteServerSocket::~CQuoteServerSocket() {
  core_->SetOwner(nullptr);
  if (connection_) {
    connection_->stopRequested = true;
    connection_->wake.Wake();
    connection_->Shutdown();
    const bool joined = receiveThread_.Stop(kStopGrace);
    // Left running, the thread keeps the core and the connection alive;
    // wait until it is out of the manager, which may go right after us.
    if (!joined && !receiveThread_.IsCurrentThread()) core_->WaitUntilOwnerIdle();
  }
  core_->OnSocketDropped();
}

void CQuoteServerSocket::SetOwner(CKXExecutorOrderManager* owner) {
  core_->SetOwner(owner);
  // Cleared from another thread: the old owner may go as soon as this
  // returns, so the receive thread must have left it.
  if (owner == nullptr && !receiveThread_.IsCurrentThread()) core_->WaitUntilOwnerIdle();
}

int CQuoteServerSocket::Connect(const char* loginId, const char* password, const char* sourceCode,
                                const char* version, const char* address, std::uint32_t port) {
  if (connection_ || core_->IsConnected()) return 0;
  if (!IsCorrelatorField(loginId) || !IsCorrelatorField(password) || !IsCorrelatorField(version)) return 0;
  if (address == nullptr || std::strlen(address) > kMaxAddress || port > 0xFFFF) return 0;
  address_ = address;
  port_ = static_cast<std::uint16_t>(port);

  // "0.0.0.0" is no server; text that is no address fails to connect.
  std::uint32_t host = 0;
  if (platform::ParseDottedIPv4(address_, host) && host == 0) return 0;
  auto connection = std::make_shared<Connection>();
  if (connection->socket.ConnectWithin(address_, port_, links::kServerConnectTimeoutMs, connection->wake.ReadDescriptor())) {
    return 0;
  }
  if (!SecureIfAsked(*core_, connection->socket, connection->wake.ReadDescriptor(), address_, port_)) return 0;

  connection_ = connection;
  core_->Attach(connection);
  receiveThread_.Start([core = core_, connection] { RunQuoteReceiveLoop(core, connection); });
  return core_->SendCorrelator(loginId, password, sourceCode ? sourceCode : "", version);
}

int CQuoteServerSocket::RequestStatus() { return core_->RequestStatus(); }
int CQuoteServerSocket::RequestEcnList() { return core_->RequestEcnList(); }
int CQuoteServerSocket::AdviseAllNasd() { return core_->AdviseAllNasd(); }
int CQuoteServerSocket::SendMsg(const char* text) { return text ? core_->SendMsg(text) : 0; }
void CQuoteServerSocket::AttachWire(std::shared_ptr<links::QuoteWire> wire) { core_->Attach(std::move(wire)); }
void CQuoteServerSocket::ProcessQuoteMsg(std::string_view message) { core_->ProcessQuoteMsg(message); }
void CQuoteServerSocket::ProcessQuoteMsgs(std::span<const std::string_view> messages) {
  core_->ProcessQuoteMsgs(messages);
}

// ---------------------------------------------------------------------------
// Subscriptions and queries.

int CQuoteServerSocket::Advise(const std::string& symbol, bool withTrades) { return core_->Advise(symbol, withTrades); }

int CQuoteServerSocket::UnAdviseSymbolL1(const std::string& symbol, bool withTrades) {
  return core_->UnAdviseSymbolL1(symbol, withTrades);
}

int CQuoteServerSocket::RequestOptionInfo(const std::string& symbol) { return core_->RequestOptionInfo(symbol); }

namespace {
using links::QuoteBook;
}  // namespace

bool CQuoteServerSocket::IsKnown(const std::string& s) const {
  return core_->ReadBook([&s](const QuoteBook& book) { return book.IsKnown(s); });
}
std::string CQuoteServerSocket::AskText(const std::string& s) const {
  return core_->ReadBook([&s](const QuoteBook& book) { return book.AskText(s); });
}
std::string CQuoteServerSocket::BidText(const std::string& s) const {
  return core_->ReadBook([&s](const QuoteBook& book) { return book.BidText(s); });
}
std::string CQuoteServerSocket::LastTrade(const std::string& s) const {
  return core_->ReadBook([&s](const QuoteBook& book) { return book.LastTrade(s); });
}
std::string CQuoteServerSocket::Description(const std::string& s) const {
  return core_->ReadBook([&s](const QuoteBook& book) { return book.Description(s); });
}
int CQuoteServerSocket::TradingState(const std::string& s) const {
  return core_->ReadBook([&s](const QuoteBook& book) { return book.TradingState(s); });
}
char CQuoteServerSocket::ListingCode(const std::string& s) const {
  return core_->ReadBook([&s](const QuoteBook& book) { return book.ListingCode(s); });
}
bool CQuoteServerSocket::IsValid(const std::string& s) const {
  return core_->ReadBook([&s](const QuoteBook& book) { return book.IsValid(s); });
}
double CQuoteServerSocket::MarginFigure(const std::string& s, const std::string& firmId) const {
  return core_->ReadBook([&](const QuoteBook& book) { return book.MarginFigure(s, firmId); });
}
int CQuoteServerSocket::ContractFigure(const std::string& s) const {
  return core_->ReadBook([&s](const QuoteBook& book) { return book.ContractFigure(s); });
}
std::string CQuoteServerSocket::StrikeText(const std::string& s) const {
  return core_->ReadBook([&s](const QuoteBook& book) { return book.StrikeText(s); });
}
double CQuoteServerSocket::StrikeValue(const std::string& s) const {
  return core_->ReadBook([&s](const QuoteBook& book) { return book.StrikeValue(s); });
}
std::string CQuoteServerSocket::ExpiryText(const std::string& s) const {
  return core_->ReadBook([&s](const QuoteBook& book) { return book.ExpiryText(s); });
}
char CQuoteServerSocket::PutCall(const std::string& s) const {
  return core_->ReadBook([&s](const QuoteBook& book) { return book.PutCall(s); });
}
std::string CQuoteServerSocket::OptionRoot(const std::string& s) const {
  return core_->ReadBook([&s](const QuoteBook& book) { return book.OptionRoot(s); });
}
std::string CQuoteServerSocket::ReferencePrice(const std::string& s) const {
  return core_->ReadBook([&s](const QuoteBook& book) { return book.ReferencePrice(s); });
}
