// Server and order events on the UI thread: the order manager's callback,
// which copies every report and posts it to the window, and the handlers of
// those window messages.
#include <QComboBox>
#include <QLineEdit>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "controls/colored_list_box.h"
#include "controls/list_ctrl_ex.h"
#include "desk/qord_dlg.h"
#include "desk/window_messages.h"
#include "dialogs/order_confirm_dlg.h"
#include "engine/order_manager_impl.h"
#include "links/config_messages.h"
#include "ui/message_box.h"
#include "ui/window_message.h"

namespace {

namespace colour = desk::colour;
namespace wm = desk::wm;
namespace ui = platform::ui;
using desk::EngineEventPayload;

// Counted in characters of the finished line: the prefix "Admn Msg: " takes 10 of them, which
// leaves 390 for the text itself.
constexpr int kLongestAdminLine = 400;

// A fixed field's text up to its terminator (or its end).
template <std::size_t N>
QString FieldText(const char (&field)[N]) {
  // strnlen stops at N, so a field filled to its last byte without a terminator is read no further
  // than its own array.
  return QString::fromLocal8Bit(field, static_cast<qsizetype>(strnlen(field, N)));
}

QString Text(const char* text) { return QString::fromLocal8Bit(text != nullptr ? text : ""); }

std::intptr_t EventCode(const OrderEventInfo& info) {
  // The step through unsigned char keeps codes above 127 positive where char is signed: the byte
  // 0xC8 arrives as 200, not as -56.
  return static_cast<std::intptr_t>(static_cast<unsigned char>(info.eventCode));
}

// One text the callback hands on: the record's message, when there is a record.
std::unique_ptr<EngineEventPayload> TextPayload(std::uint64_t session, const OrderEventInfo* info) {
  // Without a record the text stays unset, which the text handlers take as nothing to show. A
  // record with an empty field sets an empty text, and that one is still logged.
  auto payload = std::make_unique<EngineEventPayload>();
  payload->session = session;
  if (info != nullptr) payload->text = FieldText(info->text);
  return payload;
}

// The event owns the payload itself (not a pointer to it), so the handler
// takes it as an EngineEventPayload.
bool Post(CQORDDlg* window, unsigned message, std::intptr_t wParam, std::unique_ptr<EngineEventPayload> payload) {
  if (!payload) return ui::PostWindowMessage(window, message, wParam, 0);
  // The contents are moved into the event and the emptied payload object is freed on return. The
  // result matters to the quote notice in MyOrderCallback, which must know whether a message is
  // really on its way.
  return ui::PostWindowMessage(window, message, wParam, 0, std::move(*payload));
}

std::unique_ptr<EngineEventPayload> OrderPayload(std::uint32_t kind, std::uint64_t session,
                                                 CKXExecutorOrderManager* manager, const CKXAutoTradingOrder* order,
                                                 const OrderEventInfo* info) {
  auto payload = std::make_unique<EngineEventPayload>();
  payload->session = session;
  // An order without a record is left out of the payload; OnProcessOrderFromCallback then shows
  // nothing for the event.
  if (order != nullptr && order->HasRecord()) {
    // The copy is made on the engine thread, during the callback, so the UI thread works on an
    // object of its own and does not read the engine's order later.
    payload->order = std::make_unique<CKXAutoTradingOrder>(*order);
    CKXAutoTradingOrder* copy = payload->order.get();
    // The copy travels without a log owner: the manager may be gone by the
    // time the UI thread frees it.
    copy->SetLogOwner(nullptr);
    if (manager != nullptr && manager->Impl() != nullptr) {
      const void* copyAddress = copy;
      const void* recordAddress = &copy->Record();
      // Kind 11 is packed and posted just like an order event; only the wording of the log line
      // tells the two apart.
      if (kind == 11) {
        manager->Impl()->LogFormat('E', 'I',
                                   "MyOrderCallback UT_LOGORDER new CKXAutoTradingOrder %p(%p) Handle it in "
                                   "OnProcessOrderFromCallback",
                                   copyAddress, recordAddress);
      } else {
        manager->Impl()->LogFormat('E', 'I',
                                   "MyOrderCallback UT_ORDER new CKXAutoTradingOrder %p(%p) Handle it in "
                                   "OnProcessOrderFromCallback",
                                   copyAddress, recordAddress);
      }
    }
  }
  if (info != nullptr) payload->info = std::make_unique<OrderEventInfo>(*info);
  return payload;
}

QString RejectLine(const CKXAutoTradingOrder& order, const OrderEventInfo& event) {
  char line[512];
  // The precision takes at most 66 bytes of the message, and snprintf cuts the whole line at 511
  // bytes and a terminator, so overlong fields shorten the line and cannot overrun the buffer.
  std::snprintf(line, sizeof line, "ID=%s SID=%s Sym=%s Side=%c Action=%c Qty=%d Msg=%.66s", order.GetClientId(),
                order.GetExecutorOrderId(), order.GetSymbol(), order.GetSide(), event.eventCode,
                static_cast<int>(event.quantity), event.text);
  return QString::fromLocal8Bit(line);
}

QString EventLine(const CKXAutoTradingOrder& order, const OrderEventInfo& event) {
  char line[512];
  std::snprintf(line, sizeof line, "ID=%s SID=%s Sym=%s Side=%c Price=%.20s Action=%c Qty=%d Rem=%d ",
                order.GetClientId(), order.GetExecutorOrderId(), order.GetSymbol(), order.GetSide(), event.price,
                event.eventCode, static_cast<int>(event.quantity), static_cast<int>(event.remaining));
  return QString::fromLocal8Bit(line);
}

QString YesNo(bool yes) { return yes ? QStringLiteral("YES") : QStringLiteral("NO"); }

}  // namespace

