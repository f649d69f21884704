/*
 * Opens the day's log file and turns each logging call into one complete line of text. Write and
 * WriteFormatV take the log lock, put the prefix into the shared line buffer, add the text and
 * pass the finished line to Emit, while WriteRaw passes its line on without a prefix. Emit writes
 * to the file, or appends to the calling thread's open batch, which WriteBatch later writes out
 * under the same lock. While no file is open, lines are dropped without an error.
 */
#include "engine/session_log.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/local_time.h"
#include "platform/paths.h"
#include "platform/tick_count.h"

namespace {

constexpr unsigned kFolderMode = 0700;
constexpr unsigned kFileMode = 0600;
constexpr int kFallbackNames = 99;

// "MM_DD_YY": today's date with the slashes made file-name safe.
std::string DateFolderName() {
  std::string date = platform::DateTextMDY(platform::Now());
  std::replace(date.begin(), date.end(), '/', '_');
  return date;
}

// Number 0 leaves the digits out: prefix "AB" and date "12_18_26" give "AB_12_18_26.log", then
// "1AB_12_18_26.log" for the first fallback.
std::string LogFileName(const std::string& folder, int number, const char* prefix, const std::string& date) {
  std::string name = folder + "/";
  if (number > 0) name += std::to_string(number);
  if (prefix != nullptr && prefix[0] != '\0') {
    name += prefix;
    name += '_';
  }
  return name + date + ".log";
}

// The lines this thread holds for one log while a batch is open.
struct ThreadBatch {
  const SessionLog* log = nullptr;
  int depth = 0;
  std::string lines;
};
// Being thread-local, it is read and changed without the log lock.
thread_local ThreadBatch threadBatch;

}  // namespace

SessionLog::Batch::Batch(SessionLog& log) {
  ThreadBatch& batch = threadBatch;
  // log_ stays null here, which turns the destructor, Held, HeldSince and DropSince into no-ops.
  if (batch.log != nullptr && batch.log != &log) return;
  batch.log = &log;
  ++batch.depth;
  log_ = &log;
}

SessionLog::Batch::Batch(SessionLog& log, platform::UniqueLock& handOver) : Batch(log) { handOver_ = &handOver; }

SessionLog::Batch::~Batch() {
  if (log_ == nullptr) return;
  ThreadBatch& batch = threadBatch;
  // Two nested batches take depth from 2 to 1 to 0, and only the step to 0 goes on to write.
  if (--batch.depth > 0) return;
  batch.log = nullptr;
  log_->WriteBatch(batch.lines, handOver_);
}

std::size_t SessionLog::Batch::Held() const { return log_ == nullptr ? 0 : threadBatch.lines.size(); }

// The view points into the thread's held text, so it must be used before another line is logged or
// dropped.
std::string_view SessionLog::Batch::HeldSince(std::size_t held) const {
  const std::string& lines = threadBatch.lines;
  if (log_ == nullptr || held >= lines.size()) return {};
  return std::string_view(lines).substr(held);
}

void SessionLog::Batch::DropSince(std::size_t held) {
  if (log_ != nullptr && held < threadBatch.lines.size()) threadBatch.lines.resize(held);
}

void SessionLog::Emit(std::string_view line) {
  ThreadBatch& batch = threadBatch;
  if (batch.log == this) {
    batch.lines.append(line);
  } else {
    file_.Write(line);
  }
}

void SessionLog::WriteBatch(std::string& lines, platform::UniqueLock* handOver) {
  // This early return leaves handOver locked, whereas a write leaves it unlocked.
  if (lines.empty()) return;
  {
    platform::LockGuard hold(lock_);
    if (handOver != nullptr && handOver->owns_lock()) handOver->unlock();
    if (file_.IsOpen()) file_.Write(lines);
  }
  lines.clear();
}

SessionLog::OpenResult SessionLog::Open(const char* logPrefix) {
  platform::LockGuard hold(lock_);
  // Closing first means that a failed Open leaves the log closed, not writing to the earlier file.
  file_.Close();
  folderProblem_.clear();
  const std::string root = platform::LogRootFolder();
  const std::string base = (root.empty() ? std::string() : root) + "/QORD";
  if (!platform::CreateFolder(base, kFolderMode, &folderProblem_)) return OpenResult::kFolderFailed;
  const std::string date = DateFolderName();
  folder_ = base + "/" + date;
  if (!platform::CreateFolder(folder_, kFolderMode, &folderProblem_)) return OpenResult::kFolderFailed;
  for (int number = 0; number <= kFallbackNames; ++number) {
    if (file_.Open(LogFileName(folder_, number, logPrefix, date), kFileMode)) return OpenResult::kOpened;
  }
  return OpenResult::kFileUnavailable;
}

