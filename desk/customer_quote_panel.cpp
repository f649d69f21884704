// Customer selection and the quote panel: the customer box and the switch
// to a customer, the symbol field with its quote (bid, ask, last trade,
// description and the quote light), the order entry caption, and the
// listing code of a symbol with its timer-driven retries.
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <string>
#include <vector>

#include "desk/qord_dlg.h"
#include "engine/order_manager_impl.h"
#include "links/config_messages.h"
#include "platform/local_time.h"
#include "ui/combo_search.h"

namespace {

namespace colour = desk::colour;

// Also the start of the longer caption with a description, so both forms begin alike.
const QString kQuoteCaption = QStringLiteral("Quote");

// A quote text as the panel shows it: a price without '.' gets ".00", one
// ending in '.' gets "00"; empty and "0" stay as they are.
QString QuotePanelText(const std::string& text) {
  // For example "12" and "12." both become "12.00", while "12.5" is shown unchanged.
  QString shown = QString::fromStdString(text);
  if (shown.isEmpty() || shown == QStringLiteral("0")) return shown;
  if (!shown.contains(u'.')) return shown + QStringLiteral(".00");
  if (shown.endsWith(u'.')) return shown + QStringLiteral("00");
  return shown;
}

// Leaves the label alone when nothing changed, so a refresh with the same quote does not touch it.
void SetTextWhenDifferent(QLabel& label, const QString& text) {
  if (label.text() != text) label.setText(text);
}

// The light for a quote: blank for a symbol the server does not know or a
// trading state of 0 or 3, green for 2, red for 1.
int QuoteLightFor(bool valid, int tradingState) {
  // Validity is tested first, so a trading state left for an invalid symbol cannot light the lamp.
  if (!valid) return desk::kLightBlank;
  if (tradingState == 2) return desk::kLightGreen;
  if (tradingState == 1) return desk::kLightRed;
  return desk::kLightBlank;
}

}  // namespace

// ---------------------------------------------------------------------------
// Customers

void CQORDDlg::ReloadCustomers() {
  // Emptied before the connection test, so a lost connection leaves no customers to choose from.
  customerCombo_->clear();
  if (!IsConnected()) return;
  CKXExecutorOrderManagerImpl& impl = *manager_->Impl();
  LogFirmIdWarning();

  std::vector<std::string> accounts;
  {
    // The lock covers only the copying of the account names. Filling the box, logging and
    // selecting a customer come after its release, so the map is not held during slow work.
    platform::LockGuard map(impl.OrderMapLock());
    for (const auto& entry : impl.customers_) accounts.push_back(entry.first);
  }
  // Items come in without a selection; the broker or the last customer
  // makes one.
  if (accounts.empty()) {
    AddLogLine(QStringLiteral("Blank Client Map"), colour::kDarkRed);
    // With no accounts the login id is the only entry. The early return leaves clientsState_ and
    // the enabled state of the box untouched and selects no last customer.
    customerCombo_->addItem(loginId_);
    customerCombo_->setCurrentIndex(-1);
    return;
  }
  for (const std::string& account : accounts) customerCombo_->addItem(QString::fromStdString(account));
  customerCombo_->setCurrentIndex(-1);
  AddLogLine(QStringLiteral("Clients Updated"), colour::kSeaGreen);
  customerCombo_->setEnabled(true);
  clientsState_ = desk::kClientsLoaded;

  if (!selectLastCustomer_) return;
  const std::optional<QString> last = backoffice::ReadLastCustomer(loginId_);
  // A failed read and an empty stored name both leave the box without a selection.
  if (!last || last->isEmpty()) return;
  const int found = platform::ui::FindPrefixNoCase(*customerCombo_, *last);
  // The stored customer may not be in this list; then nothing is selected and no positions are
  // requested.
  if (found < 0) return;
  customerCombo_->setCurrentIndex(found);
  CopyControlsToMembers();
  SelectCustomer(true, true);
}

// Says nothing while there is no manager or Impl to ask. Otherwise the warning goes to both the
// log panel and the session log.
void CQORDDlg::LogFirmIdWarning() {
  if (!manager_ || manager_->Impl() == nullptr || manager_->Impl()->FirmIdSupported()) return;
  AddLogLine(QStringLiteral("CfgSvr does NOT support customer specific Firm ID. Please Change CfgSvr Addr."),
             colour::kDarkRed);
  WriteSessionLog(QStringLiteral("CfgSvr does NOT support customer Firm ID."), 'E', 'W');
}