// ---------------------------------------------------------------------------
// The callback (engine threads)

void CQORDDlg::MyOrderCallback(std::uint32_t kind, void* cookie, CKXExecutorOrderManager* manager,
                               CKXAutoTradingOrder* order, OrderEventInfo* info) {
  // The cookie is the window itself and must be passed as a CQORDDlg pointer, since the cast back
  // from void* checks nothing.
  auto* window = static_cast<CQORDDlg*>(cookie);
  if (window == nullptr) return;
  // The session number is read when the report comes in and travels with the payload. The UI
  // thread may handle the report only after another login, and SetLogOwnerForSession compares the
  // two numbers then.
  const std::uint64_t session = window->session_.load();
  switch (kind) {
    case callback_kind::kOrderEvent:
    case 11:
      Post(window, wm::kOrderFromCallback, 0, OrderPayload(kind, session, manager, order, info));
      return;
    case callback_kind::kAdminText:
      if (info != nullptr) Post(window, wm::kAdminMsg, 0, TextPayload(session, info));
      return;
    case callback_kind::kLinkDropped:
      // The event code carries the number of the lost link. Without a record 0 is posted, which
      // OnProcessSocketLost passes over.
      Post(window, wm::kSocketLost, info != nullptr ? EventCode(*info) : 0, nullptr);
      return;
    case callback_kind::kInitialDownloadDone:
      Post(window, wm::kCfgSvrInitDone, 0, nullptr);
      return;
    case callback_kind::kLoginResult:
      if (info != nullptr) {
        // Event code 16 means that the result stands in the quantity. A record with code 16 and
        // quantity 3 posts 3; one with code 5 posts 5, whatever its quantity.
        const std::intptr_t code = info->eventCode == 16 ? static_cast<std::intptr_t>(info->quantity) : EventCode(*info);
        Post(window, wm::kLoginResult, code, TextPayload(session, info));
      }
      return;
    case callback_kind::kText:
      // The status handler takes the record's code: 100 marks the
      // configuration server's reconnection notices.
      if (info != nullptr) Post(window, wm::kStatusMsg, EventCode(*info), TextPayload(session, info));
      return;
    case callback_kind::kQuoteLinkReady:
      Post(window, wm::kQuoteServerReady, 0, nullptr);
      return;
    case callback_kind::kPasswordNotice:
      if (info != nullptr) {
        // The signed 32-bit cast carries a negative quantity into the wider wParam with its sign.
        Post(window, wm::kPasswordExpiry, static_cast<std::int32_t>(info->quantity), nullptr);
      }
      return;
    case callback_kind::kValue:
      // A symbol error (quantity 1) carries a message for the handler. The
      // notices of quotes (quantity 0) are folded into one message waiting
      // at a time, so a burst of quotes does not flood the UI thread.
      if (info != nullptr && info->quantity == 0 && !window->shuttingDown_.load() &&
          !window->quoteArrivalPosted_.exchange(true) && !Post(window, wm::kQuoteArrived, 0, nullptr)) {
        // After a failed post no message is under way, so OnQuoteArrived would not run to clear
        // the flag, and the quote notices that follow would be swallowed.
        window->quoteArrivalPosted_.store(false);
      }
      if (info != nullptr && info->quantity != 0 && !window->shuttingDown_.load()) {
        auto payload = std::make_unique<EngineEventPayload>();
        payload->session = session;
        // In this record the price field holds the symbol. It becomes the first text and the
        // message the second, the order in which OnQuoteSymbolError takes them.
        payload->text = FieldText(info->price);
        payload->secondText = FieldText(info->text);
        Post(window, wm::kQuoteSymbolError, 0, std::move(payload));
      }
      return;
    case callback_kind::kCfgSvrRequestDone:
    case callback_kind::kCfgSvrRequestFailed: {
      const unsigned message = kind == callback_kind::kCfgSvrRequestDone ? wm::kCfgSvrRespDone : wm::kCfgSvrDbError;
      Post(window, message, info != nullptr ? EventCode(*info) : 0, nullptr);
      return;
    }
    default:
      // Kinds without a case of their own go on as updates, with the kind in wParam and a copy of
      // the record in the payload. Without a record they are dropped.
      if (info != nullptr) {
        auto payload = std::make_unique<EngineEventPayload>();
        payload->session = session;
        payload->info = std::make_unique<OrderEventInfo>(*info);
        Post(window, wm::kUpdate, static_cast<std::intptr_t>(kind), std::move(payload));
      }
      return;
  }
}

