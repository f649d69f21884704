/*
 * Turns the quote server's messages into book updates, owner notices and replies, and sends
 * subscriptions the other way. Incoming messages pass through one dispatcher, which runs with the
 * link lock held; handlers that advise or send take the same lock again, so the lock must be
 * re-entrant. That lock guards the book, the wire and the ECN market list together. The advise-all
 * sequence is driven by the stream itself: symbol lists trigger advises, the refresh of the last
 * listed symbol ends the NASD phase, NYSE follows, and its end makes the link ready. What the book
 * reports comes back here and goes on to the owner, or to the server as an unadvise.
 */
#include "links/quote_link_core.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/order_manager_impl.h"
#include "platform/tick_count.h"

namespace links {

namespace {

constexpr char kCategory = 'Q';

// The two type characters of a message as one value.
constexpr std::uint16_t Type(char first, char second) {
  // The casts stop a character above 127 from being sign-extended over the first one's byte. "1U"
  // is 0x31 and 0x55 and gives 0x3155.
  return static_cast<std::uint16_t>((static_cast<unsigned char>(first) << 8) | static_cast<unsigned char>(second));
}
// Takes exactly two characters and the terminator, so a case label of another length does not
// compile.
constexpr std::uint16_t Type(const char (&code)[3]) { return Type(code[0], code[1]); }

// Shorter messages are ignored, so the dispatcher can always read two type characters and hand on
// at least three more.
constexpr std::size_t kMinMessage = 5;
constexpr std::size_t kMaxSymbolNotice = 127;

// The result is always one of these fixed texts, which is why SendCorrelator checks its other
// fields for unsafe characters but not the source code.
const char* ClientTypeOf(std::string_view sourceCode) {
  if (sourceCode == "BO") return "QORD";
  if (sourceCode == "AT") return "AutoTrading KXOMan";
  return "Unknown KXOMan Type";
}

// Neither options ('!') nor indexes ('.') have ECN prices.
bool HasEcnPrices(std::string_view symbol) {
  return !symbol.empty() && symbol.front() != '!' && symbol.front() != '.';
}

// The "%.*s" precision is an int; the cap keeps the conversion from a size in range.
int Length(std::string_view text) { return static_cast<int>(std::min<std::size_t>(text.size(), 1u << 20)); }

// Overwrites a text that held a secret before its memory is given back.
void Wipe(std::string& text) {
  // Writes through volatile must be carried out; plain ones to a string about to be destroyed
  // could be optimised away.
  volatile char* bytes = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = '\0';
}

}  // namespace

QuoteLinkCore::QuoteLinkCore(UpdateLimitCounters& counters) : book_(*this, counters) {}

// ---------------------------------------------------------------------------
// Owner and connection.

void QuoteLinkCore::SetOwner(CKXExecutorOrderManager* owner) {
  if (owner != nullptr) {
    owner_.Open(owner);
  } else {
    owner_.Close();
  }
}

void QuoteLinkCore::Attach(std::shared_ptr<QuoteWire> wire) {
  platform::LockGuard hold(lock_);
  wire_ = std::move(wire);
  // Messages are ignored while this is non-zero, so it is cleared only after the wire is in place.
  notConnected_ = 0;
}

void QuoteLinkCore::OnSocketDropped() {
  // Only the first report of a drop does the work; a repeated one returns here.
  if (dropped_.exchange(true)) return;
  std::shared_ptr<QuoteWire> wire;
  {
    platform::LockGuard hold(lock_);
    book_.Clear();
    owner_.With([](CKXExecutorOrderManagerImpl& manager) { manager.OnQuoteLinkDropped(); });
    // Taken out under the lock but shut down after this function releases it. From here on
    // SendLogged finds no wire and fails with ENOTCONN.
    wire = std::move(wire_);
  }
  if (wire) wire->Shutdown();
}

void QuoteLinkCore::ReportOversizedMessage() {
  LogLine('J', "Recv Thread: Message Over 66000 Bytes Dropped");
}

// ---------------------------------------------------------------------------
// The dispatcher.

void QuoteLinkCore::ProcessQuoteMsg(std::string_view message) {
  if (notConnected_.load(std::memory_order_relaxed) != 0) return;
  platform::LockGuard hold(lock_);
  DispatchLocked(message);
}

void QuoteLinkCore::ProcessQuoteMsgs(std::span<const std::string_view> messages) {
  if (notConnected_.load(std::memory_order_relaxed) != 0) return;
  // One lock covers the whole batch, so no other thread sees or changes the book between two of
  // its messages.
  platform::LockGuard hold(lock_);
  book_.Prefetch(messages);
  for (const std::string_view message : messages) DispatchLocked(message);
}

void QuoteLinkCore::DispatchLocked(std::string_view message) {
  if (message.size() < kMinMessage) return;
  const std::string_view rest = message.substr(2);
  switch (Type(message[0], message[1])) {
    case Type("MR"): book_.OnOptionInformation(rest); break;
    case Type("MA"): book_.OnOptionQuote(rest); break;
    case Type("MB"): book_.OnBidAskUpdate(rest); break;
    case Type("MD"): book_.OnTradeUpdateM(rest); break;
    case Type("1R"):
      // Runs before the refresh is stored, so the end of a phase is announced before the last
      // symbol's own quote is in the book.
      CheckAdviseAllEnd(rest);
      book_.OnLevel1Refresh(rest);
      break;
    case Type("1U"): book_.OnLevel1Update(rest); break;
    case Type("TU"): book_.OnTradeUpdate(rest); break;
    case Type("SR"): OnSymbolList(rest); break;
    case Type("LR"): OnEcnMarketList(rest); break;
    case Type("JU"): book_.OnEcnTopOfBook(rest); break;
    case Type("&X"): book_.OnEcnMarketDropped(rest); break;
    case Type("&F"):
      marketOpen_ = 1;
      LogLine('I', "Market Open\n");
      break;
    case Type("&G"):
      marketOpen_ = 0;
      LogLine('I', "Market Closed\n");
      break;
    case Type("&2"): OnSymbolRequestDone(); break;
    case Type("FQ"): OnTestRequest(rest); break;
    case Type("OS"):
      LogLine('J', "Login Reject");
      LogLine('J', rest);
      break;
    case Type("&E"):
      LogLine('J', message);
      book_.OnSymbolError(rest);
      break;
    default: break;  // "MC", "SU", "OR" and unknown types
  }
  // Reached after every dispatched message, whatever its type. The NYSE request therefore goes out
  // right after the refresh that ended the NASD phase has been stored.
  RunNyseStep();
}

// The refresh of the last listed symbol ends a phase of the advise-all
// sequence: NASD first, then NYSE, whose end makes the link ready.
void QuoteLinkCore::CheckAdviseAllEnd(std::string_view refresh) {
  // Each complete "SR" list replaces the last listed symbol, so it is final only once "&2" has
  // arrived. Without this check, the refresh of an earlier list's last symbol would end the phase
  // too soon.
  if (!symbolRequestDone_) return;
  FieldReader fields(refresh);
  std::string_view symbol;
  if (!fields.Next(symbol) || !(lastListedSymbol_ == symbol)) return;
  if (!nasdDone_) {
    LogLine('I', "Advise All NASD Symbols DONE");
    NotifyText("Advise NASD End");
    nasdDone_ = true;
    // Both values are cleared so that the NYSE phase needs its own lists and its own "&2" before
    // it can end.
    lastListedSymbol_.Clear();
    symbolRequestDone_ = false;
    return;
  }
  NotifyText("Advise NYSE End");
  LogLine('I', "Advise All NYSE Symbols DONE");
  owner_.With([](CKXExecutorOrderManagerImpl& manager) { manager.OnQuoteLinkReady(); });
}

void QuoteLinkCore::RunNyseStep() {
  if (!nasdDone_ || nyseStarted_) return;
  // Set before the send, so a failed request is not repeated on each later message.
  nyseStarted_ = true;
  symbolRequestDone_ = false;
  lastListedSymbol_.Clear();
  if (SendMsg("SQcorrelator|NYSE|1|@")) {
    NotifyText("Advise NYSE Begin");
    LogLine('I', "Advise All NYSE Symbols Sent");
  } else {
    LogLine('J', "Advise All NYSE Failed Closing Socket\n");
  }
}

// "SR": an ignored field, the count, then that many symbols, each ended by '|'.
void QuoteLinkCore::OnSymbolList(std::string_view rest) {
  FieldReader fields(rest);
  std::string_view ignored, countText;
  if (!fields.Next(ignored) || !fields.Next(countText)) return;
  const std::int64_t count = ReadWholeNumber(countText);
  std::string_view symbol;
  for (std::int64_t i = 1; i <= count && fields.Next(symbol); ++i) {
    // Remembered only when the announced count is reached. Count 3 with "A|B|C|" stores C; with
    // only "A|B|" both are advised and the stored symbol stays as it was.
    if (i == count) lastListedSymbol_.Assign(symbol);
    Advise(symbol, false);
  }
}

void QuoteLinkCore::OnSymbolRequestDone() {
  symbolRequestDone_ = true;
  if (!HasOwner()) return;
  char text[kMaxSymbolNotice + 2];
  const std::string_view last = lastListedSymbol_.View();
  std::snprintf(text, sizeof text, "Sym Req Done: Last %.*s\n", Length(last), last.data());
  LogLine('I', text);
  const std::size_t length = std::strlen(text);
  // The log line keeps its line break, the notice does not. The next statement then limits the
  // notice to 127 characters.
  if (length > 0 && text[length - 1] == '\n') text[length - 1] = '\0';
  text[kMaxSymbolNotice] = '\0';
  NotifyText(text);
}

// "LR": market identifiers, each ended by '|'. "GBEX" and "OPEN" are not
// ECN markets. A name that could not travel in an advise, or is longer
// than the book keeps market ids, is left out.
void QuoteLinkCore::OnEcnMarketList(std::string_view rest) {
  FieldReader fields(rest);
  std::string_view market;
  while (fields.Next(market)) {
    if (market == "GBEX" || market == "OPEN") continue;
    if (!IsSafeWireField(market) || market.size() > MarketId::kCapacity) {
      LogLine('W', "ECN List: Market Name Refused");
      continue;
    }
    ecnMarkets_.emplace_back(market);
  }
  // Set even when no name was accepted, so that RequestEcnList stops waiting as soon as an answer
  // has come.
  ecnListReceived_.Set();
}

// "FQ": answered with "FR<id>|<id>|@". A reply that would not fit whole in
// 63 characters is not sent: cut, it would lose its '@'.
void QuoteLinkCore::OnTestRequest(std::string_view rest) {
  FieldReader fields(rest);
  std::string_view id;
  if (!fields.Next(id)) return;
  char reply[kMaxTestReply + 1];
  const int length = std::snprintf(reply, sizeof reply, "FR%.*s|%.*s|@", Length(id), id.data(), Length(id), id.data());
  // snprintf returns the full length even when it cut the text, so an oversized reply shows here.
  // An id of n characters needs 2n + 5: 29 give 63 and fit, 30 give 65 and do not.
  const bool fits = length > 0 && static_cast<std::size_t>(length) <= kMaxTestReply;
  // The fit is tested first because the view uses that length, which for a cut reply would reach
  // past the buffer.
  if (!fits || !IsSafeWireField(id) || !SendMsg(std::string_view(reply, static_cast<std::size_t>(length)))) {
    LogLine('J', "HandleTestRequest Failed");
  }
}

// ---------------------------------------------------------------------------
// Outbound.

int QuoteLinkCore::SendMsg(std::string_view text) { return SendLogged(text, text); }

// The lock is held for the whole send, so messages from different threads cannot mix on the wire.
// The log text is separate so that a failed logon does not write the password.
int QuoteLinkCore::SendLogged(std::string_view text, std::string_view logText) {
  platform::LockGuard hold(lock_);
  int error = ENOTCONN;
  if (wire_ && wire_->SendAll(text, error)) return 1;
  LogFormat('J', "Socket Send Failed: %.*s WSAErr=%d\n", Length(logText), logText.data(), error);
  return 0;
}

int QuoteLinkCore::SendCorrelator(std::string_view loginId, std::string_view password, std::string_view sourceCode,
                                  std::string_view version) {
  if (!IsSafeWireField(loginId) || !IsSafeWireField(password) || !IsSafeWireField(version)) return 0;
  const std::string head = std::string("OQKXOManCorr|").append(loginId).append("|");
  const std::string tail = std::string("|").append(ClientTypeOf(sourceCode)).append("|").append(version).append("|0@");
  std::string text = head + std::string(password) + tail;
  const int sent = SendLogged(text, head + "*****" + tail);
  Wipe(text);
  return sent;
}

int QuoteLinkCore::RequestStatus() {
  if (SendMsg("VD@")) return 1;
  LogLine('J', "Advise Status Failed Closing Socket\n");
  return 0;
}

// The list comes on the receive thread; it is waited for up to 2 s, and
// the request counts as made whether or not it came.
int QuoteLinkCore::RequestEcnList(std::chrono::milliseconds wait) {
  if (!SendMsg("LQ@")) {
    LogLine('J', "Advise Status Failed Closing Socket\n");
    return 0;
  }
  ecnTopOfBook_ = true;
  // Must be called without the link lock: the receive thread needs it to handle "LR", and the wait
  // would otherwise run to its end. StartQuotes asks for this list before advising all symbols, so
  // that their advises can include the ECN markets.
  ecnListReceived_.WaitFor(wait);
  return 1;
}

int QuoteLinkCore::AdviseAllNasd() {
  if (!RequestStatus()) return 0;
  // Held over the send and the notice, so the owner hears "Advise NASD Begin" before any answer to
  // the request is processed.
  platform::LockGuard hold(lock_);
  if (!SendMsg("SQcorrelator|NASD|1|@")) {
    LogLine('J', "Advise All NASD Failed Closing Socket\n");
    return 0;
  }
  NotifyText("Advise NASD Begin");
  return 1;
}

// ---------------------------------------------------------------------------
// Subscriptions.

int QuoteLinkCore::Advise(std::string_view symbol, bool withTrades) {
  if (!IsSafeWireField(symbol)) {
    LogLine('J', "Advise Rej:Bad Character in Symbol");
    return -1;
  }
  QuoteBook::Subscription subscription;
  {
    platform::LockGuard hold(lock_);
    subscription = book_.AddSubscription(symbol, platform::GetTickCount());
  }
  // Already answered: the owner hears of the quote at once, nothing is sent.
  if (subscription.answered && HasOwner()) {
    NotifyValue(symbol, nullptr, 0);
    return subscription.count;
  }
  // Both requests travel in one send: "ABC" with trades gives "1DABC|@TDABC|@".
  std::string text = std::string("1D").append(symbol).append("|@");
  if (withTrades) text.append("TD").append(symbol).append("|@");
  if (!SendMsg(text)) {
    LogFormat('J', "Send L1 Advise Failed on %s Closing Socket. \n", text.c_str());
    return -1;
  }
  if (ecnTopOfBook_) AdviseEcn(symbol);
  return 1;
}

void QuoteLinkCore::AdviseEcn(std::string_view symbol) {
  if (!HasEcnPrices(symbol)) return;
  platform::LockGuard hold(lock_);
  // One send per market, stopping at the first failure. The lock keeps the list from growing
  // during the walk.
  for (const std::string& market : ecnMarkets_) {
    const std::string text = std::string("JD").append(symbol).append("|").append(market).append("@");
    if (!SendMsg(text)) {
      LogFormat('J', "Send ECN Advise Failed on %s Closing Socket. \n", text.c_str());
      return;
    }
  }
}

std::string QuoteLinkCore::Level1Unadvise(std::string_view symbol, bool withTrades) const {
  std::string text;
  if (withTrades) text.append("TX").append(symbol).append("@");
  return text.append("1X").append(symbol).append("@");
}

int QuoteLinkCore::UnAdviseSymbolL1(std::string_view symbol, bool withTrades) {
  {
    platform::LockGuard hold(lock_);
    const std::int32_t left = book_.RemoveSubscription(symbol);
    // The server is told only when the last subscription goes. A positive count means others
    // remain, and -1 that the symbol was not in the book.
    if (left != 0) return left;
  }
  if (ecnTopOfBook_) UnadviseEcn(symbol);
  const std::string text = Level1Unadvise(symbol, withTrades);
  if (!SendMsg(text)) {
    LogFormat('J', "UnAdviseSymbolL1 Failed on %s Closing Socket.\n", text.c_str());
    return -1;
  }
  return 0;
}

// All markets in one send; an empty list sends nothing.
void QuoteLinkCore::UnadviseEcn(std::string_view symbol) {
  if (!HasEcnPrices(symbol)) return;
  platform::LockGuard hold(lock_);
  std::string text;
  for (const std::string& market : ecnMarkets_) text.append("JX").append(symbol).append("|").append(market).append("@");
  if (text.empty()) return;
  if (!SendMsg(text)) LogFormat('J', "Send ECN Advise Failed on %s Closing Socket. \n", text.c_str());
}

int QuoteLinkCore::RequestOptionInfo(std::string_view symbol) {
  if (!IsSafeWireField(symbol)) {
    LogLine('J', "Advise Rej:Bad Character in Symbol");
    return -1;
  }
  {
    platform::LockGuard hold(lock_);
    // The record is made before the request goes out, because the book passes over messages about
    // symbols it does not hold.
    book_.AddOptionRecord(symbol);
  }
  const std::string text = std::string("MQ").append(symbol).append("|@");
  if (SendMsg(text)) return 1;
  LogFormat('J', "Send Option Info Request Failed on %s Closing Socket. \n", text.c_str());
  return -1;
}

// ---------------------------------------------------------------------------
// Reading.

std::vector<std::string> QuoteLinkCore::EcnMarkets() const {
  platform::LockGuard hold(lock_);
  return ecnMarkets_;
}

std::string QuoteLinkCore::LastListedSymbol() const {
  platform::LockGuard hold(lock_);
  return lastListedSymbol_.ToString();
}

// ---------------------------------------------------------------------------
// The owner's side.

void QuoteLinkCore::LogLine(char level, std::string_view text) {
  owner_.With([&](CKXExecutorOrderManagerImpl& manager) {
    if (!manager.IsLogOn()) return;
    // An empty view may have a null data pointer, so a literal is passed instead.
    if (text.empty()) {
      manager.WriteLog("", kCategory, level);
    } else {
      manager.WriteLog(text.data(), kCategory, level, Length(text));
    }
  });
}

void QuoteLinkCore::LogFormat(char level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  owner_.With([&](CKXExecutorOrderManagerImpl& manager) {
    if (manager.IsLogOn()) manager.Log().WriteFormatV(kCategory, level, format, args);
  });
  va_end(args);
}

void QuoteLinkCore::NotifyText(const char* text) {
  owner_.With([text](CKXExecutorOrderManagerImpl& manager) { manager.NotifyText(text); });
}

void QuoteLinkCore::NotifyValue(std::string_view symbol, const char* message, std::uint32_t value) {
  char symbolText[64];
  // The manager takes plain character pointers, while a view into a message need not end in a
  // zero. The texts are copied for that reason.
  CopyTerminated(symbolText, symbol);
  owner_.With([&](CKXExecutorOrderManagerImpl& manager) { manager.NotifyValue(symbolText, message, value); });
}

bool QuoteLinkCore::LogWanted() const {
  // Stays false when the call below does not run, so the book then formats no log lines.
  bool wanted = false;
  owner_.With([&wanted](CKXExecutorOrderManagerImpl& manager) { wanted = manager.IsLogOn(); });
  return wanted;
}

void QuoteLinkCore::Log(char level, std::string_view text) { LogLine(level, text); }

void QuoteLinkCore::SymbolQuoted(std::string_view symbol) { NotifyValue(symbol, nullptr, 0); }

void QuoteLinkCore::SymbolError(std::string_view symbol, std::string_view text) {
  char message[96];
  NotifyValue(symbol, CopyTerminated(message, text), 1);
}

void QuoteLinkCore::OptionInfo(std::string_view symbol, std::string_view root) {
  char symbolText[64];
  char rootText[40];
  CopyTerminated(symbolText, symbol);
  CopyTerminated(rootText, root);
  owner_.With([&](CKXExecutorOrderManagerImpl& manager) { manager.OnOptionInfo(symbolText, rootText); });
}

// Rule A of the book: the server still streams a symbol it was told to
// stop; tell it again.
void QuoteLinkCore::StopUpdates(std::string_view symbol) {
  // Sent directly, since the book no longer holds the symbol: UnAdviseSymbolL1 would get -1 from
  // it and send nothing. The symbol comes from the stream, so it is checked before it goes into a
  // request.
  if (IsSafeWireField(symbol)) SendMsg(Level1Unadvise(symbol, true));
}

}  // namespace links
