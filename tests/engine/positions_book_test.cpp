// The positions book: FIFO lots, realized profit, cash-account and futures
// bookings, the position queries and the desk's summaries.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/param_names.h"
#include "tests/engine/test_env.h"

namespace {

using testenv::Contains;

// One execution as the tests write it. 'B' buys, while 'S', 's' and 'E' all count as sells in the
// book.
struct Fill {
  char side;
  std::uint32_t quantity;
  const char* price;
};

// The quantity is signed, with short lots negative. The price is compared as text, so "10.0" and
// "10.00" would not be equal.
struct LotView {
  std::int32_t quantity;
  std::string price;
  bool operator==(const LotView&) const = default;
};

void PrintTo(const LotView& lot, std::ostream* out) { *out << lot.quantity << "@" << lot.price; }

class PositionsTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running on a manager that did not start.
  void SetUp() override { ASSERT_EQ(manager_.inited, 1); }
  CKXExecutorOrderManagerImpl& impl() { return manager_.impl(); }

  // An execution of an order with the given side on symbol.
  void Execute(const char* symbol, const Fill& fill, std::int32_t accountType = 2, const char* network = "ARCA",
               char openClose = 0) {
    // The execution goes straight to the book, so the order's own quantities and state play no
    // part. The customer is fixed at "ACC001", which the broker mode test relies on.
    CKXAutoTradingOrder order;
    order.SetSymbol(symbol);
    order.SetSide(fill.side);
    order.SetNetwork(network);
    order.SetAccountType(accountType);
    order.SetOpenClose(openClose);
    order.SetOnBehalfOf("ACC001");
    OrderEventInfo event = MakeEmptyEvent();
    event.eventCode = 'E';
    event.quantity = fill.quantity;
    SetEventPrice(event, fill.price);
    impl().UpdateOpenPos(event, &order);
  }

  std::vector<LotView> Lots(const char* symbol) {
    std::vector<LotView> lots;
    // Looks the symbol up with find because operator[] would create an empty entry, and a check
    // that the book is empty would then fail. A missing symbol and a symbol without lots both give
    // an empty result.
    auto entry = impl().openPositions_.find(symbol);
    if (entry == impl().openPositions_.end()) return lots;
    for (const PositionLot& lot : entry->second) lots.push_back({lot.quantity, lot.price});
    return lots;
  }

  // Reads the whole log and keeps the last matching line, so after several executions it tells how
  // the latest one was booked. It is empty if nothing was booked.
  std::string LastResult() {
    std::string last;
    for (const testenv::LogLine& line : testenv::ParseLog(manager_.LogText())) {
      if (line.category == 'T' && line.level == 'I' && Contains(line.body, "Done")) last = line.body;
    }
    return last;
  }

  testenv::InitedManager manager_;
};

// The profit is the sum over all fills of the row, while the result text belongs to the last fill
// alone.
struct FifoCase {
  const char* name;
  std::vector<Fill> fills;
  std::vector<LotView> lots;
  double realized;
  const char* lastResult;
};

// Takes the parameter interface instead of TestWithParam, which would bring in ::testing::Test a
// second time beside the one in PositionsTest.
class FifoTest : public PositionsTest, public ::testing::WithParamInterface<FifoCase> {};

TEST_P(FifoTest, LotsAndRealizedProfit) {
  const FifoCase& c = GetParam();
  for (const Fill& fill : c.fills) Execute("MSFT", fill);
  EXPECT_EQ(Lots("MSFT"), c.lots);
  EXPECT_NEAR(impl().realizedProfit_, c.realized, 1e-9);
  EXPECT_EQ(LastResult(), c.lastResult);
}

