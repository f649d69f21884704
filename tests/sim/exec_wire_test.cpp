// The stand-in executor's reading of the desk's packets and its reply
// lines, byte for byte against the wire layout.
#include <gtest/gtest.h>

#include "sim/exec_wire.h"
#include "exec_test_support.h"

namespace {

using exec_test::At;

TEST(ExecWireClassify, KindsByLengthAndMarker) {
  struct Case {
    std::string packet;
    sim::PacketKind kind;
  };
  exec_test::Order option;
  option.symbol = "!IBM  240119C00150000";
  exec_test::Order long_symbol;
  long_symbol.symbol = "BRKA.PR";
  // Still as long as a plain order but without the final LF, so length alone must not be enough to
  // classify it.
  std::string no_line_end = exec_test::OrderPacket({});
  no_line_end.back() = ' ';
  std::string cancel_without_marker = exec_test::CancelPacket("1000000001");
  cancel_without_marker.replace(40, 2, "  ");
  std::string option_without_marker = exec_test::OrderPacket(option);
  // Position 158 holds the extension marker, 'O' for an option. The length still fits an option
  // order, so only the marker can give this packet away.
  option_without_marker[158] = 'X';
  const Case cases[] = {
      {exec_test::LogonPacket("BROKR1", "secret"), sim::PacketKind::kLogon},
      {exec_test::LogoutPacket("BROKR1"), sim::PacketKind::kLogout},
      {exec_test::OrderPacket({}), sim::PacketKind::kNewOrder},
      {exec_test::OrderPacket(option), sim::PacketKind::kNewOrder},
      {exec_test::OrderPacket(long_symbol), sim::PacketKind::kNewOrder},
      {exec_test::CancelPacket("1000000001"), sim::PacketKind::kCancel},
      {no_line_end, sim::PacketKind::kUnknown},
      {cancel_without_marker, sim::PacketKind::kUnknown},
      {option_without_marker, sim::PacketKind::kUnknown},
      {"HELLO\r\n", sim::PacketKind::kUnknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sim::ClassifyPacket(c.packet), c.kind) << c.packet;
  }
}

TEST(ExecWireParse, LogonFields) {
  // The blank inside the password must survive, so trimming may only touch the padding at the ends
  // of the field.
  const sim::LogonPacket logon = sim::ParseLogon(exec_test::LogonPacket("BROKR1", "pass word", 'Y'));
  EXPECT_EQ(logon.login_id, "BROKR1");
  EXPECT_EQ(logon.password, "pass word");
  EXPECT_EQ(logon.auto_cancel, 'Y');
  EXPECT_EQ(logon.source_code, "BO");
  EXPECT_EQ(logon.version, "1.30.24");
}

TEST(ExecWireParse, LimitBuyFields) {
  const sim::OrderPacket order = sim::ParseOrder(exec_test::OrderPacket({}));
  EXPECT_EQ(order.client_id, "00000007");
  EXPECT_EQ(order.client_id_copy, "00000007");
  EXPECT_EQ(order.sell_mark, ' ');
  EXPECT_EQ(order.login_id, "BROKR1");
  EXPECT_EQ(order.symbol_field, "IBM   ");
  EXPECT_EQ(order.symbol, "IBM");
  EXPECT_EQ(order.quantity, 100);
  EXPECT_EQ(order.side, 'B');
  // The wire carries ten decimals, "5000000000" for the default 12.5. Reading drops trailing zeros
  // but keeps at least two decimals.
  EXPECT_EQ(order.price, "12.50");
  EXPECT_EQ(order.network, "ARCA");
  EXPECT_EQ(order.price_qualifier, "ANY");
  EXPECT_EQ(order.time_in_force, "99999");
  EXPECT_EQ(order.customer_code, 'A');
  // The builder writes no bid, only the decimal point of its field, and that point is what reads
  // back.
  EXPECT_EQ(order.bid, ".");
  EXPECT_EQ(order.firm_id, "HALV");
  EXPECT_EQ(order.replaced_executor_order_id, "");
  EXPECT_EQ(order.type_code, ' ');
  EXPECT_EQ(order.extension, ' ');
  EXPECT_FALSE(order.option.has_value());
  // A blank replaced id is what sets a plain new order apart from a cancel/replace.
  EXPECT_FALSE(order.IsReplace());
}

TEST(ExecWireParse, PricesAndSides) {
  struct Case {
    std::string price;
    char side;
    std::string read_price;
  };
  // These cover a market order sent as zero, a whole number without a point, and a fraction longer
  // than two digits. "1.23456789" travels as "2345678900" after the point and loses only the two
  // padding zeros.
  const Case cases[] = {
      {"MKT", 'B', "0.00"}, {"12.25", 'S', "12.25"}, {"0.5", 's', "0.50"},
      {"7", 'E', "7.00"},   {"1.23456789", 'B', "1.23456789"},
  };
  for (const Case& c : cases) {
    exec_test::Order order;
    order.price = c.price;
    order.side = c.side;
    const sim::OrderPacket parsed = sim::ParseOrder(exec_test::OrderPacket(order));
    EXPECT_EQ(parsed.price, c.read_price) << c.price;
    // The lower-case 's' exists only in the test's Order; the builder writes it as 'T', and the
    // parser hands on the wire letter.
    EXPECT_EQ(parsed.side, c.side == 's' ? 'T' : c.side);
    EXPECT_EQ(parsed.sell_mark, c.side == 'B' ? ' ' : 'Y');
  }
}

TEST(ExecWireParse, OptionExtension) {
  exec_test::Order order;
  order.symbol = "!IBM  240119C00150000";
  order.option_root = "IBM";
  // P disagrees with the C inside the symbol, so the check below shows that put_call is read from
  // its own field and not taken from the symbol.
  order.put_call = 'P';
  order.open_close = 'C';
  order.strike = "150.00";
  order.expiry = "011924";
  const std::string packet = exec_test::OrderPacket(order);
  ASSERT_EQ(packet.size(), sim::kOptionOrderPacketSize);
  const sim::OrderPacket parsed = sim::ParseOrder(packet);
  ASSERT_TRUE(parsed.option.has_value());
  EXPECT_EQ(parsed.extension, 'O');
  EXPECT_EQ(parsed.option->root, "IBM");
  EXPECT_EQ(parsed.option->put_call, 'P');
  EXPECT_EQ(parsed.option->open_close, 'C');
  EXPECT_EQ(parsed.option->strike, "150.00");
  EXPECT_EQ(parsed.option->expiry, "011924");
  EXPECT_EQ(parsed.option->symbol, "!IBM  240119C00150000");
  // The symbol is too long for positions 26-31, which stay blank, so this value has to come from
  // the extension.
  EXPECT_EQ(parsed.symbol, "!IBM  240119C00150000");
}

TEST(ExecWireParse, LongSymbolAndStarForms) {
  struct Case {
    std::string symbol;
    std::string network;
    std::size_t size;
    std::string symbol_field;
  };
  // Six characters fit the plain field but not the starred one, so "ABCDEF" needs an extension on
  // ESSX and none on ARCA. "ABCDE" is the longest symbol that goes without one on ESSX.
  const Case cases[] = {
      {"BRKA.PR", "ARCA", sim::kLongSymbolOrderPacketSize, "      "},
      {"ABCDEF", "ESSX", sim::kLongSymbolOrderPacketSize, "*ABCDE"},
      {"ABCDE", "ESSX", sim::kNewOrderPacketSize, "*ABCDE"},
      {"ABCDEF", "ARCA", sim::kNewOrderPacketSize, "ABCDEF"},
  };
  for (const Case& c : cases) {
    exec_test::Order order;
    order.symbol = c.symbol;
    order.network = c.network;
    const std::string packet = exec_test::OrderPacket(order);
    ASSERT_EQ(packet.size(), c.size) << c.symbol;
    const sim::OrderPacket parsed = sim::ParseOrder(packet);
    EXPECT_EQ(parsed.symbol, c.symbol);
    EXPECT_EQ(parsed.symbol_field, c.symbol_field);
    EXPECT_EQ(parsed.long_symbol, c.size == sim::kLongSymbolOrderPacketSize ? c.symbol : "");
  }
}

TEST(ExecWireParse, ReplacedExecutorIdLetterCodeIsUndone) {
  struct Case {
    std::string id;
    std::string field;  // 129-138 as the desk writes it
  };
  // The letter code starts at eight digits. "98765432" fills 131-138 and has its first four digits
  // coded, while "7654321" begins at 132 and travels as plain digits.
  const Case cases[] = {
      {"1234567890", "12DEFG7890"},
      {"1000000001", "10AAAA0001"},
      {"98765432", "  JIHG5432"},
      {"7654321", "   7654321"},
  };
  for (const Case& c : cases) {
    exec_test::Order order;
    order.replaced_executor_order_id = c.id;
    const std::string packet = exec_test::OrderPacket(order);
    ASSERT_EQ(At(packet, 129, 138), c.field);
    const sim::OrderPacket parsed = sim::ParseOrder(packet);
    EXPECT_EQ(parsed.replaced_executor_order_id, c.id);
    EXPECT_TRUE(parsed.IsReplace());
  }
}

TEST(ExecWireParse, CancelTakesIdFromFirstField) {
  std::string packet = exec_test::CancelPacket("1000000042", "BTRD");
  // The desk's second copy is one position shorter; only 0-9 counts.
  const sim::CancelPacket cancel = sim::ParseCancel(packet);
  EXPECT_EQ(cancel.executor_order_id, "1000000042");
  // The copy is read from the nine positions 10-18, so the tenth digit, '2' at 19, is left out.
  // Matching an order by this copy would miss it.
  EXPECT_EQ(cancel.executor_order_id_copy, "100000004");
  EXPECT_EQ(cancel.network, "BTRD");
}

TEST(ExecWireDecimal, ParseAndCompare) {
  EXPECT_EQ(sim::ParseDecimal("12.5")->ToText(), "12.50");
  EXPECT_EQ(sim::ParseDecimal(".5")->ToText(), "0.50");
  EXPECT_EQ(sim::ParseDecimal("10")->ToText(), "10.00");
  EXPECT_EQ(sim::ParseDecimal("0010.0001")->ToText(), "10.0001");
  // Compared as text, "9.9999" would sort after "10"; the order must be numeric.
  EXPECT_LT(*sim::ParseDecimal("9.9999"), *sim::ParseDecimal("10"));
  // Trailing zeros must not count, or equal prices written differently would compare unequal.
  EXPECT_EQ(*sim::ParseDecimal("10.00"), *sim::ParseDecimal("10"));
  // Text with no digit, a sign, an inner blank, a second point or a trailing letter gives no
  // value, so callers must test the result before using it.
  for (const char* bad : {"", ".", "MKT", "1.2.3", "-1", "1 2", "12a"}) {
    EXPECT_FALSE(sim::ParseDecimal(bad).has_value()) << bad;
  }
}

TEST(ExecWireReply, EveryFieldAtItsPosition) {
  sim::ReplyFields fields;
  fields.executor_order_id = "1000000001";
  fields.client_id = "00000007";
  fields.symbol = "IBM";
  fields.shares = 250;
  fields.side = 'T';
  fields.price = "12.25";
  fields.network = "ARCA";
  fields.contra = "STOP";
  fields.status = "EXECUTED";
  fields.on_behalf_of = "C123";
  fields.text = "free text";
  const std::string line = sim::MakeReplyLine(fields);
  ASSERT_EQ(line.size(), sim::kReplyLineSize);
  // The expected line is laid out by hand from 132 blanks, so positions 70-71 and the other gaps
  // between fields are checked too.
  std::string expected(132, ' ');
  expected.replace(0, 10, "1000000001");
  expected.replace(11, 9, " 00000007");
  expected.replace(26, 6, "IBM   ");
  expected.replace(32, 9, "      250");
  expected[41] = 'T';
  // The whole part is right-justified in nine positions, the point falls on 51, and ten decimals
  // follow, which makes 20 characters.
  expected.replace(42, 20, "       12.2500000000");
  expected.replace(62, 4, "ARCA");
  expected.replace(66, 4, "STOP");
  expected.replace(72, 9, "EXECUTED ");
  expected.replace(82, 6, "  C123");
  expected.replace(100, 9, "free text");
  EXPECT_EQ(line, expected + "\r\n");
}

TEST(ExecWireReply, PriceForms) {
  struct Case {
    std::string price;
    std::string field;  // 42-61
  };
  // An empty price and "MKT" both come out as zero. A whole part is copied as given, so ".25"
  // leaves its positions blank where "0.5" shows a 0. The last case fills the field exactly: 9 + 1
  // + 10.
  const Case cases[] = {
      {"", "        0.0000000000"},    {"MKT", "        0.0000000000"},
      {"10", "       10.0000000000"},  {"0.5", "        0.5000000000"},
      {".25", "         .2500000000"}, {"123456789.1234567890", "123456789.1234567890"},
  };
  for (const Case& c : cases) {
    sim::ReplyFields fields;
    fields.price = c.price;
    EXPECT_EQ(At(sim::MakeReplyLine(fields), 42, 61), c.field) << c.price;
  }
}

TEST(ExecWireReply, LogonResponseAndHeartbeat) {
  const std::string logon = sim::MakeLogonResponse("EXEC42", "BROKR1");
  ASSERT_EQ(logon.size(), sim::kReplyLineSize);
  EXPECT_EQ(At(logon, 0, 4), "LOGON");
  EXPECT_EQ(At(logon, 20, 25), "BROKR1");
  // The executor id is right-justified in twelve positions, so the six characters of "EXEC42"
  // follow six blanks.
  EXPECT_EQ(At(logon, 100, 111), "      EXEC42");
  EXPECT_EQ(logon.substr(132), "\r\n");

  const std::string ping = sim::MakeHeartbeat();
  ASSERT_EQ(ping.size(), sim::kReplyLineSize);
  // 128 blanks, four letters and CR LF make 134 bytes, the same length as a reply line, so a
  // reader can treat both alike.
  EXPECT_EQ(ping, std::string(128, ' ') + "PING\r\n");
}

TEST(ExecWireReply, FieldsEchoAnOrder) {
  exec_test::Order order;
  order.network = "ESSX";
  order.symbol = "ABCDE";
  order.side = 's';
  const sim::OrderPacket parsed = sim::ParseOrder(exec_test::OrderPacket(order));
  // The reply is built from the parsed packet, so it repeats the wire forms: the symbol with its
  // star and 'T' for the side, with the price widened again from "12.50" to ten decimals.
  const std::string line = sim::MakeReplyLine(sim::ReplyFieldsFor(parsed, "1000000003", "SENT"));
  EXPECT_EQ(At(line, 0, 9), "1000000003");
  EXPECT_EQ(At(line, 11, 19), " 00000007");
  EXPECT_EQ(At(line, 26, 31), "*ABCDE");
  EXPECT_EQ(At(line, 32, 40), "      100");
  EXPECT_EQ(line[41], 'T');
  EXPECT_EQ(At(line, 42, 61), "       12.5000000000");
  EXPECT_EQ(At(line, 62, 65), "ESSX");
  EXPECT_EQ(At(line, 72, 80), "SENT     ");
}

}  // namespace
