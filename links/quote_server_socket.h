#pragma once
// The TCP client connection from the order manager to the quote server.
// It logs in with a correlator message, advises symbols for level-1
// quotes, trades and ECN top-of-book prices, and keeps the latest quote of
// every advised symbol in its quote book (links/quote_book.h). One receive
// thread blocks until data or a stop request arrives (poll on the socket
// and a wake-up pipe), cuts the stream at every '@' and hands each message
// to the dispatcher, ProcessQuoteMsg, which applies it to the book.
//
// Everything the receive thread touches (links/quote_link_core.h and the
// connection) is kept alive by the thread itself. The destructor forgets
// the owner, asks the thread to stop (flag, wake-up, socket shut down),
// waits up to 2000 ms and joins it; a thread that does not end in time is
// left to finish on its own, and the destructor then waits until it has
// left the manager. The book is emptied once, whether the connection
// dropped before or not.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/link_interfaces.h"
#include "links/quote_link_core.h"
#include "platform/stoppable_thread.h"

class CQuoteServerSocket final : public IQuoteLink {
 public:
  static constexpr std::chrono::milliseconds kStopGrace{2000};
  static constexpr std::size_t kMaxAddress = 19;

  CQuoteServerSocket();
  ~CQuoteServerSocket() override;
  CQuoteServerSocket(const CQuoteServerSocket&) = delete;
  CQuoteServerSocket& operator=(const CQuoteServerSocket&) = delete;

  // ---- connection ----
  void SetOwner(CKXExecutorOrderManager* owner) override;
  // loginId, password and version travel in the correlator and are refused
  // (0, nothing opened) when they hold '|', '@', CR, LF or NUL. address is
  // a dotted IPv4 address of up to 19 characters. One connection per link.
  int Connect(const char* loginId, const char* password, const char* sourceCode, const char* version,
              const char* address, std::uint32_t port) override;
  int RequestStatus() override;
  int RequestEcnList() override;
  int AdviseAllNasd() override;
  int SendMsg(const char* text);
  // Sends go to the wire given instead of a socket, and inbound messages
  // are handled as they are passed to ProcessQuoteMsg; no receive thread
  // runs (tests, the fuzz target and the benchmarks).
  void AttachWire(std::shared_ptr<links::QuoteWire> wire);

  // ---- the dispatcher (the receive thread's, or a caller's) ----
  void ProcessQuoteMsg(std::string_view message);
  // The messages of one read, in order, under one hold of the link lock.
  void ProcessQuoteMsgs(std::span<const std::string_view> messages);

  // ---- subscriptions and queries (links/quote_book.h) ----
  int Advise(const std::string& symbol, bool withTrades) override;
  int UnAdviseSymbolL1(const std::string& symbol, bool withTrades) override;
  int RequestOptionInfo(const std::string& symbol) override;
  bool IsKnown(const std::string& symbol) const override;
  std::string AskText(const std::string& symbol) const override;
  std::string BidText(const std::string& symbol) const override;
  std::string LastTrade(const std::string& symbol) const override;
  std::string Description(const std::string& symbol) const override;
  int TradingState(const std::string& symbol) const override;
  char ListingCode(const std::string& symbol) const override;
  bool IsValid(const std::string& symbol) const override;
  double MarginFigure(const std::string& symbol, const std::string& firmId) const override;
  int ContractFigure(const std::string& symbol) const override;
  std::string StrikeText(const std::string& symbol) const override;
  double StrikeValue(const std::string& symbol) const override;
  std::string ExpiryText(const std::string& symbol) const override;
  char PutCall(const std::string& symbol) const override;
  std::string OptionRoot(const std::string& symbol) const override;
  std::string ReferencePrice(const std::string& symbol) const override;

  // ---- state ----
  bool IsMarketOpen() const { return core_->IsMarketOpen(); }
  bool IsConnected() const { return core_->IsConnected(); }
  bool ReceiveThreadRunning() const { return receiveThread_.Running(); }
  const links::QuoteLinkCore& Core() const { return *core_; }
  std::string Address() const { return address_; }
  std::uint16_t Port() const { return port_; }

 private:
  class Connection;

  std::shared_ptr<links::QuoteLinkCore> core_;
  std::shared_ptr<Connection> connection_;
  platform::StoppableThread receiveThread_;
  std::string address_;  // set by Connect before the thread starts
  std::uint16_t port_ = 0;
};
