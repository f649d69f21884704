// Positions and pending orders: the positions list with its live P&L, the
// pending orders list (the desk's own orders and the configuration
// server's), the buying power labels, the cancel commands and the manual
// and automatic refresh of positions.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "controls/list_ctrl_ex.h"
#include "desk/qord_dlg.h"
#include "engine/fixed_text.h"
#include "engine/order_manager_impl.h"
#include "ui/money.h"
#include "ui/window_timers.h"

namespace {

namespace colour = desk::colour;
using platform::ui::ColorRef;
using platform::ui::Money;
using platform::ui::Rgb;

// Positions list columns.
constexpr int kSymbolColumn = 0;
// This cell is also the fallback source of PositionRowQuantity, so it has to stay a plain integer
// that toInt can read.
constexpr int kQuantityColumn = 1;
constexpr int kPriceColumn = 2;
constexpr int kPnlColumn = 3;

// Pending orders list columns.
constexpr int kPendingSide = 1;
constexpr int kPendingSymbol = 2;
constexpr int kPendingQuantity = 3;
constexpr int kPendingLeft = 4;
constexpr int kPendingMarket = 5;
constexpr int kPendingPrice = 6;
// MarkUnacknowledgedOrders writes "No Ack" into this column too, so its text is not always an
// order id.
constexpr int kPendingExecutorId = 7;

// AddPendingOrderRow hands this colour over for each order but sets the row colour flag only for
// MOC and LOC orders.
constexpr ColorRef kOnCloseOrderText = Rgb(0, 0, 150);
constexpr ColorRef kServerOrderText = Rgb(255, 128, 0);

// Replaces the period of the chosen auto refresh mode once an execution has completed; see
// ScheduleAutoRefresh.
constexpr int kExecutionRefreshMs = 10000;

// A fixed field's text up to its terminator (or its end).
template <std::size_t N>
QString FieldText(const char (&field)[N]) {
  // strnlen stops at N, so a field filled to its last byte without a terminator is not read past
  // its end.
  return QString::fromLocal8Bit(field, static_cast<qsizetype>(strnlen(field, N)));
}

QString Number(long long value) { return QString::number(value); }

// A price as the positions list shows it: ".00" appended without a '.',
// "00" after a trailing '.'.
QString PositionPriceText(const QString& price) {
  // "25" becomes "25.00" and "25." becomes "25.00", while "25.5" stays as it is: a text with
  // decimals is not padded.
  if (!price.contains(u'.')) return price + QStringLiteral(".00");
  if (price.endsWith(u'.')) return price + QStringLiteral("00");
  return price;
}

// 'T' and 's' share one label, so the side code cannot be recovered from the cell text.
QString SideText(char side) {
  switch (side) {
    case 'B': return QStringLiteral("Buy");
    case 'S': return QStringLiteral("Sell");
    case 'T':
    case 's': return QStringLiteral("SSell");
    case 'E': return QStringLiteral("SS Ex");
    default: return QStringLiteral("?");
  }
}

// A server pending order's price: "%.4f" below 1, else "%.2f". A text that
// is no number (a market order's "MKT") is shown as it came.
QString ServerOrderPriceText(const char* text) {
  // strtod leaves end at the start of the text when it converts nothing, which tells "MKT" apart
  // from a real 0. With a number, 0.5 gives "0.5000" and 12.5 gives "12.50"; anything after the
  // number is dropped.
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text) return QString::fromLocal8Bit(text);
  char formatted[48];
  std::snprintf(formatted, sizeof formatted, value < 1 ? "%.4f" : "%.2f", value);
  return QString::fromLatin1(formatted);
}

// atoi stops at the first character that is no digit and gives 0 for an empty text, so a blank
// share count subtracts nothing.
int LeadingInteger(const char* text) { return std::atoi(text); }

// An amount of the engine (a double) in ten-thousandths; nothing when it is
// too large for a money text.
std::optional<Money> MoneyOf(double amount) {
  // Going through text rounds the double to four decimals, the resolution of Money: 1234.56789 is
  // parsed as "1234.5679".
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", amount);
  return Money::Parse(std::string_view(text));
}

