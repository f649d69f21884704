// The quote link beside a peer, in one run, on the same recorded mix of
// "1U", "TU", "JU" and "1R" messages for 5,000 advised symbols
// (bench/quote_mix.h), one message per call on both sides:
//  - ours: each message, already cut at '@', through ProcessQuoteMsg into
//    the quote book;
//  - QuickFIX: the same updates as FIX 4.4 market data incremental
//    refreshes (MsgType X), one per quote message: a bid becomes an
//    MDEntryType 0 entry, an ask 1, a trade 2, with the same symbol and
//    price (and MDEntrySize and MDMkt where an ECN price carries them).
//    Each raw message is parsed with Message::setString against a FIX 4.4
//    dictionary, with BodyLength and CheckSum checked (/1) or not (/0), and
//    every entry's action, type, symbol, price and size is read into a
//    small record.
// Each side alone reports messages per second (items_per_second); the
// ratio, ours_over_quickfix, comes from passes of both sides in turn.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/quickfix_peer_reader.h"
#include "bench/quote_mix.h"
#include "links/quote_server_socket.h"

namespace {

using quote_mix::Event;
using quote_mix::Kind;
using quote_mix::RecordedStream;

constexpr char kSoh = '\x01';

// ---------------------------------------------------------------------------
// The FIX side of the mix.

class FixWriter {
 public:
  void Field(int tag, std::string_view value) {
    body_ += std::to_string(tag);
    body_ += '=';
    body_ += value;
    body_ += kSoh;
  }
  void Field(int tag, long value) { Field(tag, std::to_string(value)); }

  // BeginString and BodyLength ahead of the body, CheckSum after it.
  std::string Finish() {
    std::string message = "8=FIX.4.4";
    message += kSoh;
    message += "9=" + std::to_string(body_.size());
    message += kSoh;
    message += body_;
    unsigned sum = 0;
    for (const char c : message) sum += static_cast<unsigned char>(c);
    char checksum[8];
    std::snprintf(checksum, sizeof checksum, "%03u", sum % 256);
    message += "10=";
    message += checksum;
    message += kSoh;
    return message;
  }

