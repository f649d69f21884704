/*
 * Runs the quote server: takes requests from client connections, remembers what each session
 * subscribed to, and streams market changes back. Input arrives in OnSessionMessage, which lets
 * only the correlator login through until the session is logged in and then branches on the
 * two-letter type. Output comes from replies, from the timed Step, from BurstSlice and from the
 * public methods. Sessions, market and test bookkeeping share mutex_; messages are collected while
 * it is held and sent after it is released. QuoteServerSim is the public face over Impl and works
 * on the same records under the same lock.
 */
#include "sim/quote_server.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "sim/quote_market.h"
#include "sim/quote_messages.h"
#include "sim/sim_socket_frame.h"
#include "sim/sim_socket_sessions.h"

namespace sim {

namespace {

constexpr size_t kMaxInboundMessage = 4096;
constexpr size_t kQuotePasswordLength = 10;

using Outbox = std::vector<std::pair<ConnectionPtr, std::string>>;

// "SYM|rest": the symbol before the first '|' (or the whole text).
std::string_view SymbolOf(std::string_view rest) { return rest.substr(0, rest.find('|')); }

}  // namespace

// One record per connection, found in sessions_ by connection id and read or changed under mutex_.
// The sets make a repeated subscription a no-op, and std::less<> lets them be searched with a
// string_view without building a string.
struct QuoteSession {
  ConnectionPtr connection;
  bool logged_in = false;
  std::string login;
  std::set<std::string, std::less<>> level1;
  std::set<std::string, std::less<>> trades;
  std::map<std::string, std::set<std::string>, std::less<>> ecn;  // symbol -> markets
  std::string burst_last;  // the level-1 subscription the last burst message was for
};

struct QuoteServerSim::Impl final : SessionServer<QuoteSession> {
  using Session = QuoteSession;

  // The base is built first and therefore reads options_in before it is moved from. From then on
  // the initialisers must use the member options, which is declared ahead of market and
  // market_open so that it is ready for them.
  explicit Impl(QuoteServerOptions options_in)
      : SessionServer("quotes", options_in.event_log, kMaxInboundMessage,
                      options_in.update_interval.value_or(
                          std::chrono::milliseconds(options_in.scenario.server.update_ms))),
        options(std::move(options_in)),
        market(options.scenario, options.seed.value_or(options.scenario.server.seed)),
        market_open(options.scenario.server.market_open) {}

  // Stopping here, while the members and overrides still exist, keeps the tick, the connections
  // and the burst from calling into a half-destroyed object.
  ~Impl() override { Stop(); }

  void Stop() {
    // The burst thread sends through the session connections, so it ends before serving does.
    burst.Stop();
    StopServing();
  }

  // The public face reads the session records too.
  using SessionServer::mutex_;
  using SessionServer::sessions_;
  using SessionServer::StopServing;

  bool Start(std::string* error) { return StartServing(options.port, error); }

  void OnTick() override { Deliver(Step()); }

  std::string Masked(std::string_view message) const override { return MaskQuoteMessage(message); }

  void OnSessionMessage(const ConnectionPtr& connection, std::string_view message) override {
    // Tested ahead of the login check, since this is the message that logs a session in; one
    // already logged in may send it again.
    if (message.starts_with("OQKXOManCorr|")) {
      HandleCorrelator(connection, message);
      return;
    }
    // Requests before the login, and texts too short for a type, are dropped without an answer, as
    // are unknown types further down.
    if (!LoggedIn(connection) || message.size() < 2) return;
    const std::string_view type = message.substr(0, 2);
    const std::string_view rest = message.substr(2);
    if (type == "VD") {
      Send(connection, MarketState(MarketOpen()));
    } else if (type == "LQ") {
      Send(connection, EcnMarketList(options.scenario.server.ecn_markets));
    } else if (type == "SQ") {
      HandleAdviseAll(connection, message);
    } else if (type == "1D") {
      HandleLevel1Advise(connection, SymbolOf(rest));
    } else if (type == "TD") {
      HandleTradeAdvise(connection, SymbolOf(rest));
    } else if (type == "JD") {
      HandleEcnAdvise(connection, rest);
    } else if (type == "1X" || type == "TX" || type == "JX") {
      HandleUnadvise(connection, type, rest);
    } else if (type == "MQ") {
      HandleOptionInfo(connection, SymbolOf(rest));
    } else if (type == "FR") {
      HandleTestReply(rest);
    }
  }

