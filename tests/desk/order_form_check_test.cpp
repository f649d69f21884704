// The form checks of "Send Order" without a window: the received date and
// time rules, the preference, the codes the form's texts give the order,
// and the short sale approval's count.
#include <gtest/gtest.h>

#include <cstring>

#include "desk/order_form_check.h"
#include "desk/short_sale_approval.h"
#include "desk_test_support.h"

namespace desktest {
namespace {

using desk::CheckOrderForm;
using desk::OrderFormFacts;
using desk::OrderFormResult;
using desk::OrderFormTexts;

OrderFormTexts GoodForm() {
  OrderFormTexts form;
  form.orderType = QStringLiteral("Limit");
  // The blanks around the price are deliberate: a form with them must still pass.
  form.price = QStringLiteral(" 20.50 ");
  form.timeInForce = QStringLiteral("Day");
  form.market = QStringLiteral("ARCA");
  form.currentCustomer = QStringLiteral("C1001");
  // Must equal the current customer, or the form is refused before the fields a test is about
  // matter.
  form.customerBox = QStringLiteral("C1001");
  form.symbol = QStringLiteral("IBM");
  form.quantity = QStringLiteral("100");
  form.side = QStringLiteral("Buy");
  form.account = QStringLiteral("MARGIN");
  form.solicited = QStringLiteral("Yes");
  return form;
}

// 15 March 2026, 10:30:00.
OrderFormFacts Facts(char listing = 'N') {
  OrderFormFacts facts;
  facts.listingCode = listing;
  facts.maxOrderSize = 5000;
  // A fixed moment instead of the clock, so the rows can sit one second before and after it and
  // name the current day, month and year in their texts.
  facts.now = platform::LocalTime{2026, 3, 15, 10, 30, 0, 0};
  return facts;
}

QStringList Lines(const OrderFormResult& result) {
  QStringList lines;
  // Gives an empty list for a form that passes, so one comparison covers both outcomes and also
  // fixes the number and order of the lines.
  for (const desk::FormLogLine& line : result.refusal) lines.append(line.text);
  return lines;
}

struct ReceivedCase {
  const char* date;
  const char* time;
  QStringList lines;  // empty: passes
};

// A date or time in the wrong shape is refused first, then values out of range, then the future. A
// future date gives two lines, the second naming the largest unit that is ahead: for 04/01/2026
// the month, although day 1 is before 15.
TEST(OrderFormCheck, ReceivedDateAndTimeOfADeskReport) {
  const ReceivedCase cases[] = {
      {"03/15/2026", "10:29:59", {}},
      // Last December is in the past, although its month is later.
      {"12/20/2025", "15:00:00", {}},
      {"24/01/2025", "10:00:00", {"Error: Order Receive Date or Time is invalid"}},
      // Hour 24 of a past day passes the range check.
      {"03/14/2026", "24:00:00", {}},
      {"03/14/2026", "25:00:00", {"Error: Order Receive Date or Time is invalid"}},
      {"03/15/2026", "10:30:01", {"Error: Order Receive Time cannot be in the future"}},
      {"03/16/2026", "09:00:00",
       {"Error: Order Receive Date cannot be in the future", "Error: Inputted Order Receive Day (16) > Current Day (15)"}},
      {"04/01/2026", "09:00:00",
       {"Error: Order Receive Date cannot be in the future",
        "Error: Inputted Order Receive Month (4) > Current Month (3)"}},
      {"01/01/2027", "09:00:00",
       {"Error: Order Receive Date cannot be in the future",
        "Error: Inputted Order Receive Year (2027) > Current Year (2026)"}},
      {"3/15/2026", "09:00:00", {"Error:Order Receive Date is missing or invalid"}},
      {"03-15-2026", "09:00:00", {"Error:Order Receive Date is missing or invalid"}},
      {"03/15/2026", "00:00:00", {"Error:Order Receive Time is missing or invalid"}},
      {"03/15/2026", "9:00:00", {"Error:Order Receive Time is missing or invalid"}},
  };
  for (const ReceivedCase& row : cases) {
    SCOPED_TRACE(std::string(row.date) + " " + row.time);
    OrderFormTexts form = GoodForm();
    // Switches the received checks on. GoodForm leaves date and time empty, which passes as long
    // as no desk report is asked for.
    form.deskReport = true;
    form.receivedDate = QString::fromLatin1(row.date);
    form.receivedTime = QString::fromLatin1(row.time);
    const OrderFormResult result = CheckOrderForm(form, Facts());
    EXPECT_EQ(Lines(result), row.lines);
    if (row.lines.isEmpty()) {
      // The plan takes both texts as typed, joined by a blank, so the accepted hour 24 comes out
      // as "03/14/2026 24:00:00" and is not turned into the next day.
      EXPECT_EQ(result.plan.receivedDateTime, QStringLiteral("%1 %2").arg(row.date, row.time));
    }
  }
}

struct PlanCase {
  const char* type;
  const char* price;
  const char* stop;
  const char* market;
  // Decides the preference together with the market: ARCA stays ARCA for listing Q but becomes
  // CITI for C.
  char listing;
  // What the order type's text turns into; a market order has an empty code.
  const char* code;
  // The price given to the order, not the one typed: MKT for a market order, and for a plain stop
  // the stop box's 19.00, with the order's own stop left empty.
  const char* orderPrice;
  const char* orderStop;
  const char* preference;
  // GoodForm always says Day. The on-close and on-open types replace it with 99999 and the GTC
  // stop limit with 99996, whatever the box holds.
  const char* timeInForce;
};

TEST(OrderFormCheck, EachOrderTypeGivesItsCodePricesAndPreference) {
  const PlanCase cases[] = {
      {"Market", "", "", "ARCA", 'Q', "", "MKT", "", "ARCA", "Day"},
      {"Limit", "20.50", "", "ARCA", 'C', "LO", "20.50", "", "CITI", "Day"},
      // A stop limit may leave its limit price to the manager's check.
      {"Stop Limit", "", "20.00", "SIZE", 'Q', "SL", "", "20.00", "GBEX", "Day"},
      {"Stop", "", "19.00", "NYSE", 'N', "SO", "19.00", "", "SDTO", "Day"},
      {"MKT On Close", "", "", "NYSE", 'N', "MOC", "MKT", "", "SDTO", "99999"},
      {"LMT On Open", "", "", "ARCA", 'Q', "LOO", "", "", "ARCA", "99999"},
      {"GTC Stop Limit", "21.00", "20.00", "NITX", 'C', "GSL", "21.00", "20.00", "NITX", "99996"},
  };
  for (const PlanCase& row : cases) {
    SCOPED_TRACE(row.type);
    OrderFormTexts form = GoodForm();
    form.orderType = QString::fromLatin1(row.type);
    form.price = QString::fromLatin1(row.price);
    form.stopPrice = QString::fromLatin1(row.stop);
    form.market = QString::fromLatin1(row.market);
    const OrderFormResult result = CheckOrderForm(form, Facts(row.listing));
    // Stops at a refusal and prints its lines, since the plan of a refused form is not worth
    // comparing.
    ASSERT_TRUE(result.Passed()) << Lines(result).join('|').toStdString();
    EXPECT_EQ(result.plan.orderTypeCode, QLatin1String(row.code));
    EXPECT_EQ(result.plan.price, QLatin1String(row.orderPrice));
    EXPECT_EQ(result.plan.stopPrice, QLatin1String(row.orderStop));
    EXPECT_EQ(result.plan.preference, QLatin1String(row.preference));
    EXPECT_EQ(result.plan.timeInForceText, QLatin1String(row.timeInForce));
  }
}

TEST(OrderFormCheck, SidesVisibleSizeAndAccount) {
  OrderFormTexts form = GoodForm();
  // "SC" is split in two: the side becomes S and the open or close mark C.
  form.side = QStringLiteral("SC");
  form.visible = QStringLiteral("Hidden");
  form.account = QStringLiteral("MARGIN IRA");
  form.solicited = QStringLiteral("No");
  form.timeInForce = QStringLiteral("IOC");
  OrderFormResult result = CheckOrderForm(form, Facts());
  ASSERT_TRUE(result.Passed());
  EXPECT_EQ(result.plan.side, 'S');
  EXPECT_EQ(result.plan.openClose, 'C');
  // "Hidden" means a displayed quantity of zero, which is a valid choice and not a blank field.
  EXPECT_EQ(result.plan.displayQuantity, 0u);
  EXPECT_EQ(result.plan.accountType, 4);
  EXPECT_EQ(result.plan.solicited, 'N');
  // "IOC" leaves the order's own time in force.
  EXPECT_FALSE(result.plan.timeInForceSeconds.has_value());

  // The middle character is the letter O, so the text looks like 100 but is not a number.
  form.visible = QStringLiteral("1O0");
  EXPECT_EQ(Lines(CheckOrderForm(form, Facts())), QStringList{"Error:Visible 1O0 is not a whole number of shares"});
  // Cleared so that the account is the only thing wrong. The next text differs from the accepted
  // "MARGIN" in case alone, which is enough to be refused.
  form.visible.clear();
  form.account = QStringLiteral("Margin");
  EXPECT_EQ(Lines(CheckOrderForm(form, Facts())), QStringList{"Error: Invalid Account Type"});
}

// Positions form a chain through next, which is only pointed to: the caller must keep the next one
// alive as long as this one is used. The symbol has to fit the record's array, as strcpy does not
// check.
PositionSummary Position(const char* symbol, std::int32_t quantity, PositionSummary* next = nullptr) {
  PositionSummary position;
  std::strcpy(position.symbol, symbol);
  position.quantity = quantity;
  position.next = next;
  return position;
}

PendingOrderRecord ServerOrder(const char* symbol, char side, std::int32_t quantity, const char* executorId) {
  // The braces zero every field, so those not set below have a defined value.
  PendingOrderRecord record{};
  std::strcpy(record.symbol, symbol);
  std::strcpy(record.executorOrderId, executorId);
  record.side = side;
  record.quantity = quantity;
  return record;
}

TEST(ShortSaleApproval, CountsTodaysShortsAndEveryWorkingShortSaleOnce) {
  using desk::ApprovedShortShares;
  PositionSummary other = Position("IBM", -1000);
  // MSFT heads the chain and IBM follows, so the 1,000 IBM shares would show up if the symbol were
  // not compared.
  PositionSummary shortMsft = Position("MSFT", -300, &other);
  // No limit at all gives the special value, whereas a limit of 0 gives 0, as the last check
  // shows.
  EXPECT_EQ(ApprovedShortShares(std::nullopt, "MSFT", &shortMsft, {}, {}), desk::kNoShortLimit);
  // A limit of 500 and a short position of 300: 200 are left.
  EXPECT_EQ(ApprovedShortShares(500, "MSFT", &shortMsft, {}, {}), 200);
  const std::vector<PendingOrderRecord> server = {ServerOrder("MSFT", 'T', 50, "900001"),
                                                  ServerOrder("MSFT", 'S', 70, "900002"),
                                                  ServerOrder("IBM", 'T', 90, "900003")};
  // Only the MSFT short sale of 50 comes off the 200; the plain sell of 70 and the IBM short sale
  // do not count.
  EXPECT_EQ(ApprovedShortShares(500, "MSFT", &shortMsft, server, {}), 150);
  // The desk's live short sales count too; one the server lists counts once.
  const std::vector<desk::LiveShortSale> live = {{"MSFT", "900001", 50}, {"MSFT", "?", 100}};
  // The live sale 900001 is already in the server's list and is skipped. The one without an id yet
  // takes another 100, so 150 becomes 50.
  EXPECT_EQ(ApprovedShortShares(500, "MSFT", &shortMsft, server, live), 50);
  // 300 less 300, 50 and 100 would be -150; the result stops at zero.
  EXPECT_EQ(ApprovedShortShares(300, "MSFT", &shortMsft, server, live), 0);
  EXPECT_EQ(ApprovedShortShares(0, "MSFT", nullptr, {}, {}), 0);
}

}  // namespace
}  // namespace desktest
