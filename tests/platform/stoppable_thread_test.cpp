/*
 * Checks a thread handle whose Stop waits a limited time for the body: it joins a body that ends
 * in time and returns true, or detaches it and returns false. In these tests the signal to end is
 * an event or a queue shared with the body, given separately from Stop. A detached body can
 * outlive the handle and the test's wait, so bodies co-own what they use through a shared_ptr
 * captured by value.
 */
#include "platform/stoppable_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "platform/manual_reset_event.h"
#include "platform/message_thread.h"

namespace {

using platform::ManualResetEvent;
using platform::StoppableThread;
using namespace std::chrono_literals;

constexpr auto kGuard = 10s;

// What a body shares with the test: it may outlive the test's wait.
struct Shared {
  ManualResetEvent stop;
  ManualResetEvent entered;
  ManualResetEvent done;
  std::atomic<bool> sawCurrent{false};
};

TEST(StoppableThread, StopJoinsABodyThatHeedsItsStopFlag) {
  auto shared = std::make_shared<Shared>();
  StoppableThread thread;
  EXPECT_FALSE(thread.Running());
  // The body holds its own share of the events but only a reference to thread, so the handle has
  // to outlive it.
  thread.Start([shared, &thread] {
    shared->sawCurrent = thread.IsCurrentThread();
    shared->entered.Set();
    shared->stop.Wait();
    shared->done.Set();
  });
  ASSERT_TRUE(shared->entered.WaitFor(kGuard));
  // The body has reported in and stop is still unset, so it cannot have ended yet.
  EXPECT_TRUE(thread.Running());
  EXPECT_FALSE(thread.IsCurrentThread());

  shared->stop.Set();
  EXPECT_TRUE(thread.Stop(kGuard));
  EXPECT_TRUE(shared->done.IsSet()) << "joined only after the body ended";
  EXPECT_TRUE(shared->sawCurrent);
  EXPECT_FALSE(thread.Running());
  EXPECT_TRUE(thread.Stop()) << "a second stop has nothing to do";
}

TEST(StoppableThread, QuitMessageEndsAQueueLoop) {
  auto queue = std::make_shared<platform::MessageQueue>();
  auto handled = std::make_shared<std::atomic<int>>(0);
  StoppableThread thread;
  thread.Start([queue, handled] {
    while (queue->Get()) ++*handled;
  });
  queue->Post(platform::MessageQueue::kUserBase);
  queue->Post(platform::MessageQueue::kUserBase);
  // Quit follows both posts, so the loop still receives them before Get returns empty, and the
  // count ends at 2.
  queue->Quit();
  EXPECT_TRUE(thread.Stop(kGuard));
  EXPECT_EQ(*handled, 2);
}

TEST(StoppableThread, BodyThatEndsByItselfIsJoined) {
  auto shared = std::make_shared<Shared>();
  StoppableThread thread;
  thread.Start([shared] { shared->done.Set(); });
  ASSERT_TRUE(shared->done.WaitFor(kGuard));
  EXPECT_TRUE(thread.Stop(kGuard));
  EXPECT_FALSE(thread.Running());
}

TEST(StoppableThread, BodyThatOverstaysTheGraceIsDetached) {
  auto shared = std::make_shared<Shared>();
  // Shows when the last owner is gone without being an owner itself.
  std::weak_ptr<Shared> watch = shared;
  {
    StoppableThread thread;
    thread.Start([shared] {
      shared->entered.Set();
      shared->stop.Wait();  // ignores the stop until the test lets it go
      shared->done.Set();
    });
    ASSERT_TRUE(shared->entered.WaitFor(kGuard));
    // stop is still unset, so the 20 ms run out while the body waits, and false reports the
    // detach.
    EXPECT_FALSE(thread.Stop(20ms));
    EXPECT_FALSE(thread.Running()) << "no longer owned";
    EXPECT_FALSE(shared->done.IsSet());
  }  // destroying the handle of a detached thread does nothing

  // The body still runs on what it co-owns; release it and let it finish.
  shared->stop.Set();
  ASSERT_TRUE(shared->done.WaitFor(kGuard));
  // Drops the test's share, which leaves only the one held by the thread's body.
  shared.reset();
  // The thread lets go of its share as it ends.
  for (auto waited = 0ms; !watch.expired() && waited < kGuard; waited += 1ms) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(watch.expired());
}

TEST(StoppableThread, StopFromTheThreadItselfDetachesAtOnce) {
  auto shared = std::make_shared<Shared>();
  // -1 means that Stop has not returned yet, apart from 1 for joined and 0 for detached.
  auto stopped = std::make_shared<std::atomic<int>>(-1);
  StoppableThread thread;
  thread.Start([shared, stopped, &thread] {
    shared->sawCurrent = thread.IsCurrentThread();
    *stopped = thread.Stop(kGuard) ? 1 : 0;  // must not wait for itself
    shared->done.Set();
  });
  // done is set after *stopped is written, so past this wait the result is there to read.
  ASSERT_TRUE(shared->done.WaitFor(kGuard)) << "a self stop waited for itself";
  EXPECT_TRUE(shared->sawCurrent);
  EXPECT_EQ(*stopped, 0) << "reported as detached";
  EXPECT_FALSE(thread.Running());
  EXPECT_TRUE(thread.Stop()) << "nothing left to stop";
}

TEST(StoppableThread, DestructorStopsARunningThread) {
  auto shared = std::make_shared<Shared>();
  {
    StoppableThread thread;
    thread.Start([shared] {
      shared->entered.Set();
      shared->stop.Wait();
      shared->done.Set();
    });
    ASSERT_TRUE(shared->entered.WaitFor(kGuard));
    // Has to come before the closing brace, so that the destructor finds a body that is free to
    // end.
    shared->stop.Set();
  }
  EXPECT_TRUE(shared->done.IsSet()) << "the destructor joined the body";
}

TEST(StoppableThread, StartAgainRunsANewBody) {
  auto shared = std::make_shared<Shared>();
  auto runs = std::make_shared<std::atomic<int>>(0);
  StoppableThread thread;
  thread.Start([runs] { ++*runs; });
  thread.Start([runs] { ++*runs; });
  // Stop joins the second body, so a count of 2 also shows that the second Start did not lose the
  // first.
  EXPECT_TRUE(thread.Stop(kGuard));
  EXPECT_EQ(*runs, 2);
}

}  // namespace