  // --- requests --------------------------------------------------------------

  bool CheckLogin(const Correlator& correlator) const {
    if (options.check_login) return options.check_login(correlator.login, correlator.password);
    const ScenarioUser* user = options.scenario.FindUser(correlator.login);
    // Only the configured password is cut, never the received one: if 12 characters are
    // configured, the client must send exactly the first 10, and all 12 are refused. A shorter
    // password is compared whole.
    return user && correlator.password == std::string_view(user->password).substr(0, kQuotePasswordLength);
  }

  void HandleCorrelator(const ConnectionPtr& connection, std::string_view message) {
    const auto correlator = ParseCorrelator(message);
    if (!correlator || !CheckLogin(*correlator)) {
      const std::string login = correlator ? correlator->login : std::string();
      Log("quotes: correlator login " + login + " refused");
      Send(connection, LoginRefused(login));
      connection->Drop();
      return;
    }
    // The session is marked before the acceptance is sent, so that LoggedIn already holds when the
    // client sees it.
    WithSession(connection, [&](Session& session) {
      session.logged_in = true;
      session.login = correlator->login;
    });
    Log("quotes: correlator login " + correlator->login + " (" + correlator->client_type + ") accepted");
    Send(connection, LoginAccepted(correlator->login));
    Send(connection, MarketState(MarketOpen()));
  }

  void HandleAdviseAll(const ConnectionPtr& connection, std::string_view message) {
    const auto fields = SplitFields(message);
    const std::string_view list_name = fields.size() > 1 ? fields[1] : std::string_view();
    std::vector<std::string> listed;
    if (list_name == "NASD" || list_name == "NYSE") {
      std::lock_guard lock(mutex_);
      listed = market.ListedSymbols(list_name);
    }
    // At least 1, because a chunk of 0 would never advance start and the loop would not end.
    const size_t chunk = std::max<size_t>(options.symbols_per_list, 1);
    size_t start = 0;
    // The body runs once even for an empty list, so an unknown name still gets a list with count 0
    // and the closing message. With 250 symbols and chunks of 100 there are three lists, whose
    // counts are 100, 100 and 50.
    do {
      const size_t end = std::min(listed.size(), start + chunk);
      Send(connection, SymbolList(list_name, {listed.begin() + static_cast<std::ptrdiff_t>(start),
                                           listed.begin() + static_cast<std::ptrdiff_t>(end)}));
      start = end;
    } while (start < listed.size());
    Send(connection, SymbolRequestDone(list_name));
  }

  void HandleLevel1Advise(const ConnectionPtr& connection, std::string_view symbol) {
    std::string reply;
    {
      std::lock_guard lock(mutex_);
      if (const SymbolQuote* quote = market.Find(symbol)) {
        reply = quote->option ? OptionQuote(*quote) : Level1Refresh(*quote);
      }
    }
    if (reply.empty()) {
      Send(connection, SymbolError(symbol));
      return;
    }
    // The refresh goes out before the stream may send updates for the symbol.
    Send(connection, reply);
    WithSession(connection, [&](Session& session) { session.level1.emplace(symbol); });
  }

  void HandleTradeAdvise(const ConnectionPtr& connection, std::string_view symbol) {
    // The lock is released between this check and the subscription, which works because symbols
    // never leave the market. No price is sent here; the first TU comes with the next trade.
    if (!Known(symbol)) {
      Send(connection, SymbolError(symbol));
      return;
    }
    WithSession(connection, [&](Session& session) { session.trades.emplace(symbol); });
  }