// Makes the customer in the box the current one. changed says that this is a switch or a refresh
// by the broker, and requestPositions asks the server for the positions; a closeout passes false
// and true to reload the same customer.
void CQORDDlg::SelectCustomer(bool changed, bool requestPositions) {
  if (PutOffDuringListingWait([this, changed, requestPositions] { SelectCustomer(changed, requestPositions); })) {
    return;
  }
  // A selection made while this one waits for a database (from a timer or
  // an event handled meanwhile) does all that is left: this one stops.
  const std::uint64_t selection = ++customerSelections_;
  // Must be read before the box is disabled, because a disabled widget loses the focus in Qt.
  customerComboHadFocus_ = customerCombo_->hasFocus() || customerCombo_->lineEdit()->hasFocus();
  if (requestPositions) customerCombo_->setEnabled(false);
  // Done before any lookup, so the rows of the previous customer do not stay visible under the new
  // one.
  ClearPositions();

  const QString previous = currentCustomer_;
  currentCustomer_ = customerCombo_->currentText();
  // A closeout belongs to the customer it was asked for. Its own reload selects that same customer
  // and so does not cancel it here.
  if (closeoutPending_ && currentCustomer_ != closeoutCustomer_) {
    DropPendingCloseout(QStringLiteral("the customer changed"));
  }
  if (!manager_) return;
  if (manager_->Impl() == nullptr) {
    AddLogLine(QStringLiteral("Map NULL"), colour::kRed);
    return;
  }
  CKXExecutorOrderManagerImpl& impl = *manager_->Impl();
  const QByteArray customer = currentCustomer_.toLocal8Bit();

  // Cleared first, so the address of the previous customer does not remain when the lookup is
  // skipped or finds nothing.
  customerExecutorAddress_.clear();
  if (currentCustomer_ == QString::fromLocal8Bit(manager_->GetLoginId())) {
    WriteSessionLog(QStringLiteral("Executor not found: Broker and Trader ID Identical!"), 'd', 'J');
    AddLogLine(QStringLiteral("Executor Not Found: Broker and Trader ID Identical!"), colour::kRed);
  } else {
    const QString address = LookUpCustomerExecutor(currentCustomer_);
    // The result is kept in a local until this test passes; a newer selection has already stored
    // its own address, which must not be overwritten.
    if (selection != customerSelections_) return;
    customerExecutorAddress_ = address;
    const bool online = !customerExecutorAddress_.isEmpty();
    const QString line = online ? QStringLiteral("Customer %1 is Online. (%2)").arg(currentCustomer_, customerExecutorAddress_)
                                : QStringLiteral("Customer %1 is Offline.").arg(currentCustomer_);
    AddLogLine(line, online ? colour::kSeaGreen : colour::kRed);
    WriteSessionLog(line, 'D', 'M');
  }

  // Reached only if no newer selection came in during the executor lookup, so the engine is not
  // set back to an older customer.
  impl.SetCurrentCustomer(customer.constData());

  // Read into a local for the same reason: only the latest selection may replace
  // shortPositionLimits_.
  backoffice::ShortPositionLimits limits;
  const bool limitsRead = LoadShortPositionSizeLimits(currentCustomer_, limits);
  if (selection != customerSelections_) return;
  shortPositionLimits_ = std::move(limits);
  if (limitsRead) {
    WriteSessionLog(QStringLiteral("DB_GetShortPositionSizeLimit OK.\n"), 'B', 'E');
    for (const auto& [symbol, shares] : shortPositionLimits_) {
      AddLogLine(QStringLiteral("Short Pos. Size Limit: %1 -> %2").arg(QString::fromStdString(symbol)).arg(shares),
                 colour::kRed);
    }
  } else {
    const QString line = QStringLiteral("Customer %1 has no 'short pos. size limit'.").arg(currentCustomer_);
    WriteSessionLog(line, 'B', 'E');
    AddLogLine(line, colour::kSeaGreen);
  }

  if (requestPositions) {
    WriteSessionLog(QStringLiteral("BrokerRequestClientPositions...\n"), 'B', 'E');
    // 0 is the failure answer. A closeout waiting for these positions is then dropped, since it
    // would otherwise stay pending.
    if (config_link::BrokerRequestClientPositions(impl, manager_->GetLoginId(), customer.constData()) == 0) {
      const QString line = QStringLiteral("Getting Positions For %1 Failed").arg(currentCustomer_);
      WriteSessionLog(line, 'B', 'E');
      AddLogLine(line, colour::kRed);
      DropPendingCloseout(QStringLiteral("the positions request failed"));
    } else if (changed) {
      UpdateBuyingPowerLabels();
    }
  }

  const platform::TimeText time = platform::TimeOfDayText();
  const QString caption = QStringLiteral("Positions (") + currentCustomer_ + QStringLiteral(") [") +
                          QString::fromLatin1(time.data()) + QStringLiteral("] ");
  positionsGroup_->setTitle(caption);
  UpdateOrderEntryCaption();
  WriteSessionLog(caption, 'B', 'E');

  // Order entry needs both a customer and a symbol; SetCurrentSymbol covers the case where the
  // symbol comes second.
  if (!currentCustomer_.isEmpty() && !currentSymbol_.isEmpty()) EnableOrderEntry(true);
  LogFirmIdWarning();
  if (changed) {
    WriteSessionLog(QStringLiteral("Switching trader: '%1' -> '%2'.").arg(previous, currentCustomer_), 'B', 'E');
  }
}

