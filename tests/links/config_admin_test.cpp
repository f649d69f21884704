// Administrator messages given to ProcessAdminSvrMsg directly, on a desk
// whose links are all up (fakes), so the send gate and live orders show.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "links/admin_messages.h"
#include "links/config_case_name.h"
#include "links/config_messages.h"
#include "links/config_test_desk.h"
#include "links/executor_test_desk.h"
#include "support/fake_links.h"

namespace {

// Feeds one administrator message at a time to a desk and compares three results: the desk's own
// fields, the callbacks the recorder caught and the lines logged under a tag. SetUp opens the send
// gate with fake links and then empties the recorder, so a test can demand an exact number of
// callbacks for its message. The parameterized suites reuse this fixture and run one test body
// over a table of message texts. Fields that the desk guards are read and written here under the
// same locks, and live orders must exist before a cancel message is given.
class AdminDesk : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desk_.Inited());
    desk_.Impl().InstallExecutorLink(executor_);
    desk_.Impl().InstallConfigServerLink(config_);
    ASSERT_TRUE(desk_.Impl().CanSendOrders());
    // Clearing comes last, so that callbacks caused by installing the links cannot upset the exact
    // counts in the tests.
    desk_.recorder_.Clear();
  }

  void Admin(const std::string& text) { config_link::ProcessAdminSvrMsg(desk_.Impl(), text.c_str()); }
  std::vector<testenv::RecordedCallback> Calls() const { return desk_.Calls(); }
  // Compares the whole text of a line, not a part of it, so an extra space or a longer number
  // fails. It stops at the first match and so does not notice a line logged twice.
  bool LoggedAs(const std::string& tag, const std::string& text) {
    for (const std::string& line : executor_test::LogTextsTagged(desk_.LogText(), tag)) {
      if (line == text) return true;
    }
    return false;
  }
  struct Figures {
    double buyingPower, base, floating, floatingBase, futures;
  };
  Figures BuyingPowerFigures() {
    CKXExecutorOrderManagerImpl& m = desk_.Impl();
    // The result is built while the lock is still held, so the five figures belong to one moment
    // even if another thread changes them.
    platform::LockGuard positions(m.PositionsLock());
    return {m.buyingPower_, m.buyingPowerBase_, m.floatingBuyingPower_, m.floatingBuyingPowerBase_,
            m.futuresBuyingPower_};
  }
  void SetFloatingMultiple(float multiple) {
    // Set this before the message is given: the floating figures are worked out from the multiple
    // while the message is handled.
    platform::LockGuard positions(desk_.Impl().PositionsLock());
    desk_.Impl().floatingMultiple_ = multiple;
  }
  // Sends n new orders through every check; they become live, and the
  // executor has acknowledged them (an id), so they can be cancelled.
  void MakeLiveOrders(int n) {
    // A failed ASSERT in here ends just this helper, and the calling test goes on. The ids have
    // ten characters for i from 0 to 9, such as E000000002; with more than ten orders they would
    // grow to eleven.
    for (int i = 0; i < n; ++i) {
      CKXAutoTradingOrder* order = desk_.MakeOrder();
      ASSERT_EQ(desk_.Impl().SendOrder(order, 1), 1);
      const std::string id = "E00000000" + std::to_string(i);
      // The lock is taken after SendOrder has returned and is released at the end of each pass, so
      // the next SendOrder starts without it.
      platform::LockGuard state(desk_.Impl().OrderStateLock());
      order->SetExecutorOrderId(id.c_str());
    }
    ASSERT_EQ(desk_.Impl().LiveOrderCount(), static_cast<std::size_t>(n));
  }

  executor_test::ExecutorDesk desk_;
  std::shared_ptr<fakes::FakeExecutorLink> executor_ = std::make_shared<fakes::FakeExecutorLink>();
  std::shared_ptr<config_test::StoppableConfigLink> config_ = std::make_shared<config_test::StoppableConfigLink>();
};

TEST_F(AdminDesk, EndOfHistorySetsTheFlagAndTellsTheDesk) {
  desk_.Impl().adminHistoryReceived_ = 0;
  // The gate is a stored result, so clearing the flag shows only after this recalculation. The
  // closed gate is asserted first, to prove that it is the message that opens it again.
  desk_.Impl().UpdateCanSendOrders();
  ASSERT_FALSE(desk_.Impl().CanSendOrders());
  Admin("AE");
  EXPECT_EQ(desk_.Impl().adminHistoryReceived_, 1);
  EXPECT_TRUE(desk_.Impl().CanSendOrders());
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].kind, callback_kind::kAdminText);
  EXPECT_STREQ(Calls()[0].info.text, "End Admin History");
  EXPECT_TRUE(LoggedAs("AM", "End of Admn History"));
}

