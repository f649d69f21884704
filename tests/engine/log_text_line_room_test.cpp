// The log lines' text builder at the end of its buffer: pieces and figures
// that fit exactly, just do not fit, or meet a full line are cut where
// snprintf cuts them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "platform/text_line.h"

namespace {

// snprintf of the same text into a buffer of the line's capacity.
template <std::size_t kCapacity>
std::string SnprintfCut(const std::string& text) {
  char buffer[kCapacity];
  std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
  return buffer;
}

TEST(LogTextLineRoom, FiguresAndPiecesAtTheEndOfTheBuffer) {
  constexpr std::size_t kCapacity = 40;
  const std::int64_t widest = std::numeric_limits<std::int64_t>::min();  // 20 characters
  for (std::size_t filled = 0; filled < kCapacity; ++filled) {
    const std::string lead(filled, 'a');
    platform::TextLine<kCapacity> line;
    line.Text(lead).Number(widest).Text("xyz").Char('!').Number(7u);
    const std::string expected =
        SnprintfCut<kCapacity>(lead + std::to_string(widest) + "xyz" + "!" + std::to_string(7u));
    EXPECT_EQ(line.View(), expected) << filled;
    EXPECT_EQ(std::string(line.CString()), expected) << filled;
  }
}

TEST(LogTextLineRoom, EmptyPiecesAddNothing) {
  platform::TextLine<8> line;
  line.Text(std::string_view()).Text("").TextCut("", 5).Text("1234567").Text(std::string_view()).Char('x');
  EXPECT_EQ(line.View(), "1234567");
}

}  // namespace
