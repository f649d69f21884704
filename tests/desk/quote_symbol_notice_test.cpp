// The quote link's symbol notices (callback kind 50) on the UI thread: a
// symbol error reaches its handler, which unadvises the symbol; the notices
// of quotes carry no message for it and are folded into one "quote arrived"
// message waiting at a time, which works the buying power labels out again.
#include <QObject>

#include <thread>

#include "desk/window_messages.h"
#include "form_test_support.h"
#include "ui/window_message.h"

namespace desktest {
namespace {

// Counts the window messages of one number delivered to the object it watches.
class MessageCounter : public QObject {
 public:
  explicit MessageCounter(unsigned message) : message_(message) {}
  int Count() const { return count_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const platform::ui::WindowMessageEvent* posted = platform::ui::AsWindowMessage(event);
    if (posted != nullptr && posted->Message() == message_) ++count_;
    return QObject::eventFilter(watched, event);
  }

 private:
  unsigned message_;
  int count_ = 0;
};

class QuoteSymbolNoticeTest : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    Window().installEventFilter(&counter_);
  }
  void TearDown() override {
    Window().removeEventFilter(&counter_);
    FormFixture::TearDown();
  }

  // Raises the notice on another thread, as the quote link does, and lets
  // the window handle what it posted.
  void RaiseNotice(const char* symbol, const char* message, std::uint32_t quantity) {
    RaiseNotices(symbol, message, quantity, 1);
    QTest::qWait(1);
    QCoreApplication::processEvents();
  }
  void RaiseNotices(const char* symbol, const char* message, std::uint32_t quantity, int count) {
    OrderEventInfo info = MakeEmptyEvent();
    info.eventCode = 50;
    info.quantity = quantity;
    SetEventPrice(info, symbol);
    SetEventText(info, message);
    CKXExecutorOrderManager* manager = Window().Manager();
    std::thread quoteLink([&] {
      for (int i = 0; i < count; ++i) {
        CQORDDlg::MyOrderCallback(callback_kind::kValue, &Window(), manager, nullptr, &info);
      }
    });
    quoteLink.join();
  }

  MessageCounter counter_{desk::wm::kQuoteSymbolError};
};

TEST_F(QuoteSymbolNoticeTest, QuoteNoticesWaitingTogetherAreOneMessage) {
  LogInAndSelectCustomer();
  MessageCounter arrivals(desk::wm::kQuoteArrived);
  Window().installEventFilter(&arrivals);
  RaiseNotices("AAPL", "", 0, 50);
  EXPECT_TRUE(WaitFor([&] { return arrivals.Count() == 1; }));
  // Once handled, the next quote posts again.
  RaiseNotices("MSFT", "", 0, 1);
  EXPECT_TRUE(WaitFor([&] { return arrivals.Count() == 2; }));
  QTest::qWait(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(arrivals.Count(), 2);
  EXPECT_EQ(counter_.Count(), 0);
  Window().removeEventFilter(&arrivals);
}

TEST_F(QuoteSymbolNoticeTest, QuoteNoticePostsNothingAndSymbolErrorReachesItsHandler) {
  LogInAndSelectCustomer();
  Know("AAPL", 'Q');
  Window().SetCurrentSymbol(QStringLiteral("AAPL"));
  ASSERT_EQ(Window().CurrentSymbol(), QStringLiteral("AAPL"));

  // The message text is left in the record on purpose: quantity 0 alone
  // says the notice has nothing for the handler.
  for (int quote = 0; quote < 3; ++quote) RaiseNotice("AAPL", "Symbol Not Found", 0);
  EXPECT_EQ(counter_.Count(), 0);
  EXPECT_EQ(Window().CurrentSymbol(), QStringLiteral("AAPL"));

  RaiseNotice("AAPL", "Symbol Not Found", 1);
  EXPECT_TRUE(WaitFor([&] { return counter_.Count() == 1; }));
  // The handler took the symbol off the quote panel.
  EXPECT_TRUE(WaitFor([&] { return Window().CurrentSymbol().isEmpty(); })) << Window().CurrentSymbol();
}

}  // namespace
}  // namespace desktest
