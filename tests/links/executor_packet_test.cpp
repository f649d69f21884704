// The executor packets byte for byte: the new-order packet and every row of
// the order type table, the option and long-symbol extensions, bid and ask
// placement, the cancel packet and the replaced executor id letter coding.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "executor_test_desk.h"
#include "links/executor_packet.h"

namespace {

using executor_test::ExecutorDesk;
using executor_test::FixedLine;
using executor_test::OrderSpec;

// The new-order packet's defaults, from the table: blanks, the dots, 'Y' at
// 100, "ANY", customer code 'A', the zero stop price and trailer, CR LF.
FixedLine DefaultNewOrder() {
  // The 160 bytes include the CR LF at 158 and 159, so the extensions checked by the long-symbol
  // and option tests start at 158, where a plain packet has its line end.
  FixedLine line(160);
  line.Put(51, ".").Put(111, ".").Put(120, ".").Put(143, ".").Put(153, ".");
  line.Put(100, "Y").Put(90, "ANY").Put(106, "A");
  // Two halves of four zeros around the dot at 143 make the stop price, and two around the dot at
  // 153 the trailer. Position 148 between them stays blank for the order type code.
  line.Put(139, "0000").Put(144, "0000").Put(149, "0000").Put(154, "0000");
  return line.End();
}

// gtest makes a new fixture for each test, so each starts with its own desk, and the first order
// made there has the client id that LimitBuyPacket expects. Build turns a refusal into "", which
// lets refusals and packets be compared in the same way.
class ExecutorPacketTest : public ::testing::Test {
 protected:
  // The packet built for the order, or "" when nothing was built.
  std::string Build(CKXAutoTradingOrder* order, int type = 1, std::uint32_t key = InternalAccessKey()) {
    char buffer[executor_packet::kBufferSize];
    int length = 0;
    if (BuildExecutorPacket(&desk_.Impl(), order, type, buffer, length, key) == 0) return {};
    // The string takes the reported length instead of stopping at a terminator, so a stray NUL or
    // a wrong length shows up in the comparisons.
    return std::string(buffer, static_cast<std::size_t>(length));
  }

  // The packet of a limit buy of 100 IBM at 12.5 on ARCA for the desk's
  // first order, client id 00000001, with IBM quoted 99.90 / 100.10.
  FixedLine LimitBuyPacket() {
    // The Puts overwrite the defaults, so their order matters: the nine blanks at 139 have to come
    // last to wipe both zero halves of the stop price and the dot at 143.
    FixedLine line = DefaultNewOrder();
    line.Put(0, "  00000001").Put(10, " ").Put(11, " 00000001").Put(20, "BROKER").Put(26, "IBM   ");
    // Numbers are right-justified with blanks: 100 shares fill 32-40 and the whole part 12 fills
    // 42-50. The fraction is left-justified with zeros, so .5 fills 52-61 as 5000000000.
    line.Put(32, "      100").Put(41, "B").Put(42, "       12").Put(52, "5000000000");
    line.Put(62, "ARCA").Put(66, "NITE").Put(82, "C00001").Put(93, " 3600");
    line.Put(99, "Y").Put(101, "    0");
    // Each quote has four places before its dot and four after: 99.90 becomes "  99" at 107 and
    // "90  " at 112, and 100.10 is split the same way around the dot at 120.
    line.Put(107, "  99").Put(112, "90  ").Put(116, " 100").Put(121, "10  ").Put(125, "HVPT");
    line.Put(139, "         ");  // a limit order carries no stop price
    return line;
  }

