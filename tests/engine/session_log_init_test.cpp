// Init and the session log: the file's name and its numbered fallbacks, the
// refused log prefixes, the folder failure, the start-up lines, the line
// format and the file modes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/append_file.h"
#include "platform/local_time.h"
#include "tests/engine/test_env.h"

namespace {

using testenv::Contains;

// Starts managers on temporary log roots and checks the files and folders on disk, the value Init
// returns and the callbacks a recorder gathers. InitedManager does root, recorder and Init in one
// step; cases that must spoil or occupy a path first create a TempLogRoot, prepare it and then
// call Init. The root has to exist before Init, because the log's folder is found through
// QORD_LOG_ROOT. DateName rebuilds the day's part of the expected paths, and Lines and Body take
// the varying tick and time off what was logged. WriteLogTest looks only at text added after the
// start-up lines.
std::string DateName() {
  std::string date = platform::DateTextMDY(platform::Now());
  // The date is both a folder name and part of a file name, where a slash would start another
  // folder level.
  std::replace(date.begin(), date.end(), '/', '_');
  return date;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  // getline drops the line feed but keeps a carriage return, and a final line feed adds no empty
  // entry.
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The text of a log line after its "<...ms xy><HH:MM:SS>" prefix.
std::string Body(const std::string& line) {
  // The second '>' ends the prefix, so a '>' in the body does no harm: in "<12ms EI><10:00:00>hi"
  // they stand at 8 and 18, and the body starts at 19. Without any '>' the inner npos + 1 wraps to
  // 0, the outer search fails too and the whole line comes back.
  const std::size_t end = line.find('>', line.find('>') + 1);
  return end == std::string::npos ? line : line.substr(end + 1);
}

// The recorder's address is the cookie that Callback casts back, so the recorder has to outlive
// the manager; the callers declare it first. The 1 near the end selects thin client mode.
int InitWith(CKXExecutorOrderManager& manager, testenv::CallbackRecorder& recorder, const char* prefix) {
  return manager.Init(&testenv::CallbackRecorder::Callback, &recorder, 0, 0, prefix, 1, 0);
}

TEST(Init, OpensTheDaysFileForTheLoginAndWritesTheStartLines) {
  testenv::InitedManager manager("BROKER1");
  ASSERT_EQ(manager.inited, 1);
  const std::string date = DateName();
  const std::string folder = manager.root.QordFolder() + "/" + date;
  EXPECT_EQ(manager.impl().Log().FilePath(), folder + "/BROKER1_" + date + ".log");
  EXPECT_EQ(manager.impl().Log().FolderPath(), folder);

  std::vector<std::string> bodies;
  std::vector<std::string> tags;
  for (const std::string& line : Lines(manager.LogText())) {
    bodies.push_back(Body(line));
    // The two characters after the first space are category and level, "EI" in "<12ms EI>".
    tags.push_back(line.substr(line.find(' ') + 1, 2));
  }
  char params[200];
  // The log shows the cookie as a decimal number, so this line depends on the recorder's address
  // and is built at run time.
  std::snprintf(params, sizeof params,
                "Init Params: dCookie=%ld bReqFullL1=0 bECNTOB=0 LogPrefix=BROKER1 bThinClient=1 iMaxCrossPerc=0",
                static_cast<long>(reinterpret_cast<std::intptr_t>(&manager.recorder)));
  const std::vector<std::string> expected = {params,
                                             "Thin Client Mode",
                                             "**New Session Started**",
                                             folder,
                                             "KXOMan Ver 1.30.24",
                                             "Max Cross Percentage=0"};
  // Comparing whole vectors also fixes the order of the lines and fails on an extra one.
  EXPECT_EQ(bodies, expected);
  EXPECT_EQ(tags, (std::vector<std::string>{"EI", "EI", "EI", "Ei", "EI", "EI"}));
  EXPECT_TRUE(manager.recorder.Calls().empty());
}

TEST(Init, NormalClientModeAndNoPrefix) {
  testenv::TempLogRoot root;
  testenv::CallbackRecorder recorder;
  CKXExecutorOrderManager manager;
  ASSERT_EQ(manager.Init(&testenv::CallbackRecorder::Callback, &recorder, 1, 1, nullptr, 0, 7), 1);
  const std::string date = DateName();
  // Without a prefix the underscore goes as well, leaving just the date and ".log".
  EXPECT_EQ(manager.Impl()->Log().FilePath(), root.QordFolder() + "/" + date + "/" + date + ".log");
  const std::string log = testenv::ReadSessionLog(*manager.Impl());
  EXPECT_TRUE(Contains(log, "Normal Client Mode\n"));
  EXPECT_TRUE(Contains(log, "Max Cross Percentage=7\n"));
  EXPECT_EQ(manager.Impl()->maxCrossPercentage_.load(), 7);
}

TEST(Init, RefusesANullCallback) {
  testenv::TempLogRoot root;
  CKXExecutorOrderManager manager;
  // The prefix is an acceptable one, so only the null callback can cause the refusal.
  EXPECT_EQ(manager.Init(nullptr, nullptr, 0, 0, "X", 1, 0), 0);
  EXPECT_FALSE(manager.Impl()->IsLogOn());
}

class BadPrefixTest : public ::testing::TestWithParam<const char*> {};

TEST_P(BadPrefixTest, IsRefusedBeforeAnyFolderIsMade) {
  testenv::TempLogRoot root;
  testenv::CallbackRecorder recorder;
  CKXExecutorOrderManager manager;
  EXPECT_EQ(InitWith(manager, recorder, GetParam()), 0);
  EXPECT_FALSE(manager.Impl()->IsLogOn());
  struct stat info {};
  // TempLogRoot makes the root but not QORD inside it, so a successful stat would mean Init had
  // created the folder before checking the prefix.
  EXPECT_NE(stat(root.QordFolder().c_str(), &info), 0);
  EXPECT_TRUE(recorder.Calls().empty());
}

// The prefix becomes part of a path, where separators and double dots could lead out of the day's
// folder. Of the control characters, 0x7f lies above the printable range, so a test for values
// below 0x20 alone would miss it.
INSTANTIATE_TEST_SUITE_P(Prefixes, BadPrefixTest,
                         ::testing::Values("../../etc", "a/b", "/abs", "a\\b", "..", "a..b", "line\nfeed", "tab\there",
                                           "bell\x07", "del\x7f"));

TEST(Init, AcceptsAPlainLoginWithADot) {
  testenv::InitedManager manager("J.DOE");
  EXPECT_EQ(manager.inited, 1);
  EXPECT_TRUE(manager.impl().IsLogOn());
}

TEST(Init, FolderFailureRaisesKind13) {
  testenv::TempLogRoot root;
  // A plain file where the QORD folder should be.
  std::ofstream(root.QordFolder()) << "not a folder";
  testenv::CallbackRecorder recorder;
  CKXExecutorOrderManager manager;
  EXPECT_EQ(InitWith(manager, recorder, "BROKER"), 0);
  const auto calls = recorder.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, 13u);
  // This callback concerns no order; the receiver gets a null order and has to read the info.
  EXPECT_FALSE(calls[0].hasOrder);
  ASSERT_TRUE(calls[0].hasInfo);
  EXPECT_EQ(calls[0].info.eventCode, 13);
  EXPECT_STREQ(calls[0].info.text, "Log Dir Failed To Create");
  EXPECT_EQ(manager.Impl()->Log().FolderProblem(),
            "Folder " + root.QordFolder() + " refused: not a folder (a file or a symbolic link)");
}

TEST(Init, FailureOfTheDateFolderRaisesKind13) {
  testenv::TempLogRoot root;
  ASSERT_EQ(mkdir(root.QordFolder().c_str(), 0700), 0);
  // QORD itself is a proper folder here, so Init fails one level further down.
  std::ofstream(root.QordFolder() + "/" + DateName()) << "not a folder";
  testenv::CallbackRecorder recorder;
  CKXExecutorOrderManager manager;
  EXPECT_EQ(InitWith(manager, recorder, "BROKER"), 0);
  ASSERT_EQ(recorder.OfKind(13).size(), 1u);
}

TEST(Init, UsesNumberedNamesWhileOthersHoldTheFile) {
  testenv::TempLogRoot root;
  const std::string date = DateName();
  const std::string folder = root.QordFolder() + "/" + date;
  testenv::CallbackRecorder recorder;
  CKXExecutorOrderManager first;
  ASSERT_EQ(InitWith(first, recorder, "BROKER"), 1);
  // Another running desk holds the name with 1 in front as well.
  platform::AppendFile holder;
  ASSERT_TRUE(holder.Open(folder + "/1BROKER_" + date + ".log"));

  CKXExecutorOrderManager second;
  ASSERT_EQ(InitWith(second, recorder, "BROKER"), 1);
  // The first manager, still alive, holds the plain name and holder the one with 1, so the search
  // ends at 2.
  EXPECT_EQ(second.Impl()->Log().FilePath(), folder + "/2BROKER_" + date + ".log");
  EXPECT_TRUE(Contains(testenv::ReadSessionLog(*second.Impl()), "**New Session Started**"));
}

TEST(Init, RunsWithoutALogWhenEveryNameIsHeld) {
  testenv::TempLogRoot root;
  const std::string date = DateName();
  testenv::CallbackRecorder recorder;
  CKXExecutorOrderManager first;
  ASSERT_EQ(InitWith(first, recorder, "BUSY"), 1);
  const std::string folder = first.Impl()->Log().FolderPath();
  std::vector<std::unique_ptr<platform::AppendFile>> holders;
  // With the plain name held by the first manager, 1 to 99 use up the last fallbacks.
  for (int n = 1; n <= 99; ++n) {
    holders.push_back(std::make_unique<platform::AppendFile>());
    ASSERT_TRUE(holders.back()->Open(folder + "/" + std::to_string(n) + "BUSY_" + date + ".log"));
  }
  CKXExecutorOrderManager second;
  // Unlike a folder failure, running out of names does not fail Init: it returns 1 and leaves
  // logging off.
  EXPECT_EQ(InitWith(second, recorder, "BUSY"), 1);
  EXPECT_FALSE(second.Impl()->IsLogOn());
  // With no file open, both ways of writing must simply return.
  second.Impl()->WriteLog("nothing happens", 'E', 'I');
  second.Impl()->LogFormat('E', 'I', "nor %s", "here");
}

TEST(Init, ASecondRunOfTheDayAppends) {
  testenv::TempLogRoot root;
  testenv::CallbackRecorder recorder;
  std::string path;
  for (int run = 0; run < 2; ++run) {
    // The manager lives inside the loop so that its file is released before the next run;
    // otherwise the second run would move on to a numbered name.
    CKXExecutorOrderManager manager;
    ASSERT_EQ(InitWith(manager, recorder, "AGAIN"), 1);
    path = manager.Impl()->Log().FilePath();
  }
  const std::string text = testenv::ReadFile(path);
  std::size_t sessions = 0;
  for (std::size_t at = text.find("**New Session Started**"); at != std::string::npos;
       at = text.find("**New Session Started**", at + 1)) {
    ++sessions;
  }
  // A second run that truncated the file, or chose another one, would leave a count of 1.
  EXPECT_EQ(sessions, 2u);
}

TEST(Init, FoldersAndFileAreForTheUserOnly) {
  testenv::InitedManager manager;
  ASSERT_EQ(manager.inited, 1);
  struct stat info {};
  ASSERT_EQ(stat(manager.root.QordFolder().c_str(), &info), 0);
  // The mask removes the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(manager.impl().Log().FolderPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(manager.impl().Log().FilePath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

class WriteLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(manager_.inited, 1);
    // Remembers where the start-up lines end, so that Written returns only what the test itself
    // logged.
    start_ = manager_.LogText().size();
  }
  std::string Written() { return manager_.LogText().substr(start_); }

