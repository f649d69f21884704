/*
 * Gathers the bytes of successive reads in one buffer and cuts them into lines. Feed calls Take
 * and, once that marks a line complete, passes Current to its callback and then calls Release.
 * Take depends on that Release: with a full buffer it would have no room, take nothing, and Feed
 * would never finish.
 */
#include "links/executor_line_splitter.h"

#include <algorithm>
#include <cstring>

// A line feed ends a line when a carriage return comes right before it,
// also when that one was the last byte of an earlier read or buffer.
bool ExecutorLineSplitter::EndsLine(std::string_view bytes, std::size_t lineFeedAt) const {
  if (lineFeedAt > 0) return bytes[lineFeedAt - 1] == '\r';
  if (used_ > 0) return buffer_[used_ - 1] == '\r';
  return carriageReturnPending_;
}

std::size_t ExecutorLineSplitter::Take(std::string_view bytes) {
  const std::size_t room = kBufferSize - used_;
  const std::size_t scan = std::min(room, bytes.size());
  std::size_t from = 0;
  std::size_t taken = scan;
  bool lineEnded = false;
  while (from < scan) {
    const void* found = std::memchr(bytes.data() + from, '\n', scan - from);
    if (found == nullptr) break;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
    if (EndsLine(bytes, at)) {
      taken = at + 1;
      lineEnded = true;
      break;
    }
    from = at + 1;
  }
  std::memcpy(buffer_ + used_, bytes.data(), taken);
  used_ += taken;
  // Concerns only the first byte after an overflow, so it is cleared once the scan above has used
  // it.
  carriageReturnPending_ = false;
  if (lineEnded) {
    complete_ = true;
    lineLength_ = used_;
  } else if (used_ == kBufferSize) {
    complete_ = true;
    overflowed_ = true;
    // Must be read before the terminator below overwrites this byte.
    carriageReturnPending_ = buffer_[kBufferSize - 1] == '\r';
    lineLength_ = kBufferSize - 1;
  }
  if (complete_) buffer_[lineLength_] = '\0';
  return taken;
}

ExecutorLine ExecutorLineSplitter::Current() const {
  ExecutorLine line;
  line.text = buffer_;
  line.length = lineLength_;
  line.toHandle = !overflowed_ && !discarding_ && lineLength_ >= kShortestLine && lineLength_ <= kLongestLine;
  return line;
}

void ExecutorLineSplitter::Release() {
  // The bytes after an overflowed buffer still belong to the same line, so they must not be
  // handled either.
  discarding_ = overflowed_;
  used_ = 0;
  lineLength_ = 0;
  complete_ = false;
  overflowed_ = false;
}
