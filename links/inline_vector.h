#pragma once
// A sequence that keeps its first N elements inside its owner (no
// allocation, no pointer to follow) and moves to the heap only when it
// grows beyond them. For small trivially copyable elements: the quote
// book's per-symbol market prices and price lists.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace links {

template <typename T, std::size_t N>
class InlineVector {
  static_assert(std::is_trivially_copyable_v<T>, "elements are moved with memmove");

 public:
  T* begin() { return spilled_ ? spill_->data() : held_.data(); }
  T* end() { return begin() + size_; }
  const T* begin() const { return spilled_ ? spill_->data() : held_.data(); }
  const T* end() const { return begin() + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return begin()[i]; }
  const T& operator[](std::size_t i) const { return begin()[i]; }
  const T& front() const { return *begin(); }
  T& back() { return begin()[size_ - 1]; }

  void insert(std::size_t index, const T& value) {
    if (!spilled_ && size_ == N) Spill();
    if (spilled_) {
      spill_->insert(spill_->begin() + static_cast<std::ptrdiff_t>(index), value);
    } else {
      std::memmove(held_.data() + index + 1, held_.data() + index, (size_ - index) * sizeof(T));
      held_[index] = value;
    }
    ++size_;
  }
  T& push_back(const T& value) {
    insert(size_, value);
    return back();
  }
  void erase(std::size_t index) {
    if (spilled_) {
      spill_->erase(spill_->begin() + static_cast<std::ptrdiff_t>(index));
    } else {
      std::memmove(held_.data() + index, held_.data() + index + 1, (size_ - index - 1) * sizeof(T));
    }
    --size_;
  }

 private:
  void Spill() {
    spill_ = std::make_unique<std::vector<T>>(held_.begin(), held_.begin() + size_);
    spilled_ = true;
  }

  // The count and the flag first and the heap part last: a short sequence
  // is read without touching the pointer.
  std::uint32_t size_ = 0;
  bool spilled_ = false;
  std::array<T, N> held_{};
  std::unique_ptr<std::vector<T>> spill_;  // all elements once they outgrew held_
};

}  // namespace links