// ---------------------------------------------------------------------------
// Routing on the UI thread

void CQORDDlg::OnWindowMessage(ui::WindowMessageEvent& event) {
  // The payload is taken out of the event and belongs to the message from here on, so a held
  // message keeps its contents after the event is gone.
  desk::HeldWindowMessage message{event.Message(), event.WParam(), event.LParam(),
                                  event.TakePayload<EngineEventPayload>()};
  // The end of the login wait goes straight to its handler, ahead of the holding below. In the
  // queue it would lie for as long as an engine wait runs.
  if (message.message == wm::kLoginWaitDone) {
    OnLoginWaitDone(static_cast<int>(message.wParam));
    return;
  }
  if (destroyed_) return;
  // Order is kept: while messages are held, newer ones queue behind them.
  if (EngineWaitRunning() || !heldMessages_.empty()) {
    heldMessages_.push_back(std::move(message));
    // The queue can outlast its wait: RunDatabaseCall only posts the release for later, and a
    // message may arrive in between. It then joins the end of the queue, and the release runs now.
    if (!EngineWaitRunning()) ReleaseHeldMessages();
    return;
  }
  DispatchWindowMessage(message);
}

void CQORDDlg::DispatchWindowMessage(desk::HeldWindowMessage& message) {
  // The handlers only borrow the payload. It stays owned by the message while they run, so a
  // handler that needs a part of it for longer must copy or move that part out.
  EngineEventPayload* payload = message.payload.get();
  // A message without a payload yields an unset text and not an empty one, so that the handlers'
  // tests for a missing text catch it.
  const std::optional<QString> none;
  const std::optional<QString>& text = payload != nullptr ? payload->text : none;
  switch (message.message) {
    case wm::kContinueLogin: ContinueLogin(); break;
    case wm::kQuoteServerReady: OnQuoteServerReady(); break;
    case wm::kQuoteSymbolError: OnQuoteSymbolError(text, payload != nullptr ? payload->secondText : none); break;
    case wm::kOrderFromCallback: OnProcessOrderFromCallback(payload); break;
    case wm::kSocketLost: OnProcessSocketLost(message.wParam); break;
    case wm::kCfgSvrInitDone: OnProcessCfgSvrInitDone(); break;
    case wm::kLoginResult: OnProcessLoginResult(message.wParam, text); break;
    case wm::kAdminMsg: OnProcessAdminMsg(text); break;
    case wm::kStatusMsg: OnProcessStatusMsg(message.wParam, text); break;
    case wm::kCfgSvrRespDone: OnProcessCfgSvrRespDoneMsg(message.wParam); break;
    case wm::kCfgSvrDbError: OnProcessCfgSvrDbError(message.wParam); break;
    case wm::kPasswordExpiry: OnProcessPasswordExpiry(message.wParam); break;
    case wm::kUpdate: OnProcessUpdate(message.wParam, payload != nullptr ? payload->info.get() : nullptr); break;
    case wm::kConnectDatabases: OnConnectDatabases(); break;
    case wm::kReloadPositions: OnReloadPositions(); break;
    case wm::kQueuedLogLines: OnProcessQueuedLogLines(); break;
    case wm::kQuoteArrived: OnQuoteArrived(); break;
    default: break;  // the payload goes with the message
  }
}

