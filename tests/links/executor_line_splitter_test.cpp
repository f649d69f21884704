// Framing the executor's byte stream: which lines are handled and which are
// only logged, lines split across reads, several lines in one read, and the
// overlong line whose tail is never handled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "links/executor_line_splitter.h"

namespace {

struct Framed {
  std::string text;
  bool toHandle;
};

// A line of exactly `length` bytes, CR LF included.
std::string LineOf(std::size_t length, char fill = 'A') { return std::string(length - 2, fill) + "\r\n"; }

class LineSplitterTest : public ::testing::Test {
 protected:
  void Feed(const std::string& bytes) {
    splitter_.Feed(bytes, [this](const ExecutorLine& line) {
      EXPECT_EQ(line.text[line.length], '\0');
      lines_.push_back({std::string(line.View()), line.toHandle});
      return true;
    });
  }

  ExecutorLineSplitter splitter_;
  std::vector<Framed> lines_;
};

TEST_F(LineSplitterTest, LengthLimitsCountTheLineEnd) {
  struct Case {
    std::size_t length;
    bool toHandle;
  };
  for (const Case& c : {Case{2, false}, Case{49, false}, Case{50, true}, Case{134, true}, Case{999, true},
                        Case{1000, false}, Case{1024, false}}) {
    lines_.clear();
    Feed(LineOf(c.length));
    ASSERT_EQ(lines_.size(), 1u) << c.length;
    EXPECT_EQ(lines_[0].text.size(), c.length);
    EXPECT_EQ(lines_[0].toHandle, c.toHandle) << c.length;
  }
}

TEST_F(LineSplitterTest, SeveralLinesInOneRead) {
  Feed(LineOf(134, 'A') + LineOf(20, 'B') + LineOf(60, 'C'));
  ASSERT_EQ(lines_.size(), 3u);
  EXPECT_EQ(lines_[0].text, LineOf(134, 'A'));
  EXPECT_TRUE(lines_[0].toHandle);
  EXPECT_FALSE(lines_[1].toHandle);
  EXPECT_EQ(lines_[2].text, LineOf(60, 'C'));
  EXPECT_EQ(splitter_.Pending(), 0u);
}

TEST_F(LineSplitterTest, LineSplitAcrossReads) {
  const std::string line = LineOf(134);
  Feed(line.substr(0, 70));
  EXPECT_TRUE(lines_.empty());
  EXPECT_EQ(splitter_.Pending(), 70u);
  Feed(line.substr(70, 63));  // up to the CR
  EXPECT_TRUE(lines_.empty());
  Feed(line.substr(133) + LineOf(50, 'B').substr(0, 10));
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0].text, line);
  EXPECT_EQ(splitter_.Pending(), 10u);
}

TEST_F(LineSplitterTest, ByteByByteGivesTheSameLines) {
  const std::string stream = LineOf(134, 'A') + LineOf(10, 'B') + LineOf(50, 'C');
  for (char c : stream) Feed(std::string(1, c));
  ASSERT_EQ(lines_.size(), 3u);
  EXPECT_EQ(lines_[0].text + lines_[1].text + lines_[2].text, stream);
}

TEST_F(LineSplitterTest, OnlyCarriageReturnAndLineFeedEndALine) {
  const std::string line = std::string(30, 'A') + "\n" + std::string(30, 'B') + "\r" + std::string(30, 'C') + "\r\n";
  Feed(line);
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0].text, line);
  EXPECT_TRUE(lines_[0].toHandle);
}

TEST_F(LineSplitterTest, FullBufferWithoutLineEndAndItsTailAreOnlyLogged) {
  // 1024 bytes without a line end, then the line's tail shaped like a reply.
  const std::string tail = LineOf(134, 'T');
  Feed(std::string(1024, 'X') + tail + LineOf(134, 'N'));
  ASSERT_EQ(lines_.size(), 3u);
  EXPECT_EQ(lines_[0].text, std::string(1023, 'X'));  // the last byte gives way to the terminator
  EXPECT_FALSE(lines_[0].toHandle);
  EXPECT_EQ(lines_[1].text, tail);
  EXPECT_FALSE(lines_[1].toHandle);
  EXPECT_EQ(lines_[2].text, LineOf(134, 'N'));
  EXPECT_TRUE(lines_[2].toHandle);
  EXPECT_FALSE(splitter_.Discarding());
}

TEST_F(LineSplitterTest, VeryLongLineIsDroppedToItsEnd) {
  Feed(std::string(3000, 'X'));
  EXPECT_TRUE(splitter_.Discarding());
  Feed(std::string(500, 'Y') + "\r\n");
  Feed(LineOf(100, 'N'));
  ASSERT_GE(lines_.size(), 3u);
  for (std::size_t i = 0; i + 1 < lines_.size(); ++i) EXPECT_FALSE(lines_[i].toHandle) << i;
  EXPECT_EQ(lines_.back().text, LineOf(100, 'N'));
  EXPECT_TRUE(lines_.back().toHandle);
}

TEST_F(LineSplitterTest, LineEndSplitAcrossTheOverflow) {
  // The 1024th byte is the CR; its LF arrives in the next read and ends the line.
  Feed(std::string(1023, 'X') + "\r");
  ASSERT_EQ(lines_.size(), 1u);
  Feed("\n" + LineOf(60, 'N'));
  ASSERT_EQ(lines_.size(), 3u);
  EXPECT_EQ(lines_[1].text, "\n");
  EXPECT_FALSE(lines_[1].toHandle);
  EXPECT_TRUE(lines_[2].toHandle);
}

TEST_F(LineSplitterTest, StoppingDropsTheRest) {
  int seen = 0;
  const bool finished = splitter_.Feed(LineOf(60) + LineOf(60) + LineOf(60), [&](const ExecutorLine&) {
    ++seen;
    return seen < 2;
  });
  EXPECT_FALSE(finished);
  EXPECT_EQ(seen, 2);
}

}  // namespace