  void HandleEcnAdvise(const ConnectionPtr& connection, std::string_view rest) {
    const std::string_view symbol = SymbolOf(rest);
    // For rest "ABC|MKT1" the symbol takes 3 characters and the name starts at 4, past the bar;
    // without a bar the name is empty.
    const std::string_view market_name = rest.size() > symbol.size() ? rest.substr(symbol.size() + 1) : "";
    const size_t index = EcnIndex(market_name);
    Outbox out;
    {
      std::lock_guard lock(mutex_);
      const SymbolQuote* quote = market.Find(symbol);
      if (!quote) {
        out.emplace_back(connection, SymbolError(symbol));
      } else if (index != kNoMarket && !quote->option) {
        out.emplace_back(connection, EcnTopOfBook(symbol, market_name, 'B', market.EcnBid(*quote, index),
                                                  QuoteMarket::EcnSize(index)));
        out.emplace_back(connection, EcnTopOfBook(symbol, market_name, 'A', market.EcnAsk(*quote, index),
                                                  QuoteMarket::EcnSize(index)));
      }
    }
    // Two messages mean bid and ask were built. An unknown symbol leaves one error, and an unknown
    // market or an option leaves nothing, so the client gets no answer and no subscription in that
    // case.
    const bool subscribe = out.size() == 2;
    Deliver(out);
    if (subscribe) {
      WithSession(connection, [&](Session& session) { session.ecn[std::string(symbol)].emplace(market_name); });
    }
  }

  void HandleUnadvise(const ConnectionPtr& connection, std::string_view type, std::string_view rest) {
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(connection->Id());
    if (found == sessions_.end()) return;
    Session& session = found->second;
    const std::string_view symbol = SymbolOf(rest);
    if (type == "1X") {
      if (const auto it = session.level1.find(symbol); it != session.level1.end()) session.level1.erase(it);
    } else if (type == "TX") {
      if (const auto it = session.trades.find(symbol); it != session.trades.end()) session.trades.erase(it);
    } else if (const auto it = session.ecn.find(symbol); it != session.ecn.end()) {
      // The min keeps substr from throwing when there is no bar: for "ABC" the start would be 4 in
      // a text of 3, so it becomes 3 and the name is empty.
      it->second.erase(std::string(rest.substr(std::min(rest.size(), symbol.size() + 1))));
      // A symbol without markets must go, or Step would keep moving its price for nobody.
      if (it->second.empty()) session.ecn.erase(it);
    }
  }

  void HandleOptionInfo(const ConnectionPtr& connection, std::string_view symbol) {
    std::string reply;
    {
      std::lock_guard lock(mutex_);
      const SymbolQuote* quote = market.Find(symbol);
      reply = !quote ? SymbolError(symbol)
              : quote->option ? OptionInformation(*quote)
                              : SymbolError(symbol, "NO OPTION INFORMATION");
    }
    Send(connection, reply);
  }

  void HandleTestReply(std::string_view rest) {
    const auto fields = TerminatedFields(rest);
    std::lock_guard lock(mutex_);
    // A reply counts only if it repeats the id in both fields, as in FRT1|T1|. The id is removed
    // on the first match, so one request answered by three connections raises tests_matched by 1.
    if (fields.size() >= 2 && fields[0] == fields[1]) {
      const auto found = pending_tests.find(std::string(fields[0]));
      if (found != pending_tests.end()) {
        pending_tests.erase(found);
        ++tests_matched;
      }
    }
  }

  // --- stream ----------------------------------------------------------------

