// The configuration server's messages through ProcessCfgSvrMsg: settings,
// customers, positions, pending orders, the request replies, the link's
// markers and the rows of one mode only.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "links/config_case_name.h"
#include "links/config_messages.h"
#include "links/config_test_desk.h"

namespace {

using config_test::ConfigDesk;
using config_test::ServerDate;

// ---- settings in both modes ----

enum class Applies { kBroker, kNormal, kBoth };
// Where a setting that applies must show up under the log code "EI": nowhere, as the item
// "key|value", or as the whole message "U|0|key|value".
enum class LogStyle { kNone, kValue, kWholeText };

// One row of the settings table: the item to feed, the modes in which it counts, how it is logged,
// and a reader for the field it changes. Comparing as text lets numbers, addresses and market
// lists share one test body.
struct SettingCase {
  const char* key;
  const char* value;
  Applies applies;
  LogStyle logged;
  // The field the setting changes, as text.
  std::function<std::string(CKXExecutorOrderManagerImpl&)> field;
  const char* expected;
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failure would show the struct as raw bytes.
void PrintTo(const SettingCase& c, std::ostream* os) { *os << config_test::CaseName(c.key); }

// Taking 64 bits lets flags, ports and share limits of different integer types go through one
// function without being cut.
std::string Number(std::int64_t n) { return std::to_string(n); }

// Builds the table for ConfigSettings. Flags are fed 7 rather than 1, so the expected "7" also
// shows that the number is kept as sent and not reduced to 0 or 1.
std::vector<SettingCase> SettingCases() {
  using M = CKXExecutorOrderManagerImpl;
  // Each entry needs its own key, because the key and the mode form the test's name and GoogleTest
  // refuses duplicates.
  return {
      {"SRV_Ip_Order", "10.1.1.1", Applies::kNormal, LogStyle::kValue,
       [](M& m) { return std::string(m.executorAddress_); }, "10.1.1.1"},
      {"DSK_Executor", "10.1.1.2:0", Applies::kBroker, LogStyle::kValue,
       [](M& m) { return std::string(m.executorAddress_); }, "10.1.1.2"},
      {"DSK_ExemptShortSale", "7", Applies::kBroker, LogStyle::kNone,
       [](M& m) { return Number(m.exemptShortSaleAllowed_); }, "7"},
      {"DSK_ExemptLongSale", "7", Applies::kBoth, LogStyle::kValue,
       [](M& m) { return Number(m.exemptLongSaleAllowed_); }, "7"},
      {"DSK_QuoteServer", "10.1.1.3:4100", Applies::kBroker, LogStyle::kValue,
       [](M& m) { return std::string(m.quoteServerAddress_) + " " + Number(m.quoteServerPort_); }, "10.1.1.3 4100"},
      {"DSK_BuyingPowerOverride", "7", Applies::kBroker, LogStyle::kValue,
       [](M& m) { return Number(m.buyingPowerOverrideAllowed_); }, "7"},
      {"QORD_MARKETS", "ARCA|ISLD|NYSE", Applies::kBroker, LogStyle::kValue, [](M& m) { return m.MarketsText(); },
       "ARCA|ISLD|NYSE"},
      {"QORD_OTCBB_MARKETS", "KXRX|CITI", Applies::kBroker, LogStyle::kValue, [](M& m) { return m.OtcMarketsText(); },
       "KXRX|CITI"},
      {"DSK_MaxSharesPerOrder", "5000", Applies::kBroker, LogStyle::kValue,
       [](M& m) { return Number(m.maxSharesPerOrder_); }, "5000"},
      {"SRV_Port_Order", "3100", Applies::kNormal, LogStyle::kValue, [](M& m) { return Number(m.executorPort_); },
       "3100"},
      {"SRV_Ip_Quote", "10.1.1.4", Applies::kNormal, LogStyle::kWholeText,
       [](M& m) { return std::string(m.quoteServerAddress_); }, "10.1.1.4"},
      {"VPN", "7", Applies::kBoth, LogStyle::kNone, [](M& m) { return Number(m.vpnFlag_); }, "7"},
      {"SRV_Ip_VPNQuote", "10.1.1.5", Applies::kNormal, LogStyle::kWholeText,
       [](M& m) { return std::string(m.vpnQuoteServerAddress_); }, "10.1.1.5"},
      {"BPFloatingMultiple", "2.5", Applies::kBoth, LogStyle::kNone,
       [](M& m) {
         // The multiple is read under the positions lock, unlike the other fields here.
         // std::to_string prints six decimals, hence the expected "2.500000".
         platform::LockGuard positions(m.PositionsLock());
         return std::to_string(m.floatingMultiple_);
       },
       "2.500000"},
      {"AutoTradingApproved", "7", Applies::kNormal, LogStyle::kNone,
       [](M& m) { return Number(m.autoTradingApproved_); }, "7"},
      {"OddLotsTradingPermission", "7", Applies::kBoth, LogStyle::kNone,
       [](M& m) { return Number(m.oddLotsPermitted_); }, "7"},
      {"UserRightsAutoCancelAtLogoff", "7", Applies::kBoth, LogStyle::kNone,
       [](M& m) { return Number(m.autoCancelAtLogoff_); }, "7"},
  };
}

// The parameter is a setting and a flag, true for broker mode. Each setting thus runs twice, and
// one that belongs to a single mode is also checked to do nothing in the other.
class ConfigSettings : public ::testing::TestWithParam<std::tuple<SettingCase, bool>> {};

// Feeds one setting to a fresh desk and checks the field and the log together, so a setting that
// changes the field but logs in the wrong form still fails.
TEST_P(ConfigSettings, AppliesInItsModeAndFallsThroughInTheOther) {
  const auto& [setting, broker] = GetParam();
  ConfigDesk desk(broker);
  ASSERT_TRUE(desk.Inited());
  // Must be read before the feed: in the mode where the setting does not count, the field is
  // compared with this value and not with a fixed default.
  const std::string before = setting.field(desk.Impl());
  const std::string item = std::string(setting.key) + "|" + setting.value;
  const std::string message = "U|0|" + item;
  desk.Feed(message);

  // For a setting of one mode the two booleans must agree. kNormal on a normal desk gives false ==
  // false, so it applies; kNormal on a broker desk gives false == true, so it does not.
  const bool applies = setting.applies == Applies::kBoth || (setting.applies == Applies::kBroker) == broker;
  if (applies) {
    EXPECT_EQ(setting.field(desk.Impl()), setting.expected);
  } else {
    EXPECT_EQ(setting.field(desk.Impl()), before);
  }
  // At most one of these two flags is true. Both are compared for equality below, so a line that
  // should be absent is checked as strictly as one that should be present.
  const bool loggedValue = applies && setting.logged == LogStyle::kValue;
  const bool loggedWhole = applies && setting.logged == LogStyle::kWholeText;
  EXPECT_EQ(desk.LoggedAs("EI", item), loggedValue);
  EXPECT_EQ(desk.LoggedAs("EI", message), loggedWhole);
  // The raw message is logged under "CC" in either mode, whether or not the setting applies.
  EXPECT_TRUE(desk.LoggedAs("CC", message));
}

// Seventeen settings in two modes make 34 tests. The keys go into the test names unchanged, so a
// new key may hold only letters, digits and underscores, or the name generator must convert it.
INSTANTIATE_TEST_SUITE_P(
    EveryKey, ConfigSettings, ::testing::Combine(::testing::ValuesIn(SettingCases()), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<SettingCase, bool>>& param) {
      return std::string(std::get<0>(param.param).key) + (std::get<1>(param.param) ? "_Broker" : "_Normal");
    });

// In broker mode one item carries both address and port, so the executor link is made while the
// message is handled, without waiting for the "E" that ends the download.
TEST(ConfigSettingsExecutor, BrokerExecutorWithPortConnectsAtOnce) {
  ConfigDesk desk(true);
  desk.Feed("U|0|DSK_Executor|127.0.0.1:3000");
  EXPECT_STREQ(desk.Impl().executorAddress_, "127.0.0.1");
  EXPECT_EQ(desk.Impl().executorPort_, 3000u);
  // The link is given address and port as one text with a space between them, not with the colon
  // of the setting.
  EXPECT_EQ(desk.factory_->ExecutorAddresses(), std::vector<std::string>{"127.0.0.1 3000"});
  // Connecting also reports the executor's address, without its port, back to the configuration
  // server.
  EXPECT_EQ(desk.config_->Sent(), std::vector<std::string>{"C|BROKER|E|127.0.0.1@"});
}

// A normal client gets the address and the port in two messages. The first alone makes no link;
// the second completes the pair and connects.
TEST(ConfigSettingsExecutor, NormalClientConnectsWhenAddressAndPortAreComplete) {
  ConfigDesk desk(false);
  desk.Feed("U|0|SRV_Ip_Order|127.0.0.1");
  EXPECT_TRUE(desk.factory_->ExecutorAddresses().empty());  // no port yet
  desk.Feed("U|0|SRV_Port_Order|3001");
  EXPECT_EQ(desk.factory_->ExecutorAddresses(), std::vector<std::string>{"127.0.0.1 3001"});
}

TEST(ConfigSettingsExecutor, PortWithTheNullAddressDoesNotConnect) {
  ConfigDesk desk(false);
  desk.Feed("U|0|SRV_Ip_Order|0.0.0.0");
  desk.Feed("U|0|SRV_Port_Order|3001");
  EXPECT_TRUE(desk.factory_->ExecutorAddresses().empty());
}

// The limit is on the address part alone, before the colon. A refused item is dropped whole, and
// the earlier setting stays in force.
TEST(ConfigSettingsAddress, AddressOfMoreThan19CharactersIsRefused) {
  ConfigDesk desk(true);
  desk.Feed("U|0|DSK_Executor|1234567890123456789:3000");  // 19: taken
  EXPECT_STREQ(desk.Impl().executorAddress_, "1234567890123456789");
  // Twenty characters are one too many. The port must stay 3000 as well, or the old address would
  // be paired with the new port 3001.
  desk.Feed("U|0|DSK_Executor|12345678901234567890:3001");
  EXPECT_STREQ(desk.Impl().executorAddress_, "1234567890123456789");
  EXPECT_EQ(desk.Impl().executorPort_, 3000u);
  // Only ten characters long, so this one is refused for its line break and not for its length.
  desk.Feed("U|0|DSK_QuoteServer|10.0.0.1\r\n:4000");
  EXPECT_STREQ(desk.Impl().quoteServerAddress_, "");
  EXPECT_TRUE(desk.Logged("CfgSvr Setting Refused: Bad Address"));
}

// Both ends of the range are excluded: 0 and 40 are ignored just like 45, -1 and text that is no
// number. The multiple then keeps its starting value of 1.
TEST(ConfigSettingsFloating, MultipleOutsideZeroToFortyIsIgnored) {
  for (const char* value : {"45", "0", "40", "-1", "abc"}) {
    // A new desk for each value, so that one wrongly accepted value cannot hide behind the next.
    ConfigDesk desk(true);
    desk.Feed(std::string("U|0|BPFloatingMultiple|") + value);
    platform::LockGuard positions(desk.Impl().PositionsLock());
    EXPECT_EQ(desk.Impl().floatingMultiple_, 1.0f) << value;
  }
}

// An unusable item must neither change a field nor raise a callback. The limit of 100000 checked
// here is the one a broker desk starts with.
TEST(ConfigSettingsUnknown, UnknownKeyAndItemNamesChangeNothing) {
  ConfigDesk desk(true);
  desk.Feed("U|0|NoSuchKey|1");
  desk.Feed("U|0|UserRightsBullets|1");
  desk.Feed("U|0|DSK_MaxSharesPerOrder");  // no value separator
  EXPECT_EQ(desk.Impl().maxSharesPerOrder_, 100000);
  EXPECT_TRUE(desk.Calls().empty());
}

// ---- customers ----

struct CustomerCase {
  const char* name;
  const char* record;
  // Whether the row leaves a record under "C1". When it is false, the expected record fields below
  // are not compared; shortFlag still is.
  bool stored;
  double buyingPower;
  const char* firm;
  char code;
  std::int32_t wholeNumber;
  double secondFigure;
  // True when the row stops before a complete firm field. The desk is then expected to log the
  // short format and to report that firm ids are not supported.
  bool shortFlag;
};
// Prints the case by name in failure messages, as for SettingCase.
void PrintTo(const CustomerCase& c, std::ostream* os) { *os << config_test::CaseName(c.name); }

// Each case is one "J" row cut off at a different place, fed to its own broker desk.
class ConfigCustomers : public ::testing::TestWithParam<CustomerCase> {};

TEST_P(ConfigCustomers, EveryShortForm) {
  const CustomerCase& c = GetParam();
  ConfigDesk desk(true);
  // Differs from the "HVPS" in the rows, so the stored firm tells where it came from: "HVPE" means
  // the desk's own firm filled the gap.
  desk.Impl().SetFirmId("HVPE");
  desk.Feed(c.record);
  const CustomerRecord* record = desk.Customer("C1");
  // Compares presence with the expectation, and stops the test on a mismatch before the record is
  // used.
  ASSERT_EQ(record != nullptr, c.stored);
  if (record != nullptr) {
    EXPECT_DOUBLE_EQ(record->buyingPower, c.buyingPower);
    EXPECT_STREQ(record->firmId, c.firm);
    EXPECT_EQ(record->customerCode, c.code);
    EXPECT_EQ(record->wholeNumber, c.wholeNumber);
    EXPECT_DOUBLE_EQ(record->secondFigure, c.secondFigure);
  }
  // Checked for rows that store nothing too: a row cut after the firm is dropped without being
  // taken for the short format.
  EXPECT_EQ(desk.Impl().FirmIdSupported(), !c.shortFlag);
  EXPECT_EQ(desk.LoggedAs("JW", "Short J Message Format. Aborting Parse."), c.shortFlag);
}

// A field counts as ended only by its separator. "25000.5" without one gives a buying power of 0,
// and "HVPS" without one falls back to the desk's "HVPE". An unended code is special: "XB" gives
// 'B', while a lone "B" leaves the default 'A'. Once the code is ended, the number and the figure
// must be complete as well, or nothing is stored. "ABCDEFGHIJKL" is cut to its first nine letters.
INSTANTIATE_TEST_SUITE_P(
    Forms, ConfigCustomers,
    ::testing::Values(CustomerCase{"Full", "J|C1|25000.5|HVPS|B|7|1.5|", true, 25000.5, "HVPS", 'B', 7, 1.5, false},
                      CustomerCase{"BuyingPowerOnly", "J|C1|25000.5|", true, 25000.5, "HVPE", 'A', 0, 0, true},
                      CustomerCase{"BuyingPowerUnended", "J|C1|25000.5", true, 0, "HVPE", 'A', 0, 0, true},
                      CustomerCase{"FirmUnended", "J|C1|25000.5|HVPS", true, 25000.5, "HVPE", 'A', 0, 0, true},
                      CustomerCase{"CodeUnended", "J|C1|25000.5|HVPS|XB", true, 25000.5, "HVPS", 'B', 0, 0, false},
                      CustomerCase{"CodeUnendedOneCharacter", "J|C1|25000.5|HVPS|B", true, 25000.5, "HVPS", 'A', 0,
                                   0, false},
                      CustomerCase{"NumberMissing", "J|C1|25000.5|HVPS|B|", false, 0, "", 'A', 0, 0, false},
                      CustomerCase{"FigureMissing", "J|C1|25000.5|HVPS|B|7|", false, 0, "", 'A', 0, 0, false},
                      CustomerCase{"FigureUnended", "J|C1|25000.5|HVPS|B|7|1.5", false, 0, "", 'A', 0, 0, false},
                      CustomerCase{"FirmCut", "J|C1|1|ABCDEFGHIJKL|C|0|0|", true, 1, "ABCDEFGHI", 'C', 0, 0, false}),
    [](const ::testing::TestParamInfo<CustomerCase>& param) { return std::string(param.param.name); });

// With no separator after the account there is no complete key to store under, so the row ends in
// an error line of its own.
TEST(ConfigCustomersErrors, AccountWithoutSeparatorStoresNothing) {
  ConfigDesk desk(true);
  desk.Feed("J|C1");
  EXPECT_TRUE(desk.Impl().customers_.empty());
  EXPECT_TRUE(desk.LoggedAs("JJ", "Error in J Message Format(User). Aborting Parse."));
}

// The first record wins, and a later row for the same account is ignored. Fresh figures therefore
// need the customer list emptied first, which BrokerRequestMyClientsFromCfgSvr does.
TEST(ConfigCustomersErrors, AccountAlreadyPresentKeepsItsRecord) {
  ConfigDesk desk(true);
  desk.Feed("J|C1|100|HVPS|B|1|1|");
  desk.Feed("J|C1|200|HVPS|C|2|2|");
  ASSERT_NE(desk.Customer("C1"), nullptr);
  EXPECT_DOUBLE_EQ(desk.Customer("C1")->buyingPower, 100);
}

// The same complete row that a broker desk stores leaves the customer map of a normal client
// empty.
TEST(ConfigCustomersErrors, OutsideBrokerModeTheRecordIsNotACustomer) {
  ConfigDesk desk(false);
  desk.Feed("J|C1|100|HVPS|B|1|1|");
  EXPECT_TRUE(desk.Impl().customers_.empty());
}

// ---- server addresses ----

// The configuration server names where the executor's LOGON (with the
// broker's password) goes: only an allowed address is taken when the desk
// names any.
TEST(ConfigServerAddresses, AnAddressOutsideTheAllowedListIsRefused) {
  ConfigDesk desk(true);
  desk.Impl().SetAllowedServerAddresses("10.1.1.1, 127.0.0.1");
  desk.Feed("U|0|DSK_QuoteServer|10.9.9.9:4000");
  desk.Feed("U|0|DSK_Executor|10.9.9.9:5000");
  EXPECT_TRUE(desk.LoggedAs("EJ", "CfgSvr Setting Refused: Address 10.9.9.9 Not Allowed"));
  EXPECT_STRNE(desk.Impl().quoteServerAddress_, "10.9.9.9");
  // The refusal has to come before the link is made, since a broker desk connects as soon as an
  // executor address with a port is taken.
  EXPECT_TRUE(desk.factory_->ExecutorAddresses().empty());
  // Listed addresses still pass after a refusal, so refusing one setting does not block the later
  // ones.
  desk.Feed("U|0|DSK_QuoteServer|127.0.0.1:4000");
  EXPECT_STREQ(desk.Impl().quoteServerAddress_, "127.0.0.1");
  desk.Feed("U|0|DSK_Executor|10.1.1.1:5000");
  EXPECT_EQ(desk.factory_->ExecutorAddresses(), std::vector<std::string>{"10.1.1.1 5000"});
}

// A list of nothing but blanks and commas names no address and so counts as empty, which lifts the
// restriction instead of refusing everything.
TEST(ConfigServerAddresses, AnEmptyListAllowsAny) {
  ConfigDesk desk(true);
  desk.Impl().SetAllowedServerAddresses(" , ");
  desk.Feed("U|0|DSK_QuoteServer|10.9.9.9:4000");
  EXPECT_STREQ(desk.Impl().quoteServerAddress_, "10.9.9.9");
}

// ---- positions ----

TEST(ConfigPositions, RowOfTodayBooksASaleAndYesterdaysIsAnOvernightLot) {
  // The two rows have the same form and quantity; only the date decides. Today's is booked like an
  // execution, and yesterday's is stored as a lot with overnight set to 1.
  ConfigDesk desk(true);
  desk.Impl().SetCurrentCustomer("C00001");
  desk.Feed("G|" + ServerDate(0) + "|IBM|-200|10.5|2|S|");
  desk.Feed("G|" + ServerDate(-1, "16:00:00") + "|MSFT|-200|20.25|2|S|");
  // Held to the end of the test, because book and lot are references into the shared position map.
  platform::LockGuard positions(desk.Impl().PositionsLock());
  const auto& book = desk.Impl().openPositions_;
  ASSERT_EQ(book.count("IBM"), 1u);
  ASSERT_EQ(book.at("IBM").size(), 1u);
  EXPECT_EQ(book.at("IBM").front().quantity, -200);
  EXPECT_EQ(book.at("IBM").front().overnight, 0u);
  ASSERT_EQ(book.count("MSFT"), 1u);
  const PositionLot& lot = book.at("MSFT").front();
  EXPECT_EQ(lot.quantity, -200);
  EXPECT_EQ(lot.overnight, 1u);
  EXPECT_STREQ(lot.price, "20.25");
  EXPECT_STREQ(lot.symbol, "MSFT");
  EXPECT_STREQ(lot.lotCode, "S");
  // The fifth field of the row is the account type. A 2 is not cash, so the flag is 0.
  EXPECT_EQ(lot.cashAccount, 0u);
}

// A date that cannot be read is not today's, so the row becomes an overnight lot. The last field
// needs no closing separator here: "BOXX" is taken and cut to "BOX".
TEST(ConfigPositions, OvernightLotFieldsAreBoundedAndCashIsBelowTwo) {
  ConfigDesk desk(true);
  const std::string symbol(60, 'Q');
  desk.Feed("G|notadate|" + symbol + "|300|123456789012345678901234|1|BOXX");
  platform::LockGuard positions(desk.Impl().PositionsLock());
  const auto& book = desk.Impl().openPositions_;
  // The 60 letters are cut to 47 for the map's key as well as for the lot, so a lookup with the
  // full symbol would find nothing.
  ASSERT_EQ(book.count(std::string(47, 'Q')), 1u);
  const PositionLot& lot = book.at(std::string(47, 'Q')).front();
  EXPECT_EQ(lot.quantity, 300);
  // The 24 digits of the price are cut to the first 19, as text and without rounding.
  EXPECT_STREQ(lot.price, "1234567890123456789");
  EXPECT_STREQ(lot.lotCode, "BOX");
  // Account type 1 is below 2, which marks the lot as cash.
  EXPECT_EQ(lot.cashAccount, 1u);
}

// A quantity no lot can hold (the executor's nine digits) refuses the row,
// today's or an overnight one, instead of booking it wrapped.
TEST(ConfigPositions, QuantityOutOfRangeRefusesTheRow) {
  // The first two lie at and just past the ends of a 32-bit integer, the next two are the smallest
  // with ten digits, and the last overflows even 64 bits.
  for (const char* quantity : {"-2147483648", "2147483648", "1000000000", "-1000000000", "99999999999999999999999"}) {
    // 0 dates the row today and -1 yesterday, so both ways of storing a position are tried with
    // each quantity.
    for (const int day : {0, -1}) {
      ConfigDesk desk(true);
      desk.Impl().SetCurrentCustomer("C00001");
      desk.Feed("G|" + ServerDate(day) + "|IBM|" + quantity + "|10.5|2|S|");
      EXPECT_TRUE(desk.Logged("Error in G Message Quantity (Out Of Range). Row Refused.")) << quantity;
      platform::LockGuard positions(desk.Impl().PositionsLock());
      EXPECT_TRUE(desk.Impl().openPositions_.empty()) << quantity << " day " << day;
    }
  }
  ConfigDesk desk(true);
  desk.Impl().SetCurrentCustomer("C00001");
  // Nine nines are the largest quantity accepted in either direction. This half shows that the
  // limit does not refuse a row at its edge.
  desk.Feed("G|" + ServerDate(0) + "|IBM|-999999999|10.5|2|S|");
  desk.Feed("G|" + ServerDate(-1) + "|MSFT|999999999|10.5|2|B|");
  platform::LockGuard positions(desk.Impl().PositionsLock());
  ASSERT_EQ(desk.Impl().openPositions_.count("IBM"), 1u);
  EXPECT_EQ(desk.Impl().openPositions_.at("IBM").front().quantity, -999'999'999);
  ASSERT_EQ(desk.Impl().openPositions_.count("MSFT"), 1u);
  EXPECT_EQ(desk.Impl().openPositions_.at("MSFT").front().quantity, 999'999'999);
}

// The first row has five fields after the "G" and is dropped. The closing separator of the second
// makes an empty sixth field, which is enough, so exactly one lot is expected.
TEST(ConfigPositions, RowWithFewerThanSixFieldsIsIgnored) {
  ConfigDesk desk(true);
  desk.Feed("G|" + ServerDate(-1) + "|IBM|100|10|2");
  desk.Feed("G|" + ServerDate(-1) + "|IBM|100|10|2|");  // the sixth field is empty
  platform::LockGuard positions(desk.Impl().PositionsLock());
  ASSERT_EQ(desk.Impl().openPositions_.count("IBM"), 1u);
  EXPECT_EQ(desk.Impl().openPositions_.at("IBM").size(), 1u);
}

// 100 shares at 10.00 cost 1000, and account type 1 is cash, so the buying power falls from 10000
// to 9000.
TEST(ConfigPositions, TodaysBuyOfACashAccountLowersBuyingPower) {
  ConfigDesk desk(true);
  {
    platform::LockGuard map(desk.Impl().OrderMapLock());
    // The customer map is guarded by the order map lock. The inner block releases it before the
    // desk handles the message.
    desk.Impl().customers_["C00001"] = CustomerRecord{10000, 0, 0, "HVPT", 'A'};
  }
  desk.Impl().SetCurrentCustomer("C00001");
  desk.Feed("G|" + ServerDate(0) + "|IBM|100|10.00|1|B|");
  EXPECT_DOUBLE_EQ(desk.BuyingPower(), 9000);
}

// The same buy with account type 2: the buying power stays at 10000, but the lot is still booked,
// without the cash flag.
TEST(ConfigPositions, TodaysBuyOfAMarginAccountIsNotBookedAsCash) {
  ConfigDesk desk(true);
  {
    platform::LockGuard map(desk.Impl().OrderMapLock());
    desk.Impl().customers_["C00001"] = CustomerRecord{10000, 0, 0, "HVPT", 'A'};
  }
  desk.Impl().SetCurrentCustomer("C00001");
  desk.Feed("G|" + ServerDate(0) + "|IBM|100|10.00|2|B|");
  EXPECT_DOUBLE_EQ(desk.BuyingPower(), 10000);
  platform::LockGuard positions(desk.Impl().PositionsLock());
  ASSERT_EQ(desk.Impl().openPositions_.count("IBM"), 1u);
  EXPECT_EQ(desk.Impl().openPositions_.at("IBM").front().cashAccount, 0u);
}

// Booking refuses a symbol that begins with a star and returns 2, which is logged. No lot may
// remain.
TEST(ConfigPositions, StarSymbolOfTodayIsNotBooked) {
  ConfigDesk desk(true);
  desk.Impl().SetCurrentCustomer("C00001");
  desk.Feed("G|" + ServerDate(0) + "|*IBM|100|10|2|B|");
  EXPECT_TRUE(desk.Logged("UpdateOpenPos ret 2(ESSX)"));
  platform::LockGuard positions(desk.Impl().PositionsLock());
  EXPECT_TRUE(desk.Impl().openPositions_.empty());
}

// ---- pending orders ----

std::string PendingRow(const std::string& id, const std::string& date, const char* side = "B") {
  // A complete "F" row of thirteen fields, each closed by a separator. The date is the eighth, and
  // the last two are the ones the record calls field12 and field13.
  return "F|" + id + "|IBM|" + side + "|10.25|300|ARCA|DAY|" + date + "|100|50|0|F12|C00001|";
}

TEST(ConfigPendingOrders, RowOfTodayIsStoredWithTheManagersClientId) {
  ConfigDesk desk(true);
  // The row names only the executor's id. An active order with the same id lets the desk find the
  // client id for the record, so the order must be activated before the row is fed.
  CKXAutoTradingOrder* order = desk.Impl().CreateOrderObject(nullptr);
  order->SetExecutorOrderId("E000000001");
  desk.Impl().ActivateOrder(order);
  desk.Feed(PendingRow("E000000001", ServerDate(0, "09:05:07"), "T"));
  const PendingOrderRecord* record = desk.Pending("E000000001");
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->clientId, order->GetClientId());
  EXPECT_STREQ(record->symbol, "IBM");
  // The row's side "T" is stored as a lower-case 's', with firstSide left as a null character.
  EXPECT_EQ(record->firstSide, '\0');
  EXPECT_EQ(record->side, 's');
  EXPECT_STREQ(record->price, "10.25");
  EXPECT_STREQ(record->quantityText, "300");
  EXPECT_EQ(record->quantity, 300);
  EXPECT_STREQ(record->network, "ARCA");
  EXPECT_STREQ(record->field7, "DAY");
  // Only the time of day is kept from the date field.
  EXPECT_STREQ(record->time, "09:05:07");
  EXPECT_STREQ(record->doneShares1, "100");
  EXPECT_STREQ(record->doneShares2, "50");
  EXPECT_STREQ(record->doneShares3, "0");
  EXPECT_STREQ(record->field12, "F12");
  EXPECT_STREQ(record->field13, "C00001");
}

// Three rows, each with one flaw: yesterday's date, an unended last field, and a date that cannot
// be read. Unlike a position row, a pending order whose date is not today's is dropped and not
// kept as an older one.
TEST(ConfigPendingOrders, RowOfYesterdayOrWithAFieldMissingIsDropped) {
  ConfigDesk desk(true);
  desk.Feed(PendingRow("E1", ServerDate(-1)));
  std::string unended = PendingRow("E2", ServerDate(0));
  // Removes the final separator, so the thirteenth field is unended although its text is complete.
  unended.pop_back();
  desk.Feed(unended);
  desk.Feed(PendingRow("E3", "today"));
  EXPECT_TRUE(desk.Impl().pendingOrders_.empty());
}

// Text longer than a field is cut and the row is still stored. The lengths checked are 47 for the
// symbol, 15 for the price, 9 for the quantity and 29 for field13.
TEST(ConfigPendingOrders, FieldsAreBoundedAndAKnownIdKeepsItsRecord) {
  ConfigDesk desk(true);
  const std::string longText(80, 'Z');
  desk.Feed("F|E1|" + longText + "|B|" + longText + "|" + longText + "|" + longText + "|" + longText + "|" +
            ServerDate(0) + "|" + longText + "|" + longText + "|" + longText + "|" + longText + "|" + longText + "|");
  const PendingOrderRecord* record = desk.Pending("E1");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(std::string(record->symbol), std::string(47, 'Z'));
  EXPECT_EQ(std::string(record->price), std::string(15, 'Z'));
  EXPECT_EQ(std::string(record->quantityText), std::string(9, 'Z'));
  EXPECT_EQ(std::string(record->field13), std::string(29, 'Z'));
  // A valid second row with the same id: the symbol must stay the 47 letters and not become "IBM".
  desk.Feed(PendingRow("E1", ServerDate(0)));
  EXPECT_EQ(std::string(desk.Pending("E1")->symbol), std::string(47, 'Z'));
}

// ---- figures and items ----

TEST(ConfigFigures, BuyingPowerRealizedProfitFuturesAndUserLimits) {
  ConfigDesk desk(false);
  // One "B" row sets three figures at once: the buying power, its base and the floating buying
  // power. The text behind the second separator is ignored.
  desk.Feed("B|25000.5|extra");
  desk.Feed("FB|1500.25");
  desk.Feed("C|-20.5");
  // Sets the share limit, the firm and the customer code in that order. Only the first character
  // of "BX" becomes the code.
  desk.Feed("N|5000|HVPS|BX");
  {
    platform::LockGuard positions(desk.Impl().PositionsLock());
    EXPECT_DOUBLE_EQ(desk.Impl().buyingPower_, 25000.5);
    EXPECT_DOUBLE_EQ(desk.Impl().buyingPowerBase_, 25000.5);
    EXPECT_DOUBLE_EQ(desk.Impl().floatingBuyingPower_, 25000.5);
    EXPECT_DOUBLE_EQ(desk.Impl().futuresBuyingPower_, 1500.25);
    EXPECT_DOUBLE_EQ(desk.Impl().realizedProfit_, -20.5);
  }
  EXPECT_EQ(desk.Impl().maxSharesPerOrder_, 5000);
  EXPECT_STREQ(desk.Impl().firmId_, "HVPS");
  EXPECT_EQ(desk.Impl().customerCode_, 'B');
  EXPECT_TRUE(desk.LoggedAs("EI", "B|25000.5|extra"));
  EXPECT_TRUE(desk.LoggedAs("EI", "N|5000|HVPS|BX"));
  EXPECT_TRUE(desk.LoggedAs("EW", "Firm ID set to: HVPS"));
}

// The fields of an "N" row are taken as far as they go. Without a separator after the number the
// firm stays as it was; an unended firm is still taken, and the code keeps its default 'A'.
TEST(ConfigFigures, UserLimitsStopAtAMissingSeparator) {
  ConfigDesk desk(true);
  desk.Feed("N|5000");
  EXPECT_EQ(desk.Impl().maxSharesPerOrder_, 100000);  // broker mode keeps its limit
  EXPECT_STREQ(desk.Impl().firmId_, "HVPT");
  desk.Feed("N|5000|HVPQ");
  EXPECT_STREQ(desk.Impl().firmId_, "HVPQ");
  EXPECT_EQ(desk.Impl().customerCode_, 'A');
}

// A "TS" row is a list of names and values. The 2 behind AccountType is taken, not the 4 behind
// Other, and a row without that name leaves the type alone. A normal client keeps its 1.
TEST(ConfigFigures, AccountTypeInBrokerModeOnly) {
  ConfigDesk broker(true);
  broker.Feed("TS|AccountType|2|Other|4");
  EXPECT_EQ(broker.Impl().customerAccountType_, 2);
  broker.Feed("TS|Other|4");
  EXPECT_EQ(broker.Impl().customerAccountType_, 2);
  ConfigDesk normal(false);
  normal.Feed("TS|AccountType|2");
  EXPECT_EQ(normal.Impl().customerAccountType_, 1);
}

// Shortable symbols add up over messages, and text behind a further separator is dropped:
// "MSFT|more" adds only "MSFT".
TEST(ConfigFigures, ShortableAndFuturesSymbols) {
  ConfigDesk desk(true);
  desk.Feed("U|0|ShortableSymbols|AAPL");
  desk.Feed("U|0|ShortableSymbols|MSFT|more");
  desk.Feed("U|0|FuturesSymbols|/ES|5000|4000|50|0.25");
  EXPECT_EQ(desk.Impl().ShortableSymbols(), (std::vector<std::string>{"AAPL", "MSFT"}));
  EXPECT_DOUBLE_EQ(desk.Impl().FuturesMargin("/ESZ"), 5000.0);  // found without the month letter
}

// A "B" row carries no account. While a positions request is pending, it must also update the
// record stored under the broker's own login, which the "J" row creates first.
TEST(ConfigFigures, BuyingPowerDuringAPositionsRequestReachesTheBrokersOwnRecord) {
  ConfigDesk desk(true);
  desk.Feed("J|BROKER|100|HVPT|A|0|0|");
  ASSERT_EQ(config_link::BrokerRequestClientPositions(desk.Impl(), "BROKER", "C00001"), 1);
  desk.Feed("B|777");
  EXPECT_DOUBLE_EQ(desk.Customer("BROKER")->buyingPower, 777);
}

// Account type 1 makes this a cash customer. The execution of 100 shares at 10.00 takes 1000 off
// the base of 10000 and leaves 9000.
TEST(ConfigFigures, BrokersExecutionRowLowersACashCustomersFloatingBase) {
  ConfigDesk desk(true);
  desk.Feed("TS|AccountType|1");
  desk.Feed("B|10000");
  desk.Feed("X|E1|100|10.00|a|b|2024:01:01:09:30:00|IBM|B|9|10|11|");
  platform::LockGuard positions(desk.Impl().PositionsLock());
  EXPECT_DOUBLE_EQ(desk.Impl().floatingBuyingPowerBase_, 9000);
}

TEST(ConfigNormalLists, ExecutionsAndExecutorPendingRowsOutsideThinClientMode) {
  // The last argument is the thin client flag. With 0 the desk keeps lists of executions and of
  // the executor's pending orders.
  ConfigDesk desk(false, {}, 0);
  // The minus sign is dropped: -100 is stored as 100 both as a number and as text, and the sale
  // shows only in the side 's'.
  desk.Feed("X|E1|-100|10.50|NITE|b|2024:01:01:09:31:02|IBM|T|");
  // Three days old and still stored, whereas an "F" row must be of today.
  desk.Feed("O|E2|MSFT|B|20.25|300|ARCA|NITE|" + ServerDate(-3, "10:11:12") + "|0|0|0|x|y|");
  ASSERT_EQ(desk.Impl().executions_.size(), 1u);
  const ExecutionRecord& execution = desk.Impl().executions_.front();
  EXPECT_STREQ(execution.executorOrderId, "E1");
  EXPECT_EQ(execution.quantity, 100u);
  EXPECT_STREQ(execution.quantityText, "100");
  EXPECT_STREQ(execution.price, "10.50");
  EXPECT_STREQ(execution.contra, "NITE");
  EXPECT_STREQ(execution.time, "09:31:02");
  EXPECT_STREQ(execution.symbol, "IBM");
  EXPECT_EQ(execution.side, 's');
  ASSERT_EQ(desk.Impl().executorPending_.count("E2"), 1u);
  const ExecutorPendingRecord& pending = desk.Impl().executorPending_.at("E2");
  EXPECT_STREQ(pending.symbol, "MSFT");
  EXPECT_EQ(pending.quantity, 300u);
  EXPECT_STREQ(pending.orderTime, "10:11:12");
}

// Well-formed rows, as in the test above, but with the thin client flag set to 1 neither list may
// grow.
TEST(ConfigNormalLists, ThinClientKeepsNoLists) {
  ConfigDesk desk(false, {}, 1);
  desk.Feed("X|E1|-100|10.50|NITE|b|2024:01:01:09:31:02|IBM|T|");
  desk.Feed("O|E2|MSFT|B|20.25|300|ARCA|NITE|" + ServerDate(0) + "|0|0|0|x|y|");
  EXPECT_TRUE(desk.Impl().executions_.empty());
  EXPECT_TRUE(desk.Impl().executorPending_.empty());
}

// ---- requests and their replies ----

TEST(ConfigRequests, CustomerListRequestAndItsEnd) {
  ConfigDesk desk(true);
  // An old record, there only to show that sending the request empties the list. The rows that
  // follow a request then cannot collide with accounts already present.
  desk.Feed("J|OLD|1|HVPT|A|0|0|");
  EXPECT_EQ(config_link::BrokerRequestMyClientsFromCfgSvr(desk.Impl()), 1);
  EXPECT_TRUE(desk.Impl().customers_.empty());
  EXPECT_EQ(desk.Impl().pendingRequest_, 1);
  // One request at a time: while the first is pending, a request of either kind returns 0 and
  // sends nothing, so a single message is found in Sent.
  EXPECT_EQ(config_link::BrokerRequestMyClientsFromCfgSvr(desk.Impl()), 0);
  EXPECT_EQ(config_link::BrokerRequestClientPositions(desk.Impl(), config_test::kLogin, "C00001"), 0);
  EXPECT_EQ(desk.config_->Sent(), std::vector<std::string>{"J|BROKER@"});
  // "E" carries no hint of what has ended. pendingRequest_ decides, and its number is handed on as
  // the event code: 1 for customers, 2 for positions.
  desk.Feed("E");
  ASSERT_EQ(desk.OfKind(callback_kind::kCfgSvrRequestDone).size(), 1u);
  const OrderEventInfo info = desk.OfKind(callback_kind::kCfgSvrRequestDone)[0].info;
  EXPECT_EQ(info.eventCode, 1);
  EXPECT_STREQ(info.text, "QORD Clients Req Done.");
  EXPECT_TRUE(desk.LoggedAs("CX", "QORD Clients Req Done."));
  EXPECT_EQ(desk.Impl().pendingRequest_, 0);
}

// The same "E" has two meanings. A pending request claims the first one; with none pending, the
// second ends the initial download.
TEST(ConfigRequests, PositionsDoneThenASecondEndIsTheEndOfADownload) {
  ConfigDesk desk(true);
  ASSERT_EQ(config_link::BrokerRequestClientPositions(desk.Impl(), "BROKER", "C00001"), 1);
  EXPECT_EQ(desk.config_->Sent(), std::vector<std::string>{"I|BROKER|C00001@"});
  desk.Feed("E");
  ASSERT_EQ(desk.OfKind(callback_kind::kCfgSvrRequestDone).size(), 1u);
  EXPECT_EQ(desk.OfKind(callback_kind::kCfgSvrRequestDone)[0].info.eventCode, 2);
  EXPECT_STREQ(desk.OfKind(callback_kind::kCfgSvrRequestDone)[0].info.text, "QORD Positions Req Done.");
  EXPECT_TRUE(desk.OfKind(callback_kind::kInitialDownloadDone).empty());
  desk.Feed("E");
  EXPECT_EQ(desk.OfKind(callback_kind::kInitialDownloadDone).size(), 1u);
}

struct FailedCase {
  // The value of pendingRequest_ when the failure arrives: 0 for none, 1 for the customer list, 2
  // for positions. It comes back as the event code.
  int pending;
  const char* text;
};
void PrintTo(const FailedCase& c, std::ostream* os) { *os << config_test::CaseName(c.text); }
// The parameter is a pending request and the text its failure must give.
class ConfigRequestFailed : public ::testing::TestWithParam<FailedCase> {};

TEST_P(ConfigRequestFailed, ReportsThePendingRequest) {
  ConfigDesk desk(true);
  // Real requests are sent instead of setting the field, so the numbers they store are tested too.
  // With 0 neither is sent, and a failure must be reported all the same.
  if (GetParam().pending == 1) config_link::BrokerRequestMyClientsFromCfgSvr(desk.Impl());
  if (GetParam().pending == 2) config_link::BrokerRequestClientPositions(desk.Impl(), "BROKER", "C00001");
  desk.Feed("Z|");
  ASSERT_EQ(desk.OfKind(callback_kind::kCfgSvrRequestFailed).size(), 1u);
  const OrderEventInfo info = desk.OfKind(callback_kind::kCfgSvrRequestFailed)[0].info;
  EXPECT_EQ(info.eventCode, GetParam().pending);
  EXPECT_STREQ(info.text, GetParam().text);
  // A failure frees the slot as an end does; otherwise each later request would be refused.
  EXPECT_EQ(desk.Impl().pendingRequest_, 0);
}

INSTANTIATE_TEST_SUITE_P(Pending, ConfigRequestFailed,
                         ::testing::Values(FailedCase{0, "CfgSvr Req Failed."},
                                           FailedCase{1, "QORD Clients Req Failed."},
                                           FailedCase{2, "QORD Positions Req Failed."}));

// "|" separates fields and "@" closes a message, so the account "C0|01" would go out as
// "I|BROKER|C0|01@" with one field too many. Line breaks are refused as well, and the login is
// checked like the account.
TEST(ConfigRequests, AccountsThatCouldShiftAFieldAreRefusedBeforeSending) {
  ConfigDesk desk(true);
  for (const char* account : {"C0|01", "C0@01", "C0\r01", "C0\n01"}) {
    EXPECT_EQ(config_link::BrokerRequestClientPositions(desk.Impl(), "BROKER", account), 0) << account;
  }
  EXPECT_EQ(config_link::BrokerRequestClientPositions(desk.Impl(), "BRO|KER", "C00001"), 0);
  EXPECT_TRUE(desk.config_->Sent().empty());
  // A refused request must not occupy the slot, since no answer would ever come to free it.
  EXPECT_EQ(desk.Impl().pendingRequest_, 0);
}

// With no link nothing can be sent, so both requests return 0 and leave no request pending.
TEST(ConfigRequests, NoLinkNoRequest) {
  ConfigDesk desk(true);
  desk.Impl().InstallConfigServerLink(nullptr);
  EXPECT_EQ(config_link::BrokerRequestMyClientsFromCfgSvr(desk.Impl()), 0);
  EXPECT_EQ(config_link::BrokerRequestClientPositions(desk.Impl(), "BROKER", "C00001"), 0);
  EXPECT_EQ(desk.Impl().pendingRequest_, 0);
}

// Testing that no request is pending and marking one as pending must be a single step. If two
// threads could pass the test together, two messages would go out and one "E" could not tell which
// it answers.
TEST(ConfigRequests, TwoRacingRequestsCannotBothPass) {
  // A race may stay hidden in a single try, so it is repeated with a new desk each time.
  for (int round = 0; round < 20; ++round) {
    ConfigDesk desk(true);
    std::atomic<int> passed{0};
    // Holds the threads back until all four exist, so that they reach the request at nearly the
    // same moment.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
      // i is captured by value because the loop goes on changing it while the threads start. The
      // even ones ask for customers and the odd ones for positions.
      threads.emplace_back([&, i] {
        while (!go) std::this_thread::yield();
        const int sent = i % 2 == 0 ? config_link::BrokerRequestMyClientsFromCfgSvr(desk.Impl())
                                    : config_link::BrokerRequestClientPositions(desk.Impl(), "BROKER", "C00001");
        passed += sent;
      });
    }
    go = true;
    // All threads must have ended before the counts are read and before the desk they refer to is
    // destroyed.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(passed.load(), 1);
    EXPECT_EQ(desk.config_->Sent().size(), 1u);
  }
}

