#pragma once
// Order entry through the window's own controls against the stand-in
// servers: the panel scenario with one more customer who holds a long, a
// short and a short option position, helpers that fill the form as a
// broker does, press "Send Order" and answer the card and message boxes.
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "dialogs/order_confirm_dlg.h"
#include "dialogs/order_entry_defaults.h"
#include "panel_test_support.h"
#include "ui/message_box.h"

namespace desktest {

inline std::string OrderEntryScenario() {
  std::string scenario = PanelScenario();
  const std::string customers = "customers = C1001 C1002 C2001";
  scenario.replace(scenario.find(customers), customers.size(), customers + " C3001");
  scenario += R"(
[customer C3001]
buying_power = 900000
account_type = MARGIN
today = IBM 300 120.50
today = MSFT -200 410.10
today = !AAPL270115C150 -5 3.10 lot=SO
)";
  return scenario;
}

// The message boxes shown while alive, each answered with `answer`.
class MessageBoxes {
 public:
  explicit MessageBoxes(int answer = platform::ui::kIdOk)
      : answer_(answer), responder_([this](const platform::ui::MessageBoxRequest& request) {
          seen_.push_back(request);
          if (during_) during_();
          return request.buttons == platform::ui::MessageButtons::YesNo ? answer_ : platform::ui::kIdOk;
        }) {}
  const std::vector<platform::ui::MessageBoxRequest>& Seen() const { return seen_; }
  void SetAnswer(int answer) { answer_ = answer; }
  // Runs while the next boxes are up (as a nested event loop would).
  void During(std::function<void()> action) { during_ = std::move(action); }

 private:
  int answer_;
  std::vector<platform::ui::MessageBoxRequest> seen_;
  std::function<void()> during_;
  platform::ui::ScopedMessageBoxResponder responder_;
};

class OrderEntryFixture : public PanelFixture {
 protected:
  OrderEntryFixture() : PanelFixture(OrderEntryScenario()) {}

  // The broker's "Qty" default, saved before the login reads it.
  void SetDefaultQuantityRule(const QString& rule) {
    const std::optional<backoffice::SettingsKey> user = backoffice::SettingsKey::User(u"DEMO");
    ASSERT_TRUE(user.has_value());
    backoffice::SettingsKey(OrderEntryKeyPath(user->Path())).Write(backoffice::setting::kQty, rule);
  }

  // Logs in, picks the customer and enters the symbol as the broker does;
  // returns once its quote is in and the form is filled.
  void Prepare(const QString& customer, const QString& symbol) {
    LogIn();
    ChooseCustomer(customer);
    EnterSymbol(symbol);
    const QByteArray name = symbol.toLatin1();
    ASSERT_TRUE(WaitForQuote(name.constData())) << Dump();
    ASSERT_TRUE(WaitFor([&] { return Impl().CanSendOrders(); })) << Dump();
    ASSERT_TRUE(Control<QPushButton>(desk::idc::kSendOrder)->isEnabled()) << Dump();
  }

  // Chooses an item of a list box and runs its handler, as a click does.
  void Choose(int id, const QString& item) {
    QComboBox* combo = Combo(id);
    const int index = combo->findText(item);
    ASSERT_GE(index, 0) << item.toStdString() << " in " << Items(id).join(',').toStdString();
    combo->setCurrentIndex(index);
    if (id == desk::idc::kOrderType) Window().OnOrderTypeChanged();
    if (id == desk::idc::kSide) Window().OnSideChanged();
    if (id == desk::idc::kMarket) Window().OnMarketSelChange();
  }
  void Type(int id, const QString& text) {
    if (auto* edit = Control<QLineEdit>(id)) {
      edit->setText(text);
      return;
    }
    Combo(id)->setEditText(text);
  }
  QString Text(int id) {
    if (auto* edit = Control<QLineEdit>(id)) return edit->text();
    return Combo(id)->currentText();
  }

  // Presses "Send Order" with the mouse; the card, when it comes, is
  // answered with `yes`.
  void ClickSend(bool yes = true) {
    AnswerNextModal<COrderConfirmDlg>(Owner(), [yes, this](COrderConfirmDlg& card) {
      cardsShown_.push_back(card.Fields());
      if (yes) card.accept();
      else card.reject();
    });
    QTest::mouseClick(Control<QPushButton>(desk::idc::kSendOrder), Qt::LeftButton);
  }

  // Waits for the n-th order packet on the stand-in executor.
  std::optional<sim::OrderPacket> WaitForOrder(std::size_t count) {
    if (!WaitFor([&] { return Servers().Executor().Orders().size() >= count; })) return std::nullopt;
    return Servers().Executor().Orders()[count - 1];
  }
  std::size_t OrdersSent() { return Servers().Executor().Orders().size(); }
  QString LastLine() {
    const QStringList lines = LogLines(Window());
    return lines.isEmpty() ? QString() : lines.back();
  }
  // Orders of the manager's order map.
  std::size_t OrdersInManager() {
    platform::LockGuard map(Impl().OrderMapLock());
    return Impl().mapOrder_.size() + Impl().unactivated_.size();
  }

  std::vector<OrderConfirmFields> cardsShown_;
  // No message box waits for a hand: unless a test answers them itself,
  // every one is answered Yes (or OK).
  MessageBoxes answerYes_{platform::ui::kIdYes};
};

}  // namespace desktest
