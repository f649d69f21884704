#pragma once
// The narrow seams between the order manager and its three server links.
// The links themselves live in links/; tests and benchmarks install fakes.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/order.h"

class CKXExecutorOrderManager;

// The executor (order router) link.
class IExecutorLink {
 public:
  virtual ~IExecutorLink() = default;
  // Opens the connection, starts the threads, queues LOGON. 1 or 0.
  virtual int Connect(const char* addressAndPort, CKXExecutorOrderManager* owner, const char* loginId,
                      const char* password, const char* sourceCode, const char* version) = 0;
  // Queues a LOGOUT message (nothing while not logged on).
  virtual void Logout() = 0;
  // Queues an order request (1 new, 2 cancel, 3 cancel/replace) for the
  // send thread; non-zero when accepted. The queue keeps the order alive.
  virtual int QueueOrder(const OrderRef& order, int requestType) = 0;
  virtual bool IsConnected() const = 0;
  // Marks the link as being torn down: queued requests are dropped.
  virtual void SetStopping() = 0;
  // Shuts the socket down in both directions and closes it.
  virtual void Close() = 0;
  // Stops the link's threads and waits until none of them is inside its
  // owner any more; the owner calls it before it goes away, whoever else
  // still holds the link. Calling it again does nothing.
  virtual void StopThreads() {}
};

// The configuration server link, as far as the order manager's send gate
// and the connection sequence need it.
class IConfigServerLink {
 public:
  virtual ~IConfigServerLink() = default;
  // Login state: 1 and 2 mean logged in.
  virtual int LoginState() const = 0;
  // Logs and sends one message; queued sends go through the writer thread.
  virtual int SendMsg(const char* text, bool queued) = 0;

  // ---- server links (links/config_server_socket.h) ----
  // The connection sequence. The defaults stand for a link that is logged
  // in from the start (the test fakes).
  // Opens the socket to "address port" and starts the threads. 1 or 0.
  virtual int Connect(const char* /*addressAndPort*/, CKXExecutorOrderManager* /*owner*/) { return 1; }
  // Sends the login and waits for the reply. 1 when logged in.
  virtual int Login(const char* /*sourceCode*/, const char* /*loginId*/, const char* /*password*/) { return 1; }
  // Days until the password expires, from a "D|E|" reply (-1 when none came).
  virtual int DaysToPasswordExpiry() const { return -1; }
  // A password change result (40 changed ... 52; -1 without an owner).
  virtual int ChangePassword(const char* /*user*/, const char* /*oldPassword*/, const char* /*newPassword*/) {
    return -1;
  }
  // The administrator's log-off: the threads end and the link never
  // reconnects; the object stays until its owner drops it.
  virtual void SetStopping() {}
  // Forgets the owner, stops the threads and waits for them to end. The
  // owner calls it before it drops the link (and before its own state goes).
  virtual void Shutdown() {}
};

// The quote link's book, as the manager queries it. Texts are copies.
class IQuoteSource {
 public:
  virtual ~IQuoteSource() = default;
  virtual bool IsKnown(const std::string& symbol) const = 0;
  virtual std::string AskText(const std::string& symbol) const = 0;
  virtual std::string BidText(const std::string& symbol) const = 0;
  virtual std::string LastTrade(const std::string& symbol) const = 0;
  virtual std::string Description(const std::string& symbol) const = 0;
  virtual int TradingState(const std::string& symbol) const = 0;
  virtual char ListingCode(const std::string& symbol) const = 0;
  virtual bool IsValid(const std::string& symbol) const = 0;
  virtual double MarginFigure(const std::string& symbol, const std::string& firmId) const = 0;
  virtual int ContractFigure(const std::string& symbol) const = 0;
  virtual std::string StrikeText(const std::string& symbol) const = 0;
  virtual double StrikeValue(const std::string& symbol) const = 0;
  virtual std::string ExpiryText(const std::string& symbol) const = 0;
  virtual char PutCall(const std::string& symbol) const = 0;
  virtual std::string OptionRoot(const std::string& symbol) const = 0;
  virtual std::string ReferencePrice(const std::string& symbol) const = 0;
  // Subscriptions.
  virtual int Advise(const std::string& symbol, bool withTrades) = 0;
  virtual int UnAdviseSymbolL1(const std::string& symbol, bool withTrades) = 0;
  virtual int RequestOptionInfo(const std::string& symbol) = 0;
};

// ---- server links (links/quote_server_socket.h) ----
// The quote server link: the book's queries and subscriptions, plus the
// steps the connection sequence drives.
class IQuoteLink : public IQuoteSource {
 public:
  // Sets or, with null, clears the manager the link reports to; cleared,
  // none of the link's threads is inside the old manager once it returns.
  // The link clears it itself before it is destroyed, and the manager does
  // before it goes away.
  virtual void SetOwner(CKXExecutorOrderManager* owner) = 0;
  // Connects to a dotted IPv4 address, starts the receive thread and sends
  // the login correlator. 1 or 0.
  virtual int Connect(const char* loginId, const char* password, const char* sourceCode, const char* version,
                      const char* address, std::uint32_t port) = 0;
  // "VD@". 1 or 0.
  virtual int RequestStatus() = 0;
  // "LQ@", then waits up to 2 s for the ECN list. 1 or 0.
  virtual int RequestEcnList() = 0;
  // "VD@" and the NASD advise-all request. 1 or 0.
  virtual int AdviseAllNasd() = 0;
};

// Makes the links. The desk installs the real factory from links/; a fuzz
// target installs one that only records the attempts.
class ILinkFactory {
 public:
  virtual ~ILinkFactory() = default;
  virtual std::shared_ptr<IExecutorLink> MakeExecutorLink() = 0;
  // ---- server links ----
  // The configuration server link; null when the factory makes none.
  virtual std::shared_ptr<IConfigServerLink> MakeConfigServerLink() { return nullptr; }
  // The quote server link; null when the factory makes none.
  virtual std::shared_ptr<IQuoteLink> MakeQuoteLink() { return nullptr; }
};
