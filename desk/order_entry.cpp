// "Send Order": the form's checks, the new order's fields, the closable
// position of an option closing side, the short sale approval, the buying
// power question, the confirmation card, and the hand-over to SendOrder.
//
// Message boxes and the card run nested event loops, in which a forced
// logout may delete the order manager with the new order, or the customer
// may change. After each of them the send goes on only while the session,
// the manager and the customer are the ones it started with; otherwise it
// stops without touching the order again.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "controls/list_ctrl_ex.h"
#include "desk/order_form_check.h"
#include "desk/qord_dlg.h"
#include "desk/short_sale_approval.h"
#include "dialogs/order_confirm_dlg.h"
#include "engine/order_manager_impl.h"
#include "ui/message_box.h"

namespace {

namespace colour = desk::colour;
namespace ui = platform::ui;

enum class Step { Next, Stop, SessionGone };

// A null pointer becomes an empty string, so the confirmation card gets a valid text even when no
// customer account is set.
QString Text(const char* text) { return QString::fromLocal8Bit(text != nullptr ? text : ""); }

// Plain equities: not an option ('!'), not '.', not a futures ('/') symbol.
bool IsPlainEquity(const QString& symbol) {
  // The empty test comes first because front() must not be called on an empty string.
  return !symbol.isEmpty() && symbol.front() != u'!' && symbol.front() != u'.' && symbol.front() != u'/';
}

// An option's expiry as the order carries it: eight digits of year, month
// and day become month, day and a two-digit year; a short text stays.
std::string OrderExpiry(const std::string& text) {
  // The slicing below assumes eight digits; a text of six characters or fewer is taken to be in
  // the order's form already.
  if (text.size() <= 6) return text;
  // "20270115" gives "01" + "15" + "27", which is "011527".
  return text.substr(4, 2) + text.substr(6, 2) + text.substr(2, 2);
}

}  // namespace

// ---------------------------------------------------------------------------
// The session an attempt belongs to

CQORDDlg::SendContext CQORDDlg::CurrentSendContext() const {
  // The manager's address is kept for comparison; nothing reads through it, so the snapshot may
  // outlive the manager.
  return SendContext{session_.load(), manager_.get(), currentCustomer_};
}

// Testing manager_ first means a snapshot taken without a manager does not count as current. The
// session is compared along with the address because a later manager could be allocated at the
// same address.
bool CQORDDlg::StillCurrent(const SendContext& context) const {
  return manager_ && manager_.get() == context.manager && session_.load() == context.session &&
         currentCustomer_ == context.customer;
}

// ---------------------------------------------------------------------------
// Short sale approval

std::optional<std::int32_t> CQORDDlg::ShortPositionSizeLimit(const QString& symbol) const {
  // A symbol without an entry yields nullopt, which is different from an entry of 0: the first
  // means no limit is known, the second is a limit of zero.
  const auto limit = shortPositionLimits_.find(symbol.toLocal8Bit().toStdString());
  if (limit == shortPositionLimits_.end()) return std::nullopt;
  return limit->second;
}

// Gathers what desk::ApprovedShortShares weighs: the symbol's limit, the server's pending orders,
// this customer's live short sales and the position list. Without a manager or a limit entry it
// returns kNoShortLimit before fetching anything.
std::int64_t CQORDDlg::ApprovedShortShares(const QString& symbol) {
  const std::optional<std::int32_t> limit = ShortPositionSizeLimit(symbol);
  if (!manager_ || manager_->Impl() == nullptr || !limit) return desk::kNoShortLimit;
  CKXExecutorOrderManagerImpl& impl = *manager_->Impl();
  const std::string name = symbol.toLocal8Bit().toStdString();
  const std::string customer = currentCustomer_.toLocal8Bit().toStdString();

  std::vector<PendingOrderRecord> serverPending;
  impl.GetPendingOrders(serverPending);
  std::vector<desk::LiveShortSale> liveShortSales;
  LiveOrderNode* live = impl.GetLiveOrders();
  {
    // The nodes point at orders instead of holding copies, so side, symbol, customer and remaining
    // quantity are read under the order state lock. The inner scope releases it before the list is
    // freed and the positions are fetched.
    platform::LockGuard state(impl.OrderStateLock());
    for (const LiveOrderNode* node = live; node != nullptr; node = node->next) {
      const CKXAutoTradingOrder& order = *node->order;
      const char side = order.GetSide();
      // 's' and 'T' are the same two sides that send an order through the approval check. Orders
      // of other symbols or other customers do not count against this limit.
      if ((side != 's' && side != 'T') || name != order.GetSymbol() || customer != order.GetOnBehalfOf()) continue;
      liveShortSales.push_back({name, order.GetExecutorOrderId(), order.GetRemaining()});
    }
  }
  CKXExecutorOrderManagerImpl::FreeLiveOrders(live);

  PositionSummary* today = impl.GetPositions(0);
  const std::int64_t approved = desk::ApprovedShortShares(limit, name, today, serverPending, liveShortSales);
  // The list is freed after the calculation, which still reads it through today.
  CKXExecutorOrderManagerImpl::FreePositions(today);
  return approved;
}

