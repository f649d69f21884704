/*
 * Lets code that talks to a configuration server, a quote feed or an executor run in a test
 * without a network. A test sets the answers beforehand, hands the fake over through its interface
 * and afterwards reads back what was sent, advised or queued. The recorded lists are guarded by a
 * mutex and handed out as copies, so a test can look at them while other threads go on calling.
 * Calls that ask for something do no work beyond recording, and mostly report success with 1.
 */
#pragma once
// Fakes for the manager's link seams: a configuration server link in a
// given login state, a quote source that knows a few symbols, a quote link
// that knows none, and an executor link that records what was queued.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/link_interfaces.h"

namespace fakes {

class FakeConfigServerLink : public IConfigServerLink {
 public:
  explicit FakeConfigServerLink(int loginState = 1) : loginState_(loginState) {}
  int LoginState() const override { return loginState_; }
  // Records the text and reports success whatever the login state is, so a test of the logged-out
  // case has to check Sent().
  int SendMsg(const char* text, bool /*queued*/) override {
    std::lock_guard lock(mutex_);
    // A null text is recorded as an empty one, because a std::string must not be built from a null
    // pointer.
    sent_.emplace_back(text ? text : "");
    return 1;
  }
  std::vector<std::string> Sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  void SetLoginState(int state) { loginState_ = state; }

 private:
  int loginState_;
  mutable std::mutex mutex_;
  std::vector<std::string> sent_;
};

// A test fills in just the fields it needs. A default quote has listing Q, margin 100 and contract
// 1, and its empty texts read the same as those of an unknown symbol.
struct FakeQuote {
  std::string bid;
  std::string ask;
  char listingCode = 'Q';
  std::string last;
  double margin = 100.0;
  int contract = 1;
  std::string strike;
  std::string reference;
};

class FakeQuoteSource : public IQuoteSource {
 public:
  // Replaces the whole quote: fields left out in a second call go back to their defaults and do
  // not keep the earlier values.
  void Set(const std::string& symbol, FakeQuote quote) {
    std::lock_guard lock(mutex_);
    quotes_[symbol] = std::move(quote);
  }
  void Remove(const std::string& symbol) {
    std::lock_guard lock(mutex_);
    quotes_.erase(symbol);
  }
  bool IsKnown(const std::string& s) const override { return Find(s) != nullptr; }
  std::string AskText(const std::string& s) const override { return Field(s, &FakeQuote::ask); }
  std::string BidText(const std::string& s) const override { return Field(s, &FakeQuote::bid); }
  std::string LastTrade(const std::string& s) const override { return Field(s, &FakeQuote::last); }
  std::string Description(const std::string&) const override { return {}; }
  int TradingState(const std::string&) const override { return 0; }
  char ListingCode(const std::string& s) const override {
    std::lock_guard lock(mutex_);
    auto q = Find(s);
    // The code 0, not the character '0', stands for an unknown symbol.
    return q ? q->listingCode : 0;
  }
  bool IsValid(const std::string& s) const override { return IsKnown(s); }
  double MarginFigure(const std::string& s, const std::string&) const override {
    std::lock_guard lock(mutex_);
    auto q = Find(s);
    // An unknown symbol gives 25.0 while a quote left at its defaults gives 100.0, so a test can
    // tell the two apart.
    return q ? q->margin : 25.0;
  }
  int ContractFigure(const std::string& s) const override {
    std::lock_guard lock(mutex_);
    auto q = Find(s);
    return q ? q->contract : 1;
  }
  std::string StrikeText(const std::string& s) const override { return Field(s, &FakeQuote::strike); }
  double StrikeValue(const std::string& s) const override {
    auto t = StrikeText(s);
    // std::stod throws on an empty text, so a missing strike is turned into 0.0 first. A strike of
    // "150.00" gives 150.0; other text that is no number still throws.
    return t.empty() ? 0.0 : std::stod(t);
  }
  std::string ExpiryText(const std::string&) const override { return {}; }
  char PutCall(const std::string&) const override { return 0; }
  std::string OptionRoot(const std::string&) const override { return {}; }
  std::string ReferencePrice(const std::string& s) const override { return Field(s, &FakeQuote::reference); }
  // Records the symbol even if no quote was set for it. Repeated calls add repeated entries, so a
  // test can count them.
  int Advise(const std::string& s, bool) override {
    std::lock_guard lock(mutex_);
    advised_.push_back(s);
    return 1;
  }
  int UnAdviseSymbolL1(const std::string& s, bool) override {
    std::lock_guard lock(mutex_);
    unadvised_.push_back(s);
    // Returns 0, unlike Advise and RequestOptionInfo, which return 1.
    return 0;
  }
  int RequestOptionInfo(const std::string& s) override {
    std::lock_guard lock(mutex_);
    optionInfo_.push_back(s);
    return 1;
  }
  std::vector<std::string> Advised() const {
    std::lock_guard lock(mutex_);
    return advised_;
  }