void CQORDDlg::OnCustomerSelChange() { SelectCustomer(true, true); }
void CQORDDlg::OnCustomerDropDown() { customerDropDownOpen_ = true; }
void CQORDDlg::OnCustomerCloseUp() { customerDropDownOpen_ = false; }
// A refresh is a full selection of the customer in the box, with a new executor lookup, new limits
// and new positions.
void CQORDDlg::OnRefresh() { SelectCustomer(true, true); }

void CQORDDlg::OnGoToCustomer() {
  const std::optional<QString> entered = RunFindCustomerDialog();
  if (!entered) return;
  // A customer who is not found leaves the box and the current customer as they were.
  const int found = platform::ui::FindExactNoCase(*customerCombo_, *entered);
  if (found < 0) {
    AddLogLine(QStringLiteral("Customer %1 not in your list.").arg(*entered), colour::kRed);
    return;
  }
  customerCombo_->setCurrentIndex(found);
  CopyControlsToMembers();
  SelectCustomer(true, true);
}

// ---------------------------------------------------------------------------
// Symbol and quote panel

void CQORDDlg::SetCurrentSymbol(const QString& symbol) {
  // Stops a second advise for a symbol already in use; each advise here is matched by one unadvise
  // at the next change.
  if (symbol == currentSymbol_) return;
  // The symbol is captured by value, because the call may run long after the caller's reference
  // has ended.
  if (PutOffDuringListingWait([this, symbol] { SetCurrentSymbol(symbol); })) return;
  CKXExecutorOrderManagerImpl* impl = manager_ ? manager_->Impl() : nullptr;
  if (!symbol.isEmpty()) {
    const QByteArray bytes = symbol.toLocal8Bit();
    // The manager answers a refused or failed advise with -1.
    if (impl == nullptr || impl->ManualAdvise(bytes.constData()) <= 0) {
      // Only reported: the symbol still becomes the current one and is shown in the field.
      AddLogLine(QStringLiteral("Invalid Symbol or QS Disconnected"), colour::kRed);
    }
  }
  // The old symbol is released after the new one was requested and before currentSymbol_ is
  // overwritten, which still names it here.
  if (!currentSymbol_.isEmpty() && impl != nullptr) {
    const QByteArray previous = currentSymbol_.toLocal8Bit();
    impl->ManualUnadvise(previous.constData());
  }

  currentSymbol_ = symbol;
  symbolEdit_->setText(symbol);
  symbolEdit_->selectAll();
  // Reads the symbol from the edit field, so the field has to be set first.
  RefreshQuotePanel();

  // An index of -1 means no customer is chosen, and then the market list and price defaults are
  // left alone.
  if (customerCombo_->currentIndex() >= 0) {
    EnableOrderEntry(true);
    FillMarketList(symbol, nullptr);
    ApplyPriceDefaults();
  }
  if (symbol.isEmpty()) {
    // Takes back the enabling above: with a customer but no symbol, order entry ends up disabled.
    EnableOrderEntry(false);
    return;
  }
  FillOrderTypeList(symbol);
}

