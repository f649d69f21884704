// The order form before Send Order: the markets, sides, order types,
// quantities and times in force offered for a symbol, which fields are
// enabled, the defaults filled in when a position is clicked or a symbol is
// entered, the order type codes, the "Desk Report Needed" box with the
// received date and time, and the form's data exchange.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "controls/list_ctrl_ex.h"
#include "desk/order_form_check.h"
#include "desk/qord_dlg.h"
#include "dialogs/config_order_entry_dlg.h"
#include "engine/order_manager_impl.h"
#include "platform/local_time.h"
#include "ui/combo_search.h"
#include "ui/message_box.h"
#include "ui/money.h"
#include "ui/redraw_guard.h"

namespace {

namespace colour = desk::colour;
using platform::ui::Money;

// Order type codes.
constexpr int kMarket = 0;
// These numbers must agree with what desk::OrderTypeCodeOf returns, because the switches below
// compare its result with them.
constexpr int kLimit = 1;
constexpr int kStopLimit = 2;
constexpr int kStop = 3;
constexpr int kMarketOnClose = 4;
constexpr int kLimitOnClose = 5;
constexpr int kLimitOnOpen = 6;
constexpr int kMarketOnOpen = 7;
// The three GTC codes have to stay next to each other: IsGoodTillCancelled tests the range 8 to
// 10, so a new code placed between them would count as GTC.
constexpr int kGtcLimit = 8;
constexpr int kGtcStop = 9;
constexpr int kGtcStopLimit = 10;
constexpr int kUnknownType = 11;

const QStringList kEquityQuantities = {QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("300"),
                                       QStringLiteral("400"), QStringLiteral("500"), QStringLiteral("600"),
                                       QStringLiteral("700"), QStringLiteral("800"), QStringLiteral("900"),
                                       QStringLiteral("1000")};
const QStringList kOptionQuantities = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                       QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                                       QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"),
                                       QStringLiteral("10")};

// Indexed by the customer's account type, so 2 gives "MARGIN". The order is part of the meaning,
// and the texts must equal the account box's items to be found there. A new entry also needs the
// range check in SelectCustomerAccountType widened.
const char* const kAccountTexts[] = {"IRA", "CASH", "MARGIN", "DAY TRADING MARGIN", "MARGIN IRA"};

bool IsOption(const QString& symbol) { return symbol.startsWith(u'!'); }

// Symbol class by the first character: 4 option, 2 '.', 3 futures, 1 any
// other, 0 empty.
int SymbolClass(const QString& symbol) {
  // front() needs at least one character, so the empty symbol is answered first.
  if (symbol.isEmpty()) return 0;
  switch (symbol.front().unicode()) {
    case u'!': return 4;
    case u'.': return 2;
    case u'/': return 3;
    default: return 1;
  }
}

// The sides an equity is traded with; every other side name is an
// option's.
bool IsEquitySide(const QString& side) {
  // RefillSideList sorts every side name by this test, so an equity side missing from these names
  // would be offered for options instead.
  return side == QStringLiteral("Buy") || side == QStringLiteral("Sell") || side == QStringLiteral("Short Sell") ||
         side == QStringLiteral("Long Sell Exempt") || side == QStringLiteral("SS Exempt");
}

// Selects the item equal to text; an editable box shows a text that is no
// item as typed, an empty text leaves no selection.
void SetComboText(QComboBox& combo, const QString& text) {
  // An exact match is wanted, so "10" does not select "100".
  const int index = text.isEmpty() ? -1 : combo.findText(text, Qt::MatchExactly);
  if (index >= 0) {
    if (combo.currentIndex() != index) combo.setCurrentIndex(index);
    return;
  }
  // The order matters: dropping the selection also empties the edit field of an editable box, so
  // the typed text has to be set afterwards.
  combo.setCurrentIndex(-1);
  if (combo.isEditable() && combo.currentText() != text) combo.setEditText(text);
}

void ClearSelection(QComboBox& combo) {
  combo.setCurrentIndex(-1);
  if (combo.isEditable()) combo.setEditText(QString());
}

// An empty prefix stands for a default that is not configured and leaves the current selection
// alone.
void SelectPrefix(QComboBox& combo, const QString& prefix) {
  if (!prefix.isEmpty()) platform::ui::SelectPrefixNoCase(combo, prefix);
}

bool HasPrefixEntry(const QComboBox& combo, const QString& prefix) {
  return platform::ui::FindPrefixNoCase(combo, prefix) >= 0;
}

// The remaining markets keep their order, which matters because RebuildMarketList selects the
// first one.
QStringList Except(const QStringList& markets, const QStringList& left) {
  QStringList kept;
  for (const QString& market : markets) {
    if (!left.contains(market)) kept.append(market);
  }
  return kept;
}

// What an order type does to the form.
struct OrderTypeFields {
  bool price;  // enabled (else emptied and disabled)
  bool stop;
  // Unchanged keeps whatever state the previous order type left.
  enum class TimeInForce { Enabled, Disabled, Unchanged } timeInForce;
};