 private:
  std::string body_;
};

struct FixEntry {
  char action;  // MDUpdateAction
  char type;    // MDEntryType
  long cents;
  long size = 0;              // MDEntrySize when not 0
  const char* market = nullptr;  // MDMkt when set
};

std::vector<FixEntry> FixEntries(const Event& event) {
  switch (event.kind) {
    case Kind::kLevel1Update:
      return {{'1', '0', event.bid}, {'1', '1', event.ask}};
    case Kind::kTrade:
      return {{'0', '2', event.last}};
    case Kind::kEcnTopOfBook:
      return {{'1', event.ecnSide == 'B' ? '0' : '1', event.ecnPrice, event.ecnSize,
               quote_mix::kEcnMarkets[event.ecn]}};
    case Kind::kLevel1Refresh:
      return {{'0', '0', event.bid}, {'0', '1', event.ask}, {'0', '2', event.last}};
  }
  return {};
}

std::string FixIncrementalRefresh(const Event& event, const std::string& symbol, long sequence) {
  const std::vector<FixEntry> entries = FixEntries(event);
  FixWriter fix;
  fix.Field(35, "X");
  fix.Field(49, "QSRV");
  fix.Field(56, "QORD");
  fix.Field(34, sequence);
  fix.Field(52, "20240315-14:30:00.000");
  fix.Field(268, static_cast<long>(entries.size()));
  for (const FixEntry& entry : entries) {
    fix.Field(279, std::string_view(&entry.action, 1));
    fix.Field(269, std::string_view(&entry.type, 1));
    fix.Field(55, symbol);
    fix.Field(270, quote_mix::Price(entry.cents));
    if (entry.size != 0) fix.Field(271, entry.size);
    if (entry.market != nullptr) fix.Field(275, entry.market);
  }
  return fix.Finish();
}

struct FixFeed {
  std::vector<std::string> messages;
  std::size_t entries = 0;
};

const FixFeed& Feed() {
  static const FixFeed feed = [] {
    const RecordedStream& stream = quote_mix::Stream();
    FixFeed f;
    f.messages.reserve(stream.events.size());
    long sequence = 1;
    for (const Event& event : stream.events) {
      f.messages.push_back(FixIncrementalRefresh(event, stream.symbols[event.symbol], sequence++));
      f.entries += FixEntries(event).size();
    }
    return f;
  }();
  return feed;
}

// What QuickFIX read agrees with the recorded update.
bool SameUpdate(const quickfix_peer::MdMessage& read, const Event& event, const std::string& symbol) {
  const std::vector<FixEntry> expected = FixEntries(event);
  if (read.count != expected.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const quickfix_peer::MdEntry& got = read.entries[i];
    if (got.action != expected[i].action || got.type != expected[i].type || symbol != got.symbol ||
        std::fabs(got.price * 100 - static_cast<double>(expected[i].cents)) > 1e-6 ||
        got.size != static_cast<double>(expected[i].size)) {
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// The two sides, each able to run the whole mix once.

// The calling thread's CPU time in seconds, which a busy machine disturbs
// less than the wall clock.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double PerSecond(std::size_t count, double seconds) { return seconds > 0 ? static_cast<double>(count) / seconds : 0; }

class DiscardingWire : public links::QuoteWire {
 public:
  bool SendAll(std::string_view, int&) override { return true; }
  void Shutdown() override {}
};

// The quote link with every symbol advised and answered, and the mix
// already cut at '@'.
class OursSide {
 public:
  OursSide() : stream_(quote_mix::Stream()) {
    for (std::string_view bytes = stream_.bytes; !bytes.empty();) {
      const std::size_t at = bytes.find('@');
      if (at == std::string_view::npos) break;
      messages_.push_back(bytes.substr(0, at));
      bytes.remove_prefix(at + 1);
    }
    link_.AttachWire(std::make_shared<DiscardingWire>());
    for (const std::string& symbol : stream_.symbols) link_.Advise(symbol, true);
    Pass();  // every record answered and warm
  }

  std::size_t Pass() {
    for (const std::string_view message : messages_) link_.ProcessQuoteMsg(message);
    return messages_.size();
  }
  std::size_t Bytes() const { return stream_.bytes.size(); }
  std::string FirstBid() const { return link_.BidText(stream_.symbols.front()); }

 private:
  const RecordedStream& stream_;
  std::vector<std::string_view> messages_;
  CQuoteServerSocket link_;
};

// The QuickFIX reader with the FIX form of the mix.
class QuickFixSide {
 public:
  QuickFixSide() : stream_(quote_mix::Stream()), feed_(Feed()) {}

  // Empty when the dictionary loads and every message reads back as
  // recorded; else what went wrong.
  std::string Prepare() {
    try {
      reader_ = std::make_unique<quickfix_peer::IncrementalRefreshReader>("/usr/share/quickfix/FIX44.xml");
    } catch (const std::exception& failure) {
      return std::string("QuickFIX refused the dictionary: ") + failure.what();
    }
    for (std::size_t i = 0; i < feed_.messages.size(); ++i) {
      const Event& event = stream_.events[i];
      if (!reader_->Read(feed_.messages[i], read_) || !SameUpdate(read_, event, stream_.symbols[event.symbol])) {
        return "QuickFIX read message " + std::to_string(i + 1) + " wrongly: " + reader_->LastError();
      }
    }
    return {};
  }

  // False, with Error(), when a message was refused.
  bool Pass(bool validate, std::size_t& messages) {
    bool failed = false;
    for (const std::string& message : feed_.messages) failed |= !reader_->Read(message, read_, validate);
    benchmark::DoNotOptimize(read_);
    messages += feed_.messages.size();
    return !failed;
  }
  const std::string& Error() const { return reader_->LastError(); }
  const std::string& Source() const { return reader_->Source(); }
  double EntriesPerMessage() const {
    return static_cast<double>(feed_.entries) / static_cast<double>(feed_.messages.size());
  }

 private:
  const RecordedStream& stream_;
  const FixFeed& feed_;
  std::unique_ptr<quickfix_peer::IncrementalRefreshReader> reader_;
  quickfix_peer::MdMessage read_;
};

// ---------------------------------------------------------------------------
// The benchmarks. Arg 1: QuickFIX checks BodyLength and CheckSum; 0: not.

void BM_OursProcessQuoteMsg(benchmark::State& state) {
  OursSide ours;
  std::size_t processed = 0;
  for (auto _ : state) processed += ours.Pass();
  state.SetItemsProcessed(static_cast<std::int64_t>(processed));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(ours.Bytes()));
  benchmark::DoNotOptimize(ours.FirstBid());
}

void BM_QuickFixIncrementalRefresh(benchmark::State& state) {
  QuickFixSide quickfix;
  if (const std::string error = quickfix.Prepare(); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::size_t processed = 0;
  bool refused = false;
  for (auto _ : state) refused |= !quickfix.Pass(state.range(0) != 0, processed);
  if (refused) {
    state.SkipWithError(quickfix.Error().c_str());
    return;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(processed));
  state.counters["entries_per_msg"] = quickfix.EntriesPerMessage();
  state.SetLabel(quickfix.Source());
}

// The ratio: whole passes of each side in turn, each timed on the thread's
// CPU clock, so that a change in the machine's load falls on both.
void BM_OursOverQuickFix(benchmark::State& state) {
  OursSide ours;
  QuickFixSide quickfix;
  if (const std::string error = quickfix.Prepare(); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::size_t oursMessages = 0, theirMessages = 0;
  double oursSeconds = 0, theirSeconds = 0;
  bool refused = false;
  for (auto _ : state) {
    double start = ThreadSeconds();
    oursMessages += ours.Pass();
    oursSeconds += ThreadSeconds() - start;
    start = ThreadSeconds();
    refused |= !quickfix.Pass(state.range(0) != 0, theirMessages);
    theirSeconds += ThreadSeconds() - start;
  }
  if (refused) {
    state.SkipWithError(quickfix.Error().c_str());
    return;
  }
  const double oursRate = PerSecond(oursMessages, oursSeconds);
  const double theirRate = PerSecond(theirMessages, theirSeconds);
  state.counters["ours_msgs_per_s"] = oursRate;
  state.counters["quickfix_msgs_per_s"] = theirRate;
  if (theirRate > 0) state.counters["ours_over_quickfix"] = oursRate / theirRate;
  benchmark::DoNotOptimize(ours.FirstBid());
}

BENCHMARK(BM_OursProcessQuoteMsg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickFixIncrementalRefresh)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursOverQuickFix)->Arg(1)->Arg(0)->MinTime(3.0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
