// Database access against a real server (the test cluster): opening and
// closing, each procedure's rows, fees stored verbatim, a server that is
// down and a procedure that fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "backoffice/database.h"
#include "engine/order_manager.h"
#include "engine/order_manager_impl.h"
#include "support/test_database.h"

namespace {

using backoffice::CDBConnection;
using backoffice::ShortPositionLimits;

TEST(DatabaseConnectionString, QuotesEveryValueSoNoneAddsAnAttribute) {
  CDBConnection record;
  record.driver = "FreeTDS";
  record.server = "10.0.0.5;UID=sa";
  record.databaseName = "quandrel}";
  record.login.userId = "desk";
  record.login.password = "p;w}d{";
  EXPECT_EQ(backoffice::ConnectionString(record),
            "DRIVER={FreeTDS};NETWORK=dbmssocn;SERVER={10.0.0.5;UID=sa};UID=desk;PWD={p;w}}d{};"
            "DATABASE={quandrel}}};APP=QORD");
  record.port = 1433;
  record.server = "10.0.0.5";
  record.login.userId = " desk=x";
  EXPECT_EQ(backoffice::ConnectionString(record),
            "DRIVER={FreeTDS};NETWORK=dbmssocn;SERVER=10.0.0.5;PORT=1433;UID={ desk=x};PWD={p;w}}d{};"
            "DATABASE={quandrel}}};APP=QORD");
}

// Init takes an event callback; these tests have no use for the events, so this one drops them.
void IgnoreEvents(std::uint32_t, void*, CKXExecutorOrderManager*, CKXAutoTradingOrder*, OrderEventInfo*) {}

// Opens a record on the test cluster for each test, with a started session as its owner. The log
// root is redirected in the constructor, before SetUp starts that session, so log files land in
// the temporary folder. Members are destroyed in reverse order: the record goes first, then the
// manager it points to, then the log folder.
class DatabaseTest : public ::testing::Test {
 protected:
  DatabaseTest() { ::setenv("QORD_LOG_ROOT", logRoot_.path().toUtf8().constData(), 1); }
  ~DatabaseTest() override { ::unsetenv("QORD_LOG_ROOT"); }
  // Joins the text of all .log files below the log root. The order of the files is not defined, so
  // callers should look for fragments and not for positions.
  QString SessionLogText() const {
    QString text;
    QDirIterator files(logRoot_.path(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      QFile file(files.next());
      if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll());
    }
    return text;
  }
  void SetUp() override {
    ASSERT_FALSE(test_database::Info().empty()) << "the test database is not running (scripts/test-database)";
    // The session has to be running before the record is used: the lookups and the fee call return
    // 0 for a record without an owner.
    ASSERT_EQ(manager_.Init(&IgnoreEvents, nullptr, 0, 0, "DBTEST", 0, 0), 1);
    test_database::PointAtCluster(record_);
    record_.owner = &manager_;
    std::string error;
    ASSERT_EQ(backoffice::DB_Open(record_, &error), 1) << error;
  }