// "$%.02f" of an amount, written as United States currency.
QString BuyingPowerText(const std::optional<Money>& amount, double fallback) {
  // The exact amount is preferred; the double is formatted only when the amount did not fit Money.
  // Both ways end in the same formatter, so the labels look alike.
  if (amount) return platform::ui::FormatMoneyText(QStringLiteral("$") + amount->ToQString(2), 2, 4);
  char text[64];
  std::snprintf(text, sizeof text, "$%.02f", fallback);
  return platform::ui::FormatMoneyText(QString::fromLatin1(text), 2, 4);
}

// Comparing first spares the label an update when a refresh brings the same figure.
void SetLabelWhenDifferent(QLabel& label, const QString& text) {
  if (label.text() != text) label.setText(text);
}

// One row's P/L: the mark price c against the average price a for the
// quantity q, (c - a) x |q| long and (a - c) x |q| short, in ten-thousandths
// (an amount too large for them is kept as a double).
struct PnlFigure {
  // Set when the mark price is zero or unreadable; the other fields then carry no result.
  bool noQuote = false;
  // Empty when the product overflows 64 bits; PnlText then formats dollars instead.
  std::optional<std::int64_t> tenThousandths;
  // Filled for each quoted row, even when the exact figure exists, because Sign and through it the
  // colour and the minus depend on it.
  double dollars = 0;
  int Sign() const { return dollars < 0 ? -1 : (dollars > 0 ? 1 : 0); }
};

// Example: short 100 (quantity -100) at an average of 25.50 with a mark of 25.00 gives 0.50 a
// share, 5000 ten-thousandths, times 100 = 500000, a gain of $50.00. A mark that does not parse
// counts as zero and so as no quote.
PnlFigure RowPnl(const QString& markText, const char* averagePrice, std::int32_t quantity) {
  const Money mark = Money::Parse(QStringView(markText)).value_or(Money());
  if (mark.IsZero()) return {true, std::nullopt, 0};
  const Money average = Money::Parse(std::string_view(averagePrice)).value_or(Money());
  // The quantity is widened before llabs, so even the lowest 32-bit value has a positive
  // magnitude.
  const std::int64_t shares = std::llabs(static_cast<std::int64_t>(quantity));
  // A quantity of 0 takes the short branch, which does no harm: the share count is 0 and so is the
  // result.
  const std::int64_t perShare = (quantity < 1 ? average - mark : mark - average).TenThousandths();
  PnlFigure pnl;
  pnl.dollars = static_cast<double>(perShare) / 10000.0 * static_cast<double>(shares);
  std::int64_t exact = 0;
  // The builtin returns true on overflow, so the exact figure is stored only when the product
  // fits.
  if (!__builtin_mul_overflow(perShare, shares, &exact)) pnl.tenThousandths = exact;
  return pnl;
}

// "$%0.2lf" (pennies) or "$%0.0lf" of |P/L|, "-" first for a loss.
QString PnlText(const PnlFigure& pnl, bool pennies) {
  // The digits are made from the magnitude and the sign is put in front of the dollar sign at the
  // end, so a loss of 50 reads "-$50.00" with pennies and "-$50" without.
  if (pnl.noQuote) return QStringLiteral("No Quote");
  const int decimals = pennies ? 2 : 0;
  std::string digits;
  // INT64_MIN has no positive counterpart, so llabs cannot take it; that one value goes through
  // the double like an overflow.
  if (pnl.tenThousandths && *pnl.tenThousandths != INT64_MIN) {
    digits = Money::FromTenThousandths(std::llabs(*pnl.tenThousandths)).ToText(decimals);
  } else {
    char text[80];
    std::snprintf(text, sizeof text, pennies ? "%0.2lf" : "%0.0lf", std::fabs(pnl.dollars));
    digits = text;
  }
  const QString text = QStringLiteral("$") + QString::fromStdString(digits);
  return pnl.Sign() < 0 ? QStringLiteral("-") + text : text;
}

// Black covers both a flat result and a missing quote; the text tells them apart.
ColorRef PnlColour(const PnlFigure& pnl) {
  if (pnl.noQuote || pnl.Sign() == 0) return colour::kBlack;
  return pnl.Sign() < 0 ? colour::kMaroon : colour::kGreen;
}

