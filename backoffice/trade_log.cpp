/*
 * Turns executions and fees into text lines, appends them to a per-login, per-day file, and reads
 * such a file back as callbacks. Writing goes from a TradeRecord through TradeLine or FeeLine to
 * Append; replay goes from the descriptor through ReadWhole and ReplayTradeLogText to
 * ParseTradeLogLine and on to the reader. The two directions share one field order, so TradeLine
 * and the parser must change together. Open has to succeed before Replay or an append does
 * anything, and it settles an unfinished last line before either can run.
 */
#include "backoffice/trade_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/order.h"
#include "engine/order_event.h"
#include "links/quote_text.h"
#include "platform/append_file.h"
#include "platform/paths.h"

namespace backoffice {

namespace {

constexpr unsigned kFolderMode = 0700;
constexpr unsigned kFileMode = 0600;
// Counts the fields after the "Trade" kind, so it must match what TradeLine writes.
constexpr std::size_t kTradeFields = 11;

// Clamps instead of casting straight away: 3000000000 becomes 2147483647, where a bare cast would
// wrap to -1294967296.
std::int32_t LeadingInt32(std::string_view text) {
  const std::int64_t value = links::ReadWholeNumber(text);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

char FirstCharacter(std::string_view text) { return text.empty() ? '\0' : text.front(); }

// The '|' follows even an empty field, so later fields keep their positions when the line is
// parsed by index.
void AppendField(std::string& line, std::string_view field) {
  line.append(field);
  line.push_back('|');
}

void AppendCharacterField(std::string& line, char field) {
  // A zero character is written as nothing, as "%c" of a text would stop
  // there; the field keeps its '|'.
  if (field != '\0') line.push_back(field);
  line.push_back('|');
}

// flock locks belong to the open file description; the lock is held only
// for one read or one write, so other desks of the login wait briefly.
class FileLock {
 public:
  FileLock(int fd, int operation) : fd_(fd) {
    int result;
    // A blocking flock can be interrupted by a signal before the lock is granted, so EINTR means
    // asking again.
    do {
      result = flock(fd_, operation);
    } while (result != 0 && errno == EINTR);
    locked_ = result == 0;
  }
  ~FileLock() {
    if (locked_) flock(fd_, LOCK_UN);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
  bool locked_ = false;
};

// Reads by explicit offset with pread, so the descriptor's own position plays no part and each
// call starts at byte 0. The size from fstat only reserves memory; the loop runs until a read
// returns nothing or fails, and then hands back what it has.
std::string ReadWhole(int fd) {
  std::string text;
  struct stat info {};
  if (fstat(fd, &info) == 0 && info.st_size > 0) text.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  off_t offset = 0;
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
  return text;
}

// The line without its line end (LF, with any CR before it).
std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

// Only time and quantity come from the event; the customer is the order's on-behalf-of value.
TradeRecord TradeRecordFor(const CKXAutoTradingOrder& order, const OrderEventInfo& event) {
  TradeRecord trade;
  trade.customer = order.GetOnBehalfOf();
  // strnlen bounds the copy to the array, so a time that fills it without a terminating zero is
  // not read past its end.
  trade.time.assign(event.time, strnlen(event.time, sizeof event.time));
  trade.execSeq = order.GetExecutorOrderId();
  trade.quantity = static_cast<std::int32_t>(event.quantity);
  trade.side = order.GetSide();
  trade.symbol = order.GetSymbol();
  trade.price = order.GetPrice();
  trade.network = order.GetNetwork();
  trade.contra = order.GetContra();
  trade.accountType = order.GetAccountType();
  trade.solicited = order.GetSolicited();
  return trade;
}

// The order of these calls is the file format, and ParseTradeLogLine picks the fields by the same
// positions. A full line reads Trade|C1001|09:30:00|QA00000001|100|B|AAPL|41.25|ARCA|ARCA|2|Y| and
// then CR LF.
std::string TradeLine(const TradeRecord& trade) {
  std::string line;
  line.reserve(96);
  AppendField(line, "Trade");
  AppendField(line, trade.customer);
  AppendField(line, trade.time);
  AppendField(line, trade.execSeq);
  AppendField(line, std::to_string(trade.quantity));
  AppendCharacterField(line, trade.side);
  AppendField(line, trade.symbol);
  AppendField(line, trade.price);
  AppendField(line, trade.network);
  AppendField(line, trade.contra);
  AppendField(line, std::to_string(trade.accountType));
  AppendCharacterField(line, trade.solicited);
  line.append("\r\n");
  return line;
}

std::string FeeLine(std::string_view execSeq, std::string_view fee) {
  std::string line;
  // The 8 covers "Fee|", the two later bars and CR LF.
  line.reserve(execSeq.size() + fee.size() + 8);
  AppendField(line, "Fee");
  AppendField(line, execSeq);
  AppendField(line, fee);
  line.append("\r\n");
  return line;
}

std::string TradeLogDateText(const platform::LocalTime& date) {
  char text[16];
  // The remainders cut the year to its last two digits, 2024 to 24.
  std::snprintf(text, sizeof text, "%02d_%02d_%02d", date.month % 100, date.day % 100, date.year % 100);
  return text;
}

std::string TradeLogFolder(std::string_view root) { return std::string(root) + "/QORD"; }

// For root /tmp/x, login BENCH and date 03_07_24 this gives
// /tmp/x/QORD/03_07_24/BENCH_03_07_24Exe.log. The date text appears twice, so Open passes the one
// it used for the day folder.
std::string TradeLogPath(std::string_view root, std::string_view loginId, std::string_view dateText) {
  std::string path = TradeLogFolder(root);
  path.append("/").append(dateText).append("/");
  path.append(loginId).append("_").append(dateText).append("Exe.log");
  return path;
}

TradeLogLine ParseTradeLogLine(std::string_view line) {
  TradeLogLine parsed;
  // Must come before the search for '|': an empty line has none either and would otherwise end the
  // replay.
  if (line.empty()) {
    parsed.kind = TradeLogLine::Kind::kBlank;
    return parsed;
  }
  if (line.find('|') == std::string_view::npos) {
    parsed.kind = TradeLogLine::Kind::kEnd;
    return parsed;
  }
  links::FieldReader fields(line);
  std::string_view kind;
  fields.Next(kind);
  if (kind == "Fee") {
    // These two fields stay views into the line, unlike the trade's fields, which are copied into
    // strings.
    if (!fields.Next(parsed.execSeq) || !fields.Next(parsed.fee)) {
      parsed.kind = TradeLogLine::Kind::kDamaged;
      return parsed;
    }
    parsed.kind = TradeLogLine::Kind::kFee;
    return parsed;
  }
  if (kind != "Trade") {
    parsed.kind = TradeLogLine::Kind::kOther;
    return parsed;
  }
  std::string_view field[kTradeFields];
  for (std::string_view& f : field) {
    // One missing field makes the whole line damaged, before anything is stored in the record.
    // Fields beyond the eleventh are not looked at.
    if (!fields.Next(f)) {
      parsed.kind = TradeLogLine::Kind::kDamaged;
      return parsed;
    }
  }
  TradeRecord& trade = parsed.trade;
  trade.customer = field[0];
  trade.time = field[1];
  trade.execSeq = field[2];
  trade.quantity = LeadingInt32(field[3]);
  trade.side = FirstCharacter(field[4]);
  trade.symbol = field[5];
  trade.price = field[6];
  trade.network = field[7];
  trade.contra = field[8];
  trade.accountType = LeadingInt32(field[9]);
  trade.solicited = FirstCharacter(field[10]);
  parsed.kind = TradeLogLine::Kind::kTrade;
  return parsed;
}

// Cuts the text at each LF and hands each parsed line to the reader at once. Fee views point into
// the text, so a reader that keeps them must copy them or keep the text alive.
ReplaySummary ReplayTradeLogText(std::string_view text, TradeLogReader& reader) {
  ReplaySummary summary;
  int lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Text after the last LF still counts as a line.
    const std::string_view raw = end == std::string_view::npos ? text : text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Counted before parsing, so blank and ignored lines are included and the number matches the
    // line's place in the file.
    ++lineNumber;
    const TradeLogLine line = ParseTradeLogLine(WithoutLineEnd(raw));
    switch (line.kind) {
      case TradeLogLine::Kind::kTrade:
        ++summary.trades;
        reader.OnTrade(line.trade);
        break;
      case TradeLogLine::Kind::kFee:
        ++summary.fees;
        reader.OnFee(line.execSeq, line.fee);
        break;
      case TradeLogLine::Kind::kDamaged:
        ++summary.damaged;
        reader.OnDamagedLine(lineNumber);
        break;
      case TradeLogLine::Kind::kEnd:
        summary.endedEarly = true;
        return summary;
      case TradeLogLine::Kind::kOther:
      case TradeLogLine::Kind::kBlank:
        break;
    }
  }
  return summary;
}

TradeLogFile::~TradeLogFile() { Close(); }

TradeLogFile::OpenResult TradeLogFile::Open(std::string_view root, std::string_view loginId,
                                            const platform::LocalTime& date, std::string* error) {
  // Closing first means a failed Open leaves no file open, rather than the previous day's or
  // login's.
  Close();
  const std::string base = TradeLogFolder(root);
  if (!platform::CreateFolder(base, kFolderMode)) return OpenResult::kFolderFailed;
  const std::string dateText = TradeLogDateText(date);
  if (!platform::CreateFolder(base + "/" + dateText, kFolderMode)) return OpenResult::kFolderFailed;
  const std::string path = TradeLogPath(root, loginId, dateText);
  // Like the session log beside it: never through a symbolic link, and
  // only a plain file.
  const int fd =
      ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(kFileMode));
  if (fd < 0) {
    // errno is read straight after open, before another call can change it.
    if (error != nullptr) *error = std::strerror(errno);
    return OpenResult::kOpenFailed;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (error != nullptr) *error = "not a plain file";
    ::close(fd);
    return OpenResult::kOpenFailed;
  }
  // Set only after the checks, so IsOpen stays false on each failure path; EndTornLine below needs
  // it set.
  fd_ = fd;
  path_ = path;
  endedTornLine_ = EndTornLine();
  return OpenResult::kOpened;
}

// Looks at the last byte and adds CR LF unless it is LF. A file holding just "Trade|C1001|09:3"
// has 16 bytes: byte 15 is '3', so the line is closed and replays as damaged. A line cut between
// CR and LF ends in CR CR LF, which WithoutLineEnd strips whole.
bool TradeLogFile::EndTornLine() {
  // Exclusive, so another desk's append in progress is not mistaken for a torn line.
  FileLock hold(fd_, LOCK_EX);
  struct stat info {};
  if (fstat(fd_, &info) != 0 || info.st_size == 0) return false;
  char last = '\n';
  if (::pread(fd_, &last, 1, info.st_size - 1) != 1 || last == '\n') return false;
  return platform::WriteAll(fd_, "\r\n");
}

ReplaySummary TradeLogFile::Replay(TradeLogReader& reader) const {
  if (fd_ < 0) return {};
  std::string text;
  {
    // The inner block drops the lock before parsing and callbacks, so a slow reader does not hold
    // up other desks' appends.
    FileLock hold(fd_, LOCK_SH);
    text = ReadWhole(fd_);
  }
  return ReplayTradeLogText(text, reader);
}

bool TradeLogFile::Append(std::string_view line) {
  if (fd_ < 0) return false;
  FileLock hold(fd_, LOCK_EX);
  return platform::WriteAll(fd_, line);
}

// Can be called repeatedly: Open and the destructor both rely on it doing nothing harmful when no
// file is open.
void TradeLogFile::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  path_.clear();
  endedTornLine_ = false;
}

}  // namespace backoffice
