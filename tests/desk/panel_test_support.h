#pragma once
// The window's customer, positions, quote and order form parts against
// stand-in servers that serve a scenario of these tests: equities listed
// on NASD, NYSE and AMEX, an OTC symbol, an option, a futures contract, and
// customers with overnight and today's positions and pending orders.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>
#include <string_view>

#include "controls/list_ctrl_ex.h"
#include "desk/desk_ids.h"
#include "desk_test_support.h"
#include "engine/order_manager_impl.h"

namespace desktest {

// The settings of the initial download, with or without the exempt short
// sale right.
inline std::string PanelScenario(bool exemptShortSale = true) {
  return std::string(R"(
[server]
heartbeat_ms = 0
update_ms = 0
password_min_length = 6
password_lockout = 0

[settings]
QORD_MARKETS = ARCA|ISLD|NYSE|SDOT|SIZE|CITI
QORD_OTCBB_MARKETS = KXRX|CITI
DSK_ExemptLongSale = 0
DSK_BuyingPowerOverride = 1
DSK_MaxSharesPerOrder = 5000
DSK_ExemptShortSale = )") +
         (exemptShortSale ? "1" : "0") + R"(

[user DEMO]
password = demo1234
buying_power = 100000
customers = C1001 C1002 C2001

[user LONE]
password = lone1234

[customer C1001]
buying_power = 50000
account_type = MARGIN
overnight = AAPL 100 150.00
today = MSFT -50 410.10
pending = 9000101 AAPL B 149.00 100 ARCA
pending = 9000102 IBM T 0.55 300 NYSE done=120
pending = 9000103 GE S MKT 200 ISLD

[customer C1002]
buying_power = 1000
account_type = CASH
today = IBM 300 120.50

[customer C2001]
buying_power = 2000
account_type = IRA

[symbol AAPL]
description = APPLE INC
last = 150.25

[symbol MSFT]
description = MICROSOFT CORP
last = 411.30

[symbol IBM]
description = INTL BUSINESS MACH
listing = N
last = 120.00

[symbol GE]
description = GENERAL ELECTRIC
listing = A
last = 172.80

[symbol PINK]
description = PINK SHEET CO
listing = O
last = 1.20

[symbol !AAPL270115C150]
description = AAPL JAN27 150 CALL
last = 3.20
root = AAPL
strike = 150
expiry = 20270115

[symbol /ESZ6]
description = E-MINI SP DEC26
listing = F
last = 5000.00
)";
}

inline sim::Scenario ParsedScenario(const std::string& text) {
  sim::Scenario scenario;
  sim::ScenarioError error;
  EXPECT_TRUE(sim::ParseScenario(text, scenario, error)) << error.ToString();
  return scenario;
}

// Orders rest at the executor until a test executes or cancels them.
inline sim::ExecutorSimOptions RestingOrders() {
  sim::ExecutorSimOptions options;
  options.fill_price.clear();
  return options;
}

// The desk fixture with the window pointed at the panel scenario's servers.
class PanelFixture : public DeskFixture {
 protected:
  explicit PanelFixture(bool exemptShortSale = true)
      : panel_(ParsedScenario(PanelScenario(exemptShortSale)), RestingOrders()) {}
  // A scenario of the test's own.
  explicit PanelFixture(const std::string& scenario, sim::ExecutorSimOptions executor = RestingOrders())
      : panel_(ParsedScenario(scenario), std::move(executor)) {}

  void SetUp() override {
    SetCfgSvrAddress(panel_.ConfigAddress());
    window_ = std::make_unique<CQORDDlg>(kClientVersion);
  }

  StandInServers& Servers() { return panel_; }
  CKXExecutorOrderManagerImpl& Impl() { return *Window().Manager()->Impl(); }

  template <class Widget>
  Widget* Control(int id) {
    return Window().findChild<Widget*>(desk::ControlName(id));
  }
  QString LabelText(int id) { return Control<QLabel>(id)->text(); }
  QComboBox* Combo(int id) { return Control<QComboBox>(id); }
  QStringList Items(int id) {
    QStringList items;
    const QComboBox* combo = Combo(id);
    for (int i = 0; i < combo->count(); ++i) items.append(combo->itemText(i));
    return items;
  }
  QString GroupTitle(int id) { return Control<QGroupBox>(id)->title(); }