// The period of an auto refresh mode; 0 for "Disabled" and unknown modes.
int AutoRefreshPeriodMs(std::uint32_t mode) {
  // ScheduleAutoRefresh reads a 0 from here as "leave the timer stopped".
  switch (mode) {
    case backoffice::kAutoRefreshSlow: return 600000;
    case backoffice::kAutoRefreshNormal: return 300000;
    case backoffice::kAutoRefreshFast: return 60000;
    case backoffice::kAutoRefreshUltraFast: return 30000;
    default: return 0;
  }
}

// Valid for the pending orders list only, since positions rows carry PositionSummary pointers in
// the same slot. Null marks a configuration server row, and several routines below rely on that.
CKXAutoTradingOrder* RowOrder(const CListCtrlEx& list, int row) {
  return reinterpret_cast<CKXAutoTradingOrder*>(list.GetRowData(row));
}

}  // namespace

// ---------------------------------------------------------------------------
// Positions rows

PositionSummary* CQORDDlg::PositionRecord(int row) const {
  // Reads back the pointer InsertPositionRow stored. It is borrowed: positionRecords_ owns the
  // record, and FreePositionRecord sets the slot to 0 before the record goes.
  return reinterpret_cast<PositionSummary*>(positionsList_->GetRowData(row));
}

// The record is preferred over the cell; without a record, a cell that holds no number counts as
// 0.
std::int32_t CQORDDlg::PositionRowQuantity(int row) const {
  if (const PositionSummary* record = PositionRecord(row)) return record->quantity;
  return positionsList_->GetCellText(row, kQuantityColumn).toInt();
}

// The match is exact and case-sensitive and the first hit wins. ReloadPositions and
// ApplyExecutionToPositions look here before they insert, which keeps one row per symbol.
int CQORDDlg::FindPositionRow(const char* symbol) const {
  if (symbol == nullptr) return -1;
  const QString wanted = QString::fromLocal8Bit(symbol);
  for (int row = 0; row < positionsList_->GetItemCount(); ++row) {
    if (positionsList_->GetCellText(row, kSymbolColumn) == wanted) return row;
  }
  return -1;
}

// Long rows first, each new one at the end of its group; short rows and
// rows of quantity 0 after them, a new one at the bottom, but a row of
// quantity 0 goes to the top while no row is below 1.
int CQORDDlg::PositionInsertIndex(std::int32_t quantity) const {
  const int count = positionsList_->GetItemCount();
  // Starts at count so that "no row below 1" and an empty list need no case of their own. With
  // rows 300, 100, -50 it becomes 2: a new 200 goes to index 2, a new -20 or 0 to index 3. With
  // rows 300, 100 only, a new 0 goes to index 0.
  int firstNotLong = count;
  for (int row = 0; row < count; ++row) {
    if (PositionRowQuantity(row) < 1) {
      firstNotLong = row;
      break;
    }
  }
  if (quantity > 0) return firstNotLong;
  if (quantity == 0 && firstNotLong == count) return 0;
  return count;
}

// The row gets a record of its own, so the caller may free or reuse the summary afterwards.
void CQORDDlg::InsertPositionRow(const PositionSummary& summary) {
  const int index = PositionInsertIndex(summary.quantity);
  const int row = positionsList_->InsertItem(index, FieldText(summary.symbol));
  // Leaving before the record is made means a failed insert holds nothing that would need freeing.
  if (row < 0) return;
  auto record = std::make_unique<PositionSummary>(summary);
  // The copied link would point into the manager's chain, which ReloadPositions frees once its
  // loop is over.
  record->next = nullptr;
  positionsList_->SetRowData(row, reinterpret_cast<controls::RowData>(record.get()));
  // std::move is only a cast here; the pointer is taken over inside emplace, after get() has been
  // evaluated. The record itself does not move, so the address in the row data stays valid until
  // the map entry is erased.
  positionRecords_.emplace(record.get(), std::move(record));
  positionsList_->SetCellText(row, kQuantityColumn, Number(summary.quantity));
  positionsList_->SetCellTextColor(row, kQuantityColumn, 0);
  positionsList_->SetCellText(row, kPriceColumn, PositionPriceText(FieldText(summary.averagePrice)));
  positionsList_->SetCellTextColor(row, kPriceColumn, 0);
  positionsList_->RedrawRow(row);
}