// One row per order type, applied by OnOrderTypeChanged. A GTC type has the same price and stop
// fields as its plain counterpart, but its time in force is locked because GTC is the one entry
// offered. A code without a case disables all three.
OrderTypeFields FieldsFor(int code) {
  using Tif = OrderTypeFields::TimeInForce;
  switch (code) {
    case kMarket: return {false, false, Tif::Enabled};
    case kLimit: return {true, false, Tif::Enabled};
    case kStopLimit: return {true, true, Tif::Enabled};
    case kStop: return {false, true, Tif::Unchanged};
    case kMarketOnClose:
    case kMarketOnOpen: return {false, false, Tif::Disabled};
    case kLimitOnClose:
    case kLimitOnOpen: return {true, false, Tif::Disabled};
    case kGtcLimit: return {true, false, Tif::Disabled};
    case kGtcStop: return {false, true, Tif::Disabled};
    case kGtcStopLimit: return {true, true, Tif::Disabled};
    default: return {false, false, Tif::Disabled};
  }
}

bool IsGoodTillCancelled(int code) { return code >= kGtcLimit && code <= kGtcStopLimit; }

// The market list an order type asks for: none (the list stays), or a new
// list with its enabled state and, where named, the "Desk Report Needed"
// box's.
struct MarketPlan {
  // While this is false the other members are ignored and the market box keeps its list and state.
  bool rebuild = false;
  QStringList markets;
  bool enabled = true;
  // Empty leaves the desk report box as the previous order type set it, which is different from
  // false.
  std::optional<bool> deskReport;
};

MarketPlan Keep() { return {}; }
MarketPlan Rebuild(QStringList markets, bool enabled = true, std::optional<bool> deskReport = std::nullopt) {
  return {true, std::move(markets), enabled, deskReport};
}

// The text of a price rule "$.05 Beyond Bid/Ask" as ten-thousandths; 0 for
// a rule that names no offset.
std::int64_t BeyondOffset(const QString& rule) {
  // A ten-thousandth of a dollar is the unit, so $.05 is 500. A rule not listed here gives 0, and
  // BeyondPrice then returns the bare ask for a buy or the bare bid for a sell.
  if (rule == QStringLiteral("$.05 Beyond Bid/Ask")) return 500;
  if (rule == QStringLiteral("$.10 Beyond Bid/Ask")) return 1000;
  if (rule == QStringLiteral("$.25 Beyond Bid/Ask")) return 2500;
  return 0;
}

// The quote a buy or a sell is priced from, by a price or stop rule.
struct QuoteTexts {
  QString bid;
  QString ask;
};

// Beyond the quote: a buy above the ask, a sell below the bid, in exact
// currency arithmetic, with two decimals. No quote gives no price.
QString BeyondPrice(const QuoteTexts& quote, bool buy, std::int64_t offset) {
  // With bid 10.15, ask 10.20 and an offset of 500, a buy gives "10.25" and a sell "10.10".
  const QString& base = buy ? quote.ask : quote.bid;
  const std::optional<Money> value = Money::Parse(QStringView(base));
  // A missing or unreadable quote gives an empty text, which ApplyPriceDefaults takes as the
  // signal to use the last trade.
  if (base.isEmpty() || !value) return {};
  const Money offsetMoney = Money::FromTenThousandths(offset);
  return (buy ? *value + offsetMoney : *value - offsetMoney).ToQString(2);
}

QString PriceByRule(const QString& rule, const QuoteTexts& quote, bool buy) {
  // Joining waits on one's own side of the quote, hitting takes the other side. With bid 10.15 and
  // ask 10.20, a buy joins at 10.15 and hits at 10.20. Both return the quote's text as it stands,
  // without parsing or rounding.
  if (rule == QStringLiteral("Join Bid/Ask")) return buy ? quote.bid : quote.ask;
  if (rule == QStringLiteral("Hit Bid/Ask")) return buy ? quote.ask : quote.bid;
  return BeyondPrice(quote, buy, BeyondOffset(rule));
}

}  // namespace

// ---------------------------------------------------------------------------
// Order type codes, the received date and time

int CQORDDlg::OrderTypeCode(const QString& typeText) { return desk::OrderTypeCodeOf(typeText); }

// EnableOrderEntry calls this too, to bring the two edits in line with the box. Either way the box
// changes, an earlier date and time is dropped.
void CQORDDlg::OnDeskReportNeeded() {
  const bool needed = deskReportCheck_->isChecked();
  receivedDateEdit_->setEnabled(needed);
  receivedTimeEdit_->setEnabled(needed);
  ResetReceivedDateTime();
}

// The date becomes today's but the time becomes midnight, not the current time. The null tests let
// this run before the edits have been created.
void CQORDDlg::ResetReceivedDateTime() {
  const platform::LocalTime now = platform::Now();
  char date[16];
  std::snprintf(date, sizeof date, "%02d/%02d/%04d", now.month, now.day, now.year);
  if (receivedDateEdit_ != nullptr) receivedDateEdit_->setText(QString::fromLatin1(date));
  if (receivedTimeEdit_ != nullptr) receivedTimeEdit_->setText(QStringLiteral("00:00:00"));
}