void CQORDDlg::SetLogOwnerForSession(EngineEventPayload& payload) const {
  if (!payload.order) return;
  // Only a report of the running session may log into its manager. One posted in session 3 and
  // handled in session 4 gets no log owner, so its copy neither writes into the new session's log
  // nor points at a manager that is gone.
  const bool sameSession = payload.session == session_.load() && manager_ && manager_->Impl() != nullptr;
  payload.order->SetLogOwner(sameSession ? manager_->Impl() : nullptr);
}

// ---------------------------------------------------------------------------
// Order events

void CQORDDlg::OnProcessOrderFromCallback(EngineEventPayload* payload) {
  if (payload == nullptr) return;
  SetLogOwnerForSession(*payload);
  // Both parts are needed: the order says which one is meant, the event what happened to it. If
  // either is missing, only the clean-up at the end runs.
  if (payload->order && payload->info) {
    const CKXAutoTradingOrder& order = *payload->order;
    const OrderEventInfo& event = *payload->info;
    try {
      if (event.eventCode == 'J') AddLogLine(RejectLine(order, event), colour::kRed);
      else AddLogLine(EventLine(order, event), colour::kBlack);

      for (int row = 0; row < pendingList_->GetItemCount(); ++row) {
        const auto* rowOrder = reinterpret_cast<const CKXAutoTradingOrder*>(pendingList_->GetRowData(row));
        // The search goes by client id because the payload holds a copy with an address of its
        // own, while the row data points at the list's order. The first match ends it, and an
        // order without a row is still logged above.
        if (rowOrder != nullptr && std::strcmp(rowOrder->GetClientId(), order.GetClientId()) == 0) {
          UpdatePendingOrderRow(row, order, event);
          UpdateBuyingPowerLabels();
          break;
        }
      }
      if (event.eventCode == 'E') {
        WriteExecutionToTradeLog(order, event);
        AddExecutionToBlotter(order, event);
        // The trade log, the blotter and the forwarding take executions of whichever customer they
        // belong to. The positions on screen are those of the selected customer, so another
        // customer's execution must not change them.
        if (customerCombo_->currentText() == Text(order.GetOnBehalfOf())) ApplyExecutionToPositions(order, event);
        ForwardExecution(order, event);
      }
    } catch (...) {
      // A failure in a view change leaves the other views as they are.
    }
  }
  payload->info.reset();
  if (payload->order) {
    // A dialog of the handler may have run the session down meanwhile: the
    // copy logs its end only into a manager that is still there.
    SetLogOwnerForSession(*payload);
    if (manager_ && manager_->Impl() != nullptr) {
      // Logged while the copy still exists, as both addresses come from it. Moving the payload did
      // not move the order, so they equal the pair that OrderPayload logged and the two lines can
      // be matched.
      manager_->Impl()->LogFormat('E', 'I', "OnProcessOrderFromCallback delete CKXAutoTradingOrder %p(%p)",
                                  static_cast<const void*>(payload->order.get()),
                                  static_cast<const void*>(&payload->order->Record()));
    }
    payload->order.reset();
  }
}