// Must run while the row still exists, because the record is found through its row data. A second
// call on the same row finds null and does nothing.
void CQORDDlg::FreePositionRecord(int row) {
  const PositionSummary* record = PositionRecord(row);
  if (record == nullptr) return;
  // Cleared before the erase, so the row never points at a freed record.
  positionsList_->SetRowData(row, 0);
  positionRecords_.erase(record);
}

void CQORDDlg::FreePositionRecords() {
  for (int row = 0; row < positionsList_->GetItemCount(); ++row) FreePositionRecord(row);
  // Catches records that no row points at any longer.
  positionRecords_.clear();
}

// Merges the manager's positions into the list: known symbols are updated in place, new ones
// inserted. Rows whose symbol is absent from the answer stay, so a caller that wants them gone
// calls ClearPositions first. True means at least one position came back.
bool CQORDDlg::ReloadPositions() {
  pendingList_->setEnabled(true);
  positionsList_->setEnabled(true);
  customerCombo_->setEnabled(true);
  if (!IsConnected()) return false;

  PositionSummary* chain = manager_->GetPositions(viewSettings_.showOvernights != 0 ? 1 : 0);
  const bool any = chain != nullptr;
  for (const PositionSummary* summary = chain; summary != nullptr; summary = summary->next) {
    const int row = FindPositionRow(summary->symbol);
    if (row < 0) {
      // Advised once, when the symbol gets its row; ClearPositions and the closing of a position
      // in ApplyExecutionToPositions are the counterparts.
      manager_->Impl()->ManualAdvise(summary->symbol);
      InsertPositionRow(*summary);
      continue;
    }
    // The record is updated along with the cells because RefreshPnl and PositionRowQuantity work
    // from it, not from the texts.
    if (PositionSummary* record = PositionRecord(row)) {
      record->quantity = summary->quantity;
      platform::CopyCut(record->averagePrice, summary->averagePrice, 19);
    }
    positionsList_->SetCellText(row, kQuantityColumn, Number(summary->quantity));
    positionsList_->SetCellText(row, kPriceColumn, FieldText(summary->averagePrice));
  }
  // Only after the loop, which follows the chain's next pointers; the rows hold copies by now.
  manager_->FreePositions(chain);
  UpdateBuyingPowerLabels();
  return any;
}

void CQORDDlg::ClearPositions() {
  for (int row = 0; row < positionsList_->GetItemCount(); ++row) {
    FreePositionRecord(row);
    if (manager_ && manager_->Impl() != nullptr) {
      // The symbol comes from the cell because the record has just been freed, so this has to
      // happen before DeleteAllItems. The byte array keeps the text alive during the call.
      const QByteArray symbol = positionsList_->GetCellText(row, kSymbolColumn).toLocal8Bit();
      manager_->Impl()->ManualUnadvise(symbol.constData());
    }
  }
  positionsList_->DeleteAllItems();
  positionRecords_.clear();
}