// ---------------------------------------------------------------------------
// Data exchange

void CQORDDlg::CopyControlsToMembers() {
  // These members are what the order checks and CopyMembersToControls read, so a typed value has
  // no effect on them until this has run. The current symbol and current customer are not taken
  // from the controls; customerText_ holds just what the customer box shows.
  priceText_ = priceEdit_->text();
  stopPriceText_ = stopPriceEdit_->text();
  quantityText_ = quantityCombo_->currentText();
  visibleText_ = visibleCombo_->currentText();
  sideText_ = sideCombo_->currentText();
  orderTypeText_ = orderTypeCombo_->currentText();
  timeInForceText_ = timeInForceCombo_->currentText();
  marketText_ = marketCombo_->currentText();
  accountText_ = accountCombo_->currentText();
  solicitedText_ = solicitedCombo_->currentText();
  customerText_ = customerCombo_->currentText();
}

// Not the mirror of CopyControlsToMembers: only price, stop price, quantity and visible go back.
// Equal text is not set again, because setText would move the caret to the end and drop the undo
// history.
void CQORDDlg::CopyMembersToControls() {
  if (priceEdit_->text() != priceText_) priceEdit_->setText(priceText_);
  if (stopPriceEdit_->text() != stopPriceText_) stopPriceEdit_->setText(stopPriceText_);
  SetComboText(*quantityCombo_, quantityText_);
  SetComboText(*visibleCombo_, visibleText_);
}

// ---------------------------------------------------------------------------
// Enabling the form

bool CQORDDlg::SelectCustomerAccountType() {
  // Without a manager the box is left untouched; with an account type out of range its selection
  // is cleared. Both return false, so callers cannot tell them apart.
  if (!manager_ || manager_->Impl() == nullptr) return false;
  CKXExecutorOrderManagerImpl& impl = *manager_->Impl();
  std::int32_t accountType = -1;
  {
    // The lock covers just the copy of the value and is released before any control is touched.
    platform::LockGuard state(impl.OrderStateLock());
    accountType = impl.customerAccountType_;
  }
  // The range matches the five entries of kAccountTexts, so the index below cannot run past its
  // end.
  if (accountType < 0 || accountType > 4) {
    accountCombo_->setCurrentIndex(-1);
    return false;
  }
  accountCombo_->setCurrentIndex(accountCombo_->findText(QString::fromLatin1(kAccountTexts[accountType])));
  return true;
}

void CQORDDlg::EnableOrderEntry(bool on) {
  // A repeated call with the same state does nothing, which keeps the broker's entries when one
  // tradable symbol follows another. The known flag lets the very first call through whichever
  // state it asks for.
  if (orderEntryEnabledKnown_ && orderEntryEnabled_ == on) return;
  orderEntryEnabledKnown_ = true;
  orderEntryEnabled_ = on;

  if (on) {
    OnDeskReportNeeded();
  } else {
    marketCombo_->clear();
    sideCombo_->clear();
    for (QComboBox* combo :
         {timeInForceCombo_, orderTypeCombo_, accountCombo_, solicitedCombo_, quantityCombo_, visibleCombo_}) {
      ClearSelection(*combo);
    }
    // The members are emptied before CopyMembersToControls runs below; otherwise it would put the
    // old quantity back into the cleared box.
    quantityText_.clear();
    visibleText_.clear();
    receivedDateEdit_->setEnabled(false);
    receivedTimeEdit_->setEnabled(false);
    ResetReceivedDateTime();
    CopyMembersToControls();
  }
  if (on && customerCombo_->currentText().isEmpty()) return;

  // The account type is looked up only when the box has no selection, so an account the user has
  // picked stays.
  if (on && manager_ && accountCombo_->currentIndex() < 0 && !SelectCustomerAccountType()) {
    AddLogLine(QStringLiteral("CUSTOMER HAS INVALID ACCOUNT TYPE (user must not be in va_trader)."), colour::kRed);
  }
  // A nonzero greyAccountType_ keeps the account box locked even while the rest of the form is
  // enabled.
  accountCombo_->setEnabled(on && greyAccountType_ == 0);
  if (on && solicitedCombo_->currentIndex() < 0) SetComboText(*solicitedCombo_, QStringLiteral("Yes"));
  solicitedCombo_->setEnabled(on);
  quantityCombo_->setEnabled(on);
  // This runs for both states: a box that still has items shows the first one even when disabled,
  // and quantityText_ follows it.
  if (quantityCombo_->currentIndex() < 0 && quantityCombo_->count() > 0) quantityCombo_->setCurrentIndex(0);
  quantityText_ = quantityCombo_->currentText();
  for (QWidget* control : std::initializer_list<QWidget*>{orderTypeCombo_, timeInForceCombo_, sideCombo_,
                                                          visibleCombo_, deskReportCheck_}) {
    control->setEnabled(on);
  }
  if (on && visibleCombo_->currentIndex() < 0) {
    visibleText_ = orderEntryDefaults_.visible;
    SetComboText(*visibleCombo_, visibleText_);
  }
  // Has to come after the loop above, which enables the time in force box for every order type;
  // this call disables it again for the on-open, on-close and GTC types.
  OnOrderTypeChanged();
  sendOrderButton_->setEnabled(on);
}