// ---- markers of the link ----

struct MarkerCase {
  // The text as the link hands it over, including the closing "@" that tells it from a server's
  // text.
  const char* marker;
  // The callback kind as a plain number, compared with the kind the desk records.
  std::uint32_t kind;
  int eventCode;
  const char* text;
  const char* logged;  // ('E','I') line, or null
};
void PrintTo(const MarkerCase& c, std::ostream* os) { *os << config_test::CaseName(c.marker); }
class ConfigMarkers : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(ConfigMarkers, BecomeCallbacks) {
  ConfigDesk desk(true);
  // Set directly, because feeding an "E" would raise callbacks of its own and the test expects
  // exactly one.
  desk.Impl().initialDownloadEnded_ = true;
  desk.Feed(GetParam().marker);
  const auto calls = desk.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, GetParam().kind);
  EXPECT_EQ(calls[0].info.eventCode, GetParam().eventCode);
  EXPECT_STREQ(calls[0].info.text, GetParam().text);
  if (GetParam().logged != nullptr) {
    EXPECT_TRUE(desk.LoggedAs("EI", GetParam().logged));
  }
}

// A lost connection has a kind of its own, 9, and writes no "EI" line. The three steps of
// reconnecting share kind 14 and event code 100, so only the text tells them apart.
INSTANTIATE_TEST_SUITE_P(
    Markers, ConfigMarkers,
    ::testing::Values(MarkerCase{"SOCKET CONNECTION LOST@", 9, 1, "CfgSvr Socket Drop.", nullptr},
                      MarkerCase{"SOCKET RECONNECTING@", 14, 100, "CfgSvr Socket Reconnecting...",
                                 "CfgSvr Recon Attempt."},
                      MarkerCase{"2 SECOND WAIT@", 14, 100, "CfgSvr Socket Recon Sleep.", "CfgSvr Recon Sleeping."},
                      MarkerCase{"SOCKET RECONNECTED@", 14, 100, "CfgSvr Socket Reconnected.", "CfgSvr Reconnected."}));