// Sells consume the oldest lot first. In "two lots", selling 70 at 11 closes 50 bought at 10 for
// +50 and 20 of those bought at 12 for -20, which leaves 30 at 12 and a profit of 30. In "flip to
// short", 100 of the 150 close for 200 and the other 50 become a new lot of -50 at the execution
// price. The closing letter names the path taken, and separates a first opening (A) from one after
// the symbol went flat (F).
INSTANTIATE_TEST_SUITE_P(
    Executions, FifoTest,
    ::testing::Values(
        FifoCase{"first", {{'B', 100, "10.00"}}, {{100, "10.00"}}, 0, "UpdateOpenPos Done A"},
        FifoCase{"same side", {{'B', 100, "10.00"}, {'B', 50, "11.00"}}, {{100, "10.00"}, {50, "11.00"}}, 0,
                 "UpdateOpenPos Done B"},
        FifoCase{"partial close", {{'B', 100, "10.00"}, {'S', 40, "11.00"}}, {{60, "10.00"}}, 40,
                 "UpdateOpenPos Done C"},
        FifoCase{"two lots", {{'B', 50, "10.00"}, {'B', 50, "12.00"}, {'S', 70, "11.00"}}, {{30, "12.00"}}, 30,
                 "UpdateOpenPos Done C"},
        FifoCase{"exact close", {{'B', 100, "10.00"}, {'S', 100, "9.50"}}, {}, -50, "UpdateOpenPos Done D"},
        FifoCase{"flip to short", {{'B', 100, "10.00"}, {'S', 150, "12.00"}}, {{-50, "12.00"}}, 200,
                 "UpdateOpenPos Done E"},
        FifoCase{"short then cover lower", {{'s', 100, "20.00"}, {'B', 100, "18.00"}}, {}, 200,
                 "UpdateOpenPos Done D"},
        FifoCase{"short sale exempt is a sell", {{'B', 100, "10.00"}, {'E', 100, "10.00"}}, {}, 0,
                 "UpdateOpenPos Done D"},
        FifoCase{"reopen after flat", {{'B', 100, "10.00"}, {'S', 100, "10.00"}, {'B', 10, "10.00"}}, {{10, "10.00"}},
                 0, "UpdateOpenPos Done F(dropout new)"}),
    [](const auto& param) {
      // The names in this table contain just letters and spaces, so replacing the spaces is enough
      // to make them valid for GoogleTest.
      std::string name = param.param.name;
      for (char& c : name) {
        if (c == ' ') c = '_';
      }
      return name;
    });

TEST_F(PositionsTest, CashAccountBuysLowerBuyingPowerBase) {
  impl().buyingPowerBase_ = 10000;
  // Deliberately unlike the base. The purchase of 100 at 20 lowers the base to 8000 and then sets
  // this value to the base. Taking 2000 off this value would give 10345.
  impl().buyingPower_ = 12345;
  Execute("MSFT", {'B', 100, "20.00"}, /*accountType=*/1);
  EXPECT_DOUBLE_EQ(impl().buyingPowerBase_, 8000);
  EXPECT_DOUBLE_EQ(impl().buyingPower_, 8000);
  // Closing does not book an opening; a flip's new short part is not a buy.
  Execute("MSFT", {'S', 150, "21.00"}, 1);
  EXPECT_DOUBLE_EQ(impl().buyingPowerBase_, 8000);
  // The sale closed the 100 and opened 50 short, so the front lot is the new short one. It still
  // carries the cash account mark although it did not change the buying power.
  EXPECT_EQ(impl().openPositions_["MSFT"].front().cashAccount, 1u);
}

TEST_F(PositionsTest, MarginAccountBuysLeaveBuyingPower) {
  impl().buyingPowerBase_ = 10000;
  impl().buyingPower_ = 10000;
  Execute("MSFT", {'B', 100, "20.00"}, /*accountType=*/2);
  EXPECT_DOUBLE_EQ(impl().buyingPowerBase_, 10000);
  EXPECT_EQ(impl().openPositions_["MSFT"].front().cashAccount, 0u);
}

// The network decides before any lot is made, so the symbol does not even get an entry in the
// book.
TEST_F(PositionsTest, EssxExecutionsLeaveTheBook) {
  Execute("MSFT", {'B', 100, "20.00"}, 2, "ESSX");
  EXPECT_TRUE(impl().openPositions_.empty());
  EXPECT_TRUE(Contains(manager_.LogText(), "UpdateOpenPos ret 2(ESSX)\n"));
}

