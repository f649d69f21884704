// Cutting the quote stream into messages at '@': reads that carry several
// messages, messages that come in pieces, and a message too long for the
// buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "links/quote_framing.h"

namespace {

using links::QuoteFrameBuffer;

// Feeds each chunk as one read; returns the messages and how many oversized
// drops began.
struct Framed {
  // The texts are copies, because the views passed to the callback point into the frame buffer,
  // whose space is used again by later reads.
  std::vector<std::string> messages;
  int oversized = 0;
};

// Copies like a socket read would: at most the free space at a time, then a commit. A chunk larger
// than the buffer goes through in several rounds, so a test can pass more than kCapacity in one
// string. The loop relies on FreeSpace not being empty after a commit; with no space it would stop
// advancing.
Framed Feed(QuoteFrameBuffer& frames, const std::vector<std::string>& reads) {
  Framed result;
  for (const std::string& read : reads) {
    std::size_t offset = 0;
    while (offset < read.size()) {
      const auto space = frames.FreeSpace();
      const std::size_t count = std::min(space.size(), read.size() - offset);
      std::memcpy(space.data(), read.data() + offset, count);
      offset += count;
      // Commit returns true when it starts dropping a message that is too long. The later rounds
      // of the same drop return false, so this counts messages and not reads.
      if (frames.Commit(count, [&](std::string_view message) { result.messages.emplace_back(message); })) {
        ++result.oversized;
      }
    }
  }
  return result;
}

// held is the number of bytes that must remain in the buffer after the last read, because no '@'
// has ended them yet.
struct FramingCase {
  const char* name;
  std::vector<std::string> reads;
  std::vector<std::string> messages;
  std::size_t held;
};

class QuoteFramingTest : public ::testing::TestWithParam<FramingCase> {};

TEST_P(QuoteFramingTest, MessagesInOrder) {
  QuoteFrameBuffer frames;
  const Framed framed = Feed(frames, GetParam().reads);
  EXPECT_EQ(framed.messages, GetParam().messages);
  EXPECT_EQ(frames.Held(), GetParam().held);
  EXPECT_EQ(framed.oversized, 0);
}

// "&G" leaves 2 bytes waiting, and the 12 characters of "1UIBM|U|1|2|" without '@' are held whole.
// "@@x@" gives two empty messages and "x": empty ones are not filtered out here.
INSTANTIATE_TEST_SUITE_P(
    Reads, QuoteFramingTest,
    ::testing::Values(
        FramingCase{"TwoMessagesInOneRead", {"1UIBM|U|1|2|@TUIBM|1|@"}, {"1UIBM|U|1|2|", "TUIBM|1|"}, 0},
        FramingCase{"OneMessageOverTwoReads", {"1UIBM|U|1", "|2|@"}, {"1UIBM|U|1|2|"}, 0},
        FramingCase{"OneMessageOverManyReads", {"1", "U", "IBM|", "U|1|2|", "@"}, {"1UIBM|U|1|2|"}, 0},
        FramingCase{"TheTailWaitsForTheNextRead", {"&FOPEN@1UIB", "M|U|1|2|@&G"}, {"&FOPEN", "1UIBM|U|1|2|"}, 2},
        FramingCase{"EmptyMessagesArePassedOn", {"@@x@"}, {"", "", "x"}, 0},
        FramingCase{"NoAtNoMessage", {"1UIBM|U|1|2|"}, {}, 12}),
    [](const ::testing::TestParamInfo<FramingCase>& param) { return std::string(param.param.name); });

// 37 complete messages in batches of at most 16 come as 16, 16 and 5. The unfinished tail is in no
// batch and stays in the buffer.
TEST(QuoteFramingBatches, BatchesKeepTheOrderAndTheirSize) {
  QuoteFrameBuffer frames;
  std::string read;
  for (int i = 0; i < 37; ++i) read += "TUS" + std::to_string(i) + "|1|@";
  read += "1UTAIL|U|1";
  const auto space = frames.FreeSpace();
  // The whole read is 333 bytes, far less than an empty buffer holds, so it is copied in one step.
  std::memcpy(space.data(), read.data(), read.size());
  std::vector<std::string> messages;
  std::vector<std::size_t> sizes;
  frames.CommitInBatches<16>(read.size(), [&](std::span<const std::string_view> batch) {
    sizes.push_back(batch.size());
    for (const std::string_view message : batch) messages.emplace_back(message);
  });
  EXPECT_EQ(sizes, (std::vector<std::size_t>{16, 16, 5}));
  ASSERT_EQ(messages.size(), 37u);
  EXPECT_EQ(messages.front(), "TUS0|1|");
  EXPECT_EQ(messages.back(), "TUS36|1|");
  EXPECT_EQ(frames.Held(), std::string("1UTAIL|U|1").size());
}

// The long message starts in the first read and crosses the buffer's end in the second. It is
// dropped up to its '@', so neither its start nor its rest comes out as a message, and the one
// behind it arrives intact.
TEST(QuoteFramingOversized, AMessageLongerThanTheBufferIsDroppedWhole) {
  QuoteFrameBuffer frames;
  const std::string huge = "SR" + std::string(QuoteFrameBuffer::kCapacity + 500, 'X');
  const Framed framed = Feed(frames, {"&FOPEN@" + huge.substr(0, 1000), huge.substr(1000) + "@&GCLOSED@"});
  EXPECT_EQ(framed.messages, (std::vector<std::string>{"&FOPEN", "&GCLOSED"}));
  EXPECT_EQ(framed.oversized, 1);
  EXPECT_FALSE(frames.Dropping());
  EXPECT_EQ(frames.Held(), 0u);
}

TEST(QuoteFramingOversized, AMessageThatJustFitsIsKept) {
  QuoteFrameBuffer frames;
  // One byte less than the capacity leaves room for exactly the closing '@', which makes this the
  // longest message that still gets through.
  const std::string fits(QuoteFrameBuffer::kCapacity - 1, 'Y');
  const Framed framed = Feed(frames, {fits, "@"});
  ASSERT_EQ(framed.messages.size(), 1u);
  EXPECT_EQ(framed.messages[0].size(), QuoteFrameBuffer::kCapacity - 1);
  EXPECT_EQ(framed.oversized, 0);
}

TEST(QuoteFramingOversized, DroppingGoesOnOverSeveralFullReads) {
  QuoteFrameBuffer frames;
  // Three times the capacity fills the buffer again and again, yet it is one message and counts as
  // one drop. "tail" in the next read still belongs to it and is dropped too.
  const std::string huge(3 * QuoteFrameBuffer::kCapacity, 'Z');
  const Framed framed = Feed(frames, {huge, "tail@1UIBM|U|1|2|@"});
  EXPECT_EQ(framed.messages, std::vector<std::string>{"1UIBM|U|1|2|"});
  EXPECT_EQ(framed.oversized, 1);
}

}  // namespace
