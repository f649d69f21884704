#pragma once
// The day's trade and fee log: one text file per login id and day under
// <desktop>/QORD/<MM_DD_YY>/<login>_<MM_DD_YY>Exe.log, holding one
// "Trade|...|" line per execution the desk saw and one "Fee|...|" line per
// broker assist fee the broker applied. The desk reads it back at each
// login to rebuild its execution blotter, then appends to it.
//
// Lines are 8-bit text ended by CR LF; every field is followed by '|' and
// nothing is quoted. Each line is written with one write(2) call on a file
// opened for appending, under an exclusive lock held only for that write,
// so two desks of the same login on one machine add whole lines and never
// interleave. The replay reads under a shared lock. A line torn by a crash
// (the file does not end with a line feed) is ended when the file is opened,
// so the next line starts on a line of its own.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/local_time.h"

class CKXAutoTradingOrder;
struct OrderEventInfo;

namespace backoffice {

// What a Trade line holds, in its field order.
struct TradeRecord {
  std::string customer;
  std::string time;
  std::string execSeq;
  std::int32_t quantity = 0;
  char side = 0;
  std::string symbol;
  std::string price;
  std::string network;
  std::string contra;
  std::int32_t accountType = 0;
  char solicited = 0;
};

// The Trade line of an execution: customer, time, quantity from the event;
// everything else (the price too: the order's limit price or "MKT") from
// the order.
TradeRecord TradeRecordFor(const CKXAutoTradingOrder& order, const OrderEventInfo& event);

// The lines as they go to the file, CR LF included.
std::string TradeLine(const TradeRecord& trade);
std::string FeeLine(std::string_view execSeq, std::string_view fee);

// "MM_DD_YY" of a date (7 March 2024: "03_07_24").
std::string TradeLogDateText(const platform::LocalTime& date);
// <root>/QORD/<date>/<login>_<date>Exe.log; an empty root gives "/QORD/...".
std::string TradeLogFolder(std::string_view root);
std::string TradeLogPath(std::string_view root, std::string_view loginId, std::string_view dateText);

// One line of the file, as the replay reads it.
struct TradeLogLine {
  enum class Kind {
    kTrade,    // a complete Trade line
    kFee,      // a complete Fee line
    kOther,    // another record kind: ignored
    kDamaged,  // a Trade or Fee line with too few fields (torn, cut short)
    kBlank,    // an empty line: skipped, the replay goes on
    kEnd,      // a line without any '|': the replay ends there
  };
  Kind kind = Kind::kOther;
  TradeRecord trade;  // kTrade
  std::string_view execSeq;  // kFee
  std::string_view fee;      // kFee
};

// Parses one line without its line end. Views point into `line`.
TradeLogLine ParseTradeLogLine(std::string_view line);

// What the replay hands on, in file order.
class TradeLogReader {
 public:
  virtual ~TradeLogReader() = default;
  virtual void OnTrade(const TradeRecord& trade) = 0;
  virtual void OnFee(std::string_view execSeq, std::string_view fee) = 0;
  // lineNumber counts from 1.
  virtual void OnDamagedLine(int lineNumber) = 0;
};

struct ReplaySummary {
  int trades = 0;
  int fees = 0;
  int damaged = 0;
  bool endedEarly = false;  // a line without '|' ended it
};

// Replays a whole file's text (the replay's own loop, also for tests and
// fuzzing).
ReplaySummary ReplayTradeLogText(std::string_view text, TradeLogReader& reader);

// The open file of one login and day.
class TradeLogFile {
 public:
  enum class OpenResult { kOpened, kFolderFailed, kOpenFailed };

  TradeLogFile() = default;
  ~TradeLogFile();
  TradeLogFile(const TradeLogFile&) = delete;
  TradeLogFile& operator=(const TradeLogFile&) = delete;

  // Creates the base and day folders as needed and opens (or creates) the
  // file of the login and day; an open file is closed first. On
  // kOpenFailed, *error receives the system's text for the failure.
  OpenResult Open(std::string_view root, std::string_view loginId, const platform::LocalTime& date,
                  std::string* error = nullptr);
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  // The file ended inside a line at open, and a line end was added.
  bool EndedTornLine() const { return endedTornLine_; }

  // Reads the file from its start.
  ReplaySummary Replay(TradeLogReader& reader) const;
  // false when no file is open or the write failed.
  bool AppendTrade(const TradeRecord& trade) { return Append(TradeLine(trade)); }
  bool AppendFee(std::string_view execSeq, std::string_view fee) { return Append(FeeLine(execSeq, fee)); }
  void Close();

 private:
  bool Append(std::string_view line);
  bool EndTornLine();

  int fd_ = -1;
  std::string path_;
  bool endedTornLine_ = false;
};

}  // namespace backoffice