void SessionLog::Close() {
  platform::LockGuard hold(lock_);
  file_.Close();
}

// "<%lums %c%c><%s>" (tick count, category, level, time of day) at the
// start of the line buffer; returns its length. Every log line starts with
// it, so it is put together by hand rather than through the printf
// machinery.
std::size_t SessionLog::PutPrefix(char category, char level) {
  static_assert(sizeof lineBuffer_ >= kLongestPrefix);
  const platform::TimeText now = platform::TimeOfDayText();
  char* out = lineBuffer_;
  *out++ = '<';
  out = std::to_chars(out, lineBuffer_ + kLongestPrefix, platform::GetTickCount()).ptr;
  *out++ = 'm';
  *out++ = 's';
  *out++ = ' ';
  *out++ = category;
  *out++ = level;
  *out++ = '>';
  *out++ = '<';
  // The whole array is copied, but out advances only past the text, so the closing '>' lands
  // directly after it.
  std::memcpy(out, now.data(), now.size());
  out += strnlen(now.data(), now.size());
  *out++ = '>';
  return static_cast<std::size_t>(out - lineBuffer_);
}

void SessionLog::Write(const char* text, char category, char level, int length) {
  if (text == nullptr) return;
  platform::LockGuard hold(lock_);
  if (!file_.IsOpen()) return;
  const std::size_t textLength = length >= 1 ? static_cast<std::size_t>(length) : std::strlen(text);
  // The test for zero length comes first because an empty text has no last character to look at.
  const bool addLineFeed = textLength == 0 || text[textLength - 1] != '\n';
  const std::size_t prefixLength = PutPrefix(category, level);
  const std::size_t total = prefixLength + textLength + (addLineFeed ? 1 : 0);
  if (total <= sizeof lineBuffer_) {
    std::memcpy(lineBuffer_ + prefixLength, text, textLength);
    if (addLineFeed) lineBuffer_[total - 1] = '\n';
    Emit(std::string_view(lineBuffer_, total));
    return;
  }
  // A line longer than the buffer still reaches the file with one write.
  std::string line(lineBuffer_, prefixLength);
  line.append(text, textLength);
  if (addLineFeed) line += '\n';
  Emit(line);
}

void SessionLog::WriteFormatV(char category, char level, const char* format, va_list args) {
  if (format == nullptr) return;
  platform::LockGuard hold(lock_);
  if (!file_.IsOpen()) return;
  const std::size_t start = PutPrefix(category, level);
  // Room for the text and a line feed.
  const std::size_t room = sizeof lineBuffer_ - start - 1;
  va_list copy;
  // The first pass uses up the copy, keeping args fresh for the second pass that a long line
  // needs.
  va_copy(copy, args);
  // The result is the full length even when the text was cut. With a 28-byte prefix, room is
  // 19971: a text of that length puts its terminator in the buffer's last byte, which the line
  // feed then replaces.
  const int textLength = std::vsnprintf(lineBuffer_ + start, room + 1, format, copy);
  va_end(copy);
  if (textLength < 0) return;
  const std::size_t length = static_cast<std::size_t>(textLength);
  if (length <= room) {
    std::size_t total = start + length;
    if (length == 0 || lineBuffer_[total - 1] != '\n') lineBuffer_[total++] = '\n';
    Emit(std::string_view(lineBuffer_, total));
    return;
  }
  std::string line(lineBuffer_, start);
  // The extra byte takes the terminator of vsnprintf and is cut off again afterwards.
  line.resize(start + length + 1);
  std::vsnprintf(line.data() + start, length + 1, format, args);
  line.resize(start + length);
  if (line.back() != '\n') line += '\n';
  Emit(line);
}

void SessionLog::WriteRaw(std::string_view line) {
  platform::LockGuard hold(lock_);
  if (file_.IsOpen()) Emit(line);
}
