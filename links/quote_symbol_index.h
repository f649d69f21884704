#pragma once
// A flat hash index from symbol to record, for the quote book's hot path.
// The book's ordered map owns the records and their symbol texts (both stay
// in place while in the map); the index only points at them, so that a
// lookup costs one probe of a small table instead of a walk down the tree.
//
// Open addressing with linear probing over a power-of-two table kept at
// most half full; removal shifts the following entries back, so there are
// no tombstones.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace links {

template <typename Record>
class SymbolIndex {
 public:
  Record* Find(std::string_view symbol) const {
    if (slots_.empty()) return nullptr;
    const std::uint64_t hash = Hash(symbol);
    for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
      const Slot& slot = slots_[i];
      if (slot.record == nullptr) return nullptr;
      if (slot.hash == hash && SameText(slot.symbol, symbol)) return slot.record;
    }
  }

  // Starts loading the table slot where a lookup for the hash begins.
  void PrefetchSlot(std::uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & Mask()]);
  }
  // The record of the first entry with the hash, its symbol not compared:
  // a hint for prefetching, never an answer.
  Record* ProbableRecord(std::uint64_t hash) const {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
      const Slot& slot = slots_[i];
      if (slot.record == nullptr || slot.hash == hash) return slot.record;
    }
  }

  // The symbol's text must stay in place until the entry is erased.
  void Insert(std::string_view symbol, Record* record) {
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    Place(Slot{Hash(symbol), symbol, record});
    ++size_;
  }

  void Erase(std::string_view symbol) {
    if (slots_.empty()) return;
    const std::uint64_t hash = Hash(symbol);
    std::size_t hole = hash & Mask();
    for (;; hole = (hole + 1) & Mask()) {
      if (slots_[hole].record == nullptr) return;
      if (slots_[hole].hash == hash && SameText(slots_[hole].symbol, symbol)) break;
    }
    // Move back every following entry whose home lies at or before the hole.
    for (std::size_t next = (hole + 1) & Mask(); slots_[next].record != nullptr; next = (next + 1) & Mask()) {
      const std::size_t home = slots_[next].hash & Mask();
      const bool movable = hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
      if (movable) {
        slots_[hole] = slots_[next];
        hole = next;
      }
    }
    slots_[hole] = Slot{};
    --size_;
  }

  void Clear() {
    slots_.clear();
    size_ = 0;
  }
  std::size_t Size() const { return size_; }

  // FNV-1a: symbols are a few characters long.
  static std::uint64_t Hash(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211ull;
    }
    return hash;
  }

 private:
  // Symbols are short: compared in line rather than through memcmp.
  static bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }

  struct Slot {
    std::uint64_t hash = 0;
    std::string_view symbol;
    Record* record = nullptr;  // null: empty
  };

  std::size_t Mask() const { return slots_.size() - 1; }

  void Place(const Slot& entry) {
    std::size_t i = entry.hash & Mask();
    while (slots_[i].record != nullptr) i = (i + 1) & Mask();
    slots_[i] = entry;
  }

  void Grow() {
    const std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    for (const Slot& slot : old) {
      if (slot.record != nullptr) Place(slot);
    }
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace links
