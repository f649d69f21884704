/*
 * Exercises a message queue from one thread and across threads: posting order, payloads of
 * differing types, timed and untimed reads, and the end that Quit brings. A post carries an id and
 * an optional payload, which the reader takes back with any_cast of the exact type. Quit refuses
 * new posts but leaves the earlier messages to be read, after which reads return empty. The
 * threaded cases leave a reader sleeping or spinning and check that a post or a quit reaches it.
 */
#include "platform/message_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::MessageQueue;
using namespace std::chrono_literals;

// Only a failing run waits this long; the waits it bounds should end as soon as a message or a
// quit arrives.
constexpr auto kGuard = 10s;

TEST(MessageQueue, DeliversInPostingOrderWithPayloads) {
  MessageQueue queue;
  ASSERT_TRUE(queue.Post(MessageQueue::kUserBase + 1, std::string("first")));
  ASSERT_TRUE(queue.Post(MessageQueue::kUserBase + 2));
  ASSERT_TRUE(queue.Post(MessageQueue::kUserBase + 3, 42));
  EXPECT_EQ(queue.Size(), 3u);

  auto first = queue.Get();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->id, MessageQueue::kUserBase + 1);
  EXPECT_EQ(std::any_cast<std::string>(first->payload), "first");

  auto second = queue.GetFor(0ms);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->id, MessageQueue::kUserBase + 2);
  // A post without a payload arrives as an empty std::any, not as some default value.
  EXPECT_FALSE(second->payload.has_value());

  auto third = queue.Get();
  ASSERT_TRUE(third);
  EXPECT_EQ(std::any_cast<int>(third->payload), 42);
  EXPECT_EQ(queue.Size(), 0u);
}

TEST(MessageQueue, GetForGivesUpOnAnEmptyQueue) {
  MessageQueue queue;
  EXPECT_FALSE(queue.GetFor(0ms));
  EXPECT_FALSE(queue.GetFor(20ms));
  // A timeout and a quit both give an empty result, so HasQuit is what tells them apart.
  EXPECT_FALSE(queue.HasQuit());
}

TEST(MessageQueue, QuitDeliversEarlierMessagesThenEndsAndRefusesPosts) {
  MessageQueue queue;
  ASSERT_TRUE(queue.Post(7));
  ASSERT_TRUE(queue.Post(8));
  queue.Quit();
  EXPECT_TRUE(queue.HasQuit());
  EXPECT_FALSE(queue.Post(9, std::string("late")));

  auto seven = queue.Get();
  ASSERT_TRUE(seven);
  EXPECT_EQ(seven->id, 7u);
  auto eight = queue.GetFor(kGuard);
  ASSERT_TRUE(eight);
  EXPECT_EQ(eight->id, 8u);
  // Nothing left: both forms return at once instead of waiting.
  EXPECT_FALSE(queue.Get());
  EXPECT_FALSE(queue.GetFor(kGuard));
  EXPECT_EQ(queue.Size(), 0u);
}

TEST(MessageQueue, QuitFromAnotherThreadWakesABlockedGet) {
  MessageQueue queue;
  // The future's destructor waits for the task. Declared after the queue, it is destroyed first,
  // so the queue outlives its reader.
  auto taken = std::async(std::launch::async, [&] { return queue.Get(); });
  std::this_thread::sleep_for(20ms);  // let it block; the result is the same either way
  queue.Quit();
  ASSERT_EQ(taken.wait_for(kGuard), std::future_status::ready);
  EXPECT_FALSE(taken.get());
}

TEST(MessageQueue, PostFromAnotherThreadWakesABlockedGet) {
  MessageQueue queue;
  auto taken = std::async(std::launch::async, [&] { return queue.GetFor(kGuard); });
  std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(queue.Post(5, std::string("wake")));
  ASSERT_EQ(taken.wait_for(kGuard), std::future_status::ready);
  auto message = taken.get();
  ASSERT_TRUE(message);
  EXPECT_EQ(std::any_cast<std::string>(message->payload), "wake");
}

TEST(MessageQueue, ManyPostersKeepEachPostersOrder) {
  constexpr int kPosters = 4;
  constexpr int kEach = 2000;
  MessageQueue queue;
  std::vector<std::thread> posters;
  for (int poster = 0; poster < kPosters; ++poster) {
    posters.emplace_back([&queue, poster] {
      for (int n = 0; n < kEach; ++n) {
        // The id names the poster and the payload is that poster's running number.
        queue.Post(static_cast<std::uint32_t>(poster), n);
      }
    });
  }
  // next[p] is the number expected from poster p. Posts of different threads may mix freely, but
  // 0, 1, 2 from one poster have to arrive in that order.
  std::vector<int> next(kPosters, 0);
  for (int got = 0; got < kPosters * kEach; ++got) {
    auto message = queue.GetFor(kGuard);
    ASSERT_TRUE(message) << "after " << got << " messages";
    // Keeps the index into next within range.
    ASSERT_LT(message->id, static_cast<std::uint32_t>(kPosters));
    EXPECT_EQ(std::any_cast<int>(message->payload), next[message->id]++);
  }
  for (auto& poster : posters) poster.join();
  EXPECT_EQ(queue.Size(), 0u);
}

TEST(MessageQueue, PayloadsLeftInTheQueueAreDestroyedWithIt) {
  auto payload = std::make_shared<std::string>("owned");
  std::weak_ptr<std::string> watch = payload;
  {
    MessageQueue queue;
    // The move leaves the queue as the only owner, so watch shows whether the payload still lives.
    ASSERT_TRUE(queue.Post(1, std::move(payload)));
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
}

TEST(MessageQueue, PayloadRefusedAfterQuitIsNotKept) {
  auto payload = std::make_shared<int>(3);
  std::weak_ptr<int> watch = payload;
  MessageQueue queue;
  queue.Quit();
  EXPECT_FALSE(queue.Post(1, std::move(payload)));
  EXPECT_TRUE(watch.expired());
}

}  // namespace

namespace {

// A queue read by GetSpinningFirst: messages waiting, posted during the
// spin, or posted after it (when the reader has gone to sleep) all arrive,
// in order, and a quit ends the reader in either phase.
TEST(MessageQueue, SpinningReaderTakesEveryMessageWhenEverItIsPosted) {
  using platform::MessageQueue;
  using namespace std::chrono_literals;
  MessageQueue queue;
  ASSERT_TRUE(queue.Post(1));
  // Even with no time to spin, a message already waiting is returned.
  auto waiting = queue.GetSpinningFirst(0us);
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->id, 1u);

  for (const auto spin : {std::chrono::microseconds(1'000'000), std::chrono::microseconds(1)}) {
    auto reader = std::async(std::launch::async, [&queue, spin] { return queue.GetSpinningFirst(spin); });
    std::this_thread::sleep_for(20ms);  // a 1 s spin is still watching; a 1 us spin has gone to sleep
    ASSERT_TRUE(queue.Post(2, std::string("late")));
    ASSERT_EQ(reader.wait_for(10s), std::future_status::ready);
    const auto message = reader.get();
    ASSERT_TRUE(message);
    EXPECT_EQ(std::any_cast<std::string>(message->payload), "late");
  }

  // With no pause here, the quit may come before the reader starts, during its 1 ms spin or after
  // it; the result is empty in each case.
  auto ended = std::async(std::launch::async, [&queue] { return queue.GetSpinningFirst(1000us); });
  queue.Quit();
  ASSERT_EQ(ended.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(ended.get());
  EXPECT_FALSE(queue.GetSpinningFirst(1'000'000us));  // a quit queue does not spin
}

}  // namespace