void CQORDDlg::ShowCancelNotice(const CKXAutoTradingOrder& order) {
  // A deep copy of the id: the order may be freed while the dialog is up, so the log line after
  // DoModal must not read from it.
  const QByteArray clientId(order.GetClientId());
  // The card copies every field now: a session reset while it is up frees
  // the order manager and its orders, never what the card shows.
  const CancelNoticeTexts texts{orderTypeCombo_->currentText(),
                                manager_ && manager_->Impl() != nullptr
                                    ? Text(manager_->Impl()->GetCustomerAccount())
                                    : QString()};
  COrderConfirmDlg notice(CancelNoticeFields(order, texts), this);
  notice.DoModal();
  WriteSessionLog(QStringLiteral("Order Cancel for %1 Confirmed").arg(QString::fromLocal8Bit(clientId)), 'b', 'c');
}

// ---------------------------------------------------------------------------
// Links and the configuration server

void CQORDDlg::OnProcessSocketLost(std::intptr_t linkNumber) {
  // Losing link 1 or 2 leaves just a line in the log, while 3, 4 and 5 also end the session
  // through Logout(true). Other numbers do nothing.
  switch (linkNumber) {
    case 1: AddLogLine(QStringLiteral("CfgSvr Socket Lost"), colour::kNavy); break;
    case 2: AddLogLine(QStringLiteral("AdminSvr Socket Lost"), colour::kNavy); break;
    case 3:
      AddLogLine(QStringLiteral("Executor Socket Lost"), colour::kRed);
      Logout(true);
      break;
    case 4:
      AddLogLine(QStringLiteral("Quote Server Socket Lost"), colour::kRed);
      Logout(true);
      break;
    case 5:  // lost before the initial download ended: nothing could trade
      AddLogLine(QStringLiteral("CfgSvr Lost During The Initial Download: Please Log In Again"), colour::kRed);
      Logout(true);
      break;
    default: break;
  }
}

void CQORDDlg::RebuildDestinations(const std::string& text, QStringList& list) {
  // A blank text leaves the earlier list in place. A text of separators alone, such as "||", does
  // clear it and is then reported as holding no destination; "A||B" gives A and B, as empty pieces
  // are skipped.
  if (text.empty()) {
    AddLogLine(QStringLiteral("Blank Destinations"), colour::kRed);
    return;
  }
  list.clear();
  for (const QString& piece : QString::fromStdString(text).split(u'|', Qt::SkipEmptyParts)) list.append(piece);
  if (list.isEmpty()) AddLogLine(QStringLiteral("No Destination Found!"), colour::kRed);
}

void CQORDDlg::OnProcessCfgSvrInitDone() {
  // This test must stay ahead of the rest, which dereferences the manager without a check of its
  // own.
  if (!IsConnected()) {
    clientsState_ = desk::kClientsFailed;
    return;
  }
  CKXExecutorOrderManagerImpl& impl = *manager_->Impl();
  const std::string markets = impl.MarketsText();
  RebuildDestinations(markets, equityDestinations_);
  RebuildDestinations(impl.OtcMarketsText(), optionDestinations_);
  aboutLines_.append(QStringLiteral("Destinations\t") + QString::fromStdString(markets));
  AddLogLine(QStringLiteral("CfgSvr Init Done"), colour::kSeaGreen);
  AddLogLine(QStringLiteral("Func: OnProcessCfgSvrInitDone: "), colour::kBlack);
  UpdateBuyingPowerLabels();
  LogCfgSvrRights();
  AppendDemoExecutorCaption();
  symbolEdit_->setEnabled(true);
  // The connection is tested again right before the request. If it has gone by now, the client
  // list counts as failed, just as at the top.
  if (IsConnected()) {
    if (config_link::BrokerRequestMyClientsFromCfgSvr(*manager_->Impl()) == 0) {
      AddLogLine(QStringLiteral("Trader List Request Failed"), colour::kDarkRed);
    }
    AddLogLine(QStringLiteral("CQORDDlg::OnProcessCfgSvrInitDone"), colour::kDarkRed);
  } else {
    clientsState_ = desk::kClientsFailed;
  }
}