void CQORDDlg::ApplyExecutionToPositions(const CKXAutoTradingOrder& order, const OrderEventInfo& event) {
  const auto filled = static_cast<std::int32_t>(event.quantity);
  // Every side other than 'B' counts as a sale: 200 sold from a row of 500 leaves 300, and from a
  // row of 100 leaves -100.
  const std::int32_t shares = order.GetSide() == 'B' ? filled : -filled;
  const int row = FindPositionRow(order.GetSymbol());
  CKXExecutorOrderManagerImpl* impl = manager_ ? manager_->Impl() : nullptr;

  // First execution in a symbol without a row: the signed fill becomes the position and the
  // execution's price its average price. This branch neither counts the execution nor schedules a
  // refresh.
  if (row < 0) {
    PositionSummary record;
    platform::CopyCut(record.symbol, order.GetSymbol());
    const char lotCode[3] = {order.GetSide(), order.GetOpenClose(), '\0'};
    platform::CopyCut(record.lotCode, lotCode);
    record.quantity = shares;
    platform::CopyCut(record.averagePrice, event.price, 19);
    if (impl != nullptr) impl->ManualAdvise(record.symbol);
    InsertPositionRow(record);
    return;
  }

  PositionSummary* record = PositionRecord(row);
  const std::int32_t quantity = (record != nullptr ? record->quantity : PositionRowQuantity(row)) + shares;
  // Written before the branches, so the record holds the new total for a partial and for a
  // complete execution alike.
  if (record != nullptr) record->quantity = quantity;
  // While shares remain open, the row takes the new quantity and price, and the wait for the next
  // refresh is left unchanged.
  if (event.remaining != 0) {
    positionsList_->SetCellText(row, kQuantityColumn, Number(quantity));
    if (record != nullptr) platform::CopyCut(record->averagePrice, event.price, 19);
    positionsList_->SetCellText(row, kPriceColumn, FieldText(event.price));
    positionsList_->RedrawRow(row);
    char line[256];
    std::snprintf(line, sizeof line, "%d (%s)%s:%s %d/%d", row, order.GetClientId(), order.GetClientId(),
                  order.GetSymbol(), quantity, static_cast<int>(event.remaining));
    AddLogLine(QString::fromLocal8Bit(line), colour::kRed);
    return;
  }

  // The order is complete: the row shows the new quantity (or goes when
  // the position is closed) and the next reload comes soon.
  if (quantity == 0) {
    // The row index is valid only until DeleteItem, so the record is freed first and the row
    // deleted last.
    if (impl != nullptr) impl->ManualUnadvise(order.GetSymbol());
    FreePositionRecord(row);
    positionsList_->DeleteItem(row);
  } else {
    positionsList_->SetCellText(row, kQuantityColumn, Number(quantity));
  }
  AddLogLine(QStringLiteral("Exec Complete!"), colour::kBlue);
  // A count above zero makes ScheduleAutoRefresh choose the short period. It restarts the timer,
  // so the wait runs from the latest completed order.
  ++executionsSinceRefresh_;
  ScheduleAutoRefresh();
}

// ---------------------------------------------------------------------------
// P&L and buying power

void CQORDDlg::RefreshPnl() {
  // IsConnected requires an order manager, which is what allows manager_ to be dereferenced below.
  if (!IsConnected()) return;
  CKXExecutorOrderManagerImpl& impl = *manager_->Impl();
  const bool pennies = viewSettings_.showPenniesOnPnl != 0;
  for (int row = 0; row < positionsList_->GetItemCount(); ++row) {
    const PositionSummary* record = PositionRecord(row);
    if (record == nullptr) continue;
    // Each side is valued at the price that would close it: a short is bought back at the ask, a
    // long is sold at the bid.
    const std::string mark = record->quantity < 1 ? impl.GetAskText(record->symbol) : impl.GetBidText(record->symbol);
    // With no quote text at all the cell keeps its last figure; a quote of zero goes on and shows
    // "No Quote".
    if (mark.empty()) continue;
    const PnlFigure pnl = RowPnl(QString::fromStdString(mark), record->averagePrice, record->quantity);
    const QString text = platform::ui::FormatMoneyText(PnlText(pnl, pennies), 2, 4);
    // An unchanged text skips both the cell and its colour, so a timer-driven refresh touches only
    // rows that moved.
    if (positionsList_->GetCellText(row, kPnlColumn) == text) continue;
    positionsList_->SetCellText(row, kPnlColumn, text);
    positionsList_->SetCellTextColor(row, kPnlColumn, PnlColour(pnl));
  }
}

