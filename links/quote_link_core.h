#pragma once
// The quote link apart from its socket: the link lock, the quote book, the
// ECN market list, the advise-all bookkeeping, the dispatcher of inbound
// messages (ProcessQuoteMsg) and every outbound message.
//
// CQuoteServerSocket attaches its connection as the wire the sends go to
// and feeds the messages its receive thread cuts from the stream; tests and
// the fuzz target attach a wire of their own. The receive thread keeps the
// core alive through shared ownership, so nothing it touches is freed
// under it.
//
// Locking: the link lock guards the book, the ECN market list, the
// advise-all flags and every send, so messages from different threads
// never interleave on the socket. One inbound message is handled under one
// hold of the lock. The owner is entered through an OwnerGate; notices that
// the handlers raise run with the link lock held, so the owner's handlers
// must not wait for another thread that needs it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "links/executor_owner_gate.h"
#include "links/quote_book.h"
#include "links/quote_text.h"
#include "platform/manual_reset_event.h"
#include "platform/recursive_lock.h"

class CKXExecutorOrderManager;

namespace links {

// Where the link's outbound messages go.
class QuoteWire {
 public:
  virtual ~QuoteWire() = default;
  // Sends every byte; false, with the error number, on the first failing send.
  virtual bool SendAll(std::string_view text, int& error) = 0;
  // No more traffic either way: the connection is lost or being closed.
  virtual void Shutdown() = 0;
};

class QuoteLinkCore final : private QuoteBookEvents {
 public:
  static constexpr std::chrono::milliseconds kEcnListWait{2000};
  // Longest test reply "FR<id>|<id>|@" the link sends.
  static constexpr std::size_t kMaxTestReply = 63;

  explicit QuoteLinkCore(UpdateLimitCounters& counters = UpdateLimitCounters::Process());
  QuoteLinkCore(const QuoteLinkCore&) = delete;
  QuoteLinkCore& operator=(const QuoteLinkCore&) = delete;

  // ---- owner ----
  // Sets or, with null, clears the owner. After clearing no thread enters
  // it any more; one already inside goes on.
  void SetOwner(CKXExecutorOrderManager* owner);
  bool HasOwner() const { return owner_.IsOpen(); }
  // Runs work(CKXExecutorOrderManagerImpl&) with the owner; false (and
  // nothing run) when there is none.
  template <typename Work>
  bool WithOwner(Work&& work) {
    return owner_.With(std::forward<Work>(work));
  }
  // Blocks until no thread is inside the owner.
  void WaitUntilOwnerIdle() const { owner_.WaitIdle(); }

  // ---- connection ----
  // The sends go to the wire from now on, and inbound messages are handled.
  void Attach(std::shared_ptr<QuoteWire> wire);
  bool IsConnected() const { return notConnected_.load() == 0; }
  // The connection is lost: the book is emptied, the owner told and the
  // wire shut down. Runs once; later calls do nothing.
  void OnSocketDropped();
  // The receive buffer filled without an '@'; the message is dropped.
  void ReportOversizedMessage();

  // ---- the dispatcher: one message without its '@' ----
  void ProcessQuoteMsg(std::string_view message);
  // Several messages in order, as one read brought them, under one hold of
  // the link lock (a read is handed on in batches of kReadBatch).
  static constexpr std::size_t kReadBatch = 16;
  void ProcessQuoteMsgs(std::span<const std::string_view> messages);

  // ---- outbound ----
  // 1 when every byte was sent, else 0 (logged).
  int SendMsg(std::string_view text);
  // The login correlator. The password never reaches the log.
  int SendCorrelator(std::string_view loginId, std::string_view password, std::string_view sourceCode,
                     std::string_view version);
  int RequestStatus();
  int RequestEcnList(std::chrono::milliseconds wait = kEcnListWait);
  int AdviseAllNasd();

  // ---- subscriptions ----
  // 1 when the advise was sent; the new count when the symbol was already
  // answered (nothing sent); -1 when the send failed or the symbol cannot
  // travel in a message.
  int Advise(std::string_view symbol, bool withTrades);
  // 0 when the record was removed and the unadvise sent; the count left
  // when others remain; -1 when not in the book or the send failed.
  int UnAdviseSymbolL1(std::string_view symbol, bool withTrades);
  // 1 when "MQ" was sent, else -1.
  int RequestOptionInfo(std::string_view symbol);

  // ---- reading ----
  // Runs query(const QuoteBook&) under the link lock and returns its result.
  template <typename Query>
  auto ReadBook(Query&& query) const {
    platform::LockGuard hold(lock_);
    return query(static_cast<const QuoteBook&>(book_));
  }
  bool IsMarketOpen() const { return marketOpen_.load() != 0; }
  bool EcnTopOfBook() const { return ecnTopOfBook_.load(); }
  std::vector<std::string> EcnMarkets() const;
  std::string LastListedSymbol() const;

 private:
  void DispatchLocked(std::string_view message);
  // Link-control handlers (the quote handlers are the book's).
  void CheckAdviseAllEnd(std::string_view refresh);
  void RunNyseStep();
  void OnSymbolList(std::string_view rest);
  void OnSymbolRequestDone();
  void OnEcnMarketList(std::string_view rest);
  void OnTestRequest(std::string_view rest);

  // Sends text; a failure is logged with logText in its place.
  int SendLogged(std::string_view text, std::string_view logText);
  void AdviseEcn(std::string_view symbol);
  void UnadviseEcn(std::string_view symbol);
  std::string Level1Unadvise(std::string_view symbol, bool withTrades) const;

  // The owner's side. All skipped while there is no owner.
  void LogLine(char level, std::string_view text);
  void LogFormat(char level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void NotifyText(const char* text);
  void NotifyValue(std::string_view symbol, const char* message, std::uint32_t value);

  // QuoteBookEvents.
  bool LogWanted() const override;
  void Log(char level, std::string_view text) override;
  void SymbolQuoted(std::string_view symbol) override;
  void SymbolError(std::string_view symbol, std::string_view text) override;
  void OptionInfo(std::string_view symbol, std::string_view root) override;
  void StopUpdates(std::string_view symbol) override;

  mutable platform::RecursiveLock lock_;  // the link lock
  mutable OwnerGate owner_;
  QuoteBook book_;                      // link lock
  std::shared_ptr<QuoteWire> wire_;     // link lock
  std::vector<std::string> ecnMarkets_;  // link lock
  BoundedText<11> lastListedSymbol_;    // link lock
  // The advise-all bookkeeping (link lock).
  bool nyseStarted_ = false;
  bool symbolRequestDone_ = false;
  bool nasdDone_ = false;

  std::atomic<std::int32_t> notConnected_{1};
  std::atomic<std::int32_t> marketOpen_{0};
  std::atomic<bool> ecnTopOfBook_{false};
  std::atomic<bool> dropped_{false};
  platform::ManualResetEvent ecnListReceived_;
};

}  // namespace links
