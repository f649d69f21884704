/*
 * Checks the posting of numbered window messages, with an optional typed payload, to a QObject
 * through Qt's event queue. PostWindowMessage moves the payload into an event, and the receiver
 * either looks at it there or takes it over. A shared counter of living payloads shows for each
 * way a message can end (handled, ignored, receiver destroyed, no target) that nothing is left
 * behind. Delivery is forced with sendPostedEvents, so no event loop has to run.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ui/window_message.h"

namespace {

using platform::ui::AsWindowMessage;
using platform::ui::kWmUser;
using platform::ui::PostWindowMessage;
using platform::ui::WindowMessageEvent;

// Counts the payloads alive, so a test sees each one freed exactly once.
struct CountedPayload {
  explicit CountedPayload(std::string t, std::shared_ptr<std::atomic<int>> live)
      : text(std::move(t)), alive(std::move(live)) {
    ++*alive;
  }
  // The counter pointer is copied, not moved, because the moved-from object still runs its
  // destructor and needs it to count itself out. Each construction adds one and each destruction
  // removes one, so temporaries made on the way cancel out.
  CountedPayload(CountedPayload&& other) noexcept : text(std::move(other.text)), alive(other.alive) { ++*alive; }
  // With copying deleted, a post that copied the payload instead of moving it would not compile.
  CountedPayload(const CountedPayload&) = delete;
  ~CountedPayload() { --*alive; }
  std::string text;
  std::shared_ptr<std::atomic<int>> alive;
};

// The text is copied out of the payload, so it can be checked after the payload is freed; it stays
// empty when there was none of the expected type.
struct Received {
  unsigned message;
  std::intptr_t wParam;
  std::intptr_t lParam;
  std::string text;
};

// A window stand-in that records the window messages it gets. With
// takePayload it moves the payload out; otherwise it leaves it to the event.
class Receiver : public QObject {
 public:
  explicit Receiver(bool takePayload = false) : takePayload_(takePayload) {}
  std::vector<Received> received;

 protected:
  // Runs inside sendPostedEvents. Events of other kinds go on to QObject, which needs them for its
  // own work; returning true marks the message as handled.
  bool event(QEvent* event) override {
    WindowMessageEvent* message = AsWindowMessage(event);
    if (message == nullptr) return QObject::event(event);
    Received r{message->Message(), message->WParam(), message->LParam(), {}};
    if (takePayload_) {
      // The taken payload belongs to this if statement and is destroyed when it ends. In the other
      // branch the event keeps ownership, and the pointer is good only while the event lives.
      if (std::unique_ptr<CountedPayload> payload = message->TakePayload<CountedPayload>()) r.text = payload->text;
    } else if (CountedPayload* payload = message->Payload<CountedPayload>()) {
      r.text = payload->text;
    }
    received.push_back(r);
    return true;
  }

 private:
  bool takePayload_;
};

TEST(WindowMessage, ArrivesWithItsNumbersAndPayloadAndFreesIt) {
  auto alive = std::make_shared<std::atomic<int>>(0);
  for (bool take : {false, true}) {
    Receiver window(take);
    // The temporary is gone by the end of this statement, so the count of 1 below is the payload
    // held by the queued event.
    ASSERT_TRUE(PostWindowMessage(&window, kWmUser + 4004, 5, 7, CountedPayload("Login Err:Bad Password", alive)));
    EXPECT_EQ(*alive, 1) << "the event owns the payload until it is handled";
    EXPECT_TRUE(window.received.empty()) << "posting returns before delivery";
    QCoreApplication::sendPostedEvents(&window);
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(window.received[0].message, kWmUser + 4004);
    EXPECT_EQ(window.received[0].wParam, 5);
    EXPECT_EQ(window.received[0].lParam, 7);
    EXPECT_EQ(window.received[0].text, "Login Err:Bad Password");
    EXPECT_EQ(*alive, 0) << (take ? "taken and freed by the handler" : "freed with the event");
  }
}

// Nothing is delivered here: Qt drops the events still queued for an object when it is destroyed,
// and deleting them has to free both payloads.
TEST(WindowMessage, PayloadIsFreedWhenTheReceiverGoesFirst) {
  auto alive = std::make_shared<std::atomic<int>>(0);
  {
    Receiver window;
    PostWindowMessage(&window, kWmUser + 4001, 0, 0, CountedPayload("order", alive));
    PostWindowMessage(&window, kWmUser + 4002, 0, 0, CountedPayload("event", alive));
    EXPECT_EQ(*alive, 2);
  }
  EXPECT_EQ(*alive, 0);
}

// QObject does not handle the event, but Qt deletes a posted event after delivery whether or not
// it was accepted, and the payload goes with it.
TEST(WindowMessage, PayloadIsFreedWhenNobodyHandlesTheKind) {
  auto alive = std::make_shared<std::atomic<int>>(0);
  QObject plain;  // handles no window message
  PostWindowMessage(&plain, kWmUser + 4053, 0, 0, CountedPayload("dropped", alive));
  QCoreApplication::sendPostedEvents(&plain);
  EXPECT_EQ(*alive, 0);
}

TEST(WindowMessage, NoTargetFreesThePayloadAndReportsFailure) {
  auto alive = std::make_shared<std::atomic<int>>(0);
  EXPECT_FALSE(PostWindowMessage(nullptr, kWmUser + 4001, 0, 0, CountedPayload("lost", alive)));
  EXPECT_EQ(*alive, 0);
}

// The type asked for must match the one stored; a mismatch gives null and changes nothing, so a
// later take with the right type still succeeds. After that take the event is empty.
TEST(WindowMessage, AWrongPayloadTypeIsNotHandedOut) {
  WindowMessageEvent event(kWmUser + 4009, -1, 0, std::string("days"));
  EXPECT_EQ(event.Payload<int>(), nullptr);
  EXPECT_EQ(event.TakePayload<int>(), nullptr);
  EXPECT_TRUE(event.HasPayload()) << "a failed take keeps the payload";
  ASSERT_NE(event.Payload<std::string>(), nullptr);
  EXPECT_EQ(*event.TakePayload<std::string>(), "days");
  EXPECT_FALSE(event.HasPayload());
  WindowMessageEvent bare(kWmUser + 4051, 0, 0);
  EXPECT_FALSE(bare.HasPayload());
}

TEST(WindowMessage, OtherEventsAreNotWindowMessages) {
  // QEvent::User is the first type number open to applications, so this shows that a custom event
  // is not accepted merely for being custom.
  QEvent other(QEvent::User);
  EXPECT_EQ(AsWindowMessage(&other), nullptr);
  EXPECT_EQ(AsWindowMessage(nullptr), nullptr);
}

TEST(WindowMessage, PostsFromOtherThreadsArriveInEachThreadsOrder) {
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  auto alive = std::make_shared<std::atomic<int>>(0);
  Receiver window;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The sender's number goes in wParam and its running count in lParam. The window is captured
    // by reference, which holds because all threads are joined before it is destroyed; t is copied
    // because the loop changes it.
    threads.emplace_back([&window, alive, t] {
      for (int i = 0; i < kEach; ++i) {
        PostWindowMessage(&window, kWmUser + 4001, t, i, CountedPayload(std::to_string(i), alive));
      }
    });
  }
  // Joining first means all 4 * 200 = 800 messages are queued before the one delivery pass below.
  for (std::thread& thread : threads) thread.join();
  QCoreApplication::sendPostedEvents(&window);
  ASSERT_EQ(window.received.size(), static_cast<std::size_t>(kThreads * kEach));
  // Holds the next count expected from each sender. Messages of different threads may interleave
  // freely; a lost, repeated or reordered one within a thread breaks the match.
  std::vector<std::intptr_t> next(kThreads, 0);
  for (const Received& r : window.received) {
    EXPECT_EQ(r.lParam, next[static_cast<std::size_t>(r.wParam)]++);
    EXPECT_EQ(r.text, std::to_string(r.lParam));
  }
  EXPECT_EQ(*alive, 0);
}

}  // namespace
