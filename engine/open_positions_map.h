#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/positions.h"

// The open positions of the selected customer: FIFO lots by symbol.
//
// Every access that could change the book moves Version(), so figures
// computed from the book (exposure, net positions) can be kept until it
// moves. Versions come from one counter for the whole process: a version
// names one state of one book, and a figure kept for a book that is gone
// never matches another. Readers that change nothing use the const
// members. Guarded by the positions lock like the book itself.
//
// The book also notes which symbols such an access named, so that the one
// keeper of figures by symbol (TakeChanges) reads only those again; an
// access that can reach every symbol (begin, clear) names them all.
class OpenPositionsMap {
 public:
  using Lots = std::list<PositionLot>;
  using Map = std::map<std::string, Lots, std::less<>>;
  using iterator = Map::iterator;
  using const_iterator = Map::const_iterator;

  OpenPositionsMap() { Touch(); }
  OpenPositionsMap(const OpenPositionsMap&) = delete;
  OpenPositionsMap& operator=(const OpenPositionsMap&) = delete;

  std::uint64_t Version() const { return version_; }

  // The symbols accessed for a change since the last call, or `all`; the
  // notes start again empty.
  struct Changes {
    bool all = false;
    std::vector<std::string> symbols;  // may repeat a symbol
  };
  // The notes are the figures' keeper's, not the book's: taking them is no
  // change of the book.
  void TakeChanges(Changes& changes) const {
    changes.all = allChanged_;
    changes.symbols.swap(changed_);
    changed_.clear();
    allChanged_ = false;
  }

  // Reading.
  const_iterator begin() const { return map_.begin(); }
  const_iterator end() const { return map_.end(); }
  const_iterator find(std::string_view symbol) const { return map_.find(symbol); }
  std::size_t count(std::string_view symbol) const { return map_.count(symbol); }
  bool empty() const { return map_.empty(); }
  std::size_t size() const { return map_.size(); }
  const Lots& at(std::string_view symbol) const {
    const auto found = map_.find(symbol);
    if (found == map_.end()) throw std::out_of_range("no open position for the symbol");
    return found->second;
  }

  // Changing: each of these counts as a change of the book.
  iterator begin() {
    TouchAll();
    return map_.begin();
  }
  iterator end() { return map_.end(); }
  iterator find(std::string_view symbol) {
    Touch(symbol);
    return map_.find(symbol);
  }
  Lots& operator[](std::string_view symbol) {
    Touch(symbol);
    const auto found = map_.find(symbol);
    if (found != map_.end()) return found->second;
    return map_.emplace(std::string(symbol), Lots()).first->second;
  }
  void clear() {
    TouchAll();
    map_.clear();
  }

 private:
  // Past this many notes since the last TakeChanges, every symbol counts as
  // changed: the notes stay small when nobody takes them.
  static constexpr std::size_t kMostNotes = 4096;

  void Touch() {
    static std::atomic<std::uint64_t> counter{0};
    version_ = counter.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  void Touch(std::string_view symbol) {
    Touch();
    if (allChanged_) return;
    if (changed_.size() >= kMostNotes) {
      TouchAll();
      return;
    }
    changed_.emplace_back(symbol);
  }
  void TouchAll() {
    Touch();
    allChanged_ = true;
    changed_.clear();
  }

  Map map_;
  std::uint64_t version_ = 0;
  mutable std::vector<std::string> changed_;
  mutable bool allChanged_ = true;  // nothing is known of a new book's figures
};