void CQORDDlg::LogCfgSvrRights() {
  const CKXExecutorOrderManagerImpl& impl = *manager_->Impl();
  // The About lines are pairs of a name and a value parted by a tab; a new one has to keep that
  // form.
  aboutLines_.append(QStringLiteral("MaxOrderSize\t%1").arg(impl.maxSharesPerOrder_.load()));

  const bool override = impl.buyingPowerOverrideAllowed_.load() != 0;
  aboutLines_.append(QStringLiteral("BP Override\t") + YesNo(override));
  if (override) AddLogLine(QStringLiteral("BP Override Enabled"), colour::kGreen);
  else AddLogLine(QStringLiteral("BP Override Disabled"), colour::kMaroon);

  const bool exemptShort = impl.exemptShortSaleAllowed_.load() != 0;
  aboutLines_.append(QStringLiteral("SS Exempt\t") + YesNo(exemptShort));
  if (exemptShort) {
    AddLogLine(QStringLiteral("Can Short Exempt"), colour::kGreen);
    // The side name is added or taken away to match the right just received, so a right granted at
    // an earlier login does not linger once it is withdrawn.
    sideNames_.insert(QStringLiteral("SS Exempt"));
  } else {
    AddLogLine(QStringLiteral("Can Not Short Exempt"), colour::kMaroon);
    sideNames_.erase(QStringLiteral("SS Exempt"));
  }

  const bool exemptLong = impl.exemptLongSaleAllowed_.load() != 0;
  aboutLines_.append(QStringLiteral("Exempt Long Sales\t") + YesNo(exemptLong));
  if (exemptLong) AddLogLine(QStringLiteral("Exempt Long Sales Allowed"), colour::kGreen);
  else AddLogLine(QStringLiteral("Exempt Long Sales Not Allowed"), colour::kMaroon);

  aboutLines_.append(QStringLiteral("OddLotTrading\tYES"));
  AddLogLine(QStringLiteral("Can Trade Odd lots: Always on for Admins"), colour::kGreen);
  AddLogLine(QStringLiteral("Max Shares Per Order: %1").arg(impl.maxSharesPerOrder_.load()), colour::kGreen);
}

void CQORDDlg::OnProcessCfgSvrRespDoneMsg(std::intptr_t responseType) {
  try {
    switch (responseType) {
      case 1: ReloadCustomers(); break;
      case 2:
        if (manager_) OnPositionsResponse();
        break;
      case 3: AddLogLine(QStringLiteral("Not Handling Client Blotter"), colour::kRed); break;
      default: AddLogLine(QStringLiteral("Unknown Response Type"), colour::kBlack); break;
    }
    // Asked only after the response has been worked in: for type 2 the positions are reloaded
    // before ConfirmCloseoutPositions runs.
    if (CloseoutDueAfter(responseType)) {
      WriteSessionLog(QStringLiteral("CQORDDlg::OnProcessCfgSvrRespDoneMsg. ConfirmCloseoutPositions"), 'B', 'X');
      ConfirmCloseoutPositions();
      WriteSessionLog(QStringLiteral("CQORDDlg::OnProcessCfgSvrRespDoneMsg. ConfirmCloseoutPositions done"), 'B', 'X');
    } else {
      WriteSessionLog(QStringLiteral("CQORDDlg::OnProcessCfgSvrRespDoneMsg..."), 'B', 'X');
    }
  } catch (...) {
    // The exception ends here because Qt does not support exceptions thrown out of an event
    // handler. If the reload itself threw, the closeout step was skipped for this response.
    WriteSessionLog(QStringLiteral("ERROR: CQORDDlg::OnProcessCfgSvrRespDoneMsg..."), 'B', 'X');
  }
}