// ---------------------------------------------------------------------------
// Lists by symbol

void CQORDDlg::FillQuantityList(bool fill, const std::optional<QString>& symbol) {
  // False empties the list and true appends to it, so replacing a list takes both calls in that
  // order; true twice would list each quantity twice. Without a symbol the equity quantities are
  // used.
  if (!fill) {
    quantityCombo_->clear();
    return;
  }
  // Appending keeps what the box shows: no item becomes selected.
  const int selected = quantityCombo_->currentIndex();
  // Read before the append because Qt selects the first item when items are added to an empty box.
  // A box that showed nothing would otherwise jump to "100", or to "1" for an option.
  const QString shown = quantityCombo_->currentText();
  quantityCombo_->addItems(symbol && IsOption(*symbol) ? kOptionQuantities : kEquityQuantities);
  if (selected < 0) SetComboText(*quantityCombo_, shown);
}

void CQORDDlg::RefillQuantityListKeepingText(const QString& symbol) {
  // The list is refilled; the quantity the broker or the defaults put
  // there stays.
  const QString quantity = quantityCombo_->currentText();
  // Emptying also drops the shown text, so it is read first and set again last. A quantity outside
  // the new list, such as 250, appears as typed text if the box is editable.
  FillQuantityList(false);
  FillQuantityList(true, symbol);
  SetComboText(*quantityCombo_, quantity);
}

// The list is rebuilt before the typed quantity is inserted, so earlier typed ones do not pile up.
// After 250 and then 350 in an equity, the list starts 350, 100, 200.
void CQORDDlg::OnQuantityKillFocus() {
  const QString text = quantityCombo_->currentText().trimmed();
  quantityCombo_->clear();
  // The list offered is the current symbol's (contracts for an option).
  FillQuantityList(true, currentSymbol_);
  quantityText_ = text;
  SelectOrInsertQuantityText();
  CopyControlsToMembers();
}

void CQORDDlg::SelectOrInsertQuantityText() {
  if (quantityText_.isEmpty()) return;
  // A quantity in the list is selected where it stands; another, such as 250, goes to the top
  // first so that it can be selected like the rest.
  if (quantityCombo_->findText(quantityText_, Qt::MatchExactly) < 0) quantityCombo_->insertItem(0, quantityText_);
  SetComboText(*quantityCombo_, quantityText_);
}

void CQORDDlg::RemoveLeftoverFirstQuantity() {
  if (quantityCombo_->currentIndex() == 0 && quantityCombo_->itemText(0) != QStringLiteral("100")) {
    quantityCombo_->removeItem(0);
  }
}

// Options trade the open and close sides, equities buy, sell, short sell
// and, with the user's exempt short sale right, short sell exempt.
void CQORDDlg::RefillSideList(const QString& symbol) {
  const bool option = IsOption(symbol);
  platform::ui::ScopedRedrawOff redrawOff(*sideCombo_);
  sideCombo_->clear();
  for (const QString& side : sideNames_) {
    // The comparison works as an exclusive or: "Buy" passes when the symbol is no option, "BO"
    // when it is one.
    if (IsEquitySide(side) != option) sideCombo_->addItem(side);
  }
  // Adding items to an empty box selects the first, so the selection is dropped again.
  // ApplyOrderDefaultsTo relies on this: it chooses a side only when none is selected.
  sideCombo_->setCurrentIndex(-1);
}

void CQORDDlg::RebuildMarketList(const QStringList& markets) {
  platform::ui::ScopedRedrawOff redrawOff(*marketCombo_);
  marketCombo_->clear();
  marketCombo_->addItems(markets);
  // The first market becomes the choice, so the order of the list passed in decides the default
  // route. An empty list leaves no selection.
  marketCombo_->setCurrentIndex(markets.isEmpty() ? -1 : 0);
}

QStringList CQORDDlg::DefaultFirstMarkets(const QString& first) const {
  // The wanted market goes to the top even when equityDestinations_ lacks it, and is skipped in
  // the loop so that it is not listed twice. With destinations ARCA, NYSE, ISLD and NYSE first,
  // the result is NYSE, ARCA, ISLD.
  QStringList markets{first};
  for (const QString& market : equityDestinations_) {
    if (market != first) markets.append(market);
  }
  return markets;
}

