#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/positions.h"

// The open positions of the selected customer: FIFO lots by symbol.
//
// Every access that could change the book moves Version(), so figures
// computed from the book (exposure, net positions) can be kept until it
// moves. Versions come from one counter for the whole process: a version
// names one state of one book, and a figure kept for a book that is gone
// never matches another. Readers that change nothing use the const
// members. Guarded by the positions lock like the book itself.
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
    Touch();
    return map_.begin();
  }
  iterator end() { return map_.end(); }
  iterator find(std::string_view symbol) {
    Touch();
    return map_.find(symbol);
  }
  Lots& operator[](std::string_view symbol) {
    Touch();
    const auto found = map_.find(symbol);
    if (found != map_.end()) return found->second;
    return map_.emplace(std::string(symbol), Lots()).first->second;
  }
  void clear() {
    Touch();
    map_.clear();
  }

 private:
  void Touch() {
    static std::atomic<std::uint64_t> counter{0};
    version_ = counter.fetch_add(1, std::memory_order_relaxed) + 1;
  }

  Map map_;
  std::uint64_t version_ = 0;
};
