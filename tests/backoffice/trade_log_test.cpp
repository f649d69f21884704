// The day's trade and fee log: its lines byte for byte, its path, the
// replay's reading of every kind of line, and the file shared by two desks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <thread>
#include <vector>

#include "backoffice/fee_text.h"
#include "backoffice/trade_log.h"
#include "engine/order.h"
#include "engine/order_event.h"

namespace {

using backoffice::TradeLogLine;
using backoffice::TradeRecord;

TradeRecord SampleTrade() {
  TradeRecord trade;
  trade.customer = "KLM";
  trade.time = "09:30:01";
  trade.execSeq = "QA12345678";
  trade.quantity = 200;
  trade.side = 'B';
  trade.symbol = "ABC";
  trade.price = "12.50";
  trade.network = "ARCA";
  trade.contra = "NONE";
  trade.accountType = 2;
  trade.solicited = 'Y';
  return trade;
}

// The fields of a trade as a comparable text.
std::string Fields(const TradeRecord& t) {
  // The single characters go through std::string(1, c), so a '\0' stays in the text as a real
  // character instead of ending it.
  return t.customer + "," + t.time + "," + t.execSeq + "," + std::to_string(t.quantity) + "," +
         std::string(1, t.side) + "," + t.symbol + "," + t.price + "," + t.network + "," + t.contra + "," +
         std::to_string(t.accountType) + "," + std::string(1, t.solicited);
}

// What a replay handed on, one entry per call.
struct RecordingReader : backoffice::TradeLogReader {
  // All three callbacks add to one vector, so an expected list also checks the order across
  // trades, fees and damaged lines.
  void OnTrade(const TradeRecord& trade) override { calls.push_back("T:" + Fields(trade)); }
  void OnFee(std::string_view execSeq, std::string_view fee) override {
    calls.push_back("F:" + std::string(execSeq) + "," + std::string(fee));
  }
  void OnDamagedLine(int lineNumber) override { calls.push_back("D:" + std::to_string(lineNumber)); }
  std::vector<std::string> calls;
};

// The last field is closed by a bar like the others, and the replay depends on it: a trade line
// without that bar counts as damaged.
TEST(TradeLogLines, AreWrittenByteForByte) {
  const struct {
    TradeRecord trade;
    const char* line;
  } cases[] = {
      {SampleTrade(), "Trade|KLM|09:30:01|QA12345678|200|B|ABC|12.50|ARCA|NONE|2|Y|\r\n"},
      {[] {
         TradeRecord t = SampleTrade();
         t.price = "MKT";
         t.side = 's';
         t.solicited = ' ';
         t.accountType = 0;
         return t;
       }(),
       "Trade|KLM|09:30:01|QA12345678|200|s|ABC|MKT|ARCA|NONE|0| |\r\n"},
      {[] {
         TradeRecord t = SampleTrade();
         // An empty contra keeps its place as two adjacent bars, ARCA||2, so the fields after it
         // do not move up.
         t.contra.clear();
         t.quantity = 1;
         return t;
       }(),
       "Trade|KLM|09:30:01|QA12345678|1|B|ABC|12.50|ARCA||2|Y|\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(backoffice::TradeLine(c.trade), c.line);
  EXPECT_EQ(backoffice::FeeLine("QA12345678", "25"), "Fee|QA12345678|25|\r\n");
  EXPECT_EQ(backoffice::FeeLine("QA12345678", "12.5"), "Fee|QA12345678|12.5|\r\n");
}

// The order is given no quantity here, so the 75 in the line can come only from the event. The QA
// number is the order's executor order id.
TEST(TradeLogLines, TakeTheOrdersFieldsAndTheEventsQuantityAndTime) {
  CKXAutoTradingOrder order;
  order.SetOnBehalfOf("KLM");
  order.SetSymbol("ABC");
  order.SetSide('S');
  order.SetPrice("12.50");
  order.SetNetwork("ARCA");
  order.SetContra("NONE");
  order.SetExecutorOrderId("QA12345678");
  order.SetAccountType(1);
  order.SetSolicited('N');
  OrderEventInfo event = MakeEmptyEvent();
  event.eventCode = 'E';
  event.quantity = 75;
  SetEventPrice(event, "12.4900");  // the execution's price stays out of the line
  std::snprintf(event.time, sizeof event.time, "%s", "10:15:00");
  EXPECT_EQ(backoffice::TradeLine(backoffice::TradeRecordFor(order, event)),
            "Trade|KLM|10:15:00|QA12345678|75|S|ABC|12.50|ARCA|NONE|1|N|\r\n");
}

TEST(TradeLogPath, IsTheLoginsFileOfTheDayUnderQord) {
  platform::LocalTime date;
  date.year = 2024;
  date.month = 3;
  date.day = 7;
  // Month, day and two-digit year, each padded to two digits. The same text names the day folder
  // and ends the file's name before Exe.log.
  EXPECT_EQ(backoffice::TradeLogDateText(date), "03_07_24");
  EXPECT_EQ(backoffice::TradeLogPath("/home/b/Desktop", "KLM", "03_07_24"),
            "/home/b/Desktop/QORD/03_07_24/KLM_03_07_24Exe.log");
  // Without a desktop folder: the root's QORD folder.
  EXPECT_EQ(backoffice::TradeLogPath("", "KLM", "03_07_24"), "/QORD/03_07_24/KLM_03_07_24Exe.log");
}

// A trade needs eleven fields after its tag, each closed by a bar; text after the last of those
// bars is ignored. A missing last bar is damage even when the values look whole, because a cut-off
// value cannot be told from a complete one: Fee|QA12345678|2 may be the start of 25.
TEST(TradeLogReplay, ReadsEveryKindOfLine) {
  const struct {
    const char* line;
    TradeLogLine::Kind kind;
  } cases[] = {
      {"Trade|KLM|09:30:01|QA12345678|200|B|ABC|12.50|ARCA|NONE|2|Y|", TradeLogLine::Kind::kTrade},
      {"Trade|KLM|09:30:01|QA12345678|200|B|ABC|12.50|ARCA|NONE|2|Y|extra", TradeLogLine::Kind::kTrade},
      {"Trade|KLM|09:30:01|QA12345678|200|B|ABC|12.50|ARCA|NONE|2|", TradeLogLine::Kind::kDamaged},
      {"Trade|KLM|09:30:01|QA12345678|200|B|ABC|12.50|ARCA|NONE|2|Y", TradeLogLine::Kind::kDamaged},
      {"Fee|QA12345678|25|", TradeLogLine::Kind::kFee},
      {"Fee|QA12345678|", TradeLogLine::Kind::kDamaged},
      {"Fee|QA12345678|2", TradeLogLine::Kind::kDamaged},
      {"trade|KLM|", TradeLogLine::Kind::kOther},
      {"Note|anything|", TradeLogLine::Kind::kOther},
      {"", TradeLogLine::Kind::kBlank},
      {"no bar at all", TradeLogLine::Kind::kEnd},
  };
  // The tag is matched with its case, so trade| is an unknown line, not a damaged one. Only a
  // non-empty text without any bar ends the replay.
  for (const auto& c : cases) {
    EXPECT_EQ(backoffice::ParseTradeLogLine(c.line).kind, c.kind) << c.line;
  }
  // With its bars in place a line is a trade even if values are unreadable: x7 and abc become 0,
  // the side TB keeps its first character, and the empty solicited field becomes '\0'.
  const TradeLogLine odd = backoffice::ParseTradeLogLine("Trade|KLM|t|QA1|x7|TB|ABC|MKT|ARCA|NONE|abc||");
  EXPECT_EQ(Fields(odd.trade), std::string("KLM,t,QA1,0,T,ABC,MKT,ARCA,NONE,0,") + '\0');
}

TEST(TradeLogReplay, GoesInFileOrderPastBlankLinesAndStopsAtALineWithoutBars) {
  // Blank lines count in the line numbers, so the cut-short trade is the sixth line and gives D:6.
  // The seventh line has no bar and ends the replay, so the whole trade after it is not handed on.
  const std::string text =
      "Fee|QA00000001|5|\r\n"
      "Trade|KLM|09:30:01|QA00000001|100|B|ABC|MKT|ARCA|NONE|2|Y|\r\n"
      "\r\n"
      "Fee|QA00000001|25|\r\n"
      "Trade|KLM|09:31:00|QA00000002|50|S|ABC|12.50|ARCA|NONE|2|N|\r\n"
      "Trade|KLM|cut short\r\n"
      "stop here\r\n"
      "Trade|KLM|09:32:00|QA00000003|50|S|ABC|12.50|ARCA|NONE|2|N|\r\n";
  RecordingReader reader;
  const backoffice::ReplaySummary summary = backoffice::ReplayTradeLogText(text, reader);
  EXPECT_EQ(reader.calls, (std::vector<std::string>{"F:QA00000001,5",
                                                    "T:KLM,09:30:01,QA00000001,100,B,ABC,MKT,ARCA,NONE,2,Y",
                                                    "F:QA00000001,25",
                                                    "T:KLM,09:31:00,QA00000002,50,S,ABC,12.50,ARCA,NONE,2,N",
                                                    "D:6"}));
  EXPECT_EQ(summary.trades, 2);
  EXPECT_EQ(summary.fees, 2);
  EXPECT_EQ(summary.damaged, 1);
  EXPECT_TRUE(summary.endedEarly);
}

// Gives each test its own root folder and a fixed day. date_ and the text 03_07_24 in Path and
// WriteFile mean the same day and have to change together.
class TradeLogFileTest : public ::testing::Test {
 protected:
  TradeLogFileTest() {
    date_.year = 2024;
    date_.month = 3;
    date_.day = 7;
  }
  std::string Root() const { return folder_.path().toStdString(); }
  std::string Path() const { return backoffice::TradeLogPath(Root(), "KLM", "03_07_24"); }
  QByteArray FileBytes() const {
    QFile file(QString::fromStdString(Path()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // Opening a file does not create its folders, so they are made first. The bytes are flushed when
  // the QFile goes out of scope, before a test opens the log.
  void WriteFile(const QByteArray& bytes) const {
    QDir().mkpath(QString::fromStdString(Root() + "/QORD/03_07_24"));
    QFile file(QString::fromStdString(Path()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  QTemporaryDir folder_;
  platform::LocalTime date_;
};

TEST_F(TradeLogFileTest, FirstOpenOfTheDayMakesTheFoldersAndAnEmptyFile) {
  backoffice::TradeLogFile log;
  ASSERT_EQ(log.Open(Root(), "KLM", date_), backoffice::TradeLogFile::OpenResult::kOpened);
  EXPECT_EQ(log.Path(), Path());
  EXPECT_TRUE(QFile::exists(QString::fromStdString(Path())));
  RecordingReader reader;
  log.Replay(reader);
  EXPECT_TRUE(reader.calls.empty());
  EXPECT_FALSE(log.EndedTornLine());
}

TEST_F(TradeLogFileTest, AppendsAfterEverythingAlreadyThereAlsoAfterAnEarlyEnd) {
  // The bare stop line ends the replay early, but the appended lines must go to the end of the
  // file wherever reading stopped.
  WriteFile("Trade|KLM|09:30:01|QA00000001|100|B|ABC|MKT|ARCA|NONE|2|Y|\r\n\r\nstop\r\n");
  backoffice::TradeLogFile log;
  ASSERT_EQ(log.Open(Root(), "KLM", date_), backoffice::TradeLogFile::OpenResult::kOpened);
  RecordingReader reader;
  EXPECT_TRUE(log.Replay(reader).endedEarly);
  ASSERT_TRUE(log.AppendTrade(SampleTrade()));
  ASSERT_TRUE(log.AppendFee("QA12345678", "25"));
  // The log is still open here, so the appended lines must already be in the file and not wait in
  // a buffer for the close.
  EXPECT_EQ(FileBytes(),
            "Trade|KLM|09:30:01|QA00000001|100|B|ABC|MKT|ARCA|NONE|2|Y|\r\n\r\nstop\r\n"
            "Trade|KLM|09:30:01|QA12345678|200|B|ABC|12.50|ARCA|NONE|2|Y|\r\n"
            "Fee|QA12345678|25|\r\n");
}

TEST_F(TradeLogFileTest, ATornLastLineIsEndedSoTheNextLineStandsAlone) {
  // The second line breaks off without CR LF. Open ends it, so it stays a damaged line of its own,
  // D:2; otherwise the appended trade would run on from QA0000 in the same line.
  WriteFile("Trade|KLM|09:30:01|QA00000001|100|B|ABC|MKT|ARCA|NONE|2|Y|\r\nTrade|KLM|09:31:00|QA0000");
  backoffice::TradeLogFile log;
  ASSERT_EQ(log.Open(Root(), "KLM", date_), backoffice::TradeLogFile::OpenResult::kOpened);
  EXPECT_TRUE(log.EndedTornLine());
  ASSERT_TRUE(log.AppendTrade(SampleTrade()));
  RecordingReader reader;
  log.Replay(reader);
  EXPECT_EQ(reader.calls, (std::vector<std::string>{"T:KLM,09:30:01,QA00000001,100,B,ABC,MKT,ARCA,NONE,2,Y", "D:2",
                                                    "T:" + Fields(SampleTrade())}));
}

TEST_F(TradeLogFileTest, WithoutAFileNothingIsWritten) {
  backoffice::TradeLogFile log;
  EXPECT_FALSE(log.AppendTrade(SampleTrade()));
  EXPECT_FALSE(log.AppendFee("QA12345678", "25"));
}

TEST_F(TradeLogFileTest, AFolderThatCannotBeMadeFailsTheOpen) {
  // Called for the folders it makes: once the file and the day folder are removed, QORD remains as
  // the place for the blocking file.
  WriteFile("");
  QFile::remove(QString::fromStdString(Path()));
  QDir(QString::fromStdString(Root() + "/QORD/03_07_24")).removeRecursively();
  QFile blocker(QString::fromStdString(Root() + "/QORD/03_07_24"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the day folder goes
  backoffice::TradeLogFile log;
  EXPECT_EQ(log.Open(Root(), "KLM", date_), backoffice::TradeLogFile::OpenResult::kFolderFailed);
  EXPECT_FALSE(log.IsOpen());
}

// A trade log that is a symbolic link is not opened: appends would land
// wherever the link points.
TEST_F(TradeLogFileTest, ASymbolicLinkInPlaceOfTheFileFailsTheOpen) {
  WriteFile("");
  QFile::remove(QString::fromStdString(Path()));
  const QString elsewhere = QString::fromStdString(Root() + "/elsewhere.log");
  QFile target(elsewhere);
  ASSERT_TRUE(target.open(QIODevice::WriteOnly));
  // The target now exists as an empty file, so the open cannot be failing because the link leads
  // nowhere.
  target.close();
  ASSERT_TRUE(QFile::link(elsewhere, QString::fromStdString(Path())));
  backoffice::TradeLogFile log;
  std::string error;
  EXPECT_EQ(log.Open(Root(), "KLM", date_, &error), backoffice::TradeLogFile::OpenResult::kOpenFailed);
  EXPECT_FALSE(log.IsOpen());
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(QFile(elsewhere).size(), 0);
}

TEST_F(TradeLogFileTest, TwoDesksOfOneLoginAddWholeLinesAndLoseNone) {
  constexpr int kLinesEach = 2000;
  backoffice::TradeLogFile first;
  backoffice::TradeLogFile second;
  ASSERT_EQ(first.Open(Root(), "KLM", date_), backoffice::TradeLogFile::OpenResult::kOpened);
  ASSERT_EQ(second.Open(Root(), "KLM", date_), backoffice::TradeLogFile::OpenResult::kOpened);
  // The quantity counts up from 0, so each line carries its place in its writer's order. The
  // append's result is not looked at; a lost line would show in the total of 4000 below.
  auto writer = [](backoffice::TradeLogFile& log, const char* customer) {
    TradeRecord trade = SampleTrade();
    trade.customer = customer;
    for (int i = 0; i < kLinesEach; ++i) {
      trade.quantity = i;
      log.AppendTrade(trade);
    }
  };
  // std::thread copies its arguments, so std::ref is needed to have each thread append through the
  // log opened above.
  std::thread a(writer, std::ref(first), "AAA");
  std::thread b(writer, std::ref(second), "BBB");
  // Both writers must have finished before the replay, or it would read a file that is still
  // growing.
  a.join();
  b.join();
  RecordingReader reader;
  const backoffice::ReplaySummary summary = first.Replay(reader);
  EXPECT_EQ(summary.trades, 2 * kLinesEach);
  EXPECT_EQ(summary.damaged, 0);
  // The writers may interleave in any way, but each one's lines must come in its own order without
  // gaps: AAA 0, BBB 0, AAA 1 passes, while AAA 0, AAA 2 fails.
  int nextA = 0;
  int nextB = 0;
  for (const std::string& call : reader.calls) {
    const bool isA = call.rfind("T:AAA,", 0) == 0;
    TradeRecord expected = SampleTrade();
    expected.customer = isA ? "AAA" : "BBB";
    expected.quantity = isA ? nextA++ : nextB++;
    ASSERT_EQ(call, "T:" + Fields(expected));
  }
}

// At most two digits follow the point, and a point needs at least one after it: .5 passes, 12. and
// 12.505 do not. The bar and the line break must be refused, since they would split the fee's
// field or line in the log.
TEST(FeeText, TakesOnlyAMoneyAmount) {
  const struct {
    const char* text;
    bool accepted;
  } cases[] = {
      {"25", true},   {"12.5", true},  {"12.50", true}, {"0", true},     {".5", true},
      {"0.75", true}, {"", false},     {"-5", false},   {"abc", false},  {"1|2", false},
      {"1\n2", false}, {"12.505", false}, {"12.", false}, {".", false},  {" 5", false},
      {"5 ", false},  {"1e3", false},  {"+5", false},   {"1.2.3", false}, {"12'5", false},
      {"1234567890123456", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(backoffice::FeeTextProblem(c.text).empty(), c.accepted) << '"' << c.text << '"';
  }
}

}  // namespace