  ExecutorDesk desk_;
};

TEST_F(ExecutorPacketTest, LimitBuyMatchesTheTableByteForByte) {
  CKXAutoTradingOrder* order = desk_.MakeOrder();
  EXPECT_EQ(Build(order), LimitBuyPacket().Bytes());
  // Building also writes the type code back into the order, so this is read after the build.
  EXPECT_EQ(order->GetExecutorTypeCode(), ' ');
}

TEST_F(ExecutorPacketTest, SidesAndTheSellMark) {
  struct Case {
    char side;
    const char* sellMark;
    const char* wire;
  };
  // Of these sides only 's' changes its letter, to 'T'; the reply side turns 'T' back into 's'.
  // The mark at position 10 is 'Y' for the three sides that are not a buy.
  for (const Case& c : {Case{'B', " ", "B"}, Case{'S', "Y", "S"}, Case{'s', "Y", "T"}, Case{'E', "Y", "E"}}) {
    OrderSpec shape;
    shape.side = c.side;
    const std::string packet = Build(desk_.MakeOrder(shape));
    // substr throws when its start lies past the end, so a refused order has to stop here, at the
    // size check, and not in an exception further down.
    ASSERT_EQ(packet.size(), 160u);
    EXPECT_EQ(packet.substr(10, 1), c.sellMark) << c.side;
    EXPECT_EQ(packet.substr(41, 1), c.wire) << c.side;
  }
}

TEST_F(ExecutorPacketTest, PricesTravelAsWholeAndFraction) {
  struct Case {
    const char* price;
    const char* whole;
    const char* fraction;
  };
  // The fraction is filled with zeros on the right, so the leading zero of 12.05 survives as
  // 0500000000. A whole price gets ten zeros, and "MKT" travels as a price of zero.
  for (const Case& c : {Case{"MKT", "        0", "0000000000"}, Case{"12", "       12", "0000000000"},
                        Case{"12.05", "       12", "0500000000"}, Case{"0.1234", "        0", "1234000000"},
                        Case{"123456.789", "   123456", "7890000000"}}) {
    OrderSpec shape;
    shape.price = c.price;
    const std::string packet = Build(desk_.MakeOrder(shape));
    ASSERT_EQ(packet.size(), 160u) << c.price;
    EXPECT_EQ(packet.substr(42, 9), c.whole) << c.price;
    EXPECT_EQ(packet.substr(51, 1), ".");
    EXPECT_EQ(packet.substr(52, 10), c.fraction) << c.price;
  }
}

TEST_F(ExecutorPacketTest, AccountReserveAndHiddenShares) {
  OrderSpec cash;
  cash.accountType = 1;
  cash.quantity = 500;
  CKXAutoTradingOrder* order = desk_.MakeOrder(cash);
  // The hidden part is the quantity less the displayed shares: 500 - 100 gives the 400 expected at
  // 101-105.
  order->SetDisplayQuantity(100);
  order->SetSolicited('Y');
  std::string packet = Build(order);
  EXPECT_EQ(packet.substr(88, 1), "1");  // IRA or CASH
  EXPECT_EQ(packet.substr(89, 1), "Y");
  EXPECT_EQ(packet.substr(99, 1), "Y");
  EXPECT_EQ(packet.substr(101, 5), "  400");

  // A display quantity of 0 does not hide all 500 shares: the mark at 99 turns to 'N' and the
  // hidden count is 0. The same order is built twice, so the packet has to follow the order's
  // present values.
  order->SetDisplayQuantity(0);
  packet = Build(order);
  EXPECT_EQ(packet.substr(99, 1), "N");
  EXPECT_EQ(packet.substr(101, 5), "    0");

  OrderSpec margin;
  margin.accountType = 3;
  EXPECT_EQ(Build(desk_.MakeOrder(margin)).substr(88, 1), " ");
}

TEST_F(ExecutorPacketTest, CaesSendsZeroTimeInForce) {
  OrderSpec shape;
  // CAES replaces the usual " 3600" with zeros, but the order type is applied over the network's
  // value, so LOO still sends 99999.
  shape.network = "CAES";
  EXPECT_EQ(Build(desk_.MakeOrder(shape)).substr(93, 5), "00000");
  shape.orderType = "LOO";  // the order type table wins
  EXPECT_EQ(Build(desk_.MakeOrder(shape)).substr(93, 5), "99999");
}

// One row of the order type table.
struct TypeRow {
  const char* orderType;
  const char* symbol;
  char typeCode;              // 148 and the order's executorTypeCode
  const char* stop;           // 139-147
  const char* qualifier;      // 72-81
  const char* priceQualifier; // 90-92
  const char* timeInForce;    // 93-97
  const char* networkContra;  // 62-69 afterwards
};

// gtest finds this overload through the namespace of TypeRow and uses it to name the failing row;
// without it the struct would be printed as raw bytes.
void PrintTo(const TypeRow& row, std::ostream* out) { *out << "'" << row.orderType << "' " << row.symbol; }

// Both bases are needed: the fixture gives Build and the desk, the interface gives GetParam for
// each row.
class OrderTypeTableTest : public ExecutorPacketTest, public ::testing::WithParamInterface<TypeRow> {};

TEST_P(OrderTypeTableTest, FillsItsPositions) {
  const TypeRow& row = GetParam();
  OrderSpec shape;
  shape.orderType = row.orderType;
  shape.symbol = row.symbol;
  CKXAutoTradingOrder* order = desk_.MakeOrder(shape);
  // Each row gets a stop price, so a blank or zero stop field in the table comes from the order
  // type and not from an order without a stop.
  order->SetStopPrice("12.25");
  const std::string packet = Build(order);
  ASSERT_FALSE(packet.empty());
  EXPECT_EQ(packet[148], row.typeCode);
  EXPECT_EQ(order->GetExecutorTypeCode(), row.typeCode);
  EXPECT_EQ(packet.substr(139, 9), row.stop);
  EXPECT_EQ(packet.substr(72, 10), row.qualifier);
  EXPECT_EQ(packet.substr(90, 3), row.priceQualifier);
  EXPECT_EQ(packet.substr(93, 5), row.timeInForce);
  EXPECT_EQ(packet.substr(62, 8), row.networkContra);
  // The packet and the order must agree afterwards: for SL on IBM the build rewrites the order's
  // own network and contra to SIZE and STOP, not just the bytes sent.
  EXPECT_EQ(std::string(order->GetNetwork()) + order->GetContra(), row.networkContra);
  EXPECT_EQ(packet.substr(149, 9), "0000.0000");
}

// SL splits on the symbol: IBM is rerouted and gets qualifiers, while "!IBMF" gives the same
// fields as GSL. An empty or unknown type falls back to a blank code with a zero stop price,
// unlike LO, whose stop field is blank.
INSTANTIATE_TEST_SUITE_P(
    Rows, OrderTypeTableTest,
    ::testing::Values(TypeRow{"LO", "IBM", ' ', "         ", "          ", "ANY", " 3600", "ARCANITE"},
                      TypeRow{"GLO", "IBM", ' ', "         ", "          ", "ANY", " 3600", "ARCANITE"},
                      TypeRow{"SO", "IBM", '3', "0000.0000", "          ", "ANY", " 3600", "ARCANITE"},
                      TypeRow{"GSO", "IBM", '3', "0000.0000", "          ", "ANY", " 3600", "ARCANITE"},
                      TypeRow{"LOO", "IBM", '6', "         ", "[O]       ", "LNY", "99999", "ARCANITE"},
                      TypeRow{"MOO", "IBM", '6', "         ", "[O]       ", "MNY", "99999", "ARCANITE"},
                      TypeRow{"MOC", "IBM", '5', "         ", "[M]       ", "MNY", "99999", "ARCANITE"},
                      TypeRow{"LOC", "IBM", 'B', "         ", "[M]       ", "LNY", "99999", "ARCANITE"},
                      TypeRow{"SL", "IBM", '4', "0012.2500", "[LX][X]   ", "LNY", "99999", "SIZESTOP"},
                      TypeRow{"SL", "!IBMF", '4', "0012.2500", "          ", "ANY", " 3600", "ARCANITE"},
                      TypeRow{"GSL", "IBM", '4', "0012.2500", "          ", "ANY", " 3600", "ARCANITE"},
                      TypeRow{"", "IBM", ' ', "0000.0000", "          ", "ANY", " 3600", "ARCANITE"},
                      TypeRow{"XYZ", "IBM", ' ', "0000.0000", "          ", "ANY", " 3600", "ARCANITE"}));

TEST_F(ExecutorPacketTest, StopPriceDigits) {
  struct Case {
    const char* stop;
    const char* field;
  };
  // The field holds four digits on each side of the dot, and what does not fit is cut, not
  // rounded: 12.345678 ends in 3456, and 12345.5 loses its fifth whole digit and becomes
  // 1234.5000.
  for (const Case& c : {Case{"5", "0005.0000"}, Case{".5", "0000.5000"}, Case{"12.345678", "0012.3456"},
                        Case{"", "0000.0000"}, Case{"12345.5", "1234.5000"}}) {
    OrderSpec shape;
    shape.orderType = "GSL";
    CKXAutoTradingOrder* order = desk_.MakeOrder(shape);
    order->SetStopPrice(c.stop);
    EXPECT_EQ(Build(order).substr(139, 9), c.field) << c.stop;
  }
}

TEST_F(ExecutorPacketTest, StopOrderPriceTravelsInThePriceField) {
  OrderSpec shape;
  shape.orderType = "SO";
  shape.price = "11.75";  // a stop order's price holds its stop
  const std::string packet = Build(desk_.MakeOrder(shape));
  EXPECT_EQ(packet.substr(42, 20), "       11.7500000000");
  // Ten characters are compared, so the zero stop price at 139-147 and the type code '3' at 148
  // are checked together.
  EXPECT_EQ(packet.substr(139, 10), "0000.00003");
}

TEST_F(ExecutorPacketTest, BidAndAskPlacement) {
  struct Case {
    const char* quote;
    const char* field;  // 107-115 for the bid, the '.' at 111
  };
  // The dot stays at 111 whatever the quote. At least two decimals are written and at most four
  // kept, so 7 gives 7.00 and 1.23456 gives 1.2345. Five whole digits do not fit the four places,
  // and 12345.67 then leaves both halves blank instead of sending a shortened price.
  for (const Case& c : {Case{"99.90", "  99.90  "}, Case{"7", "   7.00  "}, Case{"", "    .00  "},
                        Case{"1.23456", "   1.2345"}, Case{"1234.5", "1234.5   "}, Case{"12345.67", "    .    "},
                        Case{"-1", "  -1.00  "}}) {
    // Bid and ask get the same text, so one expected field serves for both positions.
    desk_.quotes_->Set("IBM", {c.quote, c.quote, 'N', "", 100.0, 1, "", ""});
    const std::string packet = Build(desk_.MakeOrder());
    EXPECT_EQ(packet.substr(107, 9), c.field) << "bid " << c.quote;
    EXPECT_EQ(packet.substr(116, 9), c.field) << "ask " << c.quote;
  }
  desk_.quotes_->Remove("IBM");  // no quote at all
  EXPECT_EQ(Build(desk_.MakeOrder()).substr(107, 18), "    .00      .00  ");
}

// An 'S', twelve symbol places and CR LF take the place of the plain line end at 158, which gives
// 158 + 1 + 12 + 2 = 173 bytes. The six-character field at 26 is left blank, so the symbol is not
// sent there cut short.
TEST_F(ExecutorPacketTest, LongSymbolExtension) {
  OrderSpec shape;
  shape.symbol = "ABCDEFG";
  std::string packet = Build(desk_.MakeOrder(shape));
  ASSERT_EQ(packet.size(), 173u);
  EXPECT_EQ(packet.substr(26, 6), "      ");
  EXPECT_EQ(packet.substr(158), "SABCDEFG     \r\n");

  shape.symbol = "ABCDEFGHIJKLMNOP";  // cut at 12
  packet = Build(desk_.MakeOrder(shape));
  EXPECT_EQ(packet.substr(158), "SABCDEFGHIJKL\r\n");

  shape.symbol = "ABCDEF";  // six characters fit elsewhere
  EXPECT_EQ(Build(desk_.MakeOrder(shape)).substr(26, 6), "ABCDEF");
  EXPECT_EQ(Build(desk_.MakeOrder(shape)).size(), 160u);
}

TEST_F(ExecutorPacketTest, EssxStarForm) {
  OrderSpec shape;
  shape.network = "ESSX";
  // The star uses one of the six places, so only five characters of the symbol fit at 26. That is
  // why six characters already need the extension here, while on other networks they do not.
  shape.symbol = "ABCDEF";  // exactly six on ESSX: star form and the extension
  std::string packet = Build(desk_.MakeOrder(shape));
  ASSERT_EQ(packet.size(), 173u);
  EXPECT_EQ(packet.substr(26, 6), "*ABCDE");
  EXPECT_EQ(packet.substr(158), "SABCDEF      \r\n");

  shape.symbol = "IBM";
  packet = Build(desk_.MakeOrder(shape));
  ASSERT_EQ(packet.size(), 160u);
  EXPECT_EQ(packet.substr(26, 6), "*IBM  ");
}

TEST_F(ExecutorPacketTest, OptionExtension) {
  OrderSpec shape;
  shape.symbol = "!IBM  240621C00150000+EXTRALONGSYMBOLTEXT";
  shape.side = 'S';
  CKXAutoTradingOrder* order = desk_.MakeOrder(shape);
  order->SetOptionRoot("IBM");
  order->SetPutCall('C');
  order->SetOpenClose('O');
  order->SetStrike("150");
  order->SetExpiry("062124");
  const std::string packet = Build(order);
  ASSERT_EQ(packet.size(), 221u);
  EXPECT_EQ(packet.substr(26, 6), "      ");
  // The offsets count from packet position 158: 61 bytes of fields and CR LF make 63, and 158 + 63
  // = 221. The symbol has 41 characters and is cut to the 32 places at 29-60, and the strike 150
  // is written with four decimals. No 'S' extension is added, although the symbol is longer than
  // six.
  FixedLine extension(63);
  extension.Put(0, "O").Put(1, "IBM     ").Put(9, "C").Put(10, "O").Put(11, "150.0000    ").Put(23, "062124");
  extension.Put(29, std::string(shape.symbol).substr(0, 32));
  EXPECT_EQ(packet.substr(158), extension.End().Bytes());
}

TEST_F(ExecutorPacketTest, OutsideBrokerModeTheAccountStaysBlank) {
  // Build is tied to the fixture's desk, so this test makes a second desk and calls the builder
  // itself.
  ExecutorDesk normal(nullptr, /*brokerMode=*/false);
  CKXAutoTradingOrder* order = normal.MakeOrder();
  char buffer[executor_packet::kBufferSize];
  int length = 0;
  ASSERT_EQ(BuildExecutorPacket(&normal.Impl(), order, 1, buffer, length, InternalAccessKey()), 1);
  EXPECT_EQ(std::string(buffer + 82, 6), "      ");
}

TEST_F(ExecutorPacketTest, FirmIdMustBeFourCharacters) {
  // Three characters are refused just as the log text's "Blank" would suggest for none: no packet
  // comes out, and the reason is the last entry logged under EJ.
  desk_.Impl().SetFirmId("ABC");
  EXPECT_EQ(Build(desk_.MakeOrder()), "");
  EXPECT_TRUE(desk_.Logged("InitPacketFail Blank FirmID"));
  EXPECT_EQ(executor_test::LogTextsTagged(desk_.LogText(), "EJ").back(), "InitPacketFail Blank FirmID");
}

TEST_F(ExecutorPacketTest, CancelPacket) {
  CKXAutoTradingOrder* order = desk_.MakeOrder();
  order->SetExecutorOrderId("1000000001");
  FixedLine expected(102);
  // The second copy is "%9s": a ten-character id runs on to position 19.
  expected.Put(0, "1000000001").Put(10, "1000000001").Put(40, "0X").Put(62, "ARCA");
  EXPECT_EQ(Build(order, 2), expected.End().Bytes());

  // A shorter id shows the two widths: seven characters get three blanks in the ten places at 0
  // and two blanks in the nine places at 10.
  order->SetExecutorOrderId("1234567");
  FixedLine shortId(102);
  shortId.Put(0, "   1234567").Put(10, "  1234567").Put(40, "0X").Put(62, "ARCA");
  EXPECT_EQ(Build(order, 2), shortId.End().Bytes());
}

TEST_F(ExecutorPacketTest, ReplacedExecutorIdLetterCoding) {
  struct Case {
    const char* id;
    const char* field;
  };
  // The id is right-justified in ten places, and places 2-5 then turn from digits into letters, 0
  // standing at 'A': 3456 becomes DEFG. With eight characters those places hold 1234 and give
  // BCDE. Seven characters or none are sent without letters.
  for (const Case& c : {Case{"1234567890", "12DEFG7890"}, Case{"12345678", "  BCDE5678"}, Case{"1234567", "   1234567"},
                        Case{"", "          "}}) {
    OrderSpec shape;
    shape.network = "BTRD";
    CKXAutoTradingOrder* order = desk_.MakeOrder(shape);
    order->SetReplacedExecutorOrderId(c.id);
    const std::string packet = Build(order, 3);
    ASSERT_EQ(packet.size(), 160u);
    EXPECT_EQ(packet.substr(129, 10), c.field) << c.id;
  }
}

TEST_F(ExecutorPacketTest, NothingWithoutTheKeyOrForTypeZero) {
  CKXAutoTradingOrder* order = desk_.MakeOrder();
  // Type 0 builds nothing but leaves trading enabled, unlike the wrong key below.
  EXPECT_EQ(Build(order, 0), "");
  EXPECT_EQ(desk_.Impl().tradingEnabled_.load(), 1);

  // With a link installed the desk can send orders, so the zeros checked afterwards must come from
  // the refused key and not from a desk that was never ready.
  desk_.Impl().InstallExecutorLink(std::make_shared<fakes::FakeExecutorLink>());
  ASSERT_TRUE(desk_.Impl().CanSendOrders());
  EXPECT_EQ(Build(order, 1, InternalAccessKey() + 1), "");
  EXPECT_EQ(desk_.Impl().tradingEnabled_.load(), 0);
  EXPECT_EQ(desk_.Impl().canSendOrders_.load(), 0);
}

}  // namespace