void CQORDDlg::FillOrderTypeList(const QString& symbol) {
  const int symbolClass = SymbolClass(symbol);
  QStringList types = {QStringLiteral("Market"), QStringLiteral("MKT On Open"),  QStringLiteral("MKT On Close"),
                       QStringLiteral("Limit"),  QStringLiteral("LMT On Open"), QStringLiteral("LMT On Close")};
  // Futures and '.' symbols get no plain stop, but still get the stop limit added below.
  if (symbolClass == 1 || symbolClass == 4) types.append(QStringLiteral("Stop"));
  types.append(QStringLiteral("Stop Limit"));
  if (symbolClass != 3 && OrderFormListingCode(symbol) != 'O') {
    types << QStringLiteral("GTC Limit") << QStringLiteral("GTC Stop") << QStringLiteral("GTC Stop Limit");
  }
  orderTypeCombo_->clear();
  orderTypeCombo_->addItems(types);
  orderTypeCombo_->setEnabled(true);
  orderTypeCombo_->setCurrentIndex(0);
}

void CQORDDlg::FillMarketList(const QString& symbol, const PositionSummary* position) {
  // The record is copied, so the caller's pointer needs to be valid only until the copy is made,
  // not through the rest of the fill.
  FillMarketListFor(symbol, position != nullptr ? std::optional<PositionSummary>(*position) : std::nullopt);
}

// Refills the sides, enables or disables the form by listing code, picks a market list and then
// applies the defaults. Those set the order type, so OnOrderTypeChanged may replace the list built
// here.
void CQORDDlg::FillMarketListFor(const QString& symbol, const std::optional<PositionSummary>& position) {
  if (!manager_ || symbol.trimmed().isEmpty()) return;
  const char listing = MarketListListingCode(symbol);
  RefillSideList(symbol);
  SelectPrefix(*marketCombo_, orderEntryDefaults_.market);
  lastMarketText_ = marketCombo_->currentText();

  switch (listing) {
    case 'A':
    case 'N':
      EnableOrderEntry(true);
      // An SDOT entry is taken as the sign that the box already holds a list for listed shares; it
      // is then kept along with its selection. KXRX and SOES play the same part for options and
      // for 'Q' below.
      if (!HasPrefixEntry(*marketCombo_, QStringLiteral("SDOT"))) {
        RebuildMarketList(Except(equityDestinations_, {QStringLiteral("SOES"), QStringLiteral("SIZE"),
                                                       QStringLiteral("KXRX")}));
      }
      break;
    case 'C': {
      EnableOrderEntry(true);
      QStringList markets;
      for (const QString& market : equityDestinations_) {
        if (market == QStringLiteral("CITI")) markets.append(market);
      }
      // CITI is offered even when the user's destinations do not name it, so this listing is not
      // left with an empty box.
      if (markets.isEmpty()) markets.append(QStringLiteral("CITI"));
      RebuildMarketList(markets);
      SetComboText(*marketCombo_, QStringLiteral("CITI"));
      lastMarketText_ = QStringLiteral("CITI");
      ApplyOrderDefaultsTo(symbol, position);
      return;
    }
    case 'F':
      // Futures end here with the form disabled, and no defaults are applied.
      EnableOrderEntry(false);
      AddLogLine(QStringLiteral("Can Not Trade Futures"), colour::kDarkRed);
      return;
    case 'O':
      EnableOrderEntry(true);
      if (!HasPrefixEntry(*marketCombo_, QStringLiteral("KXRX"))) {
        QStringList markets;
        for (const QString& market : optionDestinations_) {
          // Just KXRX is taken from the option destinations. If they lack it, the list is empty
          // and no market is selected.
          if (market == QStringLiteral("KXRX")) markets.append(market);
        }
        RebuildMarketList(markets);
      }
      break;
    case 'Q':
      EnableOrderEntry(true);
      if (!HasPrefixEntry(*marketCombo_, QStringLiteral("SOES"))) {
        RebuildMarketList(Except(equityDestinations_, {QStringLiteral("KXRX")}));
      }
      break;
    default:
      AddLogLine(QStringLiteral("Unknown/Unsupported Exchange"), colour::kMaroon);
      // The position is deliberately not passed on, so the side falls back to "Buy" or "BO"
      // instead of one that closes the position.
      ApplyOrderDefaultsTo(symbol, std::nullopt);
      EnableOrderEntry(true);
      return;
  }
  ApplyOrderDefaultsTo(symbol, position);
  // Read again because applying the defaults may have rebuilt the market list and changed the
  // selection since the first reading.
  lastMarketText_ = marketCombo_->currentText();
}

// ---------------------------------------------------------------------------
// Order type, side and defaults

