// The main window: construction, the start steps, the log panel, the
// caption, the two timers, the keyboard filter, the minimised icon, closing
// and teardown.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstring>

#include "controls/colored_list_box.h"
#include "controls/list_ctrl_ex.h"
#include "desk/desk_icons.h"
#include "backoffice/customer_forwarding.h"
#include "backoffice/trade_log.h"
#include "desk/main_window_metrics.h"
#include "desk/qord_dlg.h"
#include "desk/window_messages.h"
#include "engine/order_manager_impl.h"
#include "links/link_factory.h"
#include "ui/combo_search.h"
#include "ui/message_box.h"
#include "ui/redraw_guard.h"
#include "ui/window_message.h"
#include "ui/window_timers.h"

namespace {

namespace colour = desk::colour;
using platform::ui::Rgb;

constexpr platform::ui::ColorRef kListSelectionBack = Rgb(193, 210, 238);

const QString kExitWithOrdersText = QStringLiteral(
    "You are about to exit with open orders.\r\nGTC Orders will remain live, all other orders will be "
    "canceled.\r\nDo you still want to exit QORD?");

// ShortcutOverride is left out on purpose: eventFilter tests it separately, for the customer
// drop-down alone.
bool IsKeyMessage(const QEvent* event) {
  return event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
}

bool IsEnter(const QKeyEvent* key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }

// Blank, ampersand, asterisk and at sign are never part of a symbol.
bool IsRefusedSymbolCharacter(const QKeyEvent* key) {
  switch (key->key()) {
    case Qt::Key_Space:
    case Qt::Key_Ampersand:
    case Qt::Key_Asterisk:
    case Qt::Key_At:
      return true;
    default:
      break;
  }
  // The key code can differ from the character a keyboard layout yields, so the text is checked
  // too. One refused character in it refuses the whole key.
  const QString text = key->text();
  return std::any_of(text.begin(), text.end(), [](QChar ch) {
    return ch == u' ' || ch == u'&' || ch == u'*' || ch == u'@';
  });
}

// The manager hands out a chain that has to go back through FreeLiveOrders, so the count is
// finished before the chain is freed. A null chain counts as 0.
int CountLiveOrders(CKXExecutorOrderManager& manager) {
  LiveOrderNode* chain = manager.GetLiveOrders();
  int count = 0;
  for (const LiveOrderNode* node = chain; node != nullptr; node = node->next) ++count;
  manager.FreeLiveOrders(chain);
  return count;
}

}  // namespace

