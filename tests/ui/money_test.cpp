/*
 * Checks how money text is formatted for display and how Money parses, adds and prints exact
 * amounts. Two tables drive the parameterised tests, one for FormatMoneyText and one for
 * Money::Parse, and plain tests cover decimal limits, arithmetic and rounding. Money counts in
 * ten-thousandths, so the expected numbers here are whole counts of that unit. The two paths treat
 * the same text differently: formatting rounds at four decimals and hands back what is not a
 * number, while parsing cuts extra digits and gives nothing for such text.
 */
#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <ostream>
#include <string>

#include "ui/money.h"

namespace {

using platform::ui::FormatMoneyText;
using platform::ui::Money;

struct FormatCase {
  const char* text;
  const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FormatCase; without it a failing case would be shown as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class MoneyTextTest : public testing::TestWithParam<FormatCase> {};

TEST_P(MoneyTextTest, FormatsTheWayUnitedStatesCurrencyReads) {
  EXPECT_EQ(FormatMoneyText(QString::fromUtf8(GetParam().text)).toStdString(), GetParam().expected)
      << "from \"" << GetParam().text << "\"";
}

// Zeros are dropped from the text's own digits, not from a rounded result: "12.3400" becomes
// $12.34, but "9999.99995" rounds up at the fourth decimal and keeps all four zeros of
// $10,000.0000. The 24-digit case is far beyond a 64-bit integer, and a double could not keep its
// digits, so the formatter has to work on the text itself.
INSTANTIATE_TEST_SUITE_P(
    Texts, MoneyTextTest,
    testing::Values(FormatCase{"$1234.56", "$1,234.56"}, FormatCase{"-$1234.56", "-$1,234.56"},
                    FormatCase{"1234567.5", "$1,234,567.50"},       // at least two decimals
                    FormatCase{"12.3400", "$12.34"},                 // trailing zeros beyond two dropped
                    FormatCase{"12.3450", "$12.345"},                // up to four decimals
                    FormatCase{"0.123456", "$0.1235"},               // rounded at four
                    FormatCase{"9999.99995", "$10,000.0000"},        // the carry runs through
                    FormatCase{"$123", "$123"},                      // no point, no decimals
                    FormatCase{"-$5", "-$5"}, FormatCase{"12.", "$12.00"}, FormatCase{".5", "$0.50"},
                    FormatCase{"  $ 42.10 ", "$42.10"},              // '$' and blanks around removed
                    FormatCase{"$-7.25", "-$7.25"}, FormatCase{"000123.40", "$123.40"},
                    FormatCase{"-0.00", "$0.00"},                    // nothing negative about zero
                    FormatCase{"100", "$100"}, FormatCase{"1000", "$1,000"},
                    FormatCase{"123456789012345678901234.5", "$123,456,789,012,345,678,901,234.50"},
                    // Not numbers: unchanged.
                    FormatCase{"No Quote", "No Quote"}, FormatCase{"", ""}, FormatCase{"$", "$"},
                    FormatCase{"-", "-"}, FormatCase{"1.2.3", "1.2.3"}, FormatCase{"+5", "+5"},
                    FormatCase{"1e5", "1e5"}, FormatCase{"- 5", "- 5"}, FormatCase{"\xc2\xbd", "\xc2\xbd"}));

// The two numbers are the least and the most decimals. With a least of 0, "12.5" is not padded to
// 12.50; with a most of 2, the half in 12.345 rounds up to 12.35.
TEST(MoneyText, DecimalLimitsAreTheCallers) {
  EXPECT_EQ(FormatMoneyText(QStringLiteral("12.5"), 0, 4), QStringLiteral("$12.5"));
  EXPECT_EQ(FormatMoneyText(QStringLiteral("12.345"), 2, 2), QStringLiteral("$12.35"));
}

// An empty tenThousandths means that Parse must refuse the text.
struct ParseCase {
  const char* text;
  std::optional<std::int64_t> tenThousandths;
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class MoneyParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(MoneyParseTest, ParsesToExactTenThousandths) {
  const std::optional<Money> parsed = Money::Parse(std::string(GetParam().text));
  // Has to be an ASSERT: once both sides agree on having a value, the expected optional can be
  // dereferenced below whenever parsed holds one.
  ASSERT_EQ(parsed.has_value(), GetParam().tenThousandths.has_value()) << GetParam().text;
  if (parsed) {
    EXPECT_EQ(parsed->TenThousandths(), *GetParam().tenThousandths) << GetParam().text;
  }
}

// 12.5 is 12.5 * 10000 = 125000. The largest accepted case has 14 digits before the point and 4
// after; 15 nines times 10000 is about 1.0e19, more than a signed 64-bit count can hold (about
// 9.2e18). Blanks around a number are accepted, but '$' and thousands commas are not.
INSTANTIATE_TEST_SUITE_P(Texts, MoneyParseTest,
                         testing::Values(ParseCase{"12.5", 125000}, ParseCase{"12.05", 120500},
                                         ParseCase{"12.12345", 121234},  // further digits are cut
                                         ParseCase{"-0.0001", -1}, ParseCase{" 7 ", 70000}, ParseCase{"7.", 70000},
                                         ParseCase{".25", 2500}, ParseCase{"0", 0},
                                         ParseCase{"99999999999999.9999", 999999999999999999},
                                         ParseCase{"999999999999999", std::nullopt},  // too many digits
                                         ParseCase{"", std::nullopt}, ParseCase{"MKT", std::nullopt},
                                         ParseCase{"1,000", std::nullopt}, ParseCase{"$5", std::nullopt},
                                         ParseCase{".", std::nullopt}, ParseCase{"--1", std::nullopt}));

// 0.1 + 0.2 is 1000 + 2000 = 3000 units, exactly 0.3, which binary floating point would miss.
// 10.125 + 0.05 is 101750 units, or 10.175, a true half that prints as 10.18.
TEST(Money, ArithmeticIsExact) {
  const Money sum = *Money::Parse("0.1") + *Money::Parse("0.2");
  EXPECT_EQ(sum, *Money::Parse("0.3"));
  EXPECT_EQ((*Money::Parse("10.125") + *Money::Parse("0.05")).ToText(2), "10.18");
  EXPECT_EQ((*Money::Parse("10.125") - *Money::Parse("0.05")).ToText(2), "10.08");
  EXPECT_EQ((-*Money::Parse("3.5")).ToText(4), "-3.5000");
  EXPECT_LT(*Money::Parse("-1"), Money());
  EXPECT_EQ(*Money::Parse(QStringView(u"42.42")), Money::FromTenThousandths(424200));
}

// At two decimals one printed step is 100 units: 125 is 1.25 steps and goes down to 0.01, 150 is
// 1.5 steps and goes up to 0.02, and -150 mirrors it. -49 is under half a step, so it prints as
// zero and must lose its sign too.
TEST(Money, TextRoundsHalfAwayFromZero) {
  EXPECT_EQ(Money::FromTenThousandths(125).ToText(2), "0.01");   // 0.0125
  EXPECT_EQ(Money::FromTenThousandths(150).ToText(2), "0.02");   // 0.015
  EXPECT_EQ(Money::FromTenThousandths(-150).ToText(2), "-0.02");
  EXPECT_EQ(Money::FromTenThousandths(-49).ToText(2), "0.00");   // no "-0.00"
  EXPECT_EQ(Money::FromTenThousandths(5000).ToText(0), "1");
  EXPECT_EQ(Money::FromTenThousandths(123456).ToText(4), "12.3456");
  EXPECT_EQ(Money::FromTenThousandths(120000).ToText(2), "12.00");
}

}  // namespace