void CQORDDlg::OnOrderTypeChanged() {
  // Brings the form in line with the selected order type in three steps: price, stop and time in
  // force fields, then the market list and desk report box, then the GTC entry. The listing code
  // and the configured defaults decide the markets.
  const int code = OrderTypeCode(orderTypeCombo_->currentText());
  const char listing = OrderFormListingCode(currentSymbol_);
  const bool option = IsOption(currentSymbol_);
  const bool nyseForListed = orderEntryDefaults_.nyseForListed != 0;
  const QString& defaultMarket = orderEntryDefaults_.market;

  const OrderTypeFields fields = FieldsFor(code);
  // A field the type does not use is emptied in the member here; CopyMembersToControls below
  // carries that to the edit.
  if (!fields.price) priceText_.clear();
  if (!fields.stop) stopPriceText_.clear();
  priceEdit_->setEnabled(fields.price);
  priceLabel_->setEnabled(fields.price);
  stopPriceEdit_->setEnabled(fields.stop);
  stopPriceLabel_->setEnabled(fields.stop);
  using Tif = OrderTypeFields::TimeInForce;
  // A plain stop skips this block, so the time in force box stays as the previous type left it.
  if (fields.timeInForce != Tif::Unchanged) {
    const bool enabled = fields.timeInForce == Tif::Enabled;
    timeInForceCombo_->setEnabled(enabled);
    timeInForceLabel_->setEnabled(enabled || code == kUnknownType);
  }

  const QStringList cityOnly{QStringLiteral("CITI")};
  // The switch only fills in the plan and the box is changed once after it, so a case without a
  // new list leaves the box untouched.
  MarketPlan plan;
  switch (code) {
    case kMarket:
    case kLimit:
      if (listing == 'A' || listing == 'N') {
        // For 'A' and 'N' listings the NYSE preference moves NYSE to the top for market orders
        // only; a limit order starts with the configured default market.
        const bool nyseFirst = code == kMarket && nyseForListed;
        plan = Rebuild(DefaultFirstMarkets(nyseFirst ? QStringLiteral("NYSE") : defaultMarket), true, true);
      } else if (listing == 'C') {
        plan = Rebuild(cityOnly, false, false);
      } else if (listing == 'O') {
        plan = Rebuild(optionDestinations_, true, true);
      } else {
        plan = Rebuild(DefaultFirstMarkets(defaultMarket), true, true);
      }
      break;
    case kMarketOnClose:
    case kMarketOnOpen:
    case kLimitOnClose:
    case kLimitOnOpen:
      // Two markets are offered for opening and closing orders in 'Q' and 'N' listings. Any other
      // listing keeps the list and enabled state it had.
      if (listing == 'Q') plan = Rebuild({QStringLiteral("SIZE"), QStringLiteral("ARCA")});
      else if (listing == 'N') plan = Rebuild({QStringLiteral("NYSE"), QStringLiteral("ARCA")});
      else plan = Keep();
      break;
    case kStopLimit:
      // One market is offered and the box is locked, so the route follows from the symbol: CITI
      // for an option, SIZE for the rest.
      plan = Rebuild(option ? cityOnly : QStringList{QStringLiteral("SIZE")}, false);
      break;
    case kStop:
      if (listing == 'A') {
        plan = Rebuild(nyseForListed ? QStringList{QStringLiteral("NYSE")} : DefaultFirstMarkets(defaultMarket), true,
                       true);
      } else if (listing == 'C') {
        plan = Rebuild(cityOnly, false, false);
      } else if (listing == 'N') {
        plan = Rebuild({QStringLiteral("STOP"), QStringLiteral("NYSE")});
      } else if (listing == 'O') {
        plan = Rebuild(optionDestinations_, true, true);
      } else if (listing == 'Q') {
        plan = Rebuild({QStringLiteral("STOP")}, false);
      } else if (option) {
        plan = Rebuild(cityOnly, false);
      } else {
        plan = Rebuild(DefaultFirstMarkets(defaultMarket), true, true);
      }
      break;
    case kGtcLimit:
    case kGtcStop:
    case kGtcStopLimit:
      // All three GTC types go to this one market, whatever the listing, and the user cannot
      // change it.
      plan = Rebuild({QStringLiteral("NITX")}, false);
      break;
    default:
      plan = Keep();
      break;
  }
  if (plan.rebuild) {
    RebuildMarketList(plan.markets);
    // Applied only along with a new list, so a kept list also keeps its enabled or disabled state.
    marketCombo_->setEnabled(plan.enabled);
  }
  if (plan.deskReport) deskReportCheck_->setEnabled(*plan.deskReport);

  // This writes the members over the price, stop, quantity and visible controls, so text typed
  // there must have been copied to the members beforehand or it is replaced.
  CopyMembersToControls();
  // Comes after the time in force box was enabled or disabled above, because going back to the
  // standard list reads that state and keeps it.
  ShowGoodTillCancelledTimeInForce(IsGoodTillCancelled(code));
}

void CQORDDlg::ShowGoodTillCancelledTimeInForce(bool goodTillCancelled) {
  // Without this return, going from GTC Limit to GTC Stop would store index 0 of the one-entry GTC
  // list over the remembered choice.
  if (goodTillCancelled == goodTillCancelledShown_) return;
  goodTillCancelledShown_ = goodTillCancelled;
  if (goodTillCancelled) {
    // The position is remembered, not the text, so it fits only while the standard list has the
    // same entries in the same order. An index of -1 brings back an empty selection.
    rememberedTimeInForceIndex_ = timeInForceCombo_->currentIndex();
    timeInForceCombo_->clear();
    timeInForceCombo_->addItem(QStringLiteral("GTC"));
    timeInForceCombo_->setCurrentIndex(0);
    timeInForceCombo_->setEnabled(false);
    return;
  }
  const bool enabled = timeInForceCombo_->isEnabled();
  timeInForceCombo_->clear();
  timeInForceCombo_->addItems(StandardTimeInForceList());
  timeInForceCombo_->setEnabled(enabled);
  timeInForceCombo_->setCurrentIndex(rememberedTimeInForceIndex_);
}