// The answer to a request sent over the old connection will not come. The reconnection clears the
// slot, which the second request proves by being accepted.
TEST(ConfigMarkersState, ReconnectionEndsAPendingRequest) {
  ConfigDesk desk(true);
  desk.Impl().initialDownloadEnded_ = true;
  ASSERT_EQ(config_link::BrokerRequestMyClientsFromCfgSvr(desk.Impl()), 1);
  desk.Feed("SOCKET RECONNECTED@");
  EXPECT_EQ(desk.Impl().pendingRequest_, 0);
  EXPECT_EQ(config_link::BrokerRequestMyClientsFromCfgSvr(desk.Impl()), 1);
}

// After a reconnection, an "E" left from the old request ends nothing: not
// the next request (whose rows have not come yet), not the download again.
TEST(ConfigMarkersState, EndAfterAReconnectionAnswersNoRequest) {
  ConfigDesk desk(true);
  // Ends the download first, so that the later "E" cannot be taken for its end.
  desk.Feed("E");  // the initial download
  ASSERT_EQ(config_link::BrokerRequestMyClientsFromCfgSvr(desk.Impl()), 1);
  desk.Feed("SOCKET RECONNECTED@");
  desk.Feed("E");
  EXPECT_TRUE(desk.LoggedAs("CJ", "CfgSvr E Answers No Request. Ignored."));
  // Sent only after the stray "E" was ignored. The row and the "E" that follow belong to this
  // request, which gives the one completed request counted below.
  ASSERT_EQ(config_link::BrokerRequestMyClientsFromCfgSvr(desk.Impl()), 1);
  desk.Feed("J|C1|100|HVPS|B|1|1|");
  desk.Feed("E");
  EXPECT_EQ(desk.OfKind(callback_kind::kCfgSvrRequestDone).size(), 1u);
  EXPECT_EQ(desk.Impl().customers_.count("C1"), 1u);
  EXPECT_EQ(desk.OfKind(callback_kind::kInitialDownloadDone).size(), 1u);
  const auto infoLines = desk.LogTexts("EI");
  // The log line is counted as well as the callback: a second run of the download's end would
  // connect the links again.
  EXPECT_EQ(std::count(infoLines.begin(), infoLines.end(), "CfgSvr Init Success"), 1);
  EXPECT_TRUE(desk.OfKind(callback_kind::kLinkDropped).empty());
}