void CQORDDlg::OnPositionsResponse() {
  // Enabling comes before the focus, since Qt ignores setFocus on a disabled widget. The focus
  // goes back only if the combo had it before, so a refresh does not pull the user out of another
  // field.
  customerCombo_->setEnabled(true);
  if (customerComboHadFocus_) {
    customerCombo_->setFocus(Qt::OtherFocusReason);
    activateWindow();
    raise();
  }
  if (ReloadPositions()) AddLogLine(QStringLiteral("Positions Retrieved"), colour::kGreen);
  else AddLogLine(QStringLiteral("No Position"), colour::kBlack);
  ReloadPendingOrders();

  // Indexed by the account type, so the order of the texts is fixed: type 0 selects IRA and type 2
  // MARGIN. The range test below must change along with the number of entries.
  static const char* const kAccountTexts[] = {"IRA", "CASH", "MARGIN", "DAY TRADING MARGIN", "MARGIN IRA"};
  const std::int32_t accountType = manager_->Impl()->customerAccountType_;
  if (accountType >= 0 && accountType <= 4) {
    if (!accountCombo_->currentText().isEmpty()) {
      // findText gives -1 for a text the combo does not hold, which leaves the combo without a
      // selection.
      accountCombo_->setCurrentIndex(accountCombo_->findText(QString::fromLatin1(kAccountTexts[accountType])));
    } else if (greyAccountType_ != 0) {
      // A blank combo does not take over the customer's type: it stays blank, or shows CASH when
      // greyAccountType_ is set, whatever the type is.
      accountCombo_->setCurrentIndex(accountCombo_->findText(QStringLiteral("CASH")));
    }
  } else {
    accountCombo_->setCurrentIndex(-1);
    AddLogLine(QStringLiteral("CUSTOMER HAS INVALID ACCOUNT TYPE. User Must not be in va_trader."), colour::kRed);
  }
}

void CQORDDlg::OnProcessCfgSvrDbError(std::intptr_t /*eventCode*/) {
  if (customerCombo_->count() > 0) {
    customerCombo_->setEnabled(true);
    customerCombo_->setFocus(Qt::OtherFocusReason);
    activateWindow();
    raise();
  }
  AddLogLine(QStringLiteral("CfgSvr Responded With DB Error"), colour::kRed);
  // A closeout waiting for these positions is given up, as the response it depends on has failed.
  DropPendingCloseout(QStringLiteral("the positions request erred"));
  // The manager's customer and the combo's selection are cleared together, so that neither goes on
  // naming the customer whose request failed.
  if (manager_ && manager_->Impl() != nullptr) manager_->Impl()->SetCurrentCustomer("");
  customerCombo_->setCurrentIndex(-1);
}

// ---------------------------------------------------------------------------
// Texts and notices

void CQORDDlg::OnProcessAdminMsg(const std::optional<QString>& text) {
  if (!text) return;
  AddLogLine((QStringLiteral("Admn Msg: ") + *text).left(kLongestAdminLine), colour::kBlack);
}

void CQORDDlg::OnProcessStatusMsg(std::intptr_t code, const std::optional<QString>& text) {
  if (!text) return;
  // Both the code and the word must match, case included. The selection is then cleared, so a
  // customer has to be chosen again after the reconnection. With an empty combo the notice is only
  // logged.
  if (code == 100 && text->contains(QStringLiteral("Reconnected")) && customerCombo_->count() > 0) {
    customerCombo_->setEnabled(true);
    customerCombo_->setFocus(Qt::OtherFocusReason);
    activateWindow();
    raise();
    customerCombo_->setCurrentIndex(-1);
  }
  AddLogLine(QStringLiteral("Status Msg: ") + *text, colour::kBlack);
}

void CQORDDlg::OnProcessUpdate(std::intptr_t kind, const OrderEventInfo* /*info*/) {
  // Each case that breaks out of the switch sets the line and the others return, so it is not null
  // when it is logged at the end. A new case must do one or the other.
  const char* line = nullptr;
  switch (kind) {
    case 2: return;
    case 3: line = "Cancel All Update Received"; break;
    case 4:
      AddLogLine(QStringLiteral("Logoff Update Received: Not processing"), colour::kBlack);
      OnAdministratorLogoff();
      return;
    case 5: line = "Enable Trading TRUE Update Received: Not processing"; break;
    case 6: line = "Enable Trading FALSE Update Received: Not processing"; break;
    case 8: line = "BP Adjustment Update Received: Not processing"; break;
    case 10: line = "Bullet Update Received: Not processing"; break;
    default:
      AddLogLine(QStringLiteral("Unknown Update %1 Received").arg(kind), colour::kBlack);
      return;
  }
  AddLogLine(QString::fromLatin1(line), colour::kBlack);
}

// The administrator's "LO" stopped the configuration server link and
// trading until the next login: the desk logs off as on a forced logout,
// and says who did it.
void CQORDDlg::OnAdministratorLogoff() {
  if (!manager_) return;
  // The session is ended before the box comes up, so it does not stay open until someone answers.
  Logout(true);
  ui::ShowMessageBox(this, QStringLiteral("The administrator logged this desk off."), QStringLiteral("QORD"),
                     ui::MessageButtons::Ok, ui::MessageIcon::Warning);
}

