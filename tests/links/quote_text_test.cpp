// The readings of the quote server's texts: decimals as the C library
// reads them, whole numbers, bounded texts and the fields that may travel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "links/quote_text.h"

namespace {

// Pins down how quote texts become values: each test feeds literal texts to one reader and
// compares the result with the C library's or with a fixed answer. Malformed input is part of the
// contract, so it must yield a defined value or a refusal.
class ReadDecimalTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ReadDecimalTest, AgreesWithStrtod) {
  const std::string text = GetParam();
  // The comparison is exact, with no tolerance, so a result one bit away from strtod's fails.
  EXPECT_EQ(links::ReadDecimal(text), std::strtod(text.c_str(), nullptr)) << text;
}

// Reading stops at the first character that cannot continue the number: "12.5x" gives 12.5,
// "1.2.3" gives 1.2, and "abc", "" and "." give 0.
INSTANTIATE_TEST_SUITE_P(Texts, ReadDecimalTest,
                         ::testing::Values("101.25", "10.1", "10.10", "0", "0.0001", ".5", "10.", "007.50",
                                           "123456789012345", "1234567890123456", "12345678.90123456", " 12.5",
                                           "+3", "-2.5", "1e2", "12.5x", "1.2.3", "abc", "", ".", "999999.9999"));

TEST(ReadDecimal, EqualPricesReadEqual) {
  EXPECT_EQ(links::ReadDecimal("10.1"), links::ReadDecimal("10.1000"));
  EXPECT_LT(links::ReadDecimal("10.0001"), links::ReadDecimal("10.0002"));
}

TEST(ReadWholeNumber, AsAtoiReadsIt) {
  EXPECT_EQ(links::ReadWholeNumber("100"), 100);
  EXPECT_EQ(links::ReadWholeNumber(" -7x"), -7);
  EXPECT_EQ(links::ReadWholeNumber("+12"), 12);
  EXPECT_EQ(links::ReadWholeNumber("x1"), 0);
  EXPECT_EQ(links::ReadWholeNumber(""), 0);
  // A number too large for 64 bits stops at the maximum instead of wrapping.
  EXPECT_EQ(links::ReadWholeNumber("99999999999999999999999"), INT64_MAX);
}

TEST(BoundedText, CutsAndCompares) {
  links::BoundedText<11> price("123456789012345");
  EXPECT_EQ(price.View(), "12345678901");
  links::BoundedText<11> shorter("12");
  // Equality must follow the current text alone; nothing left from the longer "12" may count.
  shorter.Assign("1");
  EXPECT_TRUE(shorter == links::BoundedText<11>("1"));
  EXPECT_FALSE(shorter == links::BoundedText<11>("12"));
  shorter.Clear();
  EXPECT_TRUE(shorter.Empty());
  EXPECT_TRUE(shorter == links::BoundedText<11>());
}

TEST(IsSafeWireField, RefusesTheFramingCharacters) {
  EXPECT_TRUE(links::IsSafeWireField("IBM"));
  EXPECT_TRUE(links::IsSafeWireField(""));
  // The explicit length 3 keeps the zero byte and the B; without it the string would end at "A".
  for (const std::string& bad : {std::string("A|B"), std::string("A@B"), std::string("A\rB"), std::string("A\nB"),
                                 std::string("A\0B", 3)}) {
    EXPECT_FALSE(links::IsSafeWireField(bad));
  }
}

TEST(FieldReader, StopsAtTheFirstMissingBar) {
  links::FieldReader fields("A||C|tail");
  std::string_view field;
  ASSERT_TRUE(fields.Next(field));
  EXPECT_EQ(field, "A");
  ASSERT_TRUE(fields.Next(field));
  EXPECT_EQ(field, "");
  ASSERT_TRUE(fields.Next(field));
  EXPECT_EQ(field, "C");
  // "tail" has no closing bar, so Next fails however often it is called and consumes nothing,
  // leaving the text whole for Rest.
  EXPECT_FALSE(fields.Next(field));
  EXPECT_FALSE(fields.Next(field));
  EXPECT_EQ(fields.Rest(), "tail");
}

}  // namespace