// A null link factory selects the real one; a caller that passes its own replaces it for the whole
// window.
CQORDDlg::CQORDDlg(QString clientVersion, std::shared_ptr<ILinkFactory> links, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      clientVersion_(std::move(clientVersion)),
      linkFactory_(links ? std::move(links) : MakeRealLinkFactory()) {
  setWindowTitle(QString::fromLatin1(kCaptionVersion));
  sideNames_ = {QStringLiteral("Buy"), QStringLiteral("Sell"), QStringLiteral("Short Sell"), QStringLiteral("BO"),
                QStringLiteral("BC"),  QStringLiteral("SO"),   QStringLiteral("SC")};
  appIcon_ = desk::ApplicationIcon();
  shuttingDown_ = false;
  timers_ = new platform::ui::WindowTimers(this);
  connect(timers_, &platform::ui::WindowTimers::Expired, this, &CQORDDlg::OnTimer);
  CreateControls();
  ConnectControls();
  // Installed last: from here on eventFilter sees the events of every object in the application,
  // and it works with controls and the pop-up pointer set by the two calls above.
  qApp->installEventFilter(this);
}

// OnDestroy does its work once, so this call matters only for a window that did not already go
// through the end of DoModal.
CQORDDlg::~CQORDDlg() {
  OnDestroy();
  // The controls' owner goes last; nothing may post to the window now.
}

// The start steps, login dialog included, run before the dialog's own event loop. If PostQuit was
// called during them, exec is skipped and the result stays kIdCancel; teardown follows either way.
int CQORDDlg::DoModal() {
  OnInitDialog();
  int result = platform::ui::kIdCancel;
  if (!quitPosted_) result = exec();
  OnDestroy();
  return result;
}

// The flag stops DoModal from entering exec when the quit comes early; the queued call ends an
// exec that is already running, after the current handler has returned. It calls QDialog::done
// directly because reject does nothing here.
void CQORDDlg::PostQuit() {
  quitPosted_ = true;
  QMetaObject::invokeMethod(
      this, [this] { QDialog::done(platform::ui::kIdCancel); }, Qt::QueuedConnection);
}

void CQORDDlg::reject() {
  // Escape and every other reject path leave the window open; only a close
  // that passed its steps (closeEvent) or the quit message end it.
}

// ---------------------------------------------------------------------------
// Start

bool CQORDDlg::OnInitDialog() {
  CreateExecutionBlotter();
  ReadStartSettings();
  FillQuantityList(true);
  setWindowIcon(appIcon_);

  // The window starts with both lists, the customer box, the order form and the symbol box off.
  // DisableSessionControls later switches off only the first three.
  pendingList_->setEnabled(false);
  positionsList_->setEnabled(false);
  customerCombo_->setEnabled(false);
  EnableOrderEntry(false);
  symbolEdit_->setEnabled(false);

  AddLogLine(QStringLiteral("Control Loaded"), colour::kBlack);
  SetCaptionStatus();

  SetUpListColumns();
  RestoreWindowPlacement();
  UpdateCancelButtons();
  FillDatabaseRecords();
  if (forwardTrades_ == 0) AddLogLine(QStringLiteral("Orders will not forward(Registry 0)"), colour::kRed);
  LoadIcons();

  // The refill must not change whether the box is usable, so its enabled state is saved and put
  // back. Index -1 leaves no time in force chosen.
  const bool timeInForceEnabled = timeInForceCombo_->isEnabled();
  timeInForceCombo_->clear();
  timeInForceCombo_->addItems(StandardTimeInForceList());
  timeInForceCombo_->setCurrentIndex(-1);
  timeInForceCombo_->setEnabled(timeInForceEnabled);

  // Set before the login dialog, so that a quit during the login still makes OnDestroy save the
  // window placement.
  initDone_ = true;
  ShowLoginDialog(true);
  StartForwardingThread();
  return true;
}

// Copies the stored settings into the window's fields. OnInitDialog calls it before the steps that
// depend on them, such as the test of forwardTrades_.
void CQORDDlg::ReadStartSettings() {
  const backoffice::StartSettings settings = backoffice::ReadStartSettings();
  loginId_ = settings.loginId;
  forwardTrades_ = settings.forwardTrades;
  greyPref_ = settings.greyPref;
  greyAccountType_ = settings.greyAccountType;
  defaultMocMarket_ = settings.defaultMocMarket;
  defaultMocPref_ = settings.defaultMocPref;
  defaultIncaPref_ = settings.defaultIncaPref;
  overrideSale_ = settings.overrideSale;
  mainDatabase_.server = settings.sqlServerIp;
  mainDatabase_.databaseName = settings.sqlServerDbName;
  replicateDatabase_.server = settings.sqlServerIpReplicate;
  // Both records name the same database; only the server differs between the main and the
  // replicate one.
  replicateDatabase_.databaseName = settings.sqlServerDbName;
  for (desk::DatabaseRecord* record : {&mainDatabase_, &replicateDatabase_}) {
    record->driver = settings.databaseDriver;
    record->port = settings.databasePort;
    record->timeoutSeconds = settings.databaseTimeoutSeconds;
  }
  customerExecutorPort_ = static_cast<std::uint16_t>(settings.customerExecutorPort);
  customerExecutorTimeoutMs_ = settings.customerExecutorTimeoutMs;
}

// Gives both lists the same colours and sizes their columns from sample texts, so widths follow
// the font in use instead of fixed pixel counts.
void CQORDDlg::SetUpListColumns() {
  const platform::ui::ColorRef highlightText =
      platform::ui::FromQColor(palette().color(QPalette::Active, QPalette::HighlightedText));
  for (CListCtrlEx* list : {positionsList_, pendingList_}) {
    list->SetCellColors(1);
    list->SetDrawOptions(1, 0);
    list->SetSelectionColors(kListSelectionBack, 1, highlightText);
  }
  // The columns, each as wide as its title and the longest text it shows.
  namespace sample = desk::sample;
  const std::pair<const char*, QStringList> positionColumns[] = {
      {"Sym", {sample::kOptionSymbol}},
      {"Qty", {sample::kPositionQuantity}},
      {"Price", {sample::kPrice}},
      {"P/L", {sample::kMoney}}};
  const std::pair<const char*, QStringList> pendingColumns[] = {
      {"Client", {sample::kCustomer}}, {"Side", sample::kSides},   {"Sym", {sample::kOptionSymbol}},
      {"Qty", {sample::kQuantity}},    {"Left", {sample::kQuantity}}, {"Mkt", sample::kMarkets},
      {"Price", {sample::kPrice}},     {"Exe ID", {sample::kExecutorOrderId}}};
  // The arrays hold 4 and 8 columns. Taking them by reference to auto keeps each array's length,
  // which the range loop needs.
  auto addColumns = [](CListCtrlEx& list, const auto& columns) {
    int column = 0;
    for (const auto& [title, texts] : columns) {
      const QString titleText = QString::fromLatin1(title);
      list.InsertColumn(column++, titleText, desk::ListColumnWidth(list, titleText, texts));
    }
    list.setMinimumWidth(desk::ListWidthForColumns(list));
    // A wider list gives its extra room to its last column.
    list.horizontalHeader()->setStretchLastSection(true);
  };
  addColumns(*positionsList_, positionColumns);
  addColumns(*pendingList_, pendingColumns);
  // Room for the header, five rows and the frame at top and bottom. With a header of 24, rows of
  // 18 and a frame of 1 that is 24 + 90 + 2 = 116 pixels; the pending list below reserves four
  // rows, which gives 98.
  positionsList_->setMinimumHeight(positionsList_->horizontalHeader()->sizeHint().height() +
                                   5 * positionsList_->RowHeight() + 2 * positionsList_->frameWidth());
  pendingList_->setMinimumHeight(pendingList_->horizontalHeader()->sizeHint().height() +
                                 4 * pendingList_->RowHeight() + 2 * pendingList_->frameWidth());
}

// The three pixmaps have to be loaded before RedrawQuoteLight, which copies one of them onto the
// label.
void CQORDDlg::LoadIcons() {
  greenLight_ = desk::GreenLightIcon();
  redLight_ = desk::RedLightIcon();
  blankLight_ = desk::BlankLightIcon();
  RedrawQuoteLight();
}

// The combo boxes use activated, which Qt emits for a user's choice but not for setCurrentIndex.
// Code that changes a selection itself therefore has to call the matching handler too, as
// FilterCustomerComboKey does.
void CQORDDlg::ConnectControls() {
  connect(refreshButton_, &QPushButton::clicked, this, [this] { OnRefresh(); });
  connect(closeoutButton_, &QPushButton::clicked, this, [this] { OnCloseoutPositions(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { OnCancelOrder(); });
  connect(cancelAllButton_, &QPushButton::clicked, this, [this] { OnCancelAllOrders(); });
  connect(sendOrderButton_, &QPushButton::clicked, this, [this] { OnSendOrder(); });
  connect(deskReportCheck_, &QCheckBox::clicked, this, [this] { OnDeskReportNeeded(); });
  connect(customerCombo_, &QComboBox::activated, this, [this] { OnCustomerSelChange(); });
  connect(orderTypeCombo_, &QComboBox::activated, this, [this] { OnOrderTypeChanged(); });
  connect(sideCombo_, &QComboBox::activated, this, [this] { OnSideChanged(); });
  connect(marketCombo_, &QComboBox::activated, this, [this] { OnMarketSelChange(); });
  connect(positionsList_, &QAbstractItemView::clicked, this, [this] { OnPositionsClicked(); });
  connect(pendingList_, &QAbstractItemView::clicked, this, [this] { OnPendingOrdersClicked(); });
  // The focus changes of the symbol, quantity and side boxes and the
  // customer box's drop-down reach the window through its application-wide
  // event filter (eventFilter).
  customerPopup_ = customerCombo_->view()->window();
}

// ---------------------------------------------------------------------------
// Log panel and caption

void CQORDDlg::AddLogLine(const QString& text, ColorRef colour) {
  // The limit is unsigned. Without the clamp 4294967295 would turn into -1, and even an empty
  // panel would count as over the limit in the loop below.
  const int maximum = static_cast<int>(std::min<std::uint32_t>(viewSettings_.maxLogLines, INT_MAX));
  if (logPanel_->GetCount() > maximum) {
    platform::ui::ScopedRedrawOff redrawOff(*logPanel_);
    while (logPanel_->GetCount() > maximum) logPanel_->DeleteString(0);
  }
  const int line = logPanel_->AddLine(text, colour, colour::kWhite);
  // Scrolls to the newest line, even if the user had scrolled back.
  logPanel_->SetTopIndex(line);
  WriteSessionLog(text, 'D', 'D');
}

// Before the manager exists, and after it is deleted, a line reaches the log panel but no session
// log.
void CQORDDlg::WriteSessionLog(const QString& text, char category, char level) const {
  if (!manager_ || manager_->Impl() == nullptr) return;
  const QByteArray bytes = text.toUtf8();
  manager_->Impl()->WriteLog(bytes.constData(), category, level);
}

// No value gives the bare caption, while an empty string still gives a pair of brackets. The title
// is replaced as a whole, so a suffix from AppendDemoExecutorCaption is lost and has to be added
// again.
void CQORDDlg::SetCaptionStatus(const std::optional<QString>& text) {
  QString caption = QString::fromLatin1(kCaptionVersion);
  if (text) caption += QStringLiteral(" [") + *text + QStringLiteral("]");
  setWindowTitle(caption);
  AddLogLine(caption, colour::kNavy);
}

// Needs a manager with an implementation, since neither pointer is tested. It extends the present
// title, so it belongs after SetCaptionStatus; for any other address both title and flag stay as
// they are.
void CQORDDlg::AppendDemoExecutorCaption() {
  const char* address = manager_->Impl()->executorAddress_;
  const char* suffix = nullptr;
  if (std::strcmp(address, kDemoExecutorAddress) == 0) suffix = " (Demo Executor)";
  else if (std::strcmp(address, "127.0.0.1") == 0) suffix = " (Local Executor)";
  if (suffix == nullptr) return;
  setWindowTitle(windowTitle() + QString::fromLatin1(suffix));
  demoOrLocalExecutor_ = true;
}

// Widgets may be used only on the window's own thread, so the line is parked under the lock and a
// message asks the window to fetch it. The lock is released before the message is posted, so the
// receiver does not have to wait for this caller.
void CQORDDlg::QueueLogLine(const QString& text, ColorRef colour) {
  {
    std::lock_guard lock(queueMutex_);
    queuedLogLines_.emplace_back(text, colour);
  }
  platform::ui::PostWindowMessage(this, desk::wm::kQueuedLogLines);
}

// Any state other than green or red shows the blank light. The drawn state is recorded beside the
// wanted one, so the two can be compared later.
void CQORDDlg::RedrawQuoteLight() {
  const QPixmap* light = &blankLight_;
  if (quoteLightState_ == desk::kLightGreen) light = &greenLight_;
  else if (quoteLightState_ == desk::kLightRed) light = &redLight_;
  quoteLight_->setPixmap(*light);
  quoteLightDrawnState_ = quoteLightState_;
}

// The tests run left to right, so a missing manager or implementation reads as not connected
// instead of being dereferenced.
bool CQORDDlg::IsConnected() const { return manager_ && manager_->Impl() && manager_->Impl()->IsConfigServerUp(); }

// ---------------------------------------------------------------------------
// Timers

bool CQORDDlg::TimerRunning(int id) const { return timers_->IsRunning(id); }
int CQORDDlg::TimerPeriod(int id) const { return timers_->PeriodMs(id); }

void CQORDDlg::KillSessionTimers() {
  timers_->Stop(desk::timer::kQuotePanel);
  timers_->Stop(desk::timer::kAutoRefresh);
}

void CQORDDlg::OnTimer(int id) {
  if (id == desk::timer::kQuotePanel) {
    RefreshQuotePanel();
    RefreshPnl();
    MarkUnacknowledgedOrders();
  } else if (id == desk::timer::kAutoRefresh) {
    OnAutoRefreshTimer();
  }
}

// A minimised window or an open customer list skips the refresh without touching
// executionsSinceRefresh_, so the count survives for a later tick. Otherwise one is taken off per
// refresh: a count of 2 drops to 1 and schedules another run, while a count of 0 schedules
// nothing.
void CQORDDlg::OnAutoRefreshTimer() {
  if (isMinimized()) {
    AddLogLine(QStringLiteral("AutoRefresh Positions Blocked - window minimized"), colour::kMaroon);
    return;
  }
  if (customerDropDownOpen_) {
    AddLogLine(QStringLiteral("AutoRefresh Positions Blocked"), colour::kMaroon);
    return;
  }
  AddLogLine(QStringLiteral("AutoRefresh Positions"), colour::kGreen);
  SelectCustomer(false, true);
  if (executionsSinceRefresh_ > 0) {
    --executionsSinceRefresh_;
    ScheduleAutoRefresh();
  }
}

// ---------------------------------------------------------------------------
// Keyboard filter

bool CQORDDlg::eventFilter(QObject* watched, QEvent* event) {
  // This comes first because the drop-down is a window of its own: its keys would fail the window
  // test further down. ShortcutOverride also arrives as a QKeyEvent, so the cast holds for all
  // three types.
  if ((IsKeyMessage(event) || event->type() == QEvent::ShortcutOverride) &&
      ForwardCustomerDropDownKey(watched, static_cast<QKeyEvent*>(event))) {
    return true;
  }
  if (IsKeyMessage(event)) {
    // Each key message once: as its first receiver, the focus widget (or
    // the window itself when nothing has the focus), gets it.
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* focus = focusWidget();
    const bool firstReceiver = focus != nullptr ? widget == focus : widget == this;
    // The filter covers the whole application, so the window test keeps keys typed in message
    // boxes and other dialogs out of this window's rules.
    if (widget != nullptr && firstReceiver && widget->window() == this) {
      return PreTranslateKey(watched, static_cast<QKeyEvent*>(event));
    }
    return false;
  }
  if (event->type() == QEvent::FocusOut) {
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    // A focus moving into the box's own pop-up is not a loss.
    if (reason != Qt::PopupFocusReason) {
      if (watched == symbolEdit_) OnSymbolKillFocus();
      else if (watched == quantityCombo_) OnQuantityKillFocus();
      else if (watched == sideCombo_) OnSideChanged();
    }
    // The handlers above only react to the loss; returning false lets the box process its own
    // focus event.
    return false;
  }
  if (watched == customerPopup_ && customerPopup_ != nullptr) {
    if (event->type() == QEvent::Show) OnCustomerDropDown();
    else if (event->type() == QEvent::Hide) OnCustomerCloseUp();
  }
  return QDialog::eventFilter(watched, event);
}

// Returning true swallows the key. The order decides the outcome: Escape is handled before the two
// edit boxes get a say, and Enter is swallowed for every other control, so it cannot press a
// button.
bool CQORDDlg::PreTranslateKey(QObject* receiver, QKeyEvent* event) {
  const bool keyDown = event->type() == QEvent::KeyPress;
  const bool symbolFocus = focusWidget() == symbolEdit_;
  // Any key in the symbol box, even a release, drops the selected position, so a typed symbol and
  // a selected row do not stand side by side.
  if (symbolFocus) {
    const int selected = positionsList_->GetFirstSelectedRow();
    if (selected >= 0) positionsList_->SetRowSelected(selected, false);
  }
  if (event->key() == Qt::Key_Escape) {
    if (keyDown && IsCustomerComboEdit(receiver)) customerCombo_->hidePopup();
    return true;
  }
  if (symbolFocus) return FilterSymbolEditKey(event);
  if (IsCustomerComboEdit(receiver)) return FilterCustomerComboKey(event);
  return IsEnter(event);
}

// The customer box's drop-down opens on the first key typed into the box
// and takes the keyboard; the keys that edit text (and Enter, which looks
// the typed id up) still belong to the box's text, so they go on to it.
// The arrow and page keys and Escape stay with the list.
bool CQORDDlg::ForwardCustomerDropDownKey(QObject* receiver, QKeyEvent* event) {
  // Only keys sent to the list itself while it is showing are passed on; the rest take the
  // ordinary route through eventFilter.
  if (customerPopup_ == nullptr || receiver != customerCombo_->view() || !customerPopup_->isVisible()) return false;
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
      return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
      break;
    default:
      // Keys that yield no text, such as Shift or a function key, have nothing to add to the box
      // and stay with the list.
      if (event->text().isEmpty()) return false;
      break;
  }
  if (event->type() == QEvent::ShortcutOverride) {
    // The drop-down would take Enter as a choice of its highlighted item
    // here, before the key itself arrives.
    event->accept();
    // An accepted override makes Qt deliver the key as an ordinary press, which comes back to this
    // method and is copied below.
    return true;
  }
  // The original event is still on its way to the list, so the line edit gets a copy. sendEvent
  // returns after delivery, so a copy on the stack lives long enough.
  QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                 static_cast<quint16>(event->count()));
  QCoreApplication::sendEvent(customerCombo_->lineEdit(), &copy);
  return true;
}

// Keys may be addressed to the box or to the line edit inside it, so both count.
bool CQORDDlg::IsCustomerComboEdit(QObject* receiver) const {
  return receiver == customerCombo_ || receiver == customerCombo_->lineEdit();
}

// Both press and release of a refused key are swallowed, but only the press is logged, so one
// stroke gives one line. Enter likewise acts on the press alone.
bool CQORDDlg::FilterSymbolEditKey(QKeyEvent* event) {
  const bool keyDown = event->type() == QEvent::KeyPress;
  if (IsRefusedSymbolCharacter(event)) {
    if (keyDown) AddLogLine(QStringLiteral("Invalid Character"), colour::kBlack);
    return true;
  }
  if (!IsEnter(event)) return false;
  if (!keyDown) return true;
  if (IsConnected()) {
    const QString text = symbolEdit_->text();
    FillQuantityList(false);
    const QString symbol = text.trimmed();
    // Blank text leaves the current symbol alone, yet the quantity list is still refilled, with an
    // empty symbol.
    if (!symbol.isEmpty()) SetCurrentSymbol(symbol);
    FillQuantityList(true, symbol);
  } else {
    // Without a connection Enter clears the current symbol instead of keeping the one typed.
    SetCurrentSymbol(QString());
    AddLogLine(QStringLiteral("Not Connected"), colour::kBlack);
  }
  return true;
}

bool CQORDDlg::FilterCustomerComboKey(QKeyEvent* event) {
  const bool keyDown = event->type() == QEvent::KeyPress;
  if (!IsEnter(event)) {
    // Opening the list does not consume the key: false is returned and the character still lands
    // in the box. Later characters come in through ForwardCustomerDropDownKey, as the list then
    // has the keyboard.
    if (keyDown && !customerDropDownOpen_ && !event->text().isEmpty()) customerCombo_->showPopup();
    return false;
  }
  if (!keyDown) return true;
  customerCombo_->hidePopup();
  const QString typed = customerCombo_->currentText();
  // A negative result means no entry matched. The box then goes back to currentCustomer_, so it
  // does not keep showing an id that is not selected.
  const int found = platform::ui::FindPrefixNoCase(*customerCombo_, typed);
  if (found < 0) {
    platform::ui::ShowMessageBox(this, QStringLiteral("Trader id not found!"), typed);
    customerCombo_->setEditText(currentCustomer_);
    return true;
  }
  customerCombo_->setCurrentIndex(found);
  // setCurrentIndex does not emit activated, so the customer has to be selected by an explicit
  // call.
  SelectCustomer(true, true);
  return true;
}

// ---------------------------------------------------------------------------
// Window messages and painting

bool CQORDDlg::event(QEvent* event) {
  if (platform::ui::WindowMessageEvent* message = platform::ui::AsWindowMessage(event)) {
    OnWindowMessage(*message);
    return true;
  }
  return QDialog::event(event);
}

// A minimised window shows only the icon, centred: at 160 by 100 the 32 pixel square starts at
// (160 - 32) / 2 = 64 across and (100 - 32) / 2 = 34 down.
void CQORDDlg::paintEvent(QPaintEvent* event) {
  if (!isMinimized()) {
    QDialog::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.eraseRect(rect());
  const QSize size(32, 32);
  const QRect place(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  appIcon_.paint(&painter, place);
}

// ---------------------------------------------------------------------------
// Closing and teardown

void CQORDDlg::closeEvent(QCloseEvent* event) {
  if (EngineWaitRunning()) {
    // The login (or password change) finishes first; the close follows.
    closePending_ = true;
    event->ignore();
    return;
  }
  if (!OnClose()) {
    event->ignore();
    return;
  }
  event->accept();
  // The dialog is ended directly, because the usual way from a close to reject leads nowhere in
  // this class.
  QDialog::done(platform::ui::kIdCancel);
}

// The question comes before any step that changes something, so answering No leaves the session as
// it was. Without a manager there is nothing to ask or disconnect, and the remaining steps run at
// once.
bool CQORDDlg::OnClose() {
  if (manager_) {
    if (CountLiveOrders(*manager_) > 0) {
      const int answer = platform::ui::ShowMessageBox(this, kExitWithOrdersText, QStringLiteral("Confirm Exit"),
                                                      platform::ui::MessageButtons::YesNo,
                                                      platform::ui::MessageIcon::Question);
      if (answer != platform::ui::kIdYes) return false;
    }
    manager_->Impl()->DisconnectExecutor();
  }
  FreePositionRecords();
  DisconnectDatabases();
  StopForwardingThread();
  return true;
}

// Runs once, from DoModal or from the destructor, whichever comes first. Settings are saved while
// the controls and manager are still there, then the threads are stopped, and only then is the
// manager deleted.
void CQORDDlg::OnDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  if (initDone_) SaveWindowPlacement();
  DeleteTradeLog();
  // User settings and order defaults are written only if a manager exists; a window closed without
  // one leaves the stored values alone.
  if (manager_) {
    backoffice::SaveUserSettingsOnDestroy(loginId_, customerCombo_->currentText(), viewSettings_);
    SaveOrderEntryDefaults(orderEntryDefaults_, UserKeyPath());
  }
  shuttingDown_ = true;
  // A window that goes without its close steps stops the forwarding
  // thread here, while the lock and the manager it reports to still exist.
  StopForwardingThread();
  JoinLoginWait();
  if (manager_) {
    // The timers stop first, so no later tick starts work for a session whose manager is gone.
    KillSessionTimers();
    DeleteOrderManager();
  }
  heldMessages_.clear();
  DeleteExecutionBlotter();
  qApp->removeEventFilter(this);
}

// A login wait may still be using the manager, so it is joined first. The plain pointers are
// cleared before the reset, so none is left pointing at a destroyed manager.
void CQORDDlg::DeleteOrderManager() {
  JoinLoginWait();
  mainDatabase_.orderManager = nullptr;
  replicateDatabase_.orderManager = nullptr;
  {
    // The forwarding thread writes into this manager's session log only
    // under the lock.
    std::lock_guard lock(queueMutex_);
    callbackManager_ = nullptr;
  }
  // Done after the lock is released, so threads that queue log lines are not held up while the
  // manager is torn down.
  manager_.reset();
}

void CQORDDlg::DisableSessionControls() {
  pendingList_->setEnabled(false);
  positionsList_->setEnabled(false);
  customerCombo_->setEnabled(false);
}