// A connection lost before the download ended, and the login did not come
// up after the re-login: it ends with a lost-link report that says why.
TEST(ConfigMarkersState, DownloadLostAfterAReconnectionEndsTheLogin) {
  ConfigDesk desk(true);
  desk.Feed("U|0|DSK_QuoteServer|127.0.0.1:4000");
  // The download has not ended yet, but a reconnection alone is no reason to give up: no drop may
  // be reported before the marker below arrives.
  desk.Feed("SOCKET RECONNECTED@");
  EXPECT_TRUE(desk.OfKind(callback_kind::kLinkDropped).empty());
  desk.Feed(config_link::kInitialDownloadLostMarker);
  const auto lost = desk.OfKind(callback_kind::kLinkDropped);
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0].info.eventCode, 5);
  EXPECT_STREQ(lost[0].info.text, "CfgSvr Lost During The Initial Download.");
  EXPECT_TRUE(desk.LoggedAs("EJ", "CfgSvr Lost During The Initial Download. Logging Out."));
  // Ending the login also stops the configuration link and withdraws the permission to send
  // orders, besides reporting the drop with event code 5.
  EXPECT_TRUE(desk.config_->Stopped());
  EXPECT_EQ(desk.Impl().canSendOrders_, 0);
}

// The marker counts only while the download is still running. After the "E" it neither reports a
// drop nor stops the link.
TEST(ConfigMarkersState, DownloadLostMarkerAfterTheDownloadEndedChangesNothing) {
  ConfigDesk desk(true);
  desk.Feed("E");
  desk.Feed(config_link::kInitialDownloadLostMarker);
  EXPECT_TRUE(desk.OfKind(callback_kind::kLinkDropped).empty());
  EXPECT_FALSE(desk.config_->Stopped());
}