void CQORDDlg::OnSymbolKillFocus() {
  if (!IsConnected()) {
    // Without a connection the symbol is cleared, which also empties the quote panel. If it was
    // empty already, this call does nothing and only the log line is added.
    SetCurrentSymbol(QString());
    AddLogLine(QStringLiteral("Not Connected"), colour::kBlack);
    return;
  }
  // Spaces around the symbol are ignored, so "ABC " is no change from "ABC".
  const QString text = symbolEdit_->text().trimmed();
  if (text != currentSymbol_) {
    SetCurrentSymbol(text);
    FillQuantityList(false);
    FillQuantityList(true, text);
    return;
  }
  // The symbol is the same, so there is no new advise.
  RefillQuantityListKeepingText(text);
}

void CQORDDlg::RefreshQuotePanel() {
  // Takes the text in the field, not currentSymbol_, so while the broker is typing the panel
  // follows what is typed.
  const QString symbol = symbolEdit_->text();
  CKXExecutorOrderManagerImpl* impl = manager_ ? manager_->Impl() : nullptr;
  const QByteArray bytes = symbol.toLocal8Bit();
  // No symbol shows no quote either, so a cleared symbol leaves no figures
  // of the one before it.
  if (symbol.isEmpty() || impl == nullptr || !impl->IsSymbolKnown(bytes.constData())) {
    for (QLabel* label : {bidLabel_, askLabel_, lastTradeLabel_}) {
      if (!label->text().isEmpty()) label->clear();
    }
    quoteLightState_ = desk::kLightBlank;
    if (quoteGroup_->title() != kQuoteCaption) quoteGroup_->setTitle(kQuoteCaption);
    // Called without a symbol, which removes the symbol part from the caption.
    UpdateOrderEntryCaption();
    RedrawQuoteLight();
    return;
  }

  // The shared pointer keeps the link alive through the check. A missing link counts as an invalid
  // symbol and gives a blank light.
  const std::shared_ptr<IQuoteSource> quotes = impl->QuoteLink();
  const bool valid = quotes && quotes->IsValid(bytes.toStdString());
  quoteLightState_ = QuoteLightFor(valid, impl->GetTradingState(bytes.constData()));
  // Compared with the state last drawn, not the state last computed, so a light set but not yet
  // painted is still redrawn.
  if (quoteLightState_ != quoteLightDrawnState_) RedrawQuoteLight();

  SetTextWhenDifferent(*bidLabel_, QuotePanelText(impl->GetBidText(bytes.constData())));
  SetTextWhenDifferent(*askLabel_, QuotePanelText(impl->GetAskText(bytes.constData())));
  SetTextWhenDifferent(*lastTradeLabel_, QuotePanelText(impl->GetLastTrade(bytes.constData())));

  const QString description = QString::fromStdString(impl->GetDescription(bytes.constData()));
  const QString caption =
      description.isEmpty() ? kQuoteCaption : QStringLiteral("%1 (%2)").arg(kQuoteCaption, description);
  if (quoteGroup_->title() != caption) quoteGroup_->setTitle(caption);
  UpdateOrderEntryCaption(symbol);
}

// With customer C1, firm id ABCD and symbol XYZ the result is "Order Entry (Customer=C1 MPID=ABCD
// Symbol=XYZ)"; without a customer it is "Order Entry (Symbol=XYZ)", and with neither there are no
// brackets.
void CQORDDlg::UpdateOrderEntryCaption(const std::optional<QString>& symbol) {
  QString caption = QStringLiteral("Order Entry");
  bool added = false;
  if (!currentCustomer_.isEmpty()) {
    caption += QStringLiteral(" (Customer=") + currentCustomer_;
    if (manager_ && manager_->Impl() != nullptr) {
      CKXExecutorOrderManagerImpl& impl = *manager_->Impl();
      // Held only while firmId_ is copied into the caption and released before the title is set.
      platform::LockGuard state(impl.OrderStateLock());
      caption += QStringLiteral(" MPID=") + QString::fromLatin1(impl.firmId_);
    }
    added = true;
  }
  if (symbol && !symbol->isEmpty()) {
    // added tells whether the bracket is open already, and so whether this part has to open it.
    caption += (added ? QStringLiteral(" Symbol=") : QStringLiteral(" (Symbol=")) + *symbol;
    added = true;
  }
  if (added) caption += QStringLiteral(")");
  if (orderEntryGroup_->title() != caption) orderEntryGroup_->setTitle(caption);
}