void CQORDDlg::UpdateBuyingPowerLabels() {
  if (!manager_ || manager_->Impl() == nullptr || customerCombo_->currentIndex() < 0) {
    // Without a manager or a selected customer the labels are emptied, so no figure of an earlier
    // customer stays on screen.
    for (QLabel* label : {buyingPowerLabel_, exposureLabel_, remainingLabel_}) SetLabelWhenDifferent(*label, QString());
    return;
  }
  const CKXExecutorOrderManagerImpl& impl = *manager_->Impl();
  const double buyingPower = manager_->GetFloatingBuyingPower();
  const RequirementFigures positions = impl.PositionRequirement(false);
  const RequirementFigures pending = impl.PendingRequirement();
  // Exposure takes in held positions and pending orders, equities and options both.
  const double exposure = positions.equity + positions.options + pending.equity + pending.options;

  const std::optional<Money> bp = MoneyOf(buyingPower);
  const std::optional<Money> exp = MoneyOf(exposure);
  std::optional<Money> remaining;
  // Exact only when both amounts fit Money, for example 100000.00 - 37500.25 = 62499.75; otherwise
  // the label falls back to the difference of the doubles.
  if (bp && exp) remaining = *bp - *exp;
  SetLabelWhenDifferent(*buyingPowerLabel_, BuyingPowerText(bp, buyingPower));
  SetLabelWhenDifferent(*exposureLabel_, BuyingPowerText(exp, exposure));
  SetLabelWhenDifferent(*remainingLabel_, BuyingPowerText(remaining, buyingPower - exposure));
}

// ---------------------------------------------------------------------------
// Pending orders

void CQORDDlg::AddPendingOrderRow(CKXAutoTradingOrder* order) {
  if (order == nullptr || !order->HasRecord()) return;
  // The order belongs to the manager, whose threads write it: read it under
  // the order state lock.
  std::optional<platform::LockGuard> state;
  // The optional allows the lock to be skipped without a manager and released before the end of
  // the function. All reads of the order, including the type view, lie inside it.
  if (manager_ && manager_->Impl() != nullptr) state.emplace(manager_->Impl()->OrderStateLock());
  const std::string_view type = order->GetOrderType();
  const bool onClose = type == "MOC" || type == "LOC";
  const int row = pendingList_->InsertRow(0, QString::fromLocal8Bit(order->GetOnBehalfOf()),
                                          onClose ? CListCtrlEx::kRowTextColor : 0, kOnCloseOrderText, 0, 1);
  if (row < 0) return;
  // The row borrows the order. UpdatePendingOrderRow deletes the row before it takes the order off
  // the live list, so no row is left pointing at it.
  pendingList_->SetRowData(row, reinterpret_cast<controls::RowData>(order));
  pendingList_->SetCellText(row, kPendingSide, SideText(order->GetSide()));
  pendingList_->SetCellText(row, kPendingSymbol, QString::fromLocal8Bit(order->GetSymbol()));
  pendingList_->SetCellText(row, kPendingQuantity, Number(order->GetQuantity()));
  pendingList_->SetCellText(row, kPendingLeft, Number(order->GetRemaining()));
  pendingList_->SetCellText(row, kPendingMarket, QString::fromLocal8Bit(order->GetNetwork()));
  pendingList_->SetCellText(row, kPendingPrice, QString::fromLocal8Bit(order->GetPrice()));
  pendingList_->SetCellText(row, kPendingExecutorId, QString::fromLocal8Bit(order->GetExecutorOrderId()));
  // Released here because UpdateCancelButtons looks only at the list and whether its pointers are
  // null, not into an order.
  state.reset();
  UpdateCancelButtons();
}

// An order still without the executor's acknowledgement after the set time
// (so no cancel can go out for it): its row turns red and shows "No Ack",
// and one red line says so.
void CQORDDlg::MarkUnacknowledgedOrders() {
  // A timeout of 0 switches the check off.
  if (!manager_ || manager_->Impl() == nullptr || viewSettings_.ackTimeoutSeconds == 0) return;
  // The setting is in seconds and the call takes milliseconds: 5 becomes 5000.
  const std::vector<OrderRef> overdue = manager_->Impl()->TakeUnacknowledged(viewSettings_.ackTimeoutSeconds * 1000);
  for (const OrderRef& order : overdue) {
    AddLogLine(QStringLiteral("No Ack From Executor in %1 s: ID=%2 Sym=%3")
                   .arg(viewSettings_.ackTimeoutSeconds)
                   .arg(QString::fromLocal8Bit(order->GetClientId()), QString::fromLocal8Bit(order->GetSymbol())),
               colour::kRed);
    for (int row = 0; row < pendingList_->GetItemCount(); ++row) {
      // Compared by address, since the row data is the order pointer itself; an order without a
      // row still gets its log line.
      if (pendingList_->GetRowData(row) != reinterpret_cast<controls::RowData>(order.get())) continue;
      pendingList_->SetCellText(row, kPendingExecutorId, QStringLiteral("No Ack"));
      pendingList_->SetRowTextColor(row, colour::kRed);
    }
  }
}

