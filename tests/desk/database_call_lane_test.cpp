// The calls on one database connection: each on the lane's own thread
// while the UI thread's event loop runs, one at a time and in the order
// asked, also when a timer asks for one while another is under way; two
// lanes (two connections) do not wait for each other.
#include <gtest/gtest.h>

#include <QTimer>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desk/database_call_lane.h"

namespace {

using desk::DatabaseCallLane;

constexpr int kPollMs = 5;

// What the calls did, in order, from whichever thread they ran on.
class CallLog {
 public:
  // Runs a call's body and notes its start and end; true when no other
  // call of this log ran meanwhile.
  void Enter(const std::string& name) {
    const std::lock_guard lock(mutex_);
    if (++running_ > 1) overlapped_ = true;
    entries_.push_back(name + " starts");
    threads_.push_back(std::this_thread::get_id());
  }
  void Leave(const std::string& name) {
    const std::lock_guard lock(mutex_);
    --running_;
    entries_.push_back(name + " ends");
  }
  std::vector<std::string> Entries() const {
    const std::lock_guard lock(mutex_);
    return entries_;
  }
  std::vector<std::thread::id> Threads() const {
    const std::lock_guard lock(mutex_);
    return threads_;
  }
  bool Overlapped() const {
    const std::lock_guard lock(mutex_);
    return overlapped_;
  }

 private:
  mutable std::mutex mutex_;
  int running_ = 0;
  bool overlapped_ = false;
  std::vector<std::string> entries_;
  std::vector<std::thread::id> threads_;
};

// A call that ends once it is let go (a database that answers late).
std::function<int()> HeldCall(CallLog& log, const std::string& name, std::shared_future<void> letGo, int result) {
  return [&log, name, letGo, result] {
    log.Enter(name);
    letGo.wait();
    log.Leave(name);
    return result;
  };
}

std::function<int()> QuickCall(CallLog& log, const std::string& name, int result) {
  return [&log, name, result] {
    log.Enter(name);
    log.Leave(name);
    return result;
  };
}

TEST(DatabaseCallLane, RunsTheCallOnItsOwnThreadWhileTheEventLoopGoesOn) {
  DatabaseCallLane lane;
  CallLog log;
  std::promise<void> answer;
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    // The window's timers run while the call waits; the third lets it end.
    if (++ticks == 3) answer.set_value();
  });
  ticker.start(kPollMs);
  EXPECT_EQ(lane.Run(HeldCall(log, "only", answer.get_future().share(), 7)), 7);
  EXPECT_GE(ticks, 3);
  EXPECT_FALSE(lane.Busy());
  ASSERT_EQ(log.Threads().size(), 1u);
  EXPECT_NE(log.Threads()[0], std::this_thread::get_id());
}

TEST(DatabaseCallLane, CallsAskedForWhileOneIsUnderWayWaitAndRunInTheOrderAsked) {
  DatabaseCallLane lane;
  CallLog log;
  std::promise<void> answer;
  std::vector<int> results;
  int step = 0;
  bool secondAsked = false;
  bool thirdAsked = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // A timer asks for a call while the first waits (its own wait is
    // nested in the first's), and another timer asks for a third while the
    // second waits; then the database answers the first.
    if (step == 0 && lane.Busy()) {
      step = 1;
      QTimer::singleShot(0, [&] {
        secondAsked = true;
        results.push_back(lane.Run(QuickCall(log, "second", 2)));
      });
    } else if (step == 1 && secondAsked) {
      step = 2;
      QTimer::singleShot(0, [&] {
        thirdAsked = true;
        results.push_back(lane.Run(QuickCall(log, "third", 3)));
      });
    } else if (step == 2 && thirdAsked) {
      step = 3;
      answer.set_value();
    }
  });
  poll.start(kPollMs);
  results.push_back(lane.Run(HeldCall(log, "first", answer.get_future().share(), 1)));
  ASSERT_EQ(step, 3);

  EXPECT_EQ(log.Entries(), (std::vector<std::string>{"first starts", "first ends", "second starts", "second ends",
                                                     "third starts", "third ends"}));
  EXPECT_FALSE(log.Overlapped());
  // Each caller got its own result; the newest handler ended first.
  EXPECT_EQ(results, (std::vector<int>{3, 2, 1}));
  const std::vector<std::thread::id> threads = log.Threads();
  ASSERT_EQ(threads.size(), 3u);
  EXPECT_EQ(threads[0], threads[1]);
  EXPECT_EQ(threads[1], threads[2]);
  EXPECT_FALSE(lane.Busy());
}

TEST(DatabaseCallLane, TwoLanesDoNotWaitForEachOther) {
  DatabaseCallLane main;
  DatabaseCallLane replicate;
  CallLog mainLog;
  CallLog replicateLog;
  std::promise<void> answer;
  int replicateResult = 0;
  bool asked = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (asked || !main.Busy()) return;
    asked = true;
    // The replicate answers while the main database still holds its call;
    // only then does the main one answer.
    QTimer::singleShot(0, [&] {
      replicateResult = replicate.Run(QuickCall(replicateLog, "limits", 5));
      answer.set_value();
    });
  });
  poll.start(kPollMs);
  EXPECT_EQ(main.Run(HeldCall(mainLog, "executor", answer.get_future().share(), 4)), 4);
  EXPECT_EQ(replicateResult, 5);
  EXPECT_EQ(replicateLog.Entries(), (std::vector<std::string>{"limits starts", "limits ends"}));
}

}  // namespace