// The floating figure is the buying power times the multiple: 25000 with 2.0 gives 50000. The
// notice shows the plain buying power, so it is the same for both multiples.
struct BuyingPowerCase {
  float multiple;
  const char* text;
  double buyingPower;
  double floating;
  const char* notice;
};
// The multiple is part of the name because two cases share the text "BP|25000"; they become
// BP_bar_25000_x1 and BP_bar_25000_x2. The cast drops fractions, so 1.5 would also read as x1.
void PrintTo(const BuyingPowerCase& c, std::ostream* os) {
  *os << config_test::CaseName(std::string(c.text) + "_x" + std::to_string(static_cast<int>(c.multiple)));
}
class AdminBuyingPower : public AdminDesk, public ::testing::WithParamInterface<BuyingPowerCase> {};

TEST_P(AdminBuyingPower, SetsEveryFigureAndReportsIt) {
  SetFloatingMultiple(GetParam().multiple);
  Admin(GetParam().text);
  const Figures f = BuyingPowerFigures();
  EXPECT_DOUBLE_EQ(f.buyingPower, GetParam().buyingPower);
  // The base figures move together with the current ones: the message replaces both instead of
  // adjusting one against the other.
  EXPECT_DOUBLE_EQ(f.base, GetParam().buyingPower);
  EXPECT_DOUBLE_EQ(f.floating, GetParam().floating);
  EXPECT_DOUBLE_EQ(f.floatingBase, GetParam().floating);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].kind, callback_kind::kAdminBuyingPower);
  EXPECT_STREQ(Calls()[0].info.text, GetParam().notice);
  EXPECT_TRUE(LoggedAs("AM", GetParam().notice));
}

// A space works as well as '|' between type and value. A value that is not a number, or is absent,
// sets the figures to 0 and is still reported. The notice rounds to two decimals, 1234.567 to
// 1234.57, while the stored figure keeps its full value.
INSTANTIATE_TEST_SUITE_P(Values, AdminBuyingPower,
                         ::testing::Values(BuyingPowerCase{1.0f, "BP|25000", 25000, 25000, "Admn BP Adj: 25000.00"},
                                           BuyingPowerCase{2.0f, "BP|25000", 25000, 50000, "Admn BP Adj: 25000.00"},
                                           BuyingPowerCase{1.0f, "BP 1234.567", 1234.567, 1234.567,
                                                           "Admn BP Adj: 1234.57"},
                                           BuyingPowerCase{1.0f, "BP|lots", 0, 0, "Admn BP Adj: 0.00"},
                                           BuyingPowerCase{1.0f, "BP", 0, 0, "Admn BP Adj: 0.00"}));

// Printed with two decimals, 1e300 has 301 digits before the point, far more than a callback's
// text holds. The comparison therefore covers just the start of the notice.
TEST_F(AdminDesk, HugeBuyingPowerStillFitsTheNotice) {
  Admin("BP|1e300");
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(std::string(Calls()[0].info.text).rfind("Admn BP Adj: 1000000", 0), 0u);
}

TEST_F(AdminDesk, FuturesBuyingPowerIsAWholeNumberLoggedAsFloating) {
  const double before = BuyingPowerFigures().buyingPower;
  Admin("FP|1500.75");
  // The fraction is cut off, not rounded: 1500.75 would round to 1501 but becomes 1500.
  EXPECT_DOUBLE_EQ(BuyingPowerFigures().futures, 1500);
  EXPECT_DOUBLE_EQ(BuyingPowerFigures().buyingPower, before);
  EXPECT_TRUE(LoggedAs("AM", "Remote Admin: FP Adjusted: 1500.000000"));
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].kind, callback_kind::kAdminBuyingPower);
  // The callback has the same kind as for a buying power change and carries the unchanged buying
  // power, not the new futures figure. The futures figure appears in the log line instead.
  EXPECT_STREQ(Calls()[0].info.text, "Admn BP Adj: 1000000.00");
}

TEST_F(AdminDesk, CancelAllSendsACancelPerLiveOrderThenOneNotice) {
  MakeLiveOrders(3);
  Admin("CA");
  const auto requests = executor_->Requests();
  // Three sends from MakeLiveOrders plus three cancels. Requests 0 to 2 are the sends, so the
  // cancel at index 3 belongs to the send at index 0, and so on.
  ASSERT_EQ(requests.size(), 6u);
  for (std::size_t i = 3; i < 6; ++i) {
    EXPECT_EQ(requests[i].type, 2);
    EXPECT_EQ(requests[i].order, requests[i - 3].order);  // in list order
  }
  const auto notices = desk_.recorder_.OfKind(callback_kind::kAdminCancelAll);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_STREQ(notices[0].info.text, "Admn CXL All Sent");
  // The notice has to be the last callback, after whatever the cancels themselves recorded.
  EXPECT_EQ(Calls().back().kind, callback_kind::kAdminCancelAll);
  EXPECT_TRUE(LoggedAs("AM", "Admn Cancel All Received"));
}

