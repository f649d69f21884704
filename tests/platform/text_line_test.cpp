// TextLine gives the very characters snprintf gives for the conversions it
// stands in for, and cuts a long line where snprintf cuts it.
#include "platform/text_line.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace {

// Declared apart from its definition because GCC takes the format attribute only on a declaration.
// It has the compiler check each call's arguments against its format string.
std::string Printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printed(const char* format, ...) {
  // Leaves room for the longest number tested: -DBL_MAX with five decimals takes 1 + 309 + 1 + 5 =
  // 316 characters.
  char text[512];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Built from the returned length, not up to the first NUL, so a NUL written by %c is kept. An
  // error gives an empty string.
  return std::string(text, static_cast<std::size_t>(std::max(length, 0)));
}

std::string Fixed(double value, int precision, int width = 0, bool left = false) {
  platform::TextLine<512> line;
  line.Fixed(value, precision, width, left);
  return std::string(line.View());
}

TEST(TextLine, NumbersAsPrintfWritesThem) {
  // INT_MIN has no positive counterpart in an int, so code that simply negates the value would
  // overflow.
  for (const int value : {0, 7, -7, 100, INT_MAX, INT_MIN}) {
    platform::TextLine<64> line;
    line.Number(value);
    EXPECT_EQ(line.View(), Printed("%d", value));
  }
  for (const unsigned long value : {0UL, 42UL, 4294967295UL, ULONG_MAX}) {
    platform::TextLine<64> line;
    line.Number(value);
    EXPECT_EQ(line.View(), Printed("%lu", value));
  }
}

TEST(TextLine, FixedAsPrintfWritesIt) {
  // Includes exact ties and near misses. 0.125 and 0.375 are exact in binary and round to even,
  // 0.12 and 0.38, while 2.675 is stored slightly low and gives 2.67. Without decimals, 0.5, 1.5
  // and 2.5 give 0, 2 and 2. -0.0 must keep its sign.
  const double values[] = {0.0,     -0.0,    0.005,   0.015,    0.125,   0.375,  2.675,  1.005,
                           10.0,    -10.5,   99.995,  123456.785, 1e15,  1e22,   -1e22,  1e300,
                           DBL_MAX, -DBL_MAX, DBL_MIN, 5e-324, 3000000.5, 1e12, 0.5, 1.5, 2.5};
  for (const double value : values) {
    EXPECT_EQ(Fixed(value, 2), Printed("%.2f", value)) << value;
    EXPECT_EQ(Fixed(value, 5, 10), Printed("%10.5f", value)) << value;
    EXPECT_EQ(Fixed(value, 2, 10, true), Printed("%-10.2f", value)) << value;
    EXPECT_EQ(Fixed(value, 0), Printed("%.0f", value)) << value;
  }
  // The fixed seed repeats the same values on each run. Drawing the exponent evenly spreads them
  // from 1e-8 to 1e16 instead of crowding them near the top, and the sign alternates.
  std::mt19937_64 random(20241218);
  std::uniform_real_distribution<double> exponent(-8, 16);
  for (int i = 0; i < 20000; ++i) {
    const double value = std::pow(10.0, exponent(random)) * (i % 2 == 0 ? 1 : -1);
    ASSERT_EQ(Fixed(value, 2), Printed("%.2f", value)) << value;
    ASSERT_EQ(Fixed(value, 5, 10), Printed("%10.5f", value)) << value;
  }
}

TEST(TextLine, FixedOfInfinitiesAndNaNs) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // glibc prints a NaN with its sign bit set as "-nan", so the sign cannot be found by comparing
  // with zero.
  for (const double value : {inf, -inf, nan, -nan}) {
    EXPECT_EQ(Fixed(value, 2), Printed("%.2f", value));
    EXPECT_EQ(Fixed(value, 5, 10), Printed("%10.5f", value));
    EXPECT_EQ(Fixed(value, 2, 10, true), Printed("%-10.2f", value));
  }
}

TEST(TextLine, TextsCharactersAndPointers) {
  const char id[] = "00000012";
  int object = 0;
  platform::TextLine<128> line;
  line.Text("Order ").Text(id).Char(' ').Char('B').TextCut("1234567890", 4).Char(' ').Pointer(&object).Char('(')
      .Pointer(nullptr).Char(')');
  EXPECT_EQ(line.View(), Printed("Order %s %c%.4s %p(%p)", id, 'B', "1234567890", static_cast<void*>(&object),
                                 static_cast<void*>(nullptr)));
  EXPECT_STREQ(line.CString(), std::string(line.View()).c_str());
}

TEST(TextLine, ANulCharacterIsKeptAsPrintfKeepsIt) {
  platform::TextLine<16> line;
  line.Char('a').Char('\0').Char('b');
  EXPECT_EQ(line.View(), Printed("%c%c%c", 'a', '\0', 'b'));
  EXPECT_EQ(line.Size(), 3U);
}

TEST(TextLine, ALongLineIsCutWhereSnprintfCutsIt) {
  // snprintf into 16 bytes keeps the first 15 characters.
  const std::string expected = Printed("%s %d %10.2f", "abcdefgh", 12345, 3.5).substr(0, 15);
  platform::TextLine<16> line;
  // The text, a space, the number and a space take 8 + 1 + 5 + 1 = 15 characters, so the line is
  // full before the last field and none of its padding or digits appear.
  line.Text("abcdefgh").Char(' ').Number(12345).Char(' ').Fixed(3.5, 2, 10);
  EXPECT_EQ(line.View(), expected);
  EXPECT_EQ(line.Size(), 15U);
  // Appending to a full line changes nothing, whether the new part is text or padding.
  line.Text("more").Fixed(1.0, 2, 20, true);
  EXPECT_EQ(line.Size(), 15U);
}

}  // namespace
