#pragma once
// The peer of the quote stream benchmark: QuickFIX reading FIX 4.4 market
// data incremental refreshes (MsgType X) into plain entries, as a feed
// handler would before applying them to its book.
//
// The packaged QuickFIX headers still carry dynamic exception
// specifications, which C++17 removed, so the reader is compiled on its own
// as C++14; this header names no QuickFIX type and serves either standard.
#include <cstddef>
#include <memory>
#include <string>

namespace quickfix_peer {

// One NoMDEntries entry.
struct MdEntry {
  char action = 0;  // MDUpdateAction: '0' new, '1' change, '2' delete
  char type = 0;    // MDEntryType: '0' bid, '1' offer, '2' trade
  double price = 0;
  double size = 0;  // 0 when the entry carries no MDEntrySize
  char symbol[12] = {};
};

// The entries of one message; those past kMaxEntries are counted only.
struct MdMessage {
  static constexpr std::size_t kMaxEntries = 4;
  std::size_t count = 0;
  MdEntry entries[kMaxEntries];
};

// The dictionary QuickFIX needs to see the repeating group: the FIX 4.4
// header, trailer and MarketDataIncrementalRefresh with its NoMDEntries
// entry fields, in the order the standard gives them.
const char* IncrementalRefreshDictionary();

class IncrementalRefreshReader {
 public:
  // Uses the dictionary file when one is given and readable, else the
  // built-in one; Source() tells which.
  explicit IncrementalRefreshReader(const std::string& dictionaryFile = std::string());
  ~IncrementalRefreshReader();
  IncrementalRefreshReader(const IncrementalRefreshReader&) = delete;
  IncrementalRefreshReader& operator=(const IncrementalRefreshReader&) = delete;

  // Parses one raw message and reads every entry's action, type, symbol,
  // price and size. With validate, QuickFIX checks BodyLength and CheckSum
  // as a session does on receipt. False, with LastError(), when QuickFIX
  // refuses the message or a field is missing.
  bool Read(const std::string& raw, MdMessage& out, bool validate = true);

  const std::string& Source() const;
  const std::string& LastError() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quickfix_peer
