#pragma once
// The order form against an order manager whose links are fakes: the
// configuration server link is logged in from the start, the quote source
// answers with the listing codes a test sets (on the UI thread), and the
// executor link records what is queued. The window is logged in as DEMO
// with the destinations, rights and customers a test gives it.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <string>

#include "desk/desk_ids.h"
#include "desk_test_support.h"
#include "engine/order_manager_impl.h"
#include "support/fake_links.h"

namespace desktest {

class FakeLinkFactory : public ILinkFactory {
 public:
  std::shared_ptr<IExecutorLink> MakeExecutorLink() override { return std::make_shared<fakes::FakeExecutorLink>(); }
  std::shared_ptr<IConfigServerLink> MakeConfigServerLink() override {
    return std::make_shared<fakes::FakeConfigServerLink>(1);
  }
};

// What the configuration server would have said at login.
struct FormSession {
  bool exemptShortSale = true;
  std::int32_t accountType = 2;  // MARGIN
};

class FormFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCfgSvrAddress(QStringLiteral("127.0.0.1 1"));
    window_ = std::make_unique<CQORDDlg>(kClientVersion, std::make_shared<FakeLinkFactory>());
  }
  void TearDown() override { window_.reset(); }

  CQORDDlg& Window() { return *window_; }
  CKXExecutorOrderManagerImpl& Impl() { return *window_->Manager()->Impl(); }
  QString Dump() const { return LogLines(*window_).join(QStringLiteral("\n")); }

  // Logs in, hands the window the server's destinations and rights, the
  // customer C1001 and selects it (without a positions request: the fake
  // server answers nothing).
  void LogInAndSelectCustomer(const FormSession& session = {}) {
    AnswerLogin(&owner_, QStringLiteral("DEMO"), QStringLiteral("demo1234"));
    window_->OnInitDialog();
    window_->show();
    ASSERT_TRUE(WaitFor([&] { return LogLines(*window_).contains(QStringLiteral("2.1.29.0 [DEMO]")); })) << Dump();
    Impl().InstallQuoteLink(quotes_, true);
    {
      platform::LockGuard map(Impl().OrderMapLock());
      Impl().marketsText_ = "ARCA|ISLD|NYSE|SDOT|SIZE|CITI";
      Impl().otcMarketsText_ = "KXRX|CITI";
    }
    Impl().exemptShortSaleAllowed_ = session.exemptShortSale ? 1 : 0;
    window_->OnProcessCfgSvrInitDone();
    {
      platform::LockGuard map(Impl().OrderMapLock());
      Impl().customers_["C1001"] = CustomerRecord{50000, 0, 0, "HVPT", 'A'};
    }
    {
      platform::LockGuard state(Impl().OrderStateLock());
      Impl().customerAccountType_ = session.accountType;
    }
    window_->ReloadCustomers();
    QComboBox* customers = window_->CustomerCombo();
    customers->setCurrentIndex(customers->findText(QStringLiteral("C1001")));
    window_->SelectCustomer(true, false);
    ASSERT_EQ(window_->CurrentCustomer(), QStringLiteral("C1001"));
  }

  // A symbol the quote source knows, with its listing code and quote.
  void Know(const std::string& symbol, char listing, const std::string& bid = "20.40",
            const std::string& ask = "20.50", const std::string& last = "20.45") {
    fakes::FakeQuote quote;
    quote.listingCode = listing;
    quote.bid = bid;
    quote.ask = ask;
    quote.last = last;
    quotes_->Set(symbol, quote);
  }

  template <class Widget>
  Widget* Control(int id) {
    return window_->findChild<Widget*>(desk::ControlName(id));
  }
  QComboBox* Combo(int id) { return Control<QComboBox>(id); }
  QStringList Items(int id) {
    QStringList items;
    const QComboBox* combo = Combo(id);
    for (int i = 0; i < combo->count(); ++i) items.append(combo->itemText(i));
    return items;
  }
  QString Text(int id) {
    if (auto* edit = Control<QLineEdit>(id)) return edit->text();
    return Combo(id)->currentText();
  }
  bool Enabled(int id) { return Control<QWidget>(id)->isEnabled(); }
  // Chooses an item as the broker does and runs the box's handler.
  void Choose(int id, const QString& item) {
    QComboBox* combo = Combo(id);
    const int index = combo->findText(item);
    ASSERT_GE(index, 0) << item.toStdString() << " in " << Items(id).join(',').toStdString();
    combo->setCurrentIndex(index);
    if (id == desk::idc::kOrderType) window_->OnOrderTypeChanged();
    if (id == desk::idc::kSide) window_->OnSideChanged();
  }

  DeskProfile profile_;
  QObject owner_;
  std::shared_ptr<fakes::FakeQuoteSource> quotes_ = std::make_shared<fakes::FakeQuoteSource>();
  std::unique_ptr<CQORDDlg> window_;
};

}  // namespace desktest