void CQORDDlg::OnSideChanged() {
  // Read before the list is emptied, since that also clears the shown quantity; it is put back
  // after the refill.
  const QString previousQuantity = quantityCombo_->currentText();
  FillQuantityList(false);
  const QString side = sideCombo_->currentText();
  const bool option = IsOption(currentSymbol_);
  const bool optionSide = side == QStringLiteral("BO") || side == QStringLiteral("BC") || side == QStringLiteral("SO") ||
                          side == QStringLiteral("SC");
  const bool plainSide = side == QStringLiteral("Buy") || side == QStringLiteral("Sell") ||
                         side == QStringLiteral("Short Sell");
  if (!option && optionSide) {
    platform::ui::ShowMessageBox(this, QStringLiteral("Invalid action for equity!"), QStringLiteral("QORD"));
    return;
  }
  if (option && plainSide) {
    platform::ui::ShowMessageBox(this, QStringLiteral("Invalid action for option!"), QStringLiteral("QORD"));
    return;
  }
  FillQuantityList(true, currentSymbol_);
  if (!previousQuantity.isEmpty()) SetComboText(*quantityCombo_, previousQuantity);
}

void CQORDDlg::OnMarketSelChange() { marketText_ = marketCombo_->currentText(); }

void CQORDDlg::ApplyOrderDefaults(const QString& symbol, const PositionSummary* position) {
  ApplyOrderDefaultsTo(symbol, position != nullptr ? std::optional<PositionSummary>(*position) : std::nullopt);
}

// The steps build on each other: the order type decides which fields are enabled, and the price
// defaults then read the side and those enabled states. Setting the side or the type later would
// leave prices worked out for the earlier ones.
void CQORDDlg::ApplyOrderDefaultsTo(const QString& symbol, const std::optional<PositionSummary>& position) {
  const bool option = IsOption(symbol);
  SetComboText(*orderTypeCombo_, QStringLiteral("Market"));
  SelectPrefix(*solicitedCombo_, orderEntryDefaults_.solicited);
  if (!SelectCustomerAccountType()) {
    AddLogLine(QStringLiteral("CUSTOMER HAS INVALID ACCOUNT TYPE. User Must not be in va_trader."), colour::kRed);
  }
  OnOrderTypeChanged();

  // A side already chosen stays; after RefillSideList there is none, so the position decides.
  if (sideCombo_->currentIndex() < 0) {
    QString side;
    if (position) {
      // The side offered is the one that closes the position: -300 shares give "Buy" and 300 give
      // "Sell", or "BC" and "SC" for an option. Zero is treated like a short position.
      const bool opening = position->quantity <= 0;
      side = option ? (opening ? QStringLiteral("BC") : QStringLiteral("SC"))
                    : (opening ? QStringLiteral("Buy") : QStringLiteral("Sell"));
    } else {
      side = option ? QStringLiteral("BO") : QStringLiteral("Buy");
    }
    SetComboText(*sideCombo_, side);
  }
  SelectPrefix(*timeInForceCombo_, orderEntryDefaults_.timeInForce);
  ApplyPriceDefaults();

  QString quantity;
  // The first selected row of this symbol supplies the quantity without its sign, so -300 gives
  // "300". A row of zero leaves the text empty, and the defaults below take over.
  for (int row = 0; row < positionsList_->GetItemCount(); ++row) {
    if (!positionsList_->IsRowSelected(row) || positionsList_->GetCellText(row, 0) != symbol) continue;
    const std::int32_t shares = std::abs(PositionRowQuantity(row));
    if (shares != 0) quantity = QString::number(shares);
    break;
  }
  if (quantity.isEmpty()) {
    // "Position" is a rule and not a number, so with no position to take a size from, an equity
    // falls back to 100. Any other rule text is used as the quantity itself.
    if (option) quantity = QStringLiteral("1");
    else if (orderEntryDefaults_.quantityRule != QStringLiteral("Position")) quantity = orderEntryDefaults_.quantityRule;
    else quantity = QStringLiteral("100");
  }
  quantityText_ = quantity;
  CopyMembersToControls();
}