// ---------------------------------------------------------------------------
// Send Order

void CQORDDlg::OnSendOrder() { SendOrderFromForm(); }

// Returns true only when SendOrder has accepted the order. Each false return has either created no
// order, discarded it, or found that its session or customer is no longer current.
bool CQORDDlg::SendOrderFromForm() {
  if (!IsConnected()) return false;
  // The checks read the members, not the controls, so the copy must come before the texts are
  // gathered.
  CopyControlsToMembers();

  desk::OrderFormTexts texts;
  texts.orderType = orderTypeText_;
  texts.price = priceText_;
  texts.stopPrice = stopPriceText_;
  texts.timeInForce = timeInForceText_;
  texts.market = marketText_;
  texts.currentCustomer = currentCustomer_;
  texts.customerBox = customerText_;
  texts.symbol = currentSymbol_;
  texts.quantity = quantityText_;
  texts.visible = visibleText_;
  texts.side = sideText_;
  texts.account = accountText_;
  texts.solicited = solicitedText_;
  texts.deskReport = deskReportCheck_->isChecked();
  texts.receivedDate = receivedDateEdit_->text();
  texts.receivedTime = receivedTimeEdit_->text();
  desk::OrderFormFacts facts;
  facts.listingCode = currentSymbol_.isEmpty() ? 0 : OrderFormListingCode(currentSymbol_);
  facts.maxOrderSize = static_cast<std::uint32_t>(manager_->Impl()->maxSharesPerOrder_.load());
  facts.now = platform::Now();
  if (!IsConnected()) return false;  // the listing code wait may have outlived the session

  const desk::OrderFormResult form = desk::CheckOrderForm(texts, facts);
  // The refusal lines are logged before the result is tested, and the plan is not read unless the
  // form passed.
  for (const desk::FormLogLine& line : form.refusal) AddLogLine(line.text, line.colour);
  if (!form.Passed()) return false;
  const desk::OrderPlan& plan = form.plan;

  // Taken after the listing code wait and just before the order is created, so every later
  // comparison refers to the manager that owns this order. The references bound below are valid
  // only while this context is current.
  const SendContext context = CurrentSendContext();
  CKXExecutorOrderManager& manager = *manager_;
  CKXExecutorOrderManagerImpl& impl = *manager.Impl();
  CKXAutoTradingOrder* order = manager.CreateOrderObject(nullptr);
  if (order == nullptr) {
    AddLogLine(QStringLiteral("Error:Order Creation Failed"), colour::kRed);
    return false;
  }

  // Every stop from here on discards the new order; once the session is
  // gone, the order went with its manager.
  auto gone = [&] {
    // A customer change leaves the manager: the order leaves it all the same.
    if (manager_.get() == context.manager && session_.load() == context.session) impl.RemoveOrder(order);
    // The received date and the buying power labels are left alone here, unlike in discard,
    // because the form may by now show another customer.
    AddLogLine(QStringLiteral("Order not sent: the session or the customer changed while it was being confirmed"),
               colour::kRed);
    return false;
  };
  // Uses impl, so it may be called only while the context is current; after a message box or the
  // card, StillCurrent has to be asked first. The order must not be used afterwards. It returns
  // false so that callers can return its result directly.
  auto discard = [&] {
    impl.RemoveOrder(order);
    ResetReceivedDateTime();
    UpdateBuyingPowerLabels();
    return false;
  };
  auto refuse = [&](const QString& text, ColorRef lineColour = colour::kDarkRed) {
    AddLogLine(text, lineColour);
    return discard();
  };
  // True means the setter returned 0 and the order has already been logged and discarded, so the
  // caller has nothing left to do but return false.
  auto refused = [&](int accepted, const char* field, const QString& value) {
    if (accepted != 0) return false;
    refuse(QStringLiteral("Error:Order %1 '%2' refused").arg(QLatin1String(field), value));
    return true;
  };

  if (plan.receivedDateTime) {
    const QByteArray received = plan.receivedDateTime->toLatin1();
    if (order->SetReceivedDateTime(received.constData()) == 0) {
      return refuse(QStringLiteral("Error: Could not set Order Received Date/Time! Possible that AutoTrading DLL on "
                                   "this box is out of date"),
                    colour::kBlack);
    }
  }

  // The named arrays own the bytes behind the constData() pointers passed to the setters; symbol
  // is used again for the option lookups.
  const QByteArray network = plan.network.toLocal8Bit();
  const QByteArray preference = plan.preference.toLocal8Bit();
  const QByteArray symbol = plan.symbol.toLocal8Bit();
  const QByteArray orderType = plan.orderTypeCode.toLatin1();
  const QByteArray price = plan.price.toLocal8Bit();
  const QByteArray stopPrice = plan.stopPrice.toLocal8Bit();
  const QByteArray onBehalfOf = plan.onBehalfOf.toLocal8Bit();
  if (refused(order->SetNetwork(network.constData()), "Network", plan.network)) return false;
  if (refused(order->SetContra(preference.constData()), "Preference", plan.preference)) return false;
  if (refused(order->SetSymbol(symbol.constData()), "Symbol", plan.symbol)) return false;
  order->SetAccountType(plan.accountType);
  if (plan.solicited != 0) order->SetSolicited(plan.solicited);
  order->SetOrderType(orderType.constData());
  // An empty price is left for the manager's own check ("Blank Price").
  if (!price.isEmpty() && refused(order->SetPrice(price.constData()), "Price", plan.price)) return false;
  // An order type without a stop has an empty text here; skipping the setter keeps that from
  // counting as a refusal.
  if (!stopPrice.isEmpty() && refused(order->SetStopPrice(stopPrice.constData()), "Stop Price", plan.stopPrice)) {
    return false;
  }
  if (refused(order->SetOnBehalfOf(onBehalfOf.constData()), "Customer", plan.onBehalfOf)) return false;
  order->SetQuantity(plan.quantity);
  if (plan.displayQuantity) order->SetDisplayQuantity(*plan.displayQuantity);

  order->SetSide(plan.side);
  if (plan.openClose != 0) order->SetOpenClose(plan.openClose);
  if (plan.openClose == 'C') {
    // Closing needs the opposite opening lot: buying to close needs a position sold to open
    // ("SO"), selling to close one bought to open ("BO").
    const bool buyToClose = plan.side == 'B';
    const char* needed = buyToClose ? "SO" : "BO";
    bool closable = false;
    // One row has to cover the whole quantity; rows are not added up. Rows of 3 and 4 contracts do
    // not allow closing 5, while a row of 3 followed by one of 5 does.
    for (int row = 0; row < positionsList_->GetItemCount() && !closable; ++row) {
      const auto* record = reinterpret_cast<const PositionSummary*>(positionsList_->GetRowData(row));
      if (record == nullptr || plan.symbol != QString::fromLocal8Bit(record->symbol)) continue;
      const bool option = plan.symbol.startsWith(u'!');
      // A short position has a negative quantity, so its size is compared: -5 allows closing 5 but
      // not 6. The lot code matters for options only.
      closable = (!option || std::strcmp(record->lotCode, needed) == 0) &&
                 static_cast<std::uint32_t>(std::abs(record->quantity)) >= plan.quantity;
    }
    if (!closable) {
      ui::ShowMessageBox(this,
                         buyToClose ? QStringLiteral("Unable to process 'buy to close' order - No position for 'sell "
                                                     "to open'.")
                                    : QStringLiteral("Unable to process 'sell to close' order - No position for 'buy "
                                                     "to open'."),
                         QStringLiteral("QORD: Order Error"));
      if (!StillCurrent(context)) return gone();
      return refuse(buyToClose ? QStringLiteral("Error: Unable to process 'BC' order - No position for 'SO'")
                               : QStringLiteral("Error: Unable to process 'SC' order - No position for 'BO'"));
    }
  }

  if (plan.timeInForceSeconds) order->SetTimeInForce(*plan.timeInForceSeconds);

  if (plan.symbol.startsWith(u'!')) {
    // The shared pointer keeps the quote source alive through the four lookups. Without a link the
    // option's fields are not set here.
    if (const std::shared_ptr<IQuoteSource> quotes = impl.QuoteLink()) {
      const std::string name = symbol.toStdString();
      order->SetOptionRoot(quotes->OptionRoot(name).c_str());
      order->SetPutCall(quotes->PutCall(name));
      order->SetStrike(quotes->StrikeText(name).c_str());
      order->SetExpiry(OrderExpiry(quotes->ExpiryText(name)).c_str());
    }
  }

  if (IsPlainEquity(plan.symbol) && (plan.side == 's' || plan.side == 'T')) {
    const std::int64_t approved = ApprovedShortShares(plan.symbol);
    // Zero refuses, a positive number is a ceiling and a negative one sets none. With 300
    // approved, an order for 300 goes on and one for 500 stops.
    if (approved == 0 || (approved > 0 && approved < plan.quantity)) {
      ui::ShowMessageBox(this, QStringLiteral("No Share Approved For Short!\n"), QStringLiteral("QORD:Warning!"));
      if (!StillCurrent(context)) return gone();
      return discard();
    }
  }

  bool buyingPowerConfirmed = false;
  std::int32_t buyingPowerValue = 0;
  // A user without the override right is not asked; the order then reaches SendOrder with the
  // confirmed flag at 0.
  if (impl.buyingPowerOverrideAllowed_.load() != 0 && impl.CheckBuyingPower(order, buyingPowerValue) != 1) {
    const int answer = ui::ShowMessageBox(this, QStringLiteral("Order Will Exceed Customer BuyingPower.\n\nSend order?"),
                                          QStringLiteral("QORD:Confirm Order"), ui::MessageButtons::YesNo,
                                          ui::MessageIcon::Question);
    // The context is tested before the answer, because refusing would touch an order that may be
    // gone.
    if (!StillCurrent(context)) return gone();
    if (answer != ui::kIdYes) return refuse(QStringLiteral("Error: User Aborted Order"));
    buyingPowerConfirmed = true;
  }

  // During a closeout no card is shown, so orders sent from it do not wait for a confirmation
  // each.
  if (!closeoutRunning_) {
    // The card copies every text now; it never reads the order.
    const SendConfirmationTexts cardTexts{orderTypeText_, marketText_, plan.timeInForceText, sideText_,
                                          Text(impl.GetCustomerAccount())};
    COrderConfirmDlg card(*order, cardTexts, this);
    const int answer = card.DoModal();
    if (!StillCurrent(context)) return gone();
    if (answer != ui::kIdOk) return refuse(QStringLiteral("Error: User Rejected Order"));
  }

  if (order->IsActivated() == 0) manager.ActivateOrder(order);
  const int sent = impl.SendOrder(order, 1, 0, buyingPowerConfirmed ? 1 : 0, overrideSale_ != 0 ? 1 : 0);
  if (sent == 0) return discard();  // the manager's reject event is logged when it arrives
  WriteSessionLog(QStringLiteral("Calling 'SendOrder' OK"), 'd', 'J');
  // The row is added only for an accepted order. From here the order stays with the manager, and
  // the form is reset for the next one.
  AddPendingOrderRow(order);
  ResetReceivedDateTime();
  UpdateBuyingPowerLabels();
  return true;
}