  testenv::InitedManager manager_;
  std::size_t start_ = 0;
};

TEST_F(WriteLogTest, LineHasTickCategoryLevelAndTime) {
  manager_.impl().WriteLog("hello there", 'B', 'S');
  const testenv::LogLine line = testenv::ParseLogLine(Written());
  EXPECT_EQ(line.category, 'B');
  EXPECT_EQ(line.level, 'S');
  EXPECT_EQ(line.body, "hello there\n");
  EXPECT_FALSE(line.tick.empty());
  // Rebuilding the line from its parsed fields shows that nothing stands between or around them.
  EXPECT_EQ(Written(), "<" + line.tick + "ms BS><" + line.time + ">hello there\n");
}

TEST_F(WriteLogTest, TextEndingInALineFeedGetsNoSecond) {
  manager_.impl().WriteLog("done\n", 'E', 'I');
  const testenv::LogLine line = testenv::ParseLogLine(Written());
  EXPECT_EQ(line.category, 'E');
  EXPECT_EQ(line.body, "done\n");
}

TEST_F(WriteLogTest, LengthTakesThatManyBytes) {
  const char packet[] = {'L', 'O', 'G', '\0', 'O', 'N', 'X', 'Y'};
  manager_.impl().WriteLog(packet, 'B', 'R', 6);
  // Six bytes pass the zero byte and stop before X; the seventh is the added line feed. The
  // explicit length keeps the expected string from ending at the zero byte.
  EXPECT_EQ(Body(Written()), std::string("LOG\0ON\n", 7));
}