// Without the closing "@" these are ordinary server texts. They must raise no callback, or the
// server could fake the state of the connection.
TEST(ConfigMarkersState, ServerTextsWithoutTheMarkCannotPassForMarkers) {
  ConfigDesk desk(true);
  desk.Feed("SOCKET CONNECTION LOST");
  desk.Feed("SOCKET RECONNECTED");
  EXPECT_TRUE(desk.Calls().empty());
}

// ---- the access key and the end of the download ----

TEST(ConfigAccessKey, AnyOtherKeyStopsTradingAndChangesNothingElse) {
  ConfigDesk desk(true);
  // Calls the handler directly in order to pass a key that is off by one. Trading is switched off,
  // and the buying power of 5000 in the message is not taken.
  config_link::ProcessCfgSvrMsg(desk.Impl(), "B|5000", InternalAccessKey() + 1);
  EXPECT_EQ(desk.Impl().tradingEnabled_, 0);
  EXPECT_EQ(desk.Impl().canSendOrders_, 0);
  EXPECT_DOUBLE_EQ(desk.BuyingPower(), 0);
}

// Follows the end of the download through all its results: both links are made, both callbacks are
// raised, and only then may orders be sent.
TEST(ConfigInitialDownload, EndConnectsExecutorAndQuotesAndOpensTheGate) {
  ConfigDesk desk(true);
  desk.Feed("U|0|DSK_QuoteServer|127.0.0.1:4000");
  desk.Feed("E");
  // No executor setting was fed, so the address is empty and the port 0. A broker desk makes the
  // link all the same, and the recorded text is just " 0".
  EXPECT_EQ(desk.factory_->ExecutorAddresses(), std::vector<std::string>{" 0"});
  EXPECT_EQ(desk.factory_->QuoteAddresses(), std::vector<std::string>{"127.0.0.1 4000"});
  EXPECT_TRUE(desk.LoggedAs("EI", "CfgSvr Init Success"));
  EXPECT_TRUE(desk.LoggedAs("EI", "QS Connection Attempt"));
  EXPECT_EQ(desk.OfKind(callback_kind::kInitialDownloadDone).size(), 1u);
  EXPECT_EQ(desk.OfKind(callback_kind::kQuoteLinkReady).size(), 1u);
  EXPECT_TRUE(desk.Impl().CanSendOrders());
  EXPECT_TRUE(desk.Logged("Can Send Orders Set To TRUE: Everything Inited."));
}