void CQORDDlg::OnConnectDatabases() {
  AddLogLine(QStringLiteral("Attempting Main Database Connection..."), colour::kBrightGreen);
  if (ConnectMainDatabase()) {
    AddLogLine(QStringLiteral("Main Database Connected."), colour::kBrightGreen);
    WriteSessionLog(QStringLiteral("Connected to Main Database %1 OK").arg(mainDatabase_.server), 'D', 'B');
  } else {
    AddLogLine(QStringLiteral("Database Failed: Orders will not forward."), colour::kRed);
    // Forwarding hangs on the main database alone. This switches it off and nothing here switches
    // it on again: a good connection leaves the setting as it was, and a failure of the replicate
    // does not touch it.
    forwardTrades_ = 0;
    WriteSessionLog(QStringLiteral("Failed Connecting to Main Database %1 OK").arg(mainDatabase_.server), 'D', 'B');
  }
  AddLogLine(QStringLiteral("Attempting Replicate Database Connection..."), colour::kBrightGreen);
  if (ConnectReplicateDatabase()) {
    AddLogLine(QStringLiteral("Replicate Database Connected."), colour::kBrightGreen);
    WriteSessionLog(QStringLiteral("Connected to Replicate Database %1 OK").arg(replicateDatabase_.server), 'D', 'B');
  } else {
    AddLogLine(QStringLiteral("Replicate Database Failed."), colour::kRed);
    WriteSessionLog(QStringLiteral("Failed Connecting to Replicate Database %1 OK").arg(replicateDatabase_.server), 'D',
                    'B');
  }
  if (forwardTrades_ != 0) AddLogLine(QStringLiteral("Forwarding Orders"), colour::kBrightGreen);
  else AddLogLine(QStringLiteral("Not Forwarding Orders"), colour::kBlue);
}

void CQORDDlg::OnReloadPositions() {
  ClearPositions();
  SelectCustomer(false, true);
}

// The first figures of a customer are shown before the quotes of the
// positions come in; an option root's price changes what its sold
// contracts require.
void CQORDDlg::OnQuoteArrived() {
  // Cleared before the labels are worked out: a quote that lands during the update posts a new
  // message and is shown by the next pass. Cleared afterwards, that quote's notice would be lost.
  quoteArrivalPosted_.store(false);
  UpdateBuyingPowerLabels();
}

void CQORDDlg::OnProcessQueuedLogLines() {
  std::vector<std::pair<QString, ColorRef>> lines;
  {
    // The lock covers only the swap, so threads that queue lines do not wait for the panel to
    // draw. The lines keep their order, and a message that finds the queue already emptied adds
    // nothing.
    std::lock_guard lock(queueMutex_);
    lines.swap(queuedLogLines_);
  }
  for (const auto& [text, lineColour] : lines) AddLogLine(text, lineColour);
}

void CQORDDlg::OnQuoteServerReady() {
  if (!manager_) customerCombo_->clear();
}

void CQORDDlg::OnQuoteSymbolError(const std::optional<QString>& symbol, const std::optional<QString>& message) {
  if (!symbol || !message) return;
  // Upper case makes the two text searches below independent of how the message is written.
  const QString built = QStringLiteral("%1 %2").arg(*symbol, *message).toUpper();
  if (!manager_ || manager_->Impl() == nullptr) return;
  CKXExecutorOrderManagerImpl& impl = *manager_->Impl();
  // Named so that the bytes outlive both calls below; constData() points into this array.
  const QByteArray symbolBytes = symbol->toLocal8Bit();
  const bool unknown = !impl.IsSymbolKnown(symbolBytes.constData());
  if (unknown || built.contains(QStringLiteral("SYMBOL NOT FOUND")) || built.contains(QStringLiteral("UNKNOWN REQUEST"))) {
    impl.ManualUnadvise(symbolBytes.constData());
    SetCurrentSymbol(QString());
    CopyMembersToControls();
  } else if (*symbol == currentSymbol_) {
    RefreshQuotePanel();
  }
}