 private:
  // The pointer leads into the map and is good only until the entry is erased. Methods that read
  // through it hold mutex_ until they have copied the value.
  const FakeQuote* Find(const std::string& s) const {
    auto it = quotes_.find(s);
    return it == quotes_.end() ? nullptr : &it->second;
  }
  // The text getters share this lookup and name their field by a pointer to member. The text is
  // copied under the lock, and an unknown symbol gives an empty one.
  std::string Field(const std::string& s, std::string FakeQuote::*field) const {
    std::lock_guard lock(mutex_);
    auto q = Find(s);
    return q ? q->*field : std::string();
  }

  // Mutable because the const getters lock it too.
  mutable std::recursive_mutex mutex_;
  std::map<std::string, FakeQuote> quotes_;
  std::vector<std::string> advised_, unadvised_, optionInfo_;
};

// A quote link that knows no symbol and takes every request. Fakes that
// record how they are used override what they record.
class SymbolLessQuoteLink : public IQuoteLink {
 public:
  void SetOwner(CKXExecutorOrderManager*) override {}
  // Reports success without contacting anything; the arguments are ignored.
  int Connect(const char*, const char*, const char*, const char*, const char*, std::uint32_t) override { return 1; }
  int RequestStatus() override { return 1; }
  int RequestEcnList() override { return 1; }
  int AdviseAllNasd() override { return 1; }

  bool IsKnown(const std::string&) const override { return false; }
  std::string AskText(const std::string&) const override { return {}; }
  std::string BidText(const std::string&) const override { return {}; }
  std::string LastTrade(const std::string&) const override { return {}; }
  std::string Description(const std::string&) const override { return {}; }
  int TradingState(const std::string&) const override { return 0; }
  char ListingCode(const std::string&) const override { return 0; }
  bool IsValid(const std::string&) const override { return false; }
  // The margin of 25.0 and the contract figure of 1 below are what FakeQuoteSource gives for an
  // unknown symbol, so both fakes agree on that case.
  double MarginFigure(const std::string&, const std::string&) const override { return 25.0; }
  int ContractFigure(const std::string&) const override { return 1; }
  std::string StrikeText(const std::string&) const override { return {}; }
  double StrikeValue(const std::string&) const override { return 0; }
  std::string ExpiryText(const std::string&) const override { return {}; }
  char PutCall(const std::string&) const override { return 0; }
  std::string OptionRoot(const std::string&) const override { return {}; }
  std::string ReferencePrice(const std::string&) const override { return {}; }
  int Advise(const std::string&, bool) override { return 1; }
  int UnAdviseSymbolL1(const std::string&, bool) override { return 0; }
  int RequestOptionInfo(const std::string&) override { return 1; }
};

// Records every queued request; accepts them unless told otherwise.
class FakeExecutorLink : public IExecutorLink {
 public:
  // One accepted call to QueueOrder; the requests are kept in the order they came in.
  struct Request {
    OrderRef order;
    int type;
  };
  int Connect(const char*, CKXExecutorOrderManager*, const char*, const char*, const char*,
              const char*) override {
    connected_ = true;
    return 1;
  }
  // Only notes the call. The link stays connected until Close.
  void Logout() override { loggedOut_ = true; }
  int QueueOrder(const OrderRef& order, int requestType) override {
    // A null order, or any order after SetAccept(false), gets 0 and is neither recorded nor
    // counted. Whether the link is connected plays no part here.
    if (!order || !accept_) return 0;
    std::lock_guard lock(mutex_);
    if (keepRequests_) requests_.push_back({order, requestType});
    // Counted even when the request is not kept, so Count() still gives the total while Requests()
    // stays empty.
    ++count_;
    return 1;
  }
  bool IsConnected() const override { return connected_; }
  void SetStopping() override { stopping_ = true; }
  void Close() override { connected_ = false; }

  void SetAccept(bool accept) { accept_ = accept; }
  // Benchmarks turn the recording off so the queue does not grow.
  void SetKeepRequests(bool keep) { keepRequests_ = keep; }
  std::vector<Request> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::size_t Count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }
  // Public so that a test can read the flags directly; no method sets them back to false.
  bool loggedOut_ = false;
  bool stopping_ = false;

 private:
  // Starts connected, so a test can queue orders without calling Connect first.
  bool connected_ = true;
  bool accept_ = true;
  bool keepRequests_ = true;
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  std::size_t count_ = 0;
};

}  // namespace fakes