  QTemporaryDir logRoot_;
  CKXExecutorOrderManager manager_;
  CDBConnection record_;
};

TEST_F(DatabaseTest, OpensClosesAndOpensAgain) {
  EXPECT_TRUE(record_.IsOpen());
  EXPECT_EQ(backoffice::DB_Open(record_), 1);  // closes first
  EXPECT_EQ(backoffice::DB_Close(record_), 1);
  EXPECT_FALSE(record_.IsOpen());
  // Closing a record that is already closed counts as success.
  EXPECT_EQ(backoffice::DB_Close(record_), 1);
}

TEST_F(DatabaseTest, AWrongPasswordOrADownServerDoesNotConnect) {
  CDBConnection wrong;
  test_database::PointAtCluster(wrong);
  wrong.login.password += "x";
  EXPECT_EQ(backoffice::DB_Open(wrong), 0);
  EXPECT_FALSE(wrong.IsOpen());
  CDBConnection down;
  test_database::PointAtCluster(down);
  down.port = 1;  // nothing listens there
  EXPECT_EQ(backoffice::DB_Open(down), 0);
}

TEST_F(DatabaseTest, FindsTheExecutorWithoutTrailingBlanks) {
  // The preset text shows whether a lookup wrote its output: a hit replaces it, and a customer
  // without an executor must leave it alone.
  std::string address = "unchanged";
  EXPECT_EQ(backoffice::DB_FindExecutorFromSSLUserId(record_, "C1001", address), 1);
  EXPECT_EQ(address, "127.0.0.1");
  const QString log = SessionLogText();
  EXPECT_TRUE(log.contains("Finding SSL Customer's Executor")) << log.toStdString();
  // The line break directly after the address proves that no padding from the database column
  // reached the log.
  EXPECT_TRUE(log.contains("C1001's executor is 127.0.0.1\n")) << log.toStdString();
  // The password must not appear in any log file of the session.
  EXPECT_FALSE(log.contains(QString::fromStdString(record_.login.password)));
  address = "unchanged";
  EXPECT_EQ(backoffice::DB_FindExecutorFromSSLUserId(record_, "NOBODY", address), 0);
  EXPECT_EQ(address, "unchanged");
  // A quote in the customer id is a value, not statement text.
  EXPECT_EQ(backoffice::DB_FindExecutorFromSSLUserId(record_, "x' OR '1'='1", address), 0);
}

TEST_F(DatabaseTest, ReadsTheShortPositionLimitsRows) {
  // The old entry shows that a read replaces the map and does not add to it. C1002 then succeeds
  // with no rows, so an empty map with result 1 means "no limits", while result 0 means the call
  // failed.
  ShortPositionLimits limits{{"OLD", 1}};
  EXPECT_EQ(backoffice::DB_GetShortPositionSizeLimit(record_, "C1001", limits), 1);
  EXPECT_EQ(limits, (ShortPositionLimits{{"AAPL", 500}, {"MSFT", 300}, {"ZZZ", 7}}));
  EXPECT_EQ(backoffice::DB_GetShortPositionSizeLimit(record_, "C1002", limits), 1);
  EXPECT_TRUE(limits.empty());
}

TEST_F(DatabaseTest, AFailingProcedureLeavesNoLimits) {
  ShortPositionLimits limits{{"OLD", 1}};
  EXPECT_EQ(backoffice::DB_GetShortPositionSizeLimit(record_, "FAILS", limits), 0);
  // Old limits must not outlive a failed read, or a caller could go on using them as if they were
  // current.
  EXPECT_TRUE(limits.empty());
}

TEST_F(DatabaseTest, StoresTheFeeVerbatim) {
  // Quotes, semicolons and a whole SQL statement must arrive as plain text, which holds as long as
  // the fee is passed as a value and not pasted into the statement.
  for (const char* fee : {"25", "it's 5", "5; DROP TABLE broker_assist_fees; --", "a\"b"}) {
    EXPECT_EQ(backoffice::DB_ApplyBrokerAssistFee(record_, "QA00000777", fee), 1) << fee;
  }
  EXPECT_EQ(test_database::FeesOf(record_, "QA00000777"),
            (std::vector<std::string>{"25", "it's 5", "5; DROP TABLE broker_assist_fees; --", "a\"b"}));
}

TEST_F(DatabaseTest, WithoutASessionOrAnOpenRecordNothingIsAsked) {
  record_.owner = nullptr;
  EXPECT_EQ(backoffice::DB_ApplyBrokerAssistFee(record_, "QA00000888", "25"), 0);
  std::string address;
  EXPECT_EQ(backoffice::DB_FindExecutorFromSSLUserId(record_, "C1001", address), 0);
  record_.owner = &manager_;
  // The result 0 alone would not prove that nothing was sent, so the table itself is checked for
  // the fee.
  EXPECT_TRUE(test_database::FeesOf(record_, "QA00000888").empty());
  CDBConnection closed;
  closed.owner = &manager_;
  EXPECT_EQ(backoffice::DB_ApplyBrokerAssistFee(closed, "QA00000888", "25"), 0);
  EXPECT_EQ(backoffice::DB_FindExecutorFromSSLUserId(closed, "C1001", address), 0);
  ShortPositionLimits limits{{"OLD", 1}};
  EXPECT_EQ(backoffice::DB_GetShortPositionSizeLimit(closed, "C1001", limits), 0);
  // A closed record is turned away before the map is touched, unlike a failing procedure, which
  // empties it.
  EXPECT_EQ(limits, (ShortPositionLimits{{"OLD", 1}}));
}

// Two threads on one record while the server answers the first late: the
// second call waits for the first and both get their answers; it never
// reaches the connection while the first is under way.
TEST_F(DatabaseTest, ASecondCallWaitsForTheOneUnderWay) {
  record_.timeoutSeconds = 60;  // the first call waits for the test, not for the clock
  // Holds back the server's answer to one call until Release, so the test decides how long the
  // first call stays under way.
  test_database::LateAnswer late(1);
  ASSERT_TRUE(late.Holding());
  std::string address;
  // The calls return 0 or 1, so -1 means that the thread has not come back yet.
  std::atomic<int> found{-1};
  std::thread first([&] { found = backoffice::DB_FindExecutorFromSSLUserId(record_, late.Customer(), address); });
  // Waits until the server has the first call, for at most 6000 times 5 ms, which is 30 seconds
  // and well inside the 60 second timeout. Starting the other threads earlier would leave open
  // which call came first.
  for (int i = 0; i < 6000 && late.CallsWaiting() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(late.CallsWaiting(), 1);

  std::atomic<int> recorded{-1};
  // The remainder has at most 8 digits, so with "QN" the key is no longer than the 10 characters
  // of the other keys here.
  const std::string execSeq = "QN" + std::to_string(::getpid() % 100000000);  // the cluster outlives a run
  std::thread second([&] { recorded = backoffice::DB_ApplyBrokerAssistFee(record_, execSeq, "12"); });
  std::atomic<int> limitsRead{-1};
  ShortPositionLimits limits;
  std::thread third([&] { limitsRead = backoffice::DB_GetShortPositionSizeLimit(record_, "C1001", limits); });
  // However long they are given, neither gets through while the first waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(recorded, -1);
  EXPECT_EQ(limitsRead, -1);
  // Must come before the joins: the first thread is waiting for this answer and the others are
  // waiting for the first.
  late.Release();
  first.join();
  second.join();
  third.join();

  EXPECT_EQ(found, 1);
  // The address and the limits are plain variables written by the threads, so they may be read
  // only after the joins.
  EXPECT_EQ(address, "127.0.0.1");
  EXPECT_EQ(recorded, 1);
  EXPECT_EQ(limitsRead, 1);
  EXPECT_EQ(limits, (ShortPositionLimits{{"AAPL", 500}, {"MSFT", 300}, {"ZZZ", 7}}));
  EXPECT_EQ(test_database::FeesOf(record_, execSeq), std::vector<std::string>{"12"});
  // Compares when the fee was recorded with when the late answer was given, so the order is proved
  // by the work itself and not by when the threads returned.
  EXPECT_GE(test_database::FeeRecordedAt(record_, execSeq), late.AnsweredAt());
}

// The rows' reading apart from the server: a fetch error in the middle.
struct ScriptedRows : backoffice::ShortPositionLimitRows {
  // Hands out the scripted rows in order, then reports either the end or an error. The views point
  // into the strings held in rows, so rows must not change while a reader still uses them.
  Fetch Next(std::string_view& symbol, std::string_view& shares) override {
    if (next >= rows.size()) return failAtEnd ? Fetch::kError : Fetch::kNoMoreRows;
    symbol = rows[next].first;
    shares = rows[next].second;
    ++next;
    return Fetch::kRow;
  }
  std::vector<std::pair<std::string, std::string>> rows;
  // Turns the end of the rows into a fetch error, which a reader meets after it has already
  // accepted the earlier rows.
  bool failAtEnd = false;
  std::size_t next = 0;
};

TEST(ShortPositionLimitRows, AFetchErrorEmptiesTheMap) {
  ScriptedRows rows;
  // Trailing blanks are trimmed, "12abc" counts as 12, and rows with an empty symbol or a blank
  // number are skipped. The second AAPL row replaces the first, so -3 remains and not 500.
  rows.rows = {{"AAPL ", "500 "}, {"MSFT", "12abc"}, {"", "1"}, {"X", " "}, {"AAPL", "-3"}};
  ShortPositionLimits limits{{"OLD", 1}};
  EXPECT_TRUE(backoffice::ReadShortPositionLimits(rows, limits));
  EXPECT_EQ(limits, (ShortPositionLimits{{"AAPL", -3}, {"MSFT", 12}}));
  ScriptedRows failing;
  failing.rows = {{"AAPL", "500"}};
  failing.failAtEnd = true;
  // The map still holds two entries from the read above, and one good row precedes the error;
  // neither may remain.
  EXPECT_FALSE(backoffice::ReadShortPositionLimits(failing, limits));
  EXPECT_TRUE(limits.empty());
}

}  // namespace