  // One step of every subscribed symbol; the updates for each connection.
  Outbox Step() {
    std::lock_guard lock(mutex_);
    // Collecting the symbols first moves each one once per tick, however many sessions follow it,
    // so they all see the same price. The set also fixes the order in which the market draws its
    // random numbers.
    std::set<std::string, std::less<>> symbols;
    for (const auto& [id, session] : sessions_) {
      if (!session.logged_in) continue;
      symbols.insert(session.level1.begin(), session.level1.end());
      symbols.insert(session.trades.begin(), session.trades.end());
      for (const auto& [symbol, markets] : session.ecn) symbols.insert(symbol);
    }
    Outbox out;
    for (const auto& symbol : symbols) {
      const MarketStep step = market.Step(symbol);
      // Find cannot return null: a subscription is stored only for a symbol the market knows.
      const SymbolQuote& quote = *market.Find(symbol);
      for (const auto& [id, session] : sessions_) {
        if (!session.logged_in) continue;
        if (step.quote_changed && session.level1.count(symbol)) {
          out.emplace_back(session.connection, quote.option ? OptionQuote(quote) : Level1Update(quote));
        }
        if (step.traded && session.trades.count(symbol)) out.emplace_back(session.connection, TradeUpdate(quote));
        // Trades are handled above this line because a step may trade without changing the quote;
        // the ECN prices derive from bid and ask, so they are only sent when those change.
        if (!step.quote_changed) continue;
        if (const auto markets = session.ecn.find(symbol); markets != session.ecn.end()) {
          for (const auto& name : markets->second) AppendEcnQuote(out, session.connection, quote, name);
        }
      }
    }
    return out;
  }

  // One slice of a burst: `due` level-1 updates for each logged-in
  // connection with subscriptions, in one write each.
  uint64_t BurstSlice(uint64_t due) {
    Outbox out;
    {
      std::lock_guard lock(mutex_);
      for (auto& [id, session] : sessions_) {
        // The empty check also protects NextBurstSymbol, which needs at least one subscription.
        if (!session.logged_in || session.level1.empty()) continue;
        std::string batch;
        for (uint64_t i = 0; i < due; ++i) {
          const std::string& symbol = NextBurstSymbol(session);
          // Each message takes a step of its own, so a burst moves the market as well, and the
          // update goes out even if the step left the quote unchanged.
          market.Step(symbol);
          const SymbolQuote& quote = *market.Find(symbol);
          batch += quote.option ? OptionQuote(quote) : Level1Update(quote);
          // The batch bypasses Send and goes to SendRaw as one text, so each message gets its end
          // mark here.
          batch += kMessageEnd;
        }
        out.emplace_back(session.connection, std::move(batch));
      }
    }
    uint64_t sent = 0;
    // A write counts as all of due or nothing: at due 50, two connections of which one fails give
    // 50.
    for (const auto& [connection, batch] : out) sent += connection->SendRaw(batch) ? due : 0;
    return sent;
  }

  // The level-1 subscription after the last one the burst used, in turn.
  static const std::string& NextBurstSymbol(Session& session) {
    // upper_bound works by value, so the turn carries on even if the last symbol was unadvised
    // meanwhile. With A, B and C subscribed and B last, the next is C, then A after the wrap.
    auto next = session.level1.upper_bound(session.burst_last);
    if (next == session.level1.end()) next = session.level1.begin();
    session.burst_last = *next;
    return *next;
  }

  void AppendEcnQuote(Outbox& out, const ConnectionPtr& connection, const SymbolQuote& quote,
                      std::string_view name) const {
    const size_t index = EcnIndex(name);
    if (index == kNoMarket) return;
    const int64_t size = QuoteMarket::EcnSize(index);
    out.emplace_back(connection, EcnTopOfBook(quote.symbol, name, 'B', market.EcnBid(quote, index), size));
    out.emplace_back(connection, EcnTopOfBook(quote.symbol, name, 'A', market.EcnAsk(quote, index), size));
  }

  // --- helpers ---------------------------------------------------------------

  static constexpr size_t kNoMarket = static_cast<size_t>(-1);

  // The position matters beyond the lookup, since it sets price offset and size: the third market,
  // index 2, quotes 2 cents wider at size 300.
  size_t EcnIndex(std::string_view name) const {
    const auto& markets = options.scenario.server.ecn_markets;
    const auto found = std::find(markets.begin(), markets.end(), name);
    return found == markets.end() ? kNoMarket : static_cast<size_t>(found - markets.begin());
  }