void CQORDDlg::AddBlotterOrderRow(const PendingOrderRecord& record) {
  // No row data is set for this row, and that is how RowOrder recognises it as the configuration
  // server's.
  const int row = pendingList_->InsertRow(0, currentCustomer_, CListCtrlEx::kRowTextColor, kServerOrderText, 0, 1);
  if (row < 0) return;
  const char side = record.side != 0 ? record.side : record.firstSide;
  // Three done counts are taken off the ordered quantity: 1000 with 300, 200 and 0 done leaves
  // 500.
  const int left = record.quantity - LeadingInteger(record.doneShares1) - LeadingInteger(record.doneShares2) -
                   LeadingInteger(record.doneShares3);
  // One byte longer than the field and zeroed, so the text ends properly even when the price fills
  // the whole field.
  char price[sizeof record.price + 1] = "";
  std::memcpy(price, record.price, sizeof record.price);
  pendingList_->SetCellText(row, kPendingSide, SideText(side));
  pendingList_->SetCellText(row, kPendingSymbol, FieldText(record.symbol));
  pendingList_->SetCellText(row, kPendingQuantity, FieldText(record.quantityText));
  pendingList_->SetCellText(row, kPendingLeft, Number(left));
  pendingList_->SetCellText(row, kPendingMarket, FieldText(record.network));
  pendingList_->SetCellText(row, kPendingPrice, ServerOrderPriceText(price));
  pendingList_->SetCellText(row, kPendingExecutorId, FieldText(record.executorOrderId));
  UpdateCancelButtons();
}

void CQORDDlg::ReloadPendingOrders() {
  if (!IsConnected()) return;
  CKXExecutorOrderManagerImpl& impl = *manager_->Impl();
  // Runs from the bottom up, so a deletion does not shift rows still to be visited. Rows with an
  // order of the desk stay; only server rows are rebuilt.
  for (int row = pendingList_->GetItemCount() - 1; row >= 0; --row) {
    if (RowOrder(*pendingList_, row) != nullptr) continue;
    const std::string symbol = pendingList_->GetCellText(row, kPendingSymbol).toLocal8Bit().toStdString();
    // erase returns 0 once the symbol is gone, so several rows of one symbol give a single
    // unadvise.
    if (advisedPendingSymbols_.erase(symbol) != 0) impl.ManualUnadvise(symbol.c_str());
    pendingList_->DeleteItem(row);
  }
  std::vector<PendingOrderRecord> records;
  impl.GetPendingOrders(records);
  for (const PendingOrderRecord& record : records) {
    char symbol[sizeof record.symbol + 1] = "";
    std::memcpy(symbol, record.symbol, sizeof record.symbol);
    // The set lets through only the first record of a symbol, which pairs each advise with the one
    // unadvise above on the next reload.
    if (advisedPendingSymbols_.insert(symbol).second) impl.ManualAdvise(symbol);
    AddBlotterOrderRow(record);
  }
  UpdateCancelButtons();
}

void CQORDDlg::UpdatePendingOrderRow(int row, const CKXAutoTradingOrder& shown, const OrderEventInfo& event) {
  // An 'X' event ends the row even when shares remain, so 1000 ordered with 400 left goes away
  // just as a full fill does.
  if (event.remaining != 0 && event.eventCode != 'X') {
    pendingList_->SetCellText(row, kPendingLeft, Number(event.remaining));
    pendingList_->SetCellText(row, kPendingExecutorId, QString::fromLocal8Bit(shown.GetExecutorOrderId()));
    pendingList_->RedrawRow(row);
    return;
  }
  // Done or cancelled: the order leaves the list and the manager's live
  // orders (the manager leaves that to the desk).
  CKXAutoTradingOrder* own = RowOrder(*pendingList_, row);
  // The order pointer is read before this, because afterwards the same index names another row or
  // none.
  pendingList_->DeleteItem(row);
  if (own != nullptr && manager_ && manager_->Impl() != nullptr) manager_->Impl()->LiveRemove(own);
  UpdateCancelButtons();
  // A cancel tick of 0 means the desk sent no cancel itself. The notice comes last because it runs
  // a dialog, and list and live orders are settled by then.
  if (event.eventCode == 'X' && shown.GetCancelTick() == 0) ShowCancelNotice(shown);
}