// Each call has one reason to be refused: the event code, then the quantity, then the missing
// order. The fields changed for one call are put right before the next, so the reasons do not mix.
TEST_F(PositionsTest, NonExecutionsAndEmptyEventsAreIgnored) {
  CKXAutoTradingOrder order;
  order.SetSymbol("MSFT");
  order.SetSide('B');
  OrderEventInfo event = MakeEmptyEvent();
  event.eventCode = 'X';
  event.quantity = 100;
  impl().UpdateOpenPos(event, &order);
  event.eventCode = 'E';
  event.quantity = 0;
  impl().UpdateOpenPos(event, &order);
  event.quantity = 100;
  impl().UpdateOpenPos(event, nullptr);
  EXPECT_TRUE(impl().openPositions_.empty());
  const std::string log = manager_.LogText();
  std::size_t refusals = 0;
  for (std::size_t at = log.find("TJ>"); at != std::string::npos; at = log.find("TJ>", at + 1)) ++refusals;
  EXPECT_EQ(refusals, 3u);
  EXPECT_TRUE(Contains(log, "UpdateOpenPos ret 0\n"));
}

// The execution refused for ACC002 is not kept for later. After the switch to ACC001 the same
// execution is booked once, giving a lot of 100 and not 200.
TEST_F(PositionsTest, BrokerModeBooksOnlyTheSelectedCustomer) {
  impl().SetBrokerMode("desk");
  impl().SetCurrentCustomer("ACC002");
  Execute("MSFT", {'B', 100, "20.00"});
  EXPECT_TRUE(impl().openPositions_.empty());
  EXPECT_TRUE(Contains(manager_.LogText(), "UpdateOpenPos ret 1: InternalID=ACC001 ControlID=ACC002\n"));
  impl().SetCurrentCustomer("ACC001");
  Execute("MSFT", {'B', 100, "20.00"});
  EXPECT_EQ(Lots("MSFT"), (std::vector<LotView>{{100, "20.00"}}));
}

TEST_F(PositionsTest, FuturesMarginIsHeldAndReleased) {
  // The fields are symbol, initial margin, maintenance margin, contract size and tick. The initial
  // margin is what an open contract holds: two contracts take 10000 from the buying power, and
  // each one closed gives 5000 back.
  impl().AddFuturesEntry("/ES|5000|4000|50|0.25");
  impl().futuresBuyingPower_ = 100000;
  Execute("/ESZ", {'B', 2, "4000.00"});
  EXPECT_DOUBLE_EQ(impl().futuresBuyingPower_, 90000);
  Execute("/ESZ", {'S', 1, "4010.00"});
  EXPECT_DOUBLE_EQ(impl().futuresBuyingPower_, 95000);
  Execute("/ESZ", {'S', 1, "4020.00"});
  EXPECT_DOUBLE_EQ(impl().futuresBuyingPower_, 100000);
  // size x (execution - lot) x quantity
  EXPECT_DOUBLE_EQ(impl().realizedProfit_, 50 * 10 * 1 + 50 * 20 * 1);
  EXPECT_TRUE(
      Contains(manager_.LogText(), "FutSymbol=/ES InitMaint=5000.000000 MaintReq=4000.000000 Size=50.000000 "
                                   "Tick=0.250000\n"));
}

// The lookup drops the last character of the contract symbol, so "/NQH" finds "/NQ" while "/NQ"
// itself looks for "/N". A symbol without an entry, or too short to have one, gives 0 and not an
// error.
TEST_F(PositionsTest, FuturesTableLookups) {
  impl().AddFuturesEntry("/NQ|9000.5|8000|20|0.25");
  impl().AddFuturesEntry("/CL|3000|2000|1000");  // four fields: ignored
  EXPECT_DOUBLE_EQ(impl().FuturesMargin("/NQH"), 9000.5);
  EXPECT_DOUBLE_EQ(impl().FuturesSize("/NQH"), 20);
  EXPECT_EQ(impl().FuturesMargin("/CLZ"), 0.0);
  EXPECT_EQ(impl().FuturesMargin("/"), 0.0);
  EXPECT_EQ(impl().FuturesMargin(""), 0.0);
  EXPECT_EQ(impl().FuturesMargin("/NQ"), 0.0);  // "/N" has no entry
}