// An empty live list is no error: nothing goes to the executor, but the notice is still given, so
// the desk gets its answer.
TEST_F(AdminDesk, CancelAllWithNoLiveOrderNoticesAtOnce) {
  Admin("CA");
  EXPECT_TRUE(executor_->Requests().empty());
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].kind, callback_kind::kAdminCancelAll);
}

TEST_F(AdminDesk, CancelAllKeepsOrdersAliveThatTheMapDropsMeanwhile) {
  MakeLiveOrders(2);
  // The order map lets its orders go; the live list still holds them.
  desk_.Impl().FlushPositionAndOrderLists(false);
  Admin("CA");
  EXPECT_EQ(desk_.recorder_.OfKind(callback_kind::kAdminCancelAll).size(), 1u);
  // The requests include the two original sends, so the loop has orders to look at whatever the
  // cancels did. Losing the live list's hold on an order would show here as a missing record.
  for (const auto& request : executor_->Requests()) EXPECT_TRUE(request.order->HasRecord());
}

// For a case that changes nothing, enabledAfter names the state that must not be reached, while
// kind and notice are unused and stay 0 and null.
struct TradingCase {
  const char* text;
  bool changes;
  bool enabledAfter;
  std::uint32_t kind;
  const char* notice;
};
void PrintTo(const TradingCase& c, std::ostream* os) { *os << config_test::CaseName(c.text); }
class AdminTrading : public AdminDesk, public ::testing::WithParamInterface<TradingCase> {};

TEST_P(AdminTrading, SwitchesOnlyOnTheExactValues) {
  // Starts from the opposite of enabledAfter, so a switch is visible. "EX|ON" starts at 0 and must
  // end at 1; "EX|off" starts at 1 and must stay there.
  desk_.Impl().tradingEnabled_ = GetParam().enabledAfter ? 0 : 1;
  desk_.Impl().UpdateCanSendOrders();
  const bool gateBefore = desk_.Impl().CanSendOrders();
  Admin(GetParam().text);
  // Receipt is logged before the value matters, so this line is expected for refused values too.
  EXPECT_TRUE(LoggedAs("AM", "Admn Executions Change Received"));
  if (!GetParam().changes) {
    EXPECT_EQ(desk_.Impl().tradingEnabled_, GetParam().enabledAfter ? 0 : 1);
    EXPECT_EQ(desk_.Impl().CanSendOrders(), gateBefore);
    EXPECT_TRUE(Calls().empty());
    // Leaves before the callback checks, because these cases have no notice to compare with.
    return;
  }
  EXPECT_EQ(desk_.Impl().tradingEnabled_, GetParam().enabledAfter ? 1 : 0);
  EXPECT_EQ(desk_.Impl().CanSendOrders(), GetParam().enabledAfter);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].kind, GetParam().kind);
  EXPECT_STREQ(Calls()[0].info.text, GetParam().notice);
}

// The value must match in case and length: "On", "off" and "ON" with a trailing space are ignored,
// as is a message without a value.
INSTANTIATE_TEST_SUITE_P(
    Values, AdminTrading,
    ::testing::Values(TradingCase{"EX|ON", true, true, callback_kind::kAdminTradingEnabled, "Admn Trading Enabled"},
                      TradingCase{"EX|OFF", true, false, callback_kind::kAdminTradingDisabled, "Admn Trading Disabled"},
                      TradingCase{"EX|On", false, true, 0, nullptr}, TradingCase{"EX|off", false, false, 0, nullptr},
                      TradingCase{"EX|ON ", false, true, 0, nullptr}, TradingCase{"EX", false, true, 0, nullptr}));

TEST(AdminWithoutCallback, TradingSwitchIsOnlyLogged) {
  // Declared before the manager, so it is destroyed after it and the log folder outlives the
  // manager's use of it.
  testenv::TempLogRoot root;
  CKXExecutorOrderManager manager;
  config_link::ProcessAdminSvrMsg(*manager.Impl(), "EX|OFF");
  // The same text turns trading off on a desk with a callback; here the switch keeps its starting
  // value of 1.
  EXPECT_EQ(manager.Impl()->tradingEnabled_, 1);
}

TEST_F(AdminDesk, LoginEnableDisableIsOnlyLogged) {
  Admin("LD|0");
  EXPECT_TRUE(LoggedAs("AM", "Admn Login Enable/Disable Received"));
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(desk_.Impl().CanSendOrders());
}