// ---------------------------------------------------------------------------
// Listing codes

char CQORDDlg::ListingCodeNow(const QString& symbol) const {
  const bool option = symbol.startsWith(u'!');
  const CKXExecutorOrderManagerImpl* impl = manager_ ? manager_->Impl() : nullptr;
  const QByteArray bytes = symbol.toLocal8Bit();
  // An unknown symbol gets a default at once, 'C' for a leading '!' and 'Q' otherwise, so
  // ListingCode does not wait for it.
  if (impl == nullptr || !impl->IsSymbolKnown(bytes.constData())) return option ? 'C' : 'Q';
  if (option) return 'C';
  // The one return that can give 0, meaning that the code is not there yet; ListingCode waits on
  // that value.
  return impl->GetListingCode(bytes.constData());
}

// Returns the code at once if it is known, else waits up to about tries times intervalMs. With 5
// tries of 100 ms it gives up at the fifth tick, after some 500 ms, and returns 0.
char CQORDDlg::ListingCode(const QString& symbol, int tries, int intervalMs) {
  char code = ListingCodeNow(symbol);
  // Zero or fewer tries turn this into a plain lookup that never enters an event loop.
  if (code != 0 || tries <= 0) return code;

  // The quote link fills the code in on its own thread when the symbol's
  // first quote arrives. Ask again on a timer; the event loop keeps the
  // window painting meanwhile. A symbol the quote server refused never
  // gets a code: the tries end there.
  const std::string name = symbol.toLocal8Bit().toStdString();
  QEventLoop wait;
  QTimer retry;
  retry.setInterval(intervalMs);
  int triesLeft = tries;
  QObject::connect(&retry, &QTimer::timeout, &wait, [&] {
    code = ListingCodeNow(symbol);
    const std::shared_ptr<IQuoteSource> quotes = manager_ ? manager_->Impl()->QuoteLink() : nullptr;
    // Refused means that the link knows the symbol and calls it invalid. A symbol the link does
    // not know yet may still get its first quote, so the wait goes on.
    const bool refused = quotes && quotes->IsKnown(name) && !quotes->IsValid(name);
    // The code is read before the tries are counted, so one that arrives by the last tick is still
    // returned.
    if (code != 0 || refused || --triesLeft <= 0) {
      retry.stop();
      wait.quit();
    }
  });
  // A count and not a flag, because a handler run by the loop below can start a wait of its own.
  // While it is above 0, PutOffDuringListingWait queues calls.
  ++listingWaits_;
  BeginEngineWait();
  retry.start();
  // Blocks this call but keeps timers and queued events running. They can reach SelectCustomer or
  // SetCurrentSymbol, which is why those put themselves off.
  wait.exec(QEventLoop::ExcludeUserInputEvents);
  EndEngineWait();
  --listingWaits_;
  // Only the outermost wait releases what was held; an inner one would let changes in while the
  // outer caller is still waiting.
  if (listingWaits_ == 0) {
    // What waited goes on once the handler that asked is done.
    QMetaObject::invokeMethod(
        this,
        [this] {
          ReleaseHeldMessages();
          RunPutOffFormChanges();
        },
        Qt::QueuedConnection);
  }
  return code;
}

// Returns true when the call was queued, and the caller must then return at once, as it will be
// run again later. The function has to own its arguments.
bool CQORDDlg::PutOffDuringListingWait(std::function<void()> call) {
  if (listingWaits_ == 0) return false;
  putOffFormChanges_.push_back(std::move(call));
  return true;
}

void CQORDDlg::RunPutOffFormChanges() {
  if (listingWaits_ > 0) return;  // the wait running now runs them when it ends
  std::vector<std::function<void()>> changes;
  // Swapped out first: a change may start a new wait, and calls put off during it go into the
  // emptied member instead of the vector being walked.
  changes.swap(putOffFormChanges_);
  // Runs them in the order they were put off, so of two customer or symbol changes the later one
  // has the last word.
  for (const std::function<void()>& change : changes) change();
}