// With a real symbol the same two fills would realize 200.
TEST_F(PositionsTest, TestSymbolsRealizeNothing) {
  Execute("ZYSA", {'B', 100, "10.00"});
  Execute("ZYSA", {'S', 100, "12.00"});
  EXPECT_DOUBLE_EQ(impl().realizedProfit_, 0);
}

// The symbol may be null, which must count as not being a test symbol.
struct TestSymbolCase {
  const char* symbol;
  bool test;
};

// The case as a failure and the case's name show it.
void PrintTo(const TestSymbolCase& c, std::ostream* out) {
  std::ostream& os = *out;
  os << testenv::Shown(c.symbol) << (c.test ? " test" : " real");
}

class TestSymbolTest : public ::testing::TestWithParam<TestSymbolCase> {};

TEST_P(TestSymbolTest, Recognised) { EXPECT_EQ(IsTestSymbol(GetParam().symbol), GetParam().test) << GetParam().symbol; }

// Several patterns need more text around them: "ZYSA" matches but "ZYS" alone does not, and
// "ABZZT" matches but "ZZT" does not. "TEST" matches both alone and in the middle of a longer
// symbol.
INSTANTIATE_TEST_SUITE_P(Symbols, TestSymbolTest,
                         ::testing::Values(TestSymbolCase{"ZYSA", true}, TestSymbolCase{"ZYS", false},
                                           TestSymbolCase{"TEMPX", true}, TestSymbolCase{"ABZZT", true},
                                           TestSymbolCase{"AZST", true}, TestSymbolCase{"MYTESTER", true},
                                           TestSymbolCase{"TEST", true}, TestSymbolCase{"MSFT", false},
                                           TestSymbolCase{"ZZT", false}, TestSymbolCase{"", false},
                                           TestSymbolCase{nullptr, false}),
                         testenv::PrintedName());

// A lot loaded from the configuration server.
PositionLot LoadedLot(std::int32_t quantity, const char* price, const char* symbol = "", const char* lotCode = "") {
  PositionLot lot;
  lot.quantity = quantity;
  // snprintf cuts a text that is too long for the field and still ends it with a null.
  std::snprintf(lot.price, sizeof lot.price, "%s", price);
  std::snprintf(lot.symbol, sizeof lot.symbol, "%s", symbol);
  std::snprintf(lot.lotCode, sizeof lot.lotCode, "%s", lotCode);
  return lot;
}

// For options the open or close mark decides, not just the side. The opening buy of 3 stays a
// separate lot beside the loaded 5. The closing sale of 2 takes from the older lot and realizes
// (3.00 - 2.00) x 2 = 2, with no contract multiplier.
TEST_F(PositionsTest, OptionLotsOffsetOnlyAgainstTheOppositeMark) {
  const char* option = "!MSFT250117C400";
  impl().LoadOvernightLot(LoadedLot(5, "2.00", option, "XO"), option);
  // Another opening buy does not close the opening lot.
  Execute(option, {'B', 3, "2.50"}, 2, "ARCA", 'O');
  EXPECT_EQ(LastResult(), "UpdateOpenPos Done A");
  EXPECT_EQ(Lots(option), (std::vector<LotView>{{5, "2.00"}, {3, "2.50"}}));
  // A closing sale offsets it.
  Execute(option, {'S', 2, "3.00"}, 2, "ARCA", 'C');
  EXPECT_EQ(LastResult(), "UpdateOpenPos OPTION Done C");
  EXPECT_EQ(Lots(option), (std::vector<LotView>{{3, "2.00"}, {3, "2.50"}}));
  EXPECT_DOUBLE_EQ(impl().realizedProfit_, 2.0);
}

