#pragma once
// The session log file: one file per login name and day under
// <log root>/QORD/<MM_DD_YY>/, every line "<%lums %c%c><%s>" followed by the
// text. Writes happen under the log lock; each line reaches the file with a
// single write before the call returns. Inside a Batch, the lines a thread
// writes are kept and reach the file together, with one write, when the
// outermost batch of the thread ends.
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/append_file.h"
#include "platform/recursive_lock.h"

class SessionLog {
 public:
  enum class OpenResult { kOpened, kFileUnavailable, kFolderFailed };

  // Creates the folders and opens the day's file for logPrefix (or the
  // numbered fallbacks 1..99 when another running desk holds it).
  OpenResult Open(const char* logPrefix);
  bool IsOpen() const { return file_.IsOpen(); }
  const std::string& FolderPath() const { return folder_; }
  // Why the last Open answered kFolderFailed (which folder and why), for
  // the user to see; empty otherwise.
  const std::string& FolderProblem() const { return folderProblem_; }
  const std::string& FilePath() const { return file_.Path(); }
  void Close();

  // "<%lums %c%c><%s>" + text (length bytes, or all when length < 1) + "\n"
  // unless the text already ends with a line feed.
  void Write(const char* text, char category, char level, int length = 0);
  void WriteFormatV(char category, char level, const char* format, va_list args)
      __attribute__((format(printf, 4, 0)));
  // A line with its own prefix (the ES, ER and EJ lines), written as is.
  void WriteRaw(std::string_view line);
  platform::RecursiveLock& Lock() { return lock_; }

  // Holds this thread's lines to this log from its making to its end, for
  // one write: an operation that logs several lines (a send, a reply)
  // opens one, and its lines reach the file before it returns. Lines of
  // other threads go out meanwhile, each whole. Batches nest; a batch
  // opened while one for another log is open holds nothing.
  class Batch {
   public:
    explicit Batch(SessionLog& log);
    // As above; when the batch ends with lines to write, `handOver` is let
    // go once the log's own lock is taken and before the write, so a thread
    // waiting for it goes on during the write, while any line it logs still
    // follows this batch's in the file. A nested batch leaves it alone.
    Batch(SessionLog& log, platform::UniqueLock& handOver);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // How much this thread's batch holds, and the undoing of what was held
    // since: a line that turns out to be noise takes its lines back out.
    // Both do nothing when the batch holds nothing.
    std::size_t Held() const;
    std::string_view HeldSince(std::size_t held) const;
    void DropSince(std::size_t held);

   private:
    SessionLog* log_ = nullptr;           // null when it holds nothing
    platform::UniqueLock* handOver_ = nullptr;
  };

 private:
  // A 32-bit tick has at most 10 digits; the time of day text at most 8.
  static constexpr std::size_t kTickDigits = 10;
  static constexpr std::size_t kLongestPrefix = 1 + kTickDigits + 3 + 2 + 2 + 9 + 1;

  std::size_t PutPrefix(char category, char level);
  // One whole line (log lock held): to the file, or to this thread's batch.
  void Emit(std::string_view line);
  // Writes what this thread's batch holds; handOver (null: none) is let go
  // once the log lock is held.
  void WriteBatch(std::string& lines, platform::UniqueLock* handOver);

  platform::RecursiveLock lock_;
  platform::AppendFile file_;
  std::string folder_;
  std::string folderProblem_;
  char lineBuffer_[20000] = {};
};