  // Chooses the customer in the box as the broker does and waits until the
  // positions response has been handled (the box is enabled again).
  void ChooseCustomer(const QString& account) {
    QComboBox* combo = Window().CustomerCombo();
    const int index = combo->findText(account);
    ASSERT_GE(index, 0) << account.toStdString();
    const qsizetype before = LogLines(Window()).size();
    combo->setCurrentIndex(index);
    Window().OnCustomerSelChange();
    ASSERT_TRUE(WaitForPositionsResponse(before)) << Dump();
  }

  // The positions response logs "Positions Retrieved" or "No Position".
  bool WaitForPositionsResponse(qsizetype fromLine) {
    return WaitFor([&] {
      const QStringList lines = LogLines(Window()).mid(fromLine);
      return Window().CustomerCombo()->isEnabled() &&
             (lines.contains(QStringLiteral("Positions Retrieved")) || lines.contains(QStringLiteral("No Position")));
    });
  }

  // Enters a symbol as the Enter key in the symbol edit does.
  void EnterSymbol(const QString& symbol) {
    QLineEdit* edit = Window().SymbolEdit();
    edit->setFocus(Qt::OtherFocusReason);
    edit->setText(symbol);
    QTest::keyClick(edit, Qt::Key_Return);
  }

  // Waits until the quote book holds the symbol's first quote.
  bool WaitForQuote(const char* symbol) {
    return WaitFor([&] { return !Impl().GetBidText(symbol).empty() && Impl().GetListingCode(symbol) != 0; });
  }

  int PositionRow(const QString& symbol) {
    CListCtrlEx& list = *Window().PositionsList();
    for (int row = 0; row < list.GetItemCount(); ++row) {
      if (list.GetCellText(row, 0) == symbol) return row;
    }
    return -1;
  }
  QStringList PositionSymbols() {
    QStringList symbols;
    CListCtrlEx& list = *Window().PositionsList();
    for (int row = 0; row < list.GetItemCount(); ++row) symbols.append(list.GetCellText(row, 0));
    return symbols;
  }

  // An order of the current customer sent through the manager as the
  // order form will send it, and shown in the pending orders list; null
  // when the manager refused it.
  struct DeskOrder {
    const char* symbol = "AAPL";
    char side = 'B';
    const char* price = "149.50";  // below the ask: the order rests
    std::uint32_t quantity = 100;
    const char* orderType = "LO";
    const char* network = "ARCA";
  };
  CKXAutoTradingOrder* SendDeskOrder(const DeskOrder& shape) {
    EXPECT_TRUE(WaitFor([&] { return Impl().CanSendOrders(); })) << Dump();
    CKXExecutorOrderManager& manager = *Window().Manager();
    CKXAutoTradingOrder* order = manager.CreateOrderObject(nullptr);
    if (order == nullptr) return nullptr;
    order->SetSymbol(shape.symbol);
    order->SetSide(shape.side);
    order->SetPrice(shape.price);
    order->SetQuantity(shape.quantity);
    order->SetOrderType(shape.orderType);
    order->SetNetwork(shape.network);
    order->SetContra(shape.network);
    order->SetOnBehalfOf(Window().CurrentCustomer().toLatin1().constData());
    order->SetTimeInForce(99999);
    order->SetAccountType(2);
    manager.ActivateOrder(order);
    if (manager.SendOrder(order, 1) == 0) return nullptr;
    Window().AddPendingOrderRow(order);
    return order;
  }

  // The pending orders row of a desk order, -1 when it has none.
  int PendingRow(const CKXAutoTradingOrder* order) {
    CListCtrlEx& list = *Window().PendingOrdersList();
    for (int row = 0; row < list.GetItemCount(); ++row) {
      if (list.GetRowData(row) == reinterpret_cast<controls::RowData>(order)) return row;
    }
    return -1;
  }
  std::string ExecutorIdOf(const CKXAutoTradingOrder* order) {
    std::string id;
    WaitFor([&] {
      platform::LockGuard state(Impl().OrderStateLock());
      id = order->GetExecutorOrderId();
      return id != "?";
    });
    return id;
  }

  StandInServers panel_;
};

}  // namespace desktest