// The second argument asks for a side: 0 short, 1 long, 2 either. The quantity comes back without
// a sign, with the side given separately as 'S' or 'B'. A question that finds nothing returns 0
// and also sets the quantity to 0, so no old value is left. The side pointer may be null.
TEST_F(PositionsTest, GetPositionAsksForASide) {
  Execute("MSFT", {'s', 300, "10.00"});
  std::int32_t quantity = -1;
  char side = 0;
  EXPECT_EQ(impl().GetPosition("MSFT", 0, quantity, &side), 1);
  EXPECT_EQ(quantity, 300);
  EXPECT_EQ(side, 'S');
  EXPECT_EQ(impl().GetPosition("MSFT", 1, quantity, &side), 0);
  EXPECT_EQ(quantity, 0);
  EXPECT_EQ(impl().GetPosition("MSFT", 2, quantity, nullptr), 1);
  EXPECT_EQ(quantity, 300);
  EXPECT_EQ(impl().GetPosition("IBM", 2, quantity, &side), 0);
  EXPECT_EQ(quantity, 0);
  // Buying 500 closes the 300 short and leaves 200 long.
  Execute("MSFT", {'B', 500, "10.00"});
  EXPECT_EQ(impl().GetPosition("MSFT", 1, quantity, &side), 1);
  EXPECT_EQ(quantity, 200);
  EXPECT_EQ(side, 'B');
}

struct SummaryView {
  std::string symbol;
  std::int32_t quantity;
  std::string average;
  std::string lotCode;
  bool operator==(const SummaryView&) const = default;
};

void PrintTo(const SummaryView& s, std::ostream* out) {
  *out << s.symbol << " " << s.quantity << "@" << s.average << " [" << s.lotCode << "]";
}

// Copies the texts out of the chain before freeing it, so the views stay valid afterwards. With
// allLots 0, lots loaded overnight are left out.
std::vector<SummaryView> Summaries(CKXExecutorOrderManager& manager, int allLots) {
  std::vector<SummaryView> views;
  PositionSummary* chain = manager.GetPositions(allLots);
  for (PositionSummary* s = chain; s != nullptr; s = s->next) {
    views.push_back({s->symbol, s->quantity, s->averagePrice, s->lotCode});
  }
  manager.FreePositions(chain);
  return views;
}