TEST_F(AdminDesk, LogOffStopsTheLinkAndTrading) {
  Admin("LO");
  // The test shares ownership of the fake link with the desk, so the link can still be asked after
  // the logoff.
  EXPECT_TRUE(config_->Stopped());
  EXPECT_EQ(desk_.Impl().tradingEnabled_, 0);
  EXPECT_FALSE(desk_.Impl().CanSendOrders());
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].kind, callback_kind::kAdminLogoff);
  EXPECT_STREQ(Calls()[0].info.text, "Admn Logoff Sent");
  EXPECT_TRUE(LoggedAs("AM", "Admn LogOff Received"));
}

TEST_F(AdminDesk, TextMessageIsLoggedAndShownCutToTheRecord) {
  Admin("SM|Market closes early today");
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].kind, callback_kind::kAdminText);
  EXPECT_STREQ(Calls()[0].info.text, "Market closes early today");
  EXPECT_TRUE(LoggedAs("AM", "Market closes early today"));

  const std::string longest = "SM|" + std::string(4996, 'w');  // 4,999 characters: handled
  Admin(longest);
  ASSERT_EQ(Calls().size(), 2u);
  // The log gets the full text, but the callback's text field holds 65 characters of the 4,996
  // sent.
  EXPECT_EQ(std::string(Calls()[1].info.text), std::string(65, 'w'));
}

TEST_F(AdminDesk, TextOf5000CharactersIsRefusedAndChangesNothing) {
  const Figures before = BuyingPowerFigures();
  // Three characters of prefix and 4,997 more make exactly 5,000, one above the longest text that
  // is handled. The second message would change the buying power if it were parsed at all.
  Admin("SM|" + std::string(4997, 'x'));
  Admin("BP|" + std::string(4997, '9'));
  EXPECT_TRUE(Calls().empty());
  EXPECT_DOUBLE_EQ(BuyingPowerFigures().buyingPower, before.buyingPower);
  // Comparing the complete list shows that each message logged its refusal and nothing else under
  // this tag.
  EXPECT_EQ(executor_test::LogTextsTagged(desk_.LogText(), "AM"),
            (std::vector<std::string>{"Line Too Big ProcessAdminSvrMsg", "Line Too Big ProcessAdminSvrMsg"}));
}

struct UnsupportedCase {
  const char* text;
  const char* logged;  // ('A','J'), or none
};
void PrintTo(const UnsupportedCase& c, std::ostream* os) { *os << config_test::CaseName(c.text); }
class AdminUnsupported : public AdminDesk, public ::testing::WithParamInterface<UnsupportedCase> {};

TEST_P(AdminUnsupported, LogsOnlyTheTwoChangeTypes) {
  Admin(GetParam().text);
  const auto lines = executor_test::LogTextsTagged(desk_.LogText(), "AJ");
  if (GetParam().logged == nullptr) {
    EXPECT_TRUE(lines.empty());
  } else {
    // Equality with a list of one also rules out a second line.
    EXPECT_EQ(lines, std::vector<std::string>{GetParam().logged});
  }
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(executor_test::LogTextsTagged(desk_.LogText(), "AM").empty());
}

// Types are matched by case, so "qc" is unknown although "QC" is not. A single letter and an empty
// text check input too short to hold a type.
INSTANTIATE_TEST_SUITE_P(
    Types, AdminUnsupported,
    ::testing::Values(UnsupportedCase{"QC|10.0.0.1", "Admin Live Change Quote Server, not implemented"},
                      UnsupportedCase{"XC|10.0.0.1", "Admin Live Change Executor, not implemented"},
                      UnsupportedCase{"QX|1", nullptr}, UnsupportedCase{"XX|1", nullptr},
                      UnsupportedCase{"qc|1", nullptr}, UnsupportedCase{"ZZ|1", nullptr},
                      UnsupportedCase{"Q", nullptr}, UnsupportedCase{"", nullptr}));

TEST_F(AdminDesk, ConfigServerHandsOnAdministratorMessages) {
  // The "AH|" in front is taken off and the rest handled as an administrator message, so
  // "AH|EX|OFF" acts like "EX|OFF".
  config_link::ProcessCfgSvrMsg(desk_.Impl(), "AH|EX|OFF", InternalAccessKey());
  EXPECT_EQ(desk_.Impl().tradingEnabled_, 0);
  config_link::ProcessCfgSvrMsg(desk_.Impl(), "AH|SM|fine", InternalAccessKey());
  // Filtered by kind, because the trading switch before it recorded a callback of its own. The
  // text still arrives with trading off.
  const auto texts = desk_.recorder_.OfKind(callback_kind::kAdminText);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_STREQ(texts[0].info.text, "fine");
}

}  // namespace
