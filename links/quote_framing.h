#pragma once
// Cuts the quote server's byte stream into messages at every '@'.
//
// Reads go straight into the free part of a fixed 66,000-byte buffer; every
// complete message is handed on, without its '@', in order, and the text
// after the last '@' waits at the front of the buffer for the next read.
// A message that does not fit (66,000 bytes without an '@') is dropped
// whole: the bytes held are thrown away and so is the rest of that message,
// up to and including the '@' that ends it.
#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "links/at_framing.h"

namespace links {

class QuoteFrameBuffer {
 public:
  static constexpr std::size_t kCapacity = 66000;

  QuoteFrameBuffer() : buffer_(std::make_unique<char[]>(kCapacity)) {}

  // Where the next read goes; never empty.
  std::span<char> FreeSpace() { return {buffer_.get() + held_, kCapacity - held_}; }

  // Takes `count` bytes just read into FreeSpace() and passes every
  // complete message to deliver(std::string_view). Returns true when this
  // read filled the buffer without an '@', so that an oversized message
  // began to be dropped.
  template <typename Deliver>
  bool Commit(std::size_t count, Deliver&& deliver) {
    return CommitInBatches<1>(count, [&deliver](std::span<const std::string_view> batch) { deliver(batch[0]); });
  }

  // As Commit, handing the messages on in order in batches of up to
  // kBatch: deliverBatch(std::span<const std::string_view>). The views are
  // valid during the call.
  template <std::size_t kBatch, typename DeliverBatch>
  bool CommitInBatches(std::size_t count, DeliverBatch&& deliverBatch) {
    char* const base = buffer_.get();
    const std::size_t end = held_ + count;
    std::array<std::string_view, kBatch> batch;
    std::size_t batched = 0;
    // The bytes held before had no '@'.
    const std::size_t start = CutMessagesAtSigns(base, held_, end, [&](std::string_view message) {
      if (dropping_) {
        dropping_ = false;
        return;
      }
      batch[batched++] = message;
      if (batched == kBatch) {
        deliverBatch(std::span<const std::string_view>(batch.data(), batched));
        batched = 0;
      }
    });
    if (batched != 0) deliverBatch(std::span<const std::string_view>(batch.data(), batched));
    if (dropping_) {
      held_ = 0;
      return false;
    }
    if (end - start == kCapacity) {
      held_ = 0;
      dropping_ = true;
      return true;
    }
    held_ = KeepUnfinishedText(base, start, end);
    return false;
  }

  // Bytes of an unfinished message waiting for the next read.
  std::size_t Held() const { return held_; }
  // True while the rest of an oversized message is being thrown away.
  bool Dropping() const { return dropping_; }
  void Reset() {
    held_ = 0;
    dropping_ = false;
  }

 private:
  std::unique_ptr<char[]> buffer_;
  std::size_t held_ = 0;
  bool dropping_ = false;
};

}  // namespace links