TEST_F(WriteLogTest, NullTextWritesNothingAndEmptyTextAnEmptyLine) {
  manager_.impl().WriteLog(nullptr, 'E', 'I');
  EXPECT_EQ(Written(), "");
  manager_.impl().WriteLog("", 'E', 'I');
  const testenv::LogLine line = testenv::ParseLogLine(Written());
  EXPECT_EQ(line.level, 'I');
  // An empty text still gets its prefix and line feed, whereas null leaves the file untouched.
  EXPECT_EQ(line.body, "\n");
}

TEST_F(WriteLogTest, LongLinesArriveWhole) {
  const std::string text(30000, 'x');
  manager_.impl().WriteLog(text.c_str(), 'E', 'I');
  manager_.impl().LogFormat('E', 'J', "%s|%d", text.c_str(), 42);
  const std::vector<std::string> lines = Lines(Written());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Body(lines[0]), text);
  // The number at the very end shows that a long formatted line loses nothing from its tail.
  EXPECT_EQ(Body(lines[1]), text + "|42");
}

TEST_F(WriteLogTest, FormattedLinesAndRawLines) {
  manager_.impl().LogFormat('T', 'J', "%s=%d", "count", 3);
  manager_.impl().Log().WriteRaw("<1ms ES><10:00:00>raw\r\n");
  const std::vector<std::string> lines = Lines(Written());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(testenv::HasLine(Written(), 'T', 'J', "count=3"));
  // WriteRaw adds neither prefix nor line feed: the text brings its own, and only the carriage
  // return is left after splitting.
  EXPECT_EQ(lines[1], "<1ms ES><10:00:00>raw\r");
}

TEST_F(WriteLogTest, LinesFromManyThreadsNeverInterleave) {
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([this, t] {
      for (int i = 0; i < 200; ++i) manager_.impl().LogFormat('E', 'I', "writer %d line %d end", t, i);
    });
  }
  for (std::thread& writer : writers) writer.join();
  const std::vector<std::string> lines = Lines(Written());
  ASSERT_EQ(lines.size(), 800u);
  // Holds the next number expected from each writer. Writers may mix freely, but writer 2 must
  // still show 0, 1, 2 and so on up to 199.
  std::vector<int> perWriter(4, 0);
  for (const std::string& text : lines) {
    const testenv::LogLine line = testenv::ParseLogLine(text);
    int writer = -1, number = -1;
    char end[4] = "";
    ASSERT_EQ(line.category, 'E') << text;
    ASSERT_EQ(std::sscanf(line.body.c_str(), "writer %d line %d %3s", &writer, &number, end), 3) << text;
    ASSERT_STREQ(end, "end") << text;
    // Has to stop the test before the number is used as an index into perWriter.
    ASSERT_TRUE(writer >= 0 && writer < 4) << text;
    EXPECT_EQ(number, perWriter[writer]++) << text;  // each writer's lines in its order
  }
}

}  // namespace
