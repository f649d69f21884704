// The order record: setter rules, the price parts and the copy for the desk.
#include <gtest/gtest.h>

#include <ostream>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "engine/access_key.h"
#include "engine/order.h"
#include "support/param_names.h"
#include "tests/engine/test_env.h"

namespace {

// Each row runs on an order that already holds "7.25", so the expected text and parts of a failing
// row show what the failure left behind. The fraction counts ten-thousandths: "12.05" gives 500
// and "12.5" gives 5000.
struct PriceCase {
  const char* text;
  int result;
  const char* stored;  // price afterwards
  std::int32_t whole;
  std::int32_t fraction;
  double number;  // the stored text read as a decimal number
};

// The case as a failure and the case's name show it.
void PrintTo(const PriceCase& c, std::ostream* out) {
  std::ostream& os = *out;
  os << "'" << testenv::Shown(c.text) << "' stored '" << testenv::Shown(c.stored) << "'";
}

// Holds no state of its own. Each case builds a fresh order, so no row depends on the one before
// it.
class SetPriceTest : public ::testing::TestWithParam<PriceCase> {};

TEST_P(SetPriceTest, StoresTextAndParts) {
  const PriceCase& c = GetParam();
  CKXAutoTradingOrder order;
  ASSERT_EQ(order.SetPrice("7.25"), 1);  // a prior price, to see what a failure leaves
  EXPECT_EQ(order.SetPrice(c.text), c.result) << c.text;
  EXPECT_STREQ(order.GetPrice(), c.stored);
  // No row expects -1, so a getter that left either argument unwritten would fail the checks
  // below.
  std::int32_t whole = -1, fraction = -1;
  order.GetPriceParts(whole, fraction);
  EXPECT_EQ(whole, c.whole);
  EXPECT_EQ(fraction, c.fraction);
  EXPECT_DOUBLE_EQ(order.GetPriceNumber(), c.number);
}

// A text that reads as zero returns 0 and leaves text and parts alone. A refused text also returns
// 0, but overwrites the price with a marker while the parts stay at 7 and 2500, so text and parts
// then disagree. An accepted text without a point gets as much of ".00" as ten characters allow:
// "12345678" has room for ".0", "1234567890" for nothing. Fraction digits past the fourth are cut,
// not rounded: "12.12345" gives 1234.
INSTANTIATE_TEST_SUITE_P(
    Prices, SetPriceTest,
    ::testing::Values(PriceCase{"0", 0, "7.25", 7, 2500, 7.25},          // zero changes nothing
                      PriceCase{"0.00", 0, "7.25", 7, 2500, 7.25},       //
                      PriceCase{"abc", 0, "7.25", 7, 2500, 7.25},        // reads as zero
                      PriceCase{"MKT", 1, "MKT", 0, 0, 0},            //
                      PriceCase{"12", 1, "12.00", 12, 0, 12},          //
                      PriceCase{"12.5", 1, "12.5", 12, 5000, 12.5},      //
                      PriceCase{"12.05", 1, "12.05", 12, 500, 12.05},     //
                      PriceCase{"12.12345", 1, "12.12345", 12, 1234, 12.12345},
                      PriceCase{".5", 1, ".5", 0, 5000, 0.5},           //
                      PriceCase{"-1", 0, "AN", 7, 2500, 0},           // marker, parts untouched
                      PriceCase{"12345678901", 0, "AL", 7, 2500, 0},  // 11 characters
                      PriceCase{"1234567.5", 1, "1234567.5", 1234567, 5000, 1234567.5},
                      PriceCase{"12345678", 1, "12345678.0", 12345678, 0, 12345678},  // ".00" as far as it fits
                      PriceCase{"1234567890", 1, "1234567890", 1234567890, 0, 1234567890},
                      PriceCase{"9999999999", 1, "9999999999", 2147483647, 0, 9999999999}),
                         testenv::PrintedName());  // whole held in int32

// Null is refused without a marker: the price of the fresh order stays empty, unlike the "AN" or
// "AL" that a negative or overlong text leaves.
TEST(SetPrice, NullTextFails) {
  CKXAutoTradingOrder order;
  EXPECT_EQ(order.SetPrice(nullptr), 0);
  EXPECT_STREQ(order.GetPrice(), "");
}

// A result of 0 does not say whether the stored text changed. "-3" returns 0 and writes "AN", "0"
// returns 0 and leaves that "AN" standing, and "3" replaces it with "3.00".
TEST(SetPrice, MarkerStaysUntilALaterSuccess) {
  CKXAutoTradingOrder order;
  EXPECT_EQ(order.SetPrice("-3"), 0);
  EXPECT_EQ(order.SetPrice("0"), 0);
  EXPECT_STREQ(order.GetPrice(), "AN");
  EXPECT_EQ(order.SetPrice("3"), 1);
  EXPECT_STREQ(order.GetPrice(), "3.00");
}

// There is no earlier stop price here, so a marker in the stored text comes from the tested call
// itself.
struct StopCase {
  const char* text;
  int result;
  const char* stored;
};

// The case as a failure and the case's name show it.
void PrintTo(const StopCase& c, std::ostream* out) {
  std::ostream& os = *out;
  os << "'" << testenv::Shown(c.text) << "' stored '" << testenv::Shown(c.stored) << "'";
}

class SetStopPriceTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(SetStopPriceTest, StoresText) {
  const StopCase& c = GetParam();
  CKXAutoTradingOrder order;
  EXPECT_EQ(order.SetStopPrice(c.text), c.result) << c.text;
  EXPECT_STREQ(order.GetStopPrice(), c.stored);
}

// The limit is nine stored characters, counted after ".00" is added to a numeric text without a
// point. "123456" becomes nine characters and fits, while "1234567" would become ten and is
// refused with "AL". "12345.678" has its point already, so its nine characters pass unchanged.
// This differs from the limit price, which shortens the suffix instead of refusing, and which
// rejects zero where "0" is stored here.
INSTANTIATE_TEST_SUITE_P(Stops, SetStopPriceTest,
                         ::testing::Values(StopCase{"", 1, ".00"},           // no zero test
                                           StopCase{"0", 1, "0.00"},         //
                                           StopCase{"10", 1, "10.00"},       //
                                           StopCase{"10.5", 1, "10.5"},      //
                                           StopCase{"MKT", 1, "MKT"},        //
                                           StopCase{"123456", 1, "123456.00"},  // 9 characters with ".00"
                                           StopCase{"1234567", 0, "AL"},     // ".00" would not fit
                                           StopCase{"123456789", 0, "AL"},   //
                                           StopCase{"12345.678", 1, "12345.678"},
                                           StopCase{"1234567890", 0, "AL"},  // 10 characters
                                           StopCase{"-2", 0, "AN"}),
                         testenv::PrintedName());

TEST(SetStopPrice, NullFailsAndPartsFollowThePrice) {
  CKXAutoTradingOrder order;
  EXPECT_EQ(order.SetStopPrice(nullptr), 0);
  ASSERT_EQ(order.SetPrice("4.5"), 1);
  ASSERT_EQ(order.SetStopPrice("9.75"), 1);
  std::int32_t whole = 0, fraction = 0;
  order.GetPriceParts(whole, fraction);
  EXPECT_EQ(whole, 4);
  EXPECT_EQ(fraction, 5000);
}

TEST(PriceParts, ZeroTextsGiveZeroParts) {
  // Only "MKT" and texts with a value reach the parts; "MKT" gives 0 and 0.
  CKXAutoTradingOrder order;
  ASSERT_EQ(order.SetPrice("MKT"), 1);
  // Starting at 1 makes the zeros below prove that the getter wrote both values.
  std::int32_t whole = 1, fraction = 1;
  order.GetPriceParts(whole, fraction);
  EXPECT_EQ(whole, 0);
  EXPECT_EQ(fraction, 0);
}

// The stored text is checked for refused input too, since a refusal must leave the id of a fresh
// order empty.
struct ClientIdCase {
  const char* text;
  int result;
  const char* stored;
};

// The case as a failure and the case's name show it.
void PrintTo(const ClientIdCase& c, std::ostream* out) {
  std::ostream& os = *out;
  os << "'" << testenv::Shown(c.text) << "' stored '" << testenv::Shown(c.stored) << "'";
}

class SetClientIdTest : public ::testing::TestWithParam<ClientIdCase> {};

TEST_P(SetClientIdTest, TrimsAndLimits) {
  const ClientIdCase& c = GetParam();
  CKXAutoTradingOrder order;
  EXPECT_EQ(order.SetClientId(c.text), c.result);
  EXPECT_STREQ(order.GetClientId(), c.stored);
}

// Surrounding spaces are dropped, but a text of nothing but spaces keeps one, so an accepted id is
// not left empty. Nine characters are the most that fit: the tenth makes the setter return 0 and
// store nothing, rather than cut the id to one that could match another order.
INSTANTIATE_TEST_SUITE_P(ClientIds, SetClientIdTest,
                         ::testing::Values(ClientIdCase{"  AB  ", 1, "AB"}, ClientIdCase{"    ", 1, " "},
                                           ClientIdCase{"", 1, " "}, ClientIdCase{"123456789", 1, "123456789"},
                                           ClientIdCase{"1234567890", 0, ""}, ClientIdCase{nullptr, 0, ""}),
                         testenv::PrintedName());

// Text setters that either fail, ignore or cut at their limit.
struct TextSetterCase {
  // Names the row in failure messages, and becomes the name of the test case once its spaces are
  // replaced.
  const char* name;
  // A plain function pointer lets one table hold setters whose own return types differ.
  int (*set)(CKXAutoTradingOrder&, const char*);  // returns the setter's result, 1 for void setters
  const char* (*get)(const CKXAutoTradingOrder&);
  const char* text;
  int result;
  const char* stored;
};

// Gives setters with and without a return value one common int result, which the table needs.
template <typename Setter>
int CallSetter(CKXAutoTradingOrder& order, const char* text, Setter setter) {
  // The choice must be made at compile time. With an ordinary if, the return in the other branch
  // would also be compiled for a void setter, and a void expression cannot be returned from an int
  // function.
  if constexpr (std::is_void_v<decltype((order.*setter)(text))>) {
    (order.*setter)(text);
    return 1;
  } else {
    return (order.*setter)(text);
  }
}

// The member pointer is a template argument, so each setter yields a separate function of the same
// type and its address can stand in a TextSetterCase.
template <auto Setter>
int SetText(CKXAutoTradingOrder& order, const char* text) {
  return CallSetter(order, text, Setter);
}

template <auto Getter>
const char* GetText(const CKXAutoTradingOrder& order) {
  return (order.*Getter)();
}

// Expands to two initialisers with a comma between them, filling the set and get fields together.
// A row therefore has one argument fewer than the struct has fields.
#define QORD_TEXT_SETTER(setter, getter) &SetText<&CKXAutoTradingOrder::setter>, &GetText<&CKXAutoTradingOrder::getter>

// The table keeps bare pointers into these strings, so they must live as long as the tests do.
// Temporaries would leave the rows dangling. 47 characters is the longest symbol accepted.
const std::string k47(47, 'X');
const std::string k48(48, 'X');

class TextSetterTest : public ::testing::TestWithParam<TextSetterCase> {};

// A row with result 1 and an empty stored text is input that was ignored without a failure result.
// The getter is what reveals it, so both checks are needed.
TEST_P(TextSetterTest, FollowsItsRule) {
  const TextSetterCase& c = GetParam();
  CKXAutoTradingOrder order;
  EXPECT_EQ(c.set(order, c.text), c.result) << c.name;
  EXPECT_STREQ(c.get(order), c.stored) << c.name;
}

// The rows sit on both sides of each limit. Network and contra take exactly four characters, so
// three are refused as well. The option root is cut to seven characters, expiry and order time to
// nine. A strike is reformatted with four decimals, which adds five characters to a whole number:
// 14 digits make 19 and fit, 15 digits make 20 and leave the field as it was.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextSetterTest,
    ::testing::Values(
        TextSetterCase{"symbol 47", QORD_TEXT_SETTER(SetSymbol, GetSymbol), k47.c_str(), 1, k47.c_str()},
        TextSetterCase{"symbol 48", QORD_TEXT_SETTER(SetSymbol, GetSymbol), k48.c_str(), 0, ""},
        TextSetterCase{"network 4", QORD_TEXT_SETTER(SetNetwork, GetNetwork), "ARCA", 1, "ARCA"},
        TextSetterCase{"network 3", QORD_TEXT_SETTER(SetNetwork, GetNetwork), "ARC", 0, ""},
        TextSetterCase{"network 5", QORD_TEXT_SETTER(SetNetwork, GetNetwork), "ARCAX", 0, ""},
        TextSetterCase{"contra 4", QORD_TEXT_SETTER(SetContra, GetContra), "MLCO", 1, "MLCO"},
        TextSetterCase{"contra 3", QORD_TEXT_SETTER(SetContra, GetContra), "MLC", 0, ""},
        TextSetterCase{"order type 3", QORD_TEXT_SETTER(SetOrderType, GetOrderType), "MOC", 1, "MOC"},
        TextSetterCase{"order type 4", QORD_TEXT_SETTER(SetOrderType, GetOrderType), "MOCX", 1, ""},
        TextSetterCase{"replaced exec id 10", QORD_TEXT_SETTER(SetReplacedExecutorOrderId, GetReplacedExecutorOrderId),
                       "1234567890", 1, "1234567890"},
        TextSetterCase{"replaced exec id 11", QORD_TEXT_SETTER(SetReplacedExecutorOrderId, GetReplacedExecutorOrderId),
                       "12345678901", 1, ""},
        TextSetterCase{"replaced client id 10", QORD_TEXT_SETTER(SetReplacedClientId, GetReplacedClientId),
                       "1234567890", 1, "1234567890"},
        TextSetterCase{"replaced client id 11", QORD_TEXT_SETTER(SetReplacedClientId, GetReplacedClientId),
                       "12345678901", 0, ""},
        TextSetterCase{"on behalf of 6", QORD_TEXT_SETTER(SetOnBehalfOf, GetOnBehalfOf), "ACC123", 1, "ACC123"},
        TextSetterCase{"on behalf of 7", QORD_TEXT_SETTER(SetOnBehalfOf, GetOnBehalfOf), "ACC1234", 0, ""},
        TextSetterCase{"on behalf of null", QORD_TEXT_SETTER(SetOnBehalfOf, GetOnBehalfOf), nullptr, 0, ""},
        TextSetterCase{"received 19", QORD_TEXT_SETTER(SetReceivedDateTime, GetReceivedDateTime),
                       "01/02/2024 10:11:12", 1, "01/02/2024 10:11:12"},
        TextSetterCase{"received 18", QORD_TEXT_SETTER(SetReceivedDateTime, GetReceivedDateTime),
                       "01/02/2024 10:11:1", 0, ""},
        TextSetterCase{"option root cut", QORD_TEXT_SETTER(SetOptionRoot, GetOptionRoot), "ABCDEFGHIJ", 1, "ABCDEFG"},
        TextSetterCase{"expiry cut", QORD_TEXT_SETTER(SetExpiry, GetExpiry), "0123456789AB", 1, "012345678"},
        TextSetterCase{"expiry empty ignored", QORD_TEXT_SETTER(SetExpiry, GetExpiry), "", 1, ""},
        TextSetterCase{"strike", QORD_TEXT_SETTER(SetStrike, GetStrike), "12.5", 1, "12.5000"},
        TextSetterCase{"strike empty ignored", QORD_TEXT_SETTER(SetStrike, GetStrike), "", 1, ""},
        // "%.04f" of 1e30 needs 36 characters: the strike stays as it was.
        TextSetterCase{"strike too large", QORD_TEXT_SETTER(SetStrike, GetStrike), "1e30", 1, ""},
        TextSetterCase{"strike 19 chars", QORD_TEXT_SETTER(SetStrike, GetStrike), "12345678901234", 1,
                       "12345678901234.0000"},
        TextSetterCase{"strike 20 chars", QORD_TEXT_SETTER(SetStrike, GetStrike), "123456789012345", 1, ""},
        TextSetterCase{"order time cut", QORD_TEXT_SETTER(SetOrderTime, GetOrderTime), "10:11:12XYZ", 1,
                       "10:11:12X"}),
    [](const auto& param) {
      // GoogleTest accepts letters, digits and underscores in a parameter name, and the names must
      // be unique within the suite. "symbol 47" becomes "symbol_47".
      std::string name = param.param.name;
      for (char& c : name) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

// The id is taken from the start of a longer text, so the copy stops after ten characters without
// looking for a separator. Leading spaces count and are kept: two spaces and eight digits fill the
// field. Until an id is set the field reads "?".
TEST(ExecutorOrderId, CopiesTenCharactersOfAPacketField) {
  CKXAutoTradingOrder order;
  EXPECT_STREQ(order.GetExecutorOrderId(), "?");
  order.SetExecutorOrderId("  12345678 00000001 rest of the packet");
  EXPECT_STREQ(order.GetExecutorOrderId(), "  12345678");
  order.SetExecutorOrderId("AB");  // a shorter text stops at its end
  EXPECT_STREQ(order.GetExecutorOrderId(), "AB");
}

// Setting the quantity also resets the display and remaining quantities. A display quantity above
// the order quantity is ignored, not reduced to it: 600 against 500 leaves 500.
TEST(Quantities, QuantitySetsDisplayAndRemaining) {
  CKXAutoTradingOrder order;
  order.SetQuantity(500);
  EXPECT_EQ(order.GetQuantity(), 500u);
  EXPECT_EQ(order.GetDisplayQuantity(), 500u);
  EXPECT_EQ(order.GetRemaining(), 500u);
  order.SetDisplayQuantity(600);
  EXPECT_EQ(order.GetDisplayQuantity(), 500u);
  order.SetDisplayQuantity(100);
  EXPECT_EQ(order.GetDisplayQuantity(), 100u);
  // The earlier display of 100 is lost here although it would still fit within 300. Callers must
  // therefore set the quantity first and the display quantity after it.
  order.SetQuantity(300);
  EXPECT_EQ(order.GetDisplayQuantity(), 300u);
}

// A key of zero would let a caller who passes 0 through the guarded setters, and the next test
// counts 0 among its wrong keys. The key must also stay the same, since callers may fetch it once
// and use it later.
TEST(AccessKey, IsNonZeroAndStable) {
  EXPECT_NE(InternalAccessKey(), 0u);
  EXPECT_EQ(InternalAccessKey(), InternalAccessKey());
}

TEST(AccessKey, GuardsRemainingAndCancelTick) {
  CKXAutoTradingOrder order;
  order.SetQuantity(100);
  const std::uint32_t key = InternalAccessKey();
  // None of these can equal the key: it is not zero, adding one changes it even if it wraps, and
  // flipping the top bit changes it too. A refused call gives no result, so the unchanged values
  // are the evidence.
  for (std::uint32_t wrong : {0u, key + 1, key ^ 0x80000000u}) {
    order.SetRemaining(7, wrong);
    EXPECT_EQ(order.GetRemaining(), 100u);
    order.StampCancelTime(wrong);
    EXPECT_EQ(order.GetCancelTick(), 0u);
  }
  order.SetRemaining(7, key);
  EXPECT_EQ(order.GetRemaining(), 7u);
  order.StampCancelTime(key);
  // Tick 0 stands for an order whose cancel has not been stamped, so a stamp must differ from 0.
  const std::uint32_t first = order.GetCancelTick();
  EXPECT_NE(first, 0u);
  order.StampCancelTime(key);  // only the first cancel is stamped
  EXPECT_EQ(order.GetCancelTick(), first);
}

// A fresh order already reads 0, so the loop alone cannot show whether 0 was stored or ignored.
// Passing 0 again after 3 settles it: the type stays 3.
TEST(SmallSetters, AccountTypeAndSolicited) {
  CKXAutoTradingOrder order;
  for (int type : {0, 5, -1}) {
    order.SetAccountType(type);
    EXPECT_EQ(order.GetAccountType(), 0) << type;
  }
  order.SetAccountType(3);
  EXPECT_EQ(order.GetAccountType(), 3);
  order.SetAccountType(0);
  EXPECT_EQ(order.GetAccountType(), 3);

  EXPECT_EQ(order.GetSolicited(), ' ');
  // Values other than 'Y' and 'N', such as this one, are dropped, and the blank of a fresh order
  // stays.
  order.SetSolicited('X');
  EXPECT_EQ(order.GetSolicited(), ' ');
  order.SetSolicited('Y');
  EXPECT_EQ(order.GetSolicited(), 'Y');
  order.SetSolicited('N');
  EXPECT_EQ(order.GetSolicited(), 'N');
}

// The constructor fills in the time as eight characters with colons at positions 2 and 5. An order
// built directly, not through a manager, has no log owner.
TEST(Construction, StampsOrderTime) {
  CKXAutoTradingOrder order;
  const std::string time = order.GetOrderTime();
  ASSERT_EQ(time.size(), 8u);
  EXPECT_EQ(time[2], ':');
  EXPECT_EQ(time[5], ':');
  EXPECT_EQ(order.IsActivated(), 0u);
  EXPECT_EQ(order.LogOwner(), nullptr);
}

// A fully filled order as the manager holds it.
void FillOrder(CKXAutoTradingOrder& order) {
  order.SetClientId("00000042");
  order.SetOrderType("SL");
  order.SetStopPrice("11");
  order.SetOrderTime("09:30:01");
  order.SetExecutorOrderId("EX12345678");
  order.SetReplacedExecutorOrderId("EX00000001");
  order.SetReplacedClientId("00000041");
  order.SetContra("MLCO");
  order.SetNetwork("BTRD");
  order.SetSide('s');
  order.SetSymbol("MSFT");
  // This must come before the remaining and display quantities, because it resets both to 300. The
  // values 120 and 100 differ from it, so a copy that derived them from the quantity would be
  // noticed.
  order.SetQuantity(300);
  order.SetRemaining(120, InternalAccessKey());
  order.SetPrice("12.5");
  order.SetTimeInForce(99999);
  order.SetDisplayQuantity(100);
  order.SetExecutorTypeCode('4');
  order.SetSendStarted(1);
  order.StampCancelTime(InternalAccessKey());
  order.SetOnBehalfOf("ACC001");
  order.SetAccountType(2);
  order.SetSolicited('Y');
  order.SetOptionRoot("MSQ");
  order.SetPutCall('P');
  order.SetOpenClose('O');
  order.SetStrike("25");
  order.SetExpiry("012025");
  order.SetReceivedDateTime("01/02/2024 10:11:12");
  order.SetActivated(1);
}

// The copy carries the order's data but starts a life of its own: it is not activated even though
// the source is, and its received time is empty. Code that needs either must set it on the copy.
TEST(CopyConstructor, CopiesFieldsButNotActivationOrReceivedTime) {
  CKXAutoTradingOrder source;
  FillOrder(source);
  const CKXAutoTradingOrder copy(source);
  EXPECT_STREQ(copy.GetClientId(), "00000042");
  EXPECT_STREQ(copy.GetOrderType(), "SL");
  EXPECT_STREQ(copy.GetStopPrice(), "11.00");
  EXPECT_STREQ(copy.GetOrderTime(), "09:30:01");
  EXPECT_STREQ(copy.GetExecutorOrderId(), "EX12345678");
  EXPECT_STREQ(copy.GetReplacedExecutorOrderId(), "EX00000001");
  EXPECT_STREQ(copy.GetReplacedClientId(), "00000041");
  EXPECT_STREQ(copy.GetContra(), "MLCO");
  EXPECT_STREQ(copy.GetNetwork(), "BTRD");
  EXPECT_EQ(copy.GetSide(), 's');
  EXPECT_STREQ(copy.GetSymbol(), "MSFT");
  EXPECT_EQ(copy.GetQuantity(), 300u);
  EXPECT_EQ(copy.GetRemaining(), 120u);
  EXPECT_STREQ(copy.GetPrice(), "12.5");
  std::int32_t whole = 0, fraction = 0;
  copy.GetPriceParts(whole, fraction);
  EXPECT_EQ(whole, 12);
  EXPECT_EQ(fraction, 5000);
  EXPECT_EQ(copy.GetTimeInForce(), 99999u);
  EXPECT_EQ(copy.GetDisplayQuantity(), 100u);
  EXPECT_EQ(copy.GetExecutorTypeCode(), '4');
  EXPECT_EQ(copy.GetSendStarted(), 1u);
  // The tick comes from the clock, so it is compared with the source and not with a fixed number.
  EXPECT_EQ(copy.GetCancelTick(), source.GetCancelTick());
  EXPECT_STREQ(copy.GetOnBehalfOf(), "ACC001");
  EXPECT_EQ(copy.GetAccountType(), 2);
  EXPECT_EQ(copy.GetSolicited(), 'Y');
  EXPECT_STREQ(copy.GetOptionRoot(), "MSQ");
  EXPECT_EQ(copy.GetPutCall(), 'P');
  EXPECT_EQ(copy.GetOpenClose(), 'O');
  EXPECT_STREQ(copy.GetStrike(), "25.0000");
  EXPECT_STREQ(copy.GetExpiry(), "012025");
  EXPECT_EQ(copy.IsActivated(), 0u);
  EXPECT_STREQ(copy.GetReceivedDateTime(), "");
  // Each order needs its own record, or a later change to the source would show through in the
  // copy.
  EXPECT_NE(&copy.Record(), &source.Record());
}

// The stop price setter adds ".00" to a number without a point, so sending an unset stop price
// through it while copying could turn "no stop" into a price. The "?" of an unset executor id must
// survive the copy as well.
TEST(CopyConstructor, KeepsAnEmptyStopPriceEmpty) {
  CKXAutoTradingOrder source;
  source.SetClientId("1");
  const CKXAutoTradingOrder copy(source);
  EXPECT_STREQ(copy.GetStopPrice(), "");
  EXPECT_STREQ(copy.GetExecutorOrderId(), "?");
}

TEST(CopyConstructor, LogsTheCopyAndTheDestructionWithALogOwner) {
  testenv::InitedManager manager;
  ASSERT_EQ(manager.inited, 1);
  CKXAutoTradingOrder* made = manager.handle.CreateOrderObject(nullptr);
  ASSERT_NE(made, nullptr);
  char created[200];
  char destroyed[200];
  {
    // The inner block ends the copy's life before the log is read, so that the destructor's line
    // is in it. The expected texts are built inside the block because they need the addresses of
    // the living copy and its record.
    CKXAutoTradingOrder copy(*made);
    // The copy takes over the log owner of its source. Without one there would be no manager to
    // write the two lines to.
    EXPECT_EQ(copy.LogOwner(), &manager.impl());
    std::snprintf(created, sizeof created, "CKXAutoTradingOrder New Order 00000001 %p(%p) from %p(%p)\n",
                  static_cast<const void*>(&copy), static_cast<const void*>(&copy.Record()),
                  static_cast<const void*>(made), static_cast<const void*>(&made->Record()));
    std::snprintf(destroyed, sizeof destroyed, "~CKXAutoTradingOrder Order 00000001 %p(%p)\n",
                  static_cast<const void*>(&copy), static_cast<const void*>(&copy.Record()));
  }
  const std::string log = manager.LogText();
  EXPECT_TRUE(testenv::Contains(log, created)) << log;
  EXPECT_TRUE(testenv::Contains(log, destroyed)) << log;
}

}  // namespace