void CQORDDlg::UpdateCancelButtons() {
  // Any selected row enables this button, a server row too; OnCancelOrder then finds no order and
  // sends nothing.
  cancelButton_->setEnabled(pendingList_->GetFirstSelectedRow() >= 0);
  // Only the desk's own orders can be cancelled from here: the
  // configuration server's rows carry none.
  bool cancellable = false;
  for (int row = 0; row < pendingList_->GetItemCount() && !cancellable; ++row) {
    cancellable = RowOrder(*pendingList_, row) != nullptr;
  }
  cancelAllButton_->setEnabled(cancellable);
}

void CQORDDlg::OnCancelOrder() {
  if (!manager_) return;
  const int row = pendingList_->GetFirstSelectedRow();
  if (row < 0) return;
  // A configuration server row has no order: it is not cancelled here.
  if (CKXAutoTradingOrder* order = RowOrder(*pendingList_, row)) manager_->SendOrder(order, 2);
}

void CQORDDlg::OnCancelAllOrders() {
  if (!manager_) return;
  // The orders are collected before the first one is sent, so a change to the rows during sending
  // cannot make the loop skip or repeat one.
  std::vector<CKXAutoTradingOrder*> orders;
  for (int row = 0; row < pendingList_->GetItemCount(); ++row) {
    if (CKXAutoTradingOrder* order = RowOrder(*pendingList_, row)) orders.push_back(order);
  }
  for (CKXAutoTradingOrder* order : orders) manager_->SendOrder(order, 2);
}

void CQORDDlg::OnPendingOrdersClicked() { UpdateCancelButtons(); }

// ---------------------------------------------------------------------------
// Refresh commands

void CQORDDlg::OnRefreshPositionsNow() { SelectCustomer(false, true); }

void CQORDDlg::OnShowOvernights() {
  viewSettings_.showOvernights = viewSettings_.showOvernights != 0 ? 0 : 1;
  // Needed because ReloadPositions does not remove rows; overnight positions would otherwise stay
  // after being switched off.
  ClearPositions();
  ReloadPositions();
}

void CQORDDlg::OnPnlDecimals() {
  viewSettings_.showPenniesOnPnl = viewSettings_.showPenniesOnPnl != 0 ? 0 : 1;
  // Rewrites the P/L texts at once instead of at the next refresh.
  RefreshPnl();
}

void CQORDDlg::OnAutoRefreshMode(int command) {
  // The menu command's id is itself the stored mode value.
  const auto mode = static_cast<std::uint32_t>(command);
  // Choosing the current mode again leaves the running timer alone instead of starting its period
  // anew.
  if (mode == viewSettings_.autoRefreshMode) return;
  viewSettings_.autoRefreshMode = mode;
  ScheduleAutoRefresh();
}

void CQORDDlg::ScheduleAutoRefresh() {
  int period = AutoRefreshPeriodMs(viewSettings_.autoRefreshMode);
  // Applies whatever the mode, "Disabled" included: a ten-minute period drops to ten seconds, and
  // no period becomes ten seconds.
  if (executionsSinceRefresh_ > 0) period = kExecutionRefreshMs;
  // Stopped before the check, so that switching to "Disabled" ends a timer already running.
  timers_->Stop(desk::timer::kAutoRefresh);
  if (period != 0) timers_->Start(desk::timer::kAutoRefresh, period);
}

void CQORDDlg::OnPositionsClicked() {
  RemoveLeftoverFirstQuantity();
  const int row = positionsList_->GetFirstSelectedRow();
  const PositionSummary* record = row >= 0 ? PositionRecord(row) : nullptr;
  if (record != nullptr) {
    // The form works on a copy, because the row's record can be freed by ClearPositions or by an
    // execution that closes the position.
    const PositionSummary copy = *record;
    FillOrderFormFromPosition(&copy);
  } else {
    // Null stands for both no selection and a row without a record.
    FillOrderFormFromPosition(nullptr);
  }
  RefreshQuotePanel();
}
