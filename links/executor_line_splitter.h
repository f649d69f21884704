#pragma once
// Framing of the executor's byte stream into lines ended by CR LF, as the
// receive thread reads it in blocks. A line of 50 to 999 bytes (line end
// included) is to be handled; every other line is only logged. A 1024-byte
// buffer without a line end is given out as a line to log (its last byte
// gives way to the terminator), and the rest of that overlong line, up to
// its line end, is given out for logging too, never for handling.
#include <cstddef>
#include <string_view>

// One framed line.
struct ExecutorLine {
  const char* text = nullptr;  // NUL-terminated after length bytes
  std::size_t length = 0;      // bytes, line end included
  bool toHandle = false;       // false: only logged

  std::string_view View() const { return {text, length}; }
};

class ExecutorLineSplitter {
 public:
  static constexpr std::size_t kBufferSize = 1024;
  static constexpr std::size_t kShortestLine = 50;
  static constexpr std::size_t kLongestLine = 999;

  // Takes the bytes of one read and gives every line they complete to
  // onLine (bool(const ExecutorLine&)) in order; the line's text is valid
  // during the call. When onLine returns false the rest of the bytes are
  // dropped and Feed returns false.
  template <typename OnLine>
  bool Feed(std::string_view bytes, OnLine&& onLine) {
    while (!bytes.empty()) {
      bytes.remove_prefix(Take(bytes));
      if (complete_) {
        const bool goOn = onLine(Current());
        Release();
        if (!goOn) return false;
      }
    }
    return true;
  }

  // Bytes of an unfinished line held from earlier reads.
  std::size_t Pending() const { return used_; }
  // True while the rest of an overlong line is being dropped.
  bool Discarding() const { return discarding_; }

 private:
  // Copies bytes up to and including a line end, or until the buffer is
  // full; returns how many were taken.
  std::size_t Take(std::string_view bytes);
  ExecutorLine Current() const;
  void Release();
  bool EndsLine(std::string_view bytes, std::size_t lineFeedAt) const;

  char buffer_[kBufferSize + 1] = {};
  std::size_t used_ = 0;
  std::size_t lineLength_ = 0;  // of the complete line
  bool complete_ = false;
  bool overflowed_ = false;           // the buffer filled without a line end
  bool discarding_ = false;           // dropping the rest of an overlong line
  bool carriageReturnPending_ = false;  // an overflowed buffer ended in CR
};
