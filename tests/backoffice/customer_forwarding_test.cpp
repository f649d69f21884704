// Forwarding of executions: the "E|" line byte for byte, the addresses
// that are tried, and the forwarding thread against stand-in customer
// executors on loopback (each line once, at its customer's executor, on a
// connection of its own; refused, unanswered and invalid addresses; stop).
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backoffice/customer_forwarding.h"
#include "engine/order.h"
#include "engine/order_event.h"
#include "sim/customer_executor_sim.h"
#include "support/silent_server.h"

namespace {

using namespace std::chrono_literals;
using backoffice::ForwardingReports;

// Polls every 5 ms. The condition is tested before the clock, so one that already holds passes
// even with a timeout of zero.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The defaults produce the first line of the byte-for-byte table, and a test names just the
// members it changes. Designated initializers must follow the declaration order, so moving a
// member here can stop the cases below from compiling.
struct Fill {
  const char* executorId = "QA12345678";
  const char* customer = "KLM";
  const char* symbol = "ABC";
  char side = 'B';
  char openClose = 0;
  std::uint32_t shares = 200;
  const char* price = "12.50";
  std::uint32_t timeInForce = 99999;
};

// Builds an order and an execution event from the fill and returns the forwarding line for them.
// Shares and price go into the event, the other values into the order.
std::string MessageOf(const Fill& fill) {
  CKXAutoTradingOrder order;
  order.SetExecutorOrderId(fill.executorId);
  order.SetOnBehalfOf(fill.customer);
  order.SetSymbol(fill.symbol);
  order.SetSide(fill.side);
  // A zero leaves the field as a new order has it, which is the case most rows of the table cover.
  if (fill.openClose != 0) order.SetOpenClose(fill.openClose);
  order.SetPrice("13.00");  // the order's own price is not the execution's
  order.SetNetwork("ARCA");
  order.SetContra("NONE");
  order.SetTimeInForce(fill.timeInForce);
  OrderEventInfo event = MakeEmptyEvent();
  event.eventCode = 'E';
  event.quantity = fill.shares;
  SetEventPrice(event, fill.price);
  return backoffice::ForwardingMessage(order, event);
}

TEST(ForwardingMessage, IsWrittenByteForByte) {
  // Each row changes one or two values of the default fill and shows their effect on the line.
  // Side 's' is written as T, while 'B' and 'E' stay as they are. An open/close of 'O' gives O,
  // but both 'C' and an unset value give N. Blanks after the price are cut, and an executor id of
  // "?" and blanks becomes 0.
  const struct {
    Fill fill;
    const char* line;
  } cases[] = {
      {{}, "E|QA12345678|0|KLM|ABC|200|B|12.50|ARCA|NONE|R|99999|Y|N|R|\r\n"},
      {{.side = 's'}, "E|QA12345678|0|KLM|ABC|200|T|12.50|ARCA|NONE|R|99999|Y|N|R|\r\n"},
      {{.side = 'E'}, "E|QA12345678|0|KLM|ABC|200|E|12.50|ARCA|NONE|R|99999|Y|N|R|\r\n"},
      {{.symbol = "!ABC  240621C00012500", .openClose = 'O'},
       "E|QA12345678|0|KLM|!ABC  240621C00012500|200|B|12.50|ARCA|NONE|R|99999|Y|O|R|\r\n"},
      {{.openClose = 'C'}, "E|QA12345678|0|KLM|ABC|200|B|12.50|ARCA|NONE|R|99999|Y|N|R|\r\n"},
      {{.price = "12.50   "}, "E|QA12345678|0|KLM|ABC|200|B|12.50|ARCA|NONE|R|99999|Y|N|R|\r\n"},
      {{.executorId = "?         "}, "E|0|0|KLM|ABC|200|B|12.50|ARCA|NONE|R|99999|Y|N|R|\r\n"},
      {{.shares = 1, .timeInForce = 99996}, "E|QA12345678|0|KLM|ABC|1|B|12.50|ARCA|NONE|R|99996|Y|N|R|\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageOf(c.fill), c.line);
}

TEST(ForwardingAddress, TakesOnlyDottedAddressesNotStartingWithZero) {
  // The last two show that the form is what counts, not whether a host could have the address.
  for (const char* good : {"127.0.0.1", "10.1.0.2", "255.255.255.255", "1.0.0.0"}) {
    EXPECT_TRUE(backoffice::IsForwardableAddress(good)) << good;
  }
  // Besides the empty text and plain names, these have a first number of zero, too few or too many
  // parts, an empty part, a part above 255, four digits in a part, or a blank at either end.
  for (const char* bad : {"", "0.1.2.3", "abc", "1.2.3", "1.2.3.4.5", "1.2.3.256", "1.2.3.4 ", " 1.2.3.4", "1..2.3",
                          "1.2.3.", "1234.1.1.1", "localhost"}) {
    EXPECT_FALSE(backoffice::IsForwardableAddress(bad)) << bad;
  }
}

// What the thread reported, kept for the test thread.
struct Reports {
  // The sinks hold a pointer to this object, so it must outlive the forwarder. In the tests it is
  // a fixture member and the forwarder a local of the test body, which goes first.
  ForwardingReports Sinks() {
    ForwardingReports sinks;
    sinks.panelLine = [this](const std::string& text, ForwardingReports::Colour colour) {
      std::lock_guard lock(mutex);
      panel.push_back((colour == ForwardingReports::Colour::kRed ? "red:" : "darkred:") + text);
    };
    sinks.sessionLine = [this](const std::string& text, char category, char level) {
      std::lock_guard lock(mutex);
      // Category 'b' and level 'I' put "bI:" before the text, so one comparison checks all three
      // values.
      session.push_back(std::string{category, level, ':'} + text);
    };
    return sinks;
  }
  std::vector<std::string> Panel() {
    // Returns a copy made under the lock, since the forwarding thread may still be adding lines.
    std::lock_guard lock(mutex);
    return panel;
  }
  std::vector<std::string> Session() {
    std::lock_guard lock(mutex);
    return session;
  }
  std::mutex mutex;
  std::vector<std::string> panel;
  std::vector<std::string> session;
};

// Gives each test two customer executors and a stalled listener on loopback, plus a record of the
// reports. Tests make their own forwarder, because the wait after a send differs between them.
class ForwarderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(first_.Start());
    ASSERT_TRUE(second_.Start());
  }
  // The customers' addresses lead to the stand-ins on loopback.
  backoffice::ForwardingOptions Options(std::chrono::milliseconds linger = 0ms) {
    backoffice::ForwardingOptions options;
    options.lingerAfterSend = linger;
    // Short, so that the unanswered connect costs half a second and stays far below the 20 seconds
    // WaitUntil allows.
    options.connectTimeout = 500ms;
    options.route = [this](const std::string& address) -> std::pair<std::string, std::uint16_t> {
      if (address == "10.1.0.2") return {"127.0.0.1", first_.Port()};
      if (address == "10.1.0.3") return {"127.0.0.1", second_.Port()};
      // Any other address ends at the stalled listener; the timeout test reaches it through
      // 10.1.0.9.
      return {"127.0.0.1", stalled_.Port()};
    };
    return options;
  }
  static std::vector<std::string> Texts(const sim::CustomerExecutorSim& sim) {
    std::vector<std::string> texts;
    for (const sim::CustomerExecutorLine& line : sim.Lines()) texts.push_back(line.text);
    return texts;
  }

  sim::CustomerExecutorSim first_;
  sim::CustomerExecutorSim second_;
  test_support::StalledListener stalled_;
  Reports reports_;
};

TEST_F(ForwarderTest, EveryLineReachesItsOwnCustomersExecutorOnceOnAConnectionOfItsOwn) {
  backoffice::CustomerExecutorForwarder forwarder(Options(), reports_.Sinks());
  ASSERT_TRUE(forwarder.Start());
  std::vector<std::string> forFirst;
  std::vector<std::string> forSecond;
  for (int i = 0; i < 10; ++i) {
    Fill fill;
    fill.shares = static_cast<std::uint32_t>(100 + i);
    fill.customer = i % 3 == 0 ? "C1003" : "C1002";
    const std::string line = MessageOf(fill);
    const bool second = i % 3 == 0;
    ASSERT_TRUE(forwarder.Queue(second ? "10.1.0.3" : "10.1.0.2", line));
    (second ? forSecond : forFirst).push_back(line.substr(0, line.size() - 2));
  }
  // Delivered counts what the forwarder sent, which may be before the executor has read it; hence
  // the second wait below.
  ASSERT_TRUE(WaitUntil([&] { return forwarder.Delivered() == 10; })) << forwarder.Delivered();
  forwarder.Stop();
  // The stand-ins read what was sent on their own threads.
  ASSERT_TRUE(WaitUntil([&] { return first_.LineCount() == forFirst.size() && second_.LineCount() == forSecond.size(); }));
  EXPECT_EQ(Texts(first_), forFirst);
  EXPECT_EQ(Texts(second_), forSecond);
  EXPECT_EQ(first_.Connections(), forFirst.size());
  EXPECT_EQ(second_.Connections(), forSecond.size());
  EXPECT_TRUE(reports_.Panel().empty());
  // The session log has each line as it was sent.
  const std::vector<std::string> session = reports_.Session();
  ASSERT_EQ(session.size(), 10u);
  // The first line queued, for i = 0, went to the second executor.
  EXPECT_EQ(session[0], "bI:" + forSecond[0] + "\r\n");
}

TEST_F(ForwarderTest, InvalidOrOfflineAddressesAreNeverTried) {
  backoffice::CustomerExecutorForwarder forwarder(Options(), reports_.Sinks());
  ASSERT_TRUE(forwarder.Start());
  // Queue accepts even these; the address is judged later on the forwarding thread and counted in
  // Failed.
  for (const char* address : {"", "0.1.2.3", "abc"}) ASSERT_TRUE(forwarder.Queue(address, MessageOf({})));
  ASSERT_TRUE(WaitUntil([&] { return forwarder.Failed() == 3; }));
  forwarder.Stop();
  // One dark red line for each address, in queue order. A connect that was tried and failed would
  // add a red line before it, as the next test shows.
  EXPECT_EQ(reports_.Panel(), (std::vector<std::string>{"darkred:ERROR Cannot connect to Customer Executor on: ",
                                                        "darkred:ERROR Cannot connect to Customer Executor on: 0.1.2.3",
                                                        "darkred:ERROR Cannot connect to Customer Executor on: abc"}));
  EXPECT_EQ(reports_.Session()[0], "EC:Customer Executor - ERROR Invalid address");
  EXPECT_EQ(first_.Connections() + second_.Connections(), 0u);
}

TEST_F(ForwarderTest, AnUnansweredConnectTimesOutAndLaterLinesStillGo) {
  backoffice::CustomerExecutorForwarder forwarder(Options(), reports_.Sinks());
  ASSERT_TRUE(forwarder.Start());
  // The unanswered address is queued first, so the good line can arrive only if the thread carries
  // on after the timeout.
  ASSERT_TRUE(forwarder.Queue("10.1.0.9", MessageOf({})));
  ASSERT_TRUE(forwarder.Queue("10.1.0.2", MessageOf({.customer = "C1002"})));
  ASSERT_TRUE(WaitUntil([&] { return forwarder.Delivered() == 1 && forwarder.Failed() == 1; }));
  forwarder.Stop();
  ASSERT_TRUE(WaitUntil([&] { return first_.LineCount() == 1; }));
  // One failed connect gives two panel lines: red for the attempt, then dark red for the line
  // given up.
  EXPECT_EQ(reports_.Panel(), (std::vector<std::string>{"red:Customer Executor on: 10.1.0.9 - ERROR Could not connect",
                                                        "darkred:ERROR Cannot connect to Customer Executor on: 10.1.0.9"}));
  ASSERT_EQ(first_.LineCount(), 1u);
  // The first 20 characters end just after the customer, which tells this line from the failed one
  // with its default "KLM".
  EXPECT_EQ(first_.Lines()[0].text.substr(0, 20), "E|QA12345678|0|C1002");
}

TEST_F(ForwarderTest, StopWakesTheWaitAndReportsWhatWasNotForwarded) {
  // The minute's wait after the first send keeps the thread busy, so the other two lines are still
  // queued when Stop is called.
  backoffice::CustomerExecutorForwarder forwarder(Options(60s), reports_.Sinks());
  ASSERT_TRUE(forwarder.Start());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(forwarder.Queue("10.1.0.2", MessageOf({.customer = "C1002"})));
  ASSERT_TRUE(WaitUntil([&] { return forwarder.Delivered() == 1; }));
  const auto stopAt = std::chrono::steady_clock::now();
  forwarder.Stop();
  // Half of the wait leaves a slow machine ample time and still shows that Stop did not sit it
  // out.
  EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 30s) << "the minute's wait after the send was not cut short";
  EXPECT_FALSE(forwarder.Queue("10.1.0.2", MessageOf({})));
  // The two lines left in the queue count as failed; the one refused after Stop does not.
  EXPECT_EQ(forwarder.Failed(), 2u);
  ASSERT_TRUE(WaitUntil([&] { return first_.LineCount() == 1; }));
  const std::vector<std::string> session = reports_.Session();
  // One entry for the line that was sent and one for each of the two that were not.
  ASSERT_EQ(session.size(), 3u);
  EXPECT_EQ(session[1].rfind("EC:Customer Executor on: 10.1.0.2 - NOT forwarded, the desk is closing: E|QA12345678|", 0),
            0u)
      << session[1];
  EXPECT_EQ(first_.LineCount(), 1u);
}

}  // namespace