// Works out price and stop from the configured rules and the current quote, falls back to the last
// trade, and fills only the fields the order type has enabled. OnOrderTypeChanged must therefore
// have run first.
void CQORDDlg::ApplyPriceDefaults() {
  if (!IsConnected() || currentSymbol_.isEmpty()) return;
  CKXExecutorOrderManagerImpl& impl = *manager_->Impl();
  const QByteArray symbol = currentSymbol_.toLocal8Bit();
  const QuoteTexts quote{QString::fromStdString(impl.GetBidText(symbol.constData())),
                         QString::fromStdString(impl.GetAskText(symbol.constData()))};
  const QString lastTrade = QString::fromStdString(impl.GetLastTrade(symbol.constData()));
  const bool buy = sideCombo_->currentText() == QStringLiteral("Buy");
  const QString type = orderTypeCombo_->currentText();
  const QString& priceRule = orderEntryDefaults_.priceRule;
  const QString& stopRule = orderEntryDefaults_.stopRule;
  const QString market = QStringLiteral("MKT");

  QString price;
  // "MKT" can stand as the price except for Stop Limit and LMT On Close. For those two the next
  // branch uses the quote with an offset of 0, such as "10.20" for a buy at an ask of 10.20.
  if (priceRule == market && type != QStringLiteral("Stop Limit") && type != QStringLiteral("LMT On Close")) {
    price = market;
  } else if (priceRule == market) {
    price = BeyondPrice(quote, buy, 0);
  } else {
    price = PriceByRule(priceRule, quote, buy);
  }

  QString stop;
  // The stop copies the limit price unless that is the word "MKT". PriceByRule then gets "Limit
  // Price", which names no offset, and returns the plain ask or bid.
  if (stopRule == QStringLiteral("Limit Price") && price != market) stop = price;
  else stop = PriceByRule(stopRule, quote, buy);

  // Used when the quote had no usable side. The last trade may be empty as well, and the field
  // then stays empty.
  if (price.isEmpty()) price = lastTrade;
  if (stop.isEmpty()) stop = lastTrade;
  // A disabled field gets an empty text, so no price is left behind for a type that does not use
  // one.
  priceText_ = priceEdit_->isEnabled() ? price : QString();
  stopPriceText_ = stopPriceEdit_->isEnabled() ? stop : QString();
  CopyMembersToControls();
}

void CQORDDlg::FillOrderFormFromPosition(const PositionSummary* position) {
  if (!IsConnected()) return;
  // Copied before anything can be put off, because the caller's record need not exist any more
  // when the postponed call runs.
  const std::optional<PositionSummary> record =
      position != nullptr ? std::optional<PositionSummary>(*position) : std::nullopt;
  // True means the call was postponed. The lambda holds its own copy of the record and passes that
  // copy's address when it runs, and a missing record stays a null pointer.
  if (PutOffDuringListingWait([this, record] { FillOrderFormFromPosition(record ? &*record : nullptr); })) return;

  if (record) {
    const QString symbol = QString::fromLocal8Bit(record->symbol);
    const bool option = IsOption(symbol);
    SetCurrentSymbol(symbol);
    FillQuantityList(false);
    CKXExecutorOrderManagerImpl& impl = *manager_->Impl();
    const QByteArray bytes = symbol.toLocal8Bit();
    const bool covering = record->quantity <= 0;
    // Closing a short buys at the ask, closing a long sells at the bid. This is a first value: the
    // price rules applied through FillMarketListFor may replace it.
    priceText_ = QString::fromStdString(covering ? impl.GetAskText(bytes.constData()) : impl.GetBidText(bytes.constData()));
    SetComboText(*sideCombo_, covering ? (option ? QStringLiteral("BC") : QStringLiteral("Buy"))
                                       : (option ? QStringLiteral("SC") : QStringLiteral("Sell")));
    const QString shares = QString::number(std::abs(record->quantity));
    const QString& rule = orderEntryDefaults_.quantityRule;
    // The condition covers both tests before the ?: applies. With 300 shares and a rule of "500"
    // the text is "500"; under "Position", or for an option, it is the position's size.
    quantityText_ = option || rule == QStringLiteral("Position") ? shares : rule;
    FillQuantityList(true, symbol);
    FillMarketListFor(symbol, record);
    if (timeInForceCombo_->currentText().isEmpty()) SelectPrefix(*timeInForceCombo_, orderEntryDefaults_.timeInForce);
  } else {
    SetCurrentSymbol(QString());
    priceText_.clear();
    quantityText_.clear();
    // Only the selections are dropped here; the boxes keep their lists.
    for (QComboBox* combo : {quantityCombo_, sideCombo_, marketCombo_, accountCombo_}) ClearSelection(*combo);
  }
  // A position of 250 shares is not among the listed quantities, so it is inserted before the
  // members are copied to the controls.
  SelectOrInsertQuantityText();
  CopyMembersToControls();
}

// ---------------------------------------------------------------------------
// Order entry defaults

void CQORDDlg::OnConfigureOrderEntry() {
  CConfigOrderEntryDlg dialog(orderEntryDefaults_, equityDestinations_, this);
  // Leaving the dialog any other way than OK changes neither the session log nor the form.
  if (dialog.DoModal() != platform::ui::kIdOk) return;
  WriteOrderEntryDefaultsToSessionLog();
  // The null position means an empty side box gets "Buy" or "BO". The quantity can still come from
  // a selected row of this symbol in the positions list.
  ApplyOrderDefaults(currentSymbol_, nullptr);
  RefreshQuotePanel();
  OnOrderTypeChanged();
}
