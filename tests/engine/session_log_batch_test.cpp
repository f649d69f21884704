// Batched session log lines: the lines one operation logs reach the file
// together with one write, before the operation returns, and lines of other
// threads are never cut by them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "engine/session_log.h"
#include "support/write_calls.h"
#include "tests/engine/sending_test_desk.h"
#include "tests/engine/test_env.h"

namespace {

using testenv::Contains;

class SessionLogBatchTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(log_.Open("BATCH"), SessionLog::OpenResult::kOpened); }
  std::string FileText() const { return testenv::ReadFile(log_.FilePath()); }

  testenv::TempLogRoot root_;
  SessionLog log_;
};

TEST_F(SessionLogBatchTest, LinesOfABatchReachTheFileTogetherWhenItEnds) {
  {
    const SessionLog::Batch batch(log_);
    log_.Write("first", 'E', 'I');
    log_.WriteRaw("<1ms ES><00:00:00>raw line\r\n");
    {
      const SessionLog::Batch inner(log_);  // nested: ends with the outer one
      log_.Write("third", 'E', 'I');
    }
    EXPECT_EQ(FileText(), "");
  }
  const std::string text = FileText();
  const std::size_t first = text.find("first\n");
  const std::size_t raw = text.find("raw line\r\n");
  const std::size_t third = text.find("third\n");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(raw, std::string::npos);
  ASSERT_NE(third, std::string::npos);
  EXPECT_LT(first, raw);
  EXPECT_LT(raw, third);
}

TEST_F(SessionLogBatchTest, OneWriteForTheWholeBatch) {
  const auto before = testenv::ThreadWriteCalls();
  if (!before) GTEST_SKIP() << "write calls cannot be counted in this build";
  {
    const SessionLog::Batch batch(log_);
    for (int i = 0; i < 5; ++i) log_.Write("line", 'E', 'I');
  }
  EXPECT_EQ(*testenv::ThreadWriteCalls() - *before, 1u);
}

// Another thread's line goes out whole while the batch is open, ahead of
// the batch's lines; the batch holds only its own thread's lines.
TEST_F(SessionLogBatchTest, OtherThreadsWriteWholeLinesMeanwhile) {
  {
    const SessionLog::Batch batch(log_);
    log_.Write("held one", 'E', 'I');
    std::thread([this] { log_.Write("from another thread", 'E', 'I'); }).join();
    EXPECT_TRUE(Contains(FileText(), "from another thread\n"));
    EXPECT_FALSE(Contains(FileText(), "held one"));
    log_.Write("held two", 'E', 'I');
  }
  const std::string text = FileText();
  EXPECT_LT(text.find("from another thread\n"), text.find("held one\n"));
  EXPECT_LT(text.find("held one\n"), text.find("held two\n"));
}

TEST_F(SessionLogBatchTest, ABatchOfAnotherLogHoldsNothingOfThisOne) {
  SessionLog other;
  ASSERT_EQ(other.Open("OTHER"), SessionLog::OpenResult::kOpened);
  {
    const SessionLog::Batch batch(other);
    const SessionLog::Batch mine(log_);  // opened inside the other: holds nothing
    log_.Write("at once", 'E', 'I');
    other.Write("held", 'E', 'I');
    EXPECT_TRUE(Contains(FileText(), "at once\n"));
    EXPECT_FALSE(Contains(testenv::ReadFile(other.FilePath()), "held"));
  }
  EXPECT_TRUE(Contains(testenv::ReadFile(other.FilePath()), "held\n"));
}

// A lock handed over to a batch is free while the batch is written, and a
// thread that was waiting for it logs after the batch's lines.
TEST_F(SessionLogBatchTest, HandedOverLockIsLetGoForTheWrite) {
  platform::RecursiveLock state;
  platform::UniqueLock held(state);
  std::atomic<bool> waiting{false};
  std::thread waiter;
  {
    const SessionLog::Batch batch(log_, held);
    log_.Write("the batch's line", 'E', 'I');
    waiter = std::thread([&] {
      waiting = true;
      platform::LockGuard taken(state);
      log_.Write("the waiter's line", 'E', 'I');
    });
    while (!waiting) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it block on the lock
    EXPECT_TRUE(held.owns_lock());
  }
  EXPECT_FALSE(held.owns_lock());
  waiter.join();
  const std::string text = FileText();
  ASSERT_NE(text.find("the waiter's line\n"), std::string::npos);
  EXPECT_LT(text.find("the batch's line\n"), text.find("the waiter's line\n"));
}

// A nested batch, and a batch with nothing to write, leave the lock to its owner.
TEST_F(SessionLogBatchTest, HandedOverLockStaysHeldWhenNothingIsWritten) {
  platform::RecursiveLock state;
  platform::UniqueLock held(state);
  {
    const SessionLog::Batch outer(log_);
    {
      const SessionLog::Batch nested(log_, held);
      log_.Write("held by the outer batch", 'E', 'I');
    }
    EXPECT_TRUE(held.owns_lock());
  }
  { const SessionLog::Batch empty(log_, held); }
  EXPECT_TRUE(held.owns_lock());
}

// A send through every check, and a reject, each with a single write.
class SendWritesTest : public sending_test::SendingDesk {};

TEST_F(SendWritesTest, AcceptedAndRejectedSendsWriteOnce) {
  CKXAutoTradingOrder* accepted = MakeOrder();
  const auto before = testenv::ThreadWriteCalls();
  if (!before) GTEST_SKIP() << "write calls cannot be counted in this build";
  ASSERT_NE(impl_->SendOrder(accepted, 1), 0);
  const auto afterSend = testenv::ThreadWriteCalls();
  EXPECT_EQ(*afterSend - *before, 1u);
  ASSERT_EQ(impl_->SendOrder(accepted, 1), 0);  // "Order Send Reentrancy"
  EXPECT_EQ(*testenv::ThreadWriteCalls() - *afterSend, 1u);
  EXPECT_TRUE(Logged("00000001 Live Insert"));
  EXPECT_TRUE(Logged("00000001 Sending(4) 1"));
}

TEST_F(SendWritesTest, AnUpdateWritesOnce) {
  CKXAutoTradingOrder* order = MakeOrder();
  SendAccepted(order);
  OrderEventInfo event = MakeEmptyEvent();
  event.eventCode = 'E';
  event.quantity = 10;
  SetEventPrice(event, "100.00");
  const auto before = testenv::ThreadWriteCalls();
  if (!before) GTEST_SKIP() << "write calls cannot be counted in this build";
  impl_->UpdateOrder(event, order);
  EXPECT_EQ(*testenv::ThreadWriteCalls() - *before, 1u);
  EXPECT_TRUE(Logged("Callback With Order 00000001"));
}

}  // namespace