  bool Known(std::string_view symbol) const {
    std::lock_guard lock(mutex_);
    return market.Find(symbol) != nullptr;
  }

  bool MarketOpen() const {
    std::lock_guard lock(mutex_);
    return market_open;
  }

  bool LoggedIn(const ConnectionPtr& connection) const {
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(connection->Id());
    return found != sessions_.end() && found->second.logged_in;
  }

  void Deliver(const Outbox& out) {
    for (const auto& [connection, message] : out) Send(connection, message);
  }

  // Constant after construction, so handlers read it without the lock.
  const QuoteServerOptions options;
  QuoteMarket market;                // guarded by mutex_
  bool market_open;                  // guarded by mutex_
  std::set<std::string> pending_tests;  // guarded by mutex_
  uint64_t tests_matched = 0;        // guarded by mutex_
  PacedBurst burst;                  // stopped before the server
};

QuoteServerSim::QuoteServerSim(QuoteServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

// Defined here because destroying the unique_ptr needs the complete Impl.
QuoteServerSim::~QuoteServerSim() = default;

bool QuoteServerSim::Start(std::string* error) { return impl_->Start(error); }
uint16_t QuoteServerSim::Port() const { return impl_->Port(); }
void QuoteServerSim::Stop() { impl_->Stop(); }

int QuoteServerSim::SetMarketOpen(bool open) {
  {
    std::lock_guard lock(impl_->mutex_);
    impl_->market_open = open;
  }
  return impl_->Broadcast(MarketState(open));
}

int QuoteServerSim::SendTestRequest(std::string_view id) {
  if (id.empty() || !IsWireSafe(id)) return -1;
  {
    std::lock_guard lock(impl_->mutex_);
    // Recorded before the request goes out, or a fast reply could arrive while the id is still
    // unknown. Repeating an id that is still pending adds no second entry.
    impl_->pending_tests.emplace(id);
  }
  return impl_->Broadcast(TestRequest(id));
}

int QuoteServerSim::SendEcnDropped(std::string_view market) {
  if (market.empty() || !IsWireSafe(market)) return -1;
  return impl_->Broadcast(EcnMarketDropped(market));
}

int QuoteServerSim::SendToLoggedIn(std::string_view message) {
  if (message.empty() || !IsWireSafe(message, true)) return -1;
  return impl_->Broadcast(message);
}

void QuoteServerSim::StepMarket() { impl_->Deliver(impl_->Step()); }

int QuoteServerSim::SetQuote(std::string_view symbol, std::string_view bid, std::string_view ask) {
  int64_t bid_cents = 0, ask_cents = 0;
  // Bad numbers and unknown symbols give -1 before anything is sent; otherwise the result is the
  // number of messages handed to Deliver, whether or not a write succeeds.
  if (!ParseCents(bid, bid_cents) || !ParseCents(ask, ask_cents)) return -1;
  Outbox out;
  {
    std::lock_guard lock(impl_->mutex_);
    if (!impl_->market.SetQuote(symbol, bid_cents, ask_cents)) return -1;
    const SymbolQuote& quote = *impl_->market.Find(symbol);
    for (const auto& [id, session] : impl_->sessions_) {
      if (session.logged_in && session.level1.count(symbol)) {
        out.emplace_back(session.connection, quote.option ? OptionQuote(quote) : Level1Update(quote));
      }
    }
  }
  impl_->Deliver(out);
  return static_cast<int>(out.size());
}

std::optional<std::pair<int64_t, int64_t>> QuoteServerSim::CurrentQuote(std::string_view symbol) const {
  std::lock_guard lock(impl_->mutex_);
  const SymbolQuote* quote = impl_->market.Find(symbol);
  if (quote == nullptr) return std::nullopt;
  return std::pair{quote->bid, quote->ask};
}

int QuoteServerSim::Trade(std::string_view symbol, std::string_view price) {
  int64_t cents = 0;
  // A price of zero or less is refused, which keeps the last price at the one-cent minimum that
  // Step also holds.
  if (!ParseCents(price, cents) || cents <= 0) return -1;
  Outbox out;
  {
    std::lock_guard lock(impl_->mutex_);
    if (!impl_->market.SetTrade(symbol, cents)) return -1;
    const SymbolQuote& quote = *impl_->market.Find(symbol);
    for (const auto& [id, session] : impl_->sessions_) {
      if (session.logged_in && session.trades.count(symbol)) out.emplace_back(session.connection, TradeUpdate(quote));
    }
  }
  impl_->Deliver(out);
  return static_cast<int>(out.size());
}

void QuoteServerSim::SetUpdateInterval(std::chrono::milliseconds interval) {
  impl_->SetTickInterval(interval);
}

bool QuoteServerSim::StartBurst(const BurstPlan& plan) {
  // The callback holds the bare Impl pointer, which stays valid because burst is a member of Impl
  // and is stopped in its destructor.
  return impl_->burst.Start(plan, [impl = impl_.get()](uint64_t due) { return impl->BurstSlice(due); });
}

void QuoteServerSim::StopBurst() { impl_->burst.Stop(); }
bool QuoteServerSim::BurstRunning() const { return impl_->burst.Running(); }
bool QuoteServerSim::WaitBurstDone(std::chrono::milliseconds timeout) const { return impl_->burst.WaitDone(timeout); }
uint64_t QuoteServerSim::BurstSent() const { return impl_->burst.Sent(); }

void QuoteServerSim::DropConnections() { impl_->DropAll(); }
void QuoteServerSim::RefuseConnectionsFor(std::chrono::milliseconds duration) { impl_->RefuseFor(duration); }
bool QuoteServerSim::Refusing() const { return impl_->Refusing(); }

std::vector<WireMessage> QuoteServerSim::Received() const { return impl_->ReceivedLog().Snapshot(); }
std::vector<WireMessage> QuoteServerSim::Sent() const { return impl_->SentLog().Snapshot(); }
size_t QuoteServerSim::ReceivedCount() const { return impl_->ReceivedLog().Count(); }
size_t QuoteServerSim::SentCount() const { return impl_->SentLog().Count(); }

std::optional<WireMessage> QuoteServerSim::WaitForMessage(std::string_view prefix,
                                                          std::chrono::milliseconds timeout,
                                                          size_t from) const {
  return impl_->ReceivedLog().WaitFor(prefix, timeout, from);
}

std::optional<WireMessage> QuoteServerSim::WaitForSent(std::string_view prefix,
                                                       std::chrono::milliseconds timeout,
                                                       size_t from) const {
  return impl_->SentLog().WaitFor(prefix, timeout, from);
}

size_t QuoteServerSim::LoggedInCount() const { return impl_->LoggedInConnections().size(); }

bool QuoteServerSim::WaitForLoggedIn(size_t count, std::chrono::milliseconds timeout) const {
  return impl_->WaitForLoggedIn(count, timeout);
}

QuoteSubscriptions QuoteServerSim::Subscriptions() const {
  // Merged over the logged-in sessions, so a symbol followed by several appears once, in sorted
  // order. ECN entries are written as "ABC|MKT1".
  std::set<std::string> level1, trades, ecn;
  {
    std::lock_guard lock(impl_->mutex_);
    for (const auto& [id, session] : impl_->sessions_) {
      if (!session.logged_in) continue;
      level1.insert(session.level1.begin(), session.level1.end());
      trades.insert(session.trades.begin(), session.trades.end());
      for (const auto& [symbol, markets] : session.ecn) {
        for (const auto& name : markets) ecn.insert(symbol + "|" + name);
      }
    }
  }
  return {{level1.begin(), level1.end()}, {trades.begin(), trades.end()}, {ecn.begin(), ecn.end()}};
}

uint64_t QuoteServerSim::TestRepliesMatched() const {
  std::lock_guard lock(impl_->mutex_);
  return impl_->tests_matched;
}

}  // namespace sim