// Lots stay within what one execution can carry; their sums are made in 64
// bits and shown held at the 32-bit ends, never wrapped to the other side.
TEST_F(PositionsTest, HugeLotsNeverWrap) {
  // A lot of 1,000,000,000 is already refused, while 999,999,999 is the size accepted below.
  Execute("IBM", {'B', 1'000'000'000u, "10.00"});
  Execute("IBM", {'S', 2'147'483'648u, "10.00"});
  Execute("IBM", {'B', 4'294'967'295u, "10.00"});
  EXPECT_TRUE(Lots("IBM").empty());
  EXPECT_TRUE(Contains(manager_.LogText(), "UpdateOpenPos ret 3: 2147483648 Shares Out Of Range"));
  impl().LoadOvernightLot(LoadedLot(-2'147'483'647 - 1, "10.00"), "IBM");
  EXPECT_TRUE(Lots("IBM").empty());

  // Three lots make 2,999,999,997, which in 32 bits would wrap to -1,294,967,299 and turn a long
  // position into a short one.
  for (int i = 0; i < 3; ++i) Execute("MSFT", {'B', 999'999'999u, "10.00"});
  EXPECT_EQ(Lots("MSFT").size(), 3u);
  std::int32_t quantity = 0;
  char side = 0;
  EXPECT_EQ(impl().GetPosition("MSFT", 1, quantity, &side), 1);
  EXPECT_EQ(quantity, 2'147'483'647);
  EXPECT_EQ(side, 'B');
  EXPECT_EQ(Summaries(manager_.handle, 1), (std::vector<SummaryView>{{"MSFT", 2'147'483'647, "10.00", ""}}));

  // The short total is held too. Its quantity is reported without a sign, so it must fit the
  // positive end of the range.
  for (int i = 0; i < 3; ++i) Execute("AAPL", {'s', 999'999'999u, "10.00"});
  EXPECT_EQ(impl().GetPosition("AAPL", 0, quantity, &side), 1);
  EXPECT_EQ(quantity, 2'147'483'647);
  EXPECT_EQ(side, 'S');
}

// The MSFT average is weighted by quantity: (100 x 10 + 100 x 12) / 200 = 11. IBM nets to zero and
// drops out even though it was traded. The symbols come back in sorted order, not in the order
// they were booked.
TEST_F(PositionsTest, SummariesAverageAndDropFlatSymbols) {
  Execute("MSFT", {'B', 100, "10.00"});
  Execute("MSFT", {'B', 100, "12.00"});
  Execute("IBM", {'B', 100, "10.00"});
  Execute("IBM", {'S', 100, "11.00"});
  impl().LoadOvernightLot(LoadedLot(50, "30.00"), "AAPL");
  EXPECT_EQ(Summaries(manager_.handle, 1),
            (std::vector<SummaryView>{{"AAPL", 50, "30.00", ""}, {"MSFT", 200, "11.00", ""}}));
  // Today's lots only.
  EXPECT_EQ(Summaries(manager_.handle, 0), (std::vector<SummaryView>{{"MSFT", 200, "11.00", ""}}));
  EXPECT_TRUE(Contains(manager_.LogText(), "GetPositions Called End\n"));
}

// After the second MSFT lot the quantity is 0, so an average that divided by the running net
// quantity would divide by zero there. Signed values over the final net would give 350 / 50 =
// 7.00, not the 11.00 expected. IBM stays at zero and is left out.
TEST_F(PositionsTest, AverageSurvivesLotsThatNetToZeroPartWay) {
  impl().LoadOvernightLot(LoadedLot(100, "10.00"), "MSFT");
  impl().LoadOvernightLot(LoadedLot(-100, "12.00"), "MSFT");
  impl().LoadOvernightLot(LoadedLot(50, "11.00"), "MSFT");
  impl().LoadOvernightLot(LoadedLot(100, "10.00"), "IBM");
  impl().LoadOvernightLot(LoadedLot(-100, "12.00"), "IBM");
  EXPECT_EQ(Summaries(manager_.handle, 1), (std::vector<SummaryView>{{"MSFT", 50, "11.00", ""}}));
}

// Option lots are combined per lot code, not per symbol. The two "XO" lots meet although an "XC"
// lot lies between them: (2 x 1 + 2 x 3) / 4 = 2.00. The groups follow the order in which their
// codes first appear.
TEST_F(PositionsTest, OptionSummariesPerLotCode) {
  const char* option = "!IBM250117P100";
  impl().LoadOvernightLot(LoadedLot(2, "1.00", option, "XO"), option);
  impl().LoadOvernightLot(LoadedLot(4, "2.00", option, "XC"), option);
  impl().LoadOvernightLot(LoadedLot(2, "3.00", option, "XO"), option);
  EXPECT_EQ(Summaries(manager_.handle, 1),
            (std::vector<SummaryView>{{option, 4, "2.00", "XO"}, {option, 4, "2.00", "XC"}}));
}

// The price reads as 1e17 in a double, which needs 21 characters with two decimals. The average
// must therefore be written in a shorter form that still gives the same number when read back.
TEST_F(PositionsTest, HugeAveragesStayInsideTheirField) {
  impl().LoadOvernightLot(LoadedLot(1, "99999999999999999.5"), "BIG");
  const auto views = Summaries(manager_.handle, 1);
  ASSERT_EQ(views.size(), 1u);
  EXPECT_LT(views[0].average.size(), 20u);
  EXPECT_DOUBLE_EQ(std::stod(views[0].average), 1e17);
}

// An empty book gives a null chain, so callers can walk the result without a separate test for
// emptiness.
TEST_F(PositionsTest, EmptyBookGivesNoChain) {
  EXPECT_EQ(manager_.handle.GetPositions(1), nullptr);
  EXPECT_TRUE(Contains(manager_.LogText(), "GetPositions Called End Empty\n"));
}

}  // namespace