// The setting has already connected the executor, so the "E" must not make a second link. Quotes
// are skipped because no quote server was named.
TEST(ConfigInitialDownload, ExecutorAlreadyConnectedIsReused) {
  ConfigDesk desk(true);
  desk.Feed("U|0|DSK_Executor|127.0.0.1:3000");
  desk.Feed("E");
  EXPECT_EQ(desk.factory_->ExecutorAddresses().size(), 1u);
  EXPECT_TRUE(desk.factory_->QuoteAddresses().empty());  // no quote server port
  EXPECT_FALSE(desk.Logged("QS Connection Attempt"));
}

// For a normal client the end of the download is reported, but no executor is connected without an
// address and a port.
TEST(ConfigInitialDownload, NormalClientEndDoesNotConnectTheExecutor) {
  ConfigDesk desk(false);
  desk.Feed("E");
  EXPECT_TRUE(desk.factory_->ExecutorAddresses().empty());
  EXPECT_EQ(desk.OfKind(callback_kind::kInitialDownloadDone).size(), 1u);
}

// An "S" row is ignored without a callback. The administrator's text is found both behind a
// leading "AH|" and at the start of a message, and is passed on without its "SM|".
TEST(ConfigRows, IgnoredRowsAndAdministratorMessagesBehindTheRows) {
  ConfigDesk desk(true);
  desk.Feed("S|whatever");
  EXPECT_TRUE(desk.Calls().empty());
  desk.Feed("AH|SM|hello desk");
  desk.Feed("SM|direct text");
  const auto texts = desk.OfKind(callback_kind::kAdminText);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_STREQ(texts[0].info.text, "hello desk");
  EXPECT_STREQ(texts[1].info.text, "direct text");
}

}  // namespace
