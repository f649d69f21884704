#pragma once
// CQORDDlg: the broker's main window. One modal dialog holding every
// control of the desk; its handlers and routines are split by
// responsibility over several files:
//
//   main_window.cpp          construction, OnInitDialog, layout, log panel,
//                            caption, timers, keyboard filter, icon, close and
//                            teardown
//   main_window_layout.cpp   the controls and their layout, sized from the
//                            font (the samples: main_window_metrics.h)
//   context_menu.cpp         the context menu and its commands' dispatch
//                            (its content: context_menu_items.cpp)
//   clipboard_commands.cpp   the log panel's commands, copying the pending
//                            orders, the clipboard
//   about_command.cpp        the About command and the find customer dialog
//   window_placement.cpp     the window's size and place, the lists'
//                            column widths, saved and restored
//   login_session.cpp        login dialog, StartSession, ContinueLogin, login
//                            results, password expiry and change, logout,
//                            ResetSession
//   engine_events.cpp        MyOrderCallback and the handlers of the engine's
//                            window messages
//   positions_view.cpp       positions and pending orders lists, buying power
//                            labels, cancel and refresh commands
//   customer_quote_panel.cpp customer selection, symbol and quote panel
//   order_entry_support.cpp  order form lists, defaults and field enabling
//   order_entry.cpp          "Send Order": the form checks, the order's
//                            fields, the desk's short sale, buying power and
//                            confirmation steps, SendOrder
//   closeout.cpp             "Closeout Positions" and its confirmation
//   execution_blotter.cpp    the execution blotter, the day's trade log and
//                            its replay at login, broker assist fees
//   databases.cpp            the main and replicate databases, each call
//                            off the UI thread
//   forwarding.cpp           the forwarding thread and each execution's line
//                            to its customer's executor
//
// Threads: everything here runs on the UI thread except MyOrderCallback
// (on the engine's threads; it only copies and posts) and QueueLogLine
// (the forwarding thread). The order manager is entered from the UI thread
// and its own threads; the window never waits on the UI thread for an
// engine thread except while a blocking engine call runs off the UI thread
// (see "engine waits" below).
#include <QDialog>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backoffice/database.h"
#include "backoffice/settings_table.h"
#include "desk/context_menu_items.h"
#include "desk/database_call_lane.h"
#include "desk/desk_ids.h"
#include "dialogs/execution_blotter_dlg.h"
#include "dialogs/order_entry_defaults.h"
#include "engine/order.h"
#include "engine/order_event.h"
#include "engine/order_manager.h"
#include "engine/positions.h"
#include "ui/color_ref.h"

class CColoredListBox;
class CExecutionBlotterDlg;
class CListCtrlEx;
class ILinkFactory;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct PendingOrderRecord;

namespace backoffice {
class CustomerExecutorForwarder;
class TradeLogFile;
}  // namespace backoffice

namespace platform::ui {
class WindowMessageEvent;
class WindowTimers;
}  // namespace platform::ui

namespace desk {

// What the engine's callback hands to the UI thread with a window message.
// The event owns it; whatever the handler leaves is freed with the event.
struct EngineEventPayload {
  // Kinds 1 and 11: the window's own copy of the order. Its log owner is
  // null while it travels; the handler points it at the order manager of
  // the session that made it, while that session is still current.
  std::unique_ptr<CKXAutoTradingOrder> order;
  // Kinds 1, 11 and every kind of WM_USER+4050: a copy of the event record.
  std::unique_ptr<OrderEventInfo> info;
  // The message text (kind 50: the symbol), when the callback had one.
  std::optional<QString> text;
  // Kind 50 only: the quote server's message, when it had one.
  std::optional<QString> secondText;
  // The session whose order manager raised the event.
  std::uint64_t session = 0;
};

// A window message kept back while an engine wait runs, handled later in
// posting order.
struct HeldWindowMessage {
  unsigned message = 0;
  std::intptr_t wParam = 0;
  std::intptr_t lParam = 0;
  std::unique_ptr<EngineEventPayload> payload;
};

// One database: where it is (from the settings), the order manager that
// logs for it (null outside a session) and its ODBC record, which takes
// these values and the database login each time it is opened. The record
// is used by the lane's calls only, one at a time.
struct DatabaseRecord {
  QString name;  // "Main" or "Replicate"
  QString server;
  QString databaseName;
  QString driver;
  std::uint32_t port = 0;
  std::uint32_t timeoutSeconds = 5;
  CKXExecutorOrderManager* orderManager = nullptr;
  backoffice::CDBConnection connection;
  DatabaseCallLane calls;
};

}  // namespace desk

class CQORDDlg : public QDialog, private ExecutionBlotterOwner {
  Q_OBJECT

 public:
  using ColorRef = platform::ui::ColorRef;

  // The caption's fixed version text.
  static constexpr const char* kCaptionVersion = "2.1.29.0";
  // The demo executor's address, with which the executor address is
  // compared for " (Demo Executor)".
  static constexpr const char* kDemoExecutorAddress = "10.0.0.250";

  // clientVersion: the text appended to the product name's version (" 2.1.28").
  // links: the factory the session's order manager makes its links with
  // (the real one unless a test gives another).
  explicit CQORDDlg(QString clientVersion, std::shared_ptr<ILinkFactory> links = nullptr,
                    QWidget* parent = nullptr);
  ~CQORDDlg() override;
  CQORDDlg(const CQORDDlg&) = delete;
  CQORDDlg& operator=(const CQORDDlg&) = delete;

  // Shows the window, runs OnInitDialog and the modal loop; the id of the
  // closing button (2 when the program was told to quit).
  int DoModal();

  // ---------------------------------------------------------------------
  // Application start and main window (main_window.cpp)

  // The start steps: settings, controls, login dialog, forwarding thread.
  bool OnInitDialog();
  // Appends a line to the log panel in its colour (at most the maximum log
  // lines plus one stay) and writes it to the session log ('D','D').
  void AddLogLine(const QString& text, ColorRef colour);
  // "2.1.29.0" or "2.1.29.0 [text]"; logs the caption in navy.
  void SetCaptionStatus(const std::optional<QString>& text = std::nullopt);
  // Thread-safe: queues a line for the UI thread (WM_USER+4053).
  void QueueLogLine(const QString& text, ColorRef colour);
  // The program is to end: the modal loop ends without the close steps.
  void PostQuit();
  bool QuitPosted() const { return quitPosted_; }
  // Timer expiry (5345, 5346).
  void OnTimer(int id);
  // The keyboard filter: true when the key message is swallowed.
  bool PreTranslateKey(QObject* receiver, QKeyEvent* event);
  // WM_CLOSE: false when the window stays open.
  bool OnClose();
  // WM_DESTROY: saves the per-user settings and deletes the order manager.
  void OnDestroy();
  // Writes a line to the session log when there is an order manager.
  void WriteSessionLog(const QString& text, char category, char level) const;
  // Draws the quote light in the state of quoteLightState_.
  void RedrawQuoteLight();

  // ---------------------------------------------------------------------
  // Login and session (login_session.cpp)

  bool ShowLoginDialog(bool quitOnCancel);
  int StartSession(const QString& loginId, const QString& password, bool selectLastCustomer, bool aboutAsDialog);
  // WM_USER+2111, and after a forced password change. Starts the
  // configuration server login off the UI thread; OnLoginWaitDone continues.
  void ContinueLogin();
  void OnLoginWaitDone(int loggedIn);
  void OnProcessLoginResult(std::intptr_t code, const std::optional<QString>& text);
  void OnProcessPasswordExpiry(std::intptr_t days);
  // 1 when the password was changed, else 0.
  int ChangePassword(const std::optional<QString>& text, bool preFillOldPassword);
  void Logout(bool forced);
  void ResetSession();
  // Commands: "Login...", "Logout", "Change Admin Password...".
  void OnLoginCommand();
  void OnLogoutCommand();
  void OnChangeAdminPassword();
  // Whether the configuration server login (or a password change) is
  // running off the UI thread.
  bool EngineWaitRunning() const { return engineWaits_ > 0; }
  bool LoginWaitRunning() const { return loginWait_.joinable(); }

  // ---------------------------------------------------------------------
  // Server and order events on the UI thread (engine_events.cpp)

  // The order manager's client callback: copies, posts, returns.
  static void MyOrderCallback(std::uint32_t kind, void* cookie, CKXExecutorOrderManager* manager,
                              CKXAutoTradingOrder* order, OrderEventInfo* info);
  // Every window message comes here, held while an engine wait runs.
  void OnWindowMessage(platform::ui::WindowMessageEvent& message);
  void DispatchWindowMessage(desk::HeldWindowMessage& message);
  void OnProcessOrderFromCallback(desk::EngineEventPayload* payload);
  void OnProcessSocketLost(std::intptr_t linkNumber);
  void OnProcessCfgSvrInitDone();
  void OnProcessCfgSvrRespDoneMsg(std::intptr_t responseType);
  void OnProcessCfgSvrDbError(std::intptr_t eventCode);
  void OnProcessAdminMsg(const std::optional<QString>& text);
  void OnProcessStatusMsg(std::intptr_t code, const std::optional<QString>& text);
  void OnProcessUpdate(std::intptr_t kind, const OrderEventInfo* info);
  void OnAdministratorLogoff();
  void OnConnectDatabases();
  void OnReloadPositions();
  void OnProcessQueuedLogLines();
  void OnQuoteArrived();
  void OnQuoteServerReady();
  void OnQuoteSymbolError(const std::optional<QString>& symbol, const std::optional<QString>& message);
  // The cancellation notice of an order the desk did not cancel, shown with
  // fields copied before the dialog runs.
  void ShowCancelNotice(const CKXAutoTradingOrder& order);

  // ---------------------------------------------------------------------
  // Positions and pending orders (positions_view.cpp)
  // ---- built by the positions and quote panel engineer ----

  bool ReloadPositions();
  void ClearPositions();
  // Frees the records held by the positions rows and clears their item data.
  void FreePositionRecords();
  int FindPositionRow(const char* symbol) const;
  void ApplyExecutionToPositions(const CKXAutoTradingOrder& order, const OrderEventInfo& event);
  void RefreshPnl();
  // Marks the pending orders the executor has not acknowledged in time.
  void MarkUnacknowledgedOrders();
  void UpdateBuyingPowerLabels();
  void AddPendingOrderRow(CKXAutoTradingOrder* order);
  void AddBlotterOrderRow(const PendingOrderRecord& record);
  void ReloadPendingOrders();
  // shown: the callback's copy of the order (the fields to show and the
  // cancel notice); the row's own order (its item data, owned by the order
  // manager) is the one taken off the live list.
  void UpdatePendingOrderRow(int row, const CKXAutoTradingOrder& shown, const OrderEventInfo& event);
  void UpdateCancelButtons();
  void ScheduleAutoRefresh();
  // Commands and notifications.
  void OnCancelOrder();        // 1019
  void OnCancelAllOrders();    // 1020
  void OnRefreshPositionsNow();  // 32784
  void OnShowOvernights();     // 32770
  void OnPnlDecimals();        // 32775
  void OnAutoRefreshMode(int command);  // 32802..32806
  void OnPositionsClicked();
  void OnPendingOrdersClicked();

  // ---------------------------------------------------------------------
  // Customer selection, quote panel and order defaults
  // (customer_quote_panel.cpp, order_entry_support.cpp)
  // ---- built by the positions and quote panel engineer ----

  void ReloadCustomers();
  void SelectCustomer(bool changed, bool requestPositions);
  // Alias of SelectCustomer(true, true) for the places that switch customer.
  void ChangeCustomer() { SelectCustomer(true, true); }
  void SetCurrentSymbol(const QString& symbol);
  void RefreshQuotePanel();
  void UpdateOrderEntryCaption(const std::optional<QString>& symbol = std::nullopt);
  void FillMarketList(const QString& symbol, const PositionSummary* position);
  void OnOrderTypeChanged();
  void OnSideChanged();
  void EnableOrderEntry(bool on);
  void ApplyOrderDefaults(const QString& symbol, const PositionSummary* position);
  void ApplyPriceDefaults();
  void FillQuantityList(bool fill, const std::optional<QString>& symbol = std::nullopt);
  void FillOrderFormFromPosition(const PositionSummary* position);
  // Notifications and commands.
  void OnCustomerSelChange();
  void OnCustomerDropDown();
  void OnCustomerCloseUp();
  void OnRefresh();               // 1069
  void OnSymbolKillFocus();
  void OnQuantityKillFocus();
  void OnMarketSelChange();
  void OnConfigureOrderEntry();   // 32777
  void OnGoToCustomer();          // 32790
  // "IOC", "10 Secs", "1 Minute", "1 Hour", "Day".
  static QStringList StandardTimeInForceList();
  // Order form pieces of order entry that the form defaults use.
  // The order type code of a type text (0 market ... 10 GTC stop limit,
  // 11 unknown).
  static int OrderTypeCode(const QString& typeText);
  // The "Desk Report Needed" check box handler.
  void OnDeskReportNeeded();
  // Sets the received date to today and the time to "00:00:00".
  void ResetReceivedDateTime();
  // The form's data exchange. Controls to members takes every field's text;
  // members to controls puts back the typed fields (price, stop price,
  // quantity, visible): the lists keep the selection the routines made.
  void CopyControlsToMembers();
  void CopyMembersToControls();

  // ---------------------------------------------------------------------
  // Order entry (order_entry.cpp) and the closeout (closeout.cpp)

  // The "Send Order" button.
  void OnSendOrder();
  // The shares of a symbol the current customer may still sell short;
  // -1 when no limit is known.
  std::int64_t ApprovedShortShares(const QString& symbol);
  // The customer's short position size limit of a symbol, from the limits
  // the back office loaded at the customer's selection; none when the
  // symbol has none (or none were loaded).
  std::optional<std::int32_t> ShortPositionSizeLimit(const QString& symbol) const;
  // The "Closeout Positions" button and its confirmation, run when the
  // positions response arrives with the closeout pending.
  void OnCloseoutPositions();
  void ConfirmCloseoutPositions();
  // Whether a configuration server response opens the pending closeout.
  bool CloseoutDueAfter(std::intptr_t responseType) const;
  // The closeout waits for a positions response no more (the request
  // failed or erred, the customer or the session changed).
  void DropPendingCloseout(const QString& reason);
  bool CloseoutPending() const { return closeoutPending_; }
  bool CloseoutRunning() const { return closeoutRunning_; }

  // ---------------------------------------------------------------------
  // Back office: the execution blotter and the day's trade log
  // (execution_blotter.cpp), the databases (databases.cpp), the forwarding
  // of executions (forwarding.cpp).

  // Execution blotter and trade log file.
  void CreateExecutionBlotter();          // OnInitDialog step 1
  void DeleteExecutionBlotter();          // destruction step 5
  void ClearExecutionBlotter();           // ResetSession step 1
  void GiveExecutionBlotterLoginId();     // ContinueLogin step 5.3
  void ShowExecutionBlotter();            // 32789
  void OpenTradeLogAndReplay();           // ContinueLogin step 5.2
  void DeleteTradeLog();                  // destruction step 1
  void WriteExecutionToTradeLog(const CKXAutoTradingOrder& order, const OrderEventInfo& event);
  void AddExecutionToBlotter(const CKXAutoTradingOrder& order, const OrderEventInfo& event);
  // Database access.
  void FillDatabaseRecords();             // OnInitDialog step 10
  bool ConnectMainDatabase();             // false: not connected
  bool ConnectReplicateDatabase();
  void DisconnectDatabases();             // close step 3
  // The customer's executor address; empty when unknown.
  QString LookUpCustomerExecutor(const QString& customer);
  // The customer's short position size limits; false (and no limits) when
  // they could not be read to the end.
  bool LoadShortPositionSizeLimits(const QString& customer, backoffice::ShortPositionLimits& limits);
  // Forwarding of executions to the customer's executor.
  void StartForwardingThread();           // OnInitDialog step 15
  void StopForwardingThread();            // close step 4
  void ForwardExecution(const CKXAutoTradingOrder& order, const OrderEventInfo& event);

  // ---------------------------------------------------------------------
  // Menus, log panel and clipboard (context_menu.cpp,
  // clipboard_commands.cpp, about_command.cpp)

  // WM_CONTEXTMENU: the window under the click and the screen point
  // ((-1, -1) from the keyboard). Builds the menu, shows it, dispatches.
  void OnContextMenuAt(QWidget* clicked, const QPoint& globalPos);
  desk::ContextMenuState ContextMenuStateAt(QWidget* clicked, const QPoint& globalPos) const;
  void OnMenuCommand(int command);
  void OnAbout();                         // 16
  // "QORD Ver", the session's login id and servers, then the About lines.
  QStringList AboutCommandLines() const;
  // The find customer dialog: the entered id, or nothing when cancelled.
  std::optional<QString> RunFindCustomerDialog();
  void OnClearLog();                      // 32801
  void OnCopySelectedLogLine();           // 32811
  void OnCopyLog();                       // 32812
  void OnCopyPendingOrders();             // 32813
  bool CopyToClipboard(const QString& text);

  // ---------------------------------------------------------------------
  // For tests and the scripted smoke run: the controls and the state.

  // The window's template size in this font, grown to what its controls
  // need: the size of a first start.
  QSize DefaultWindowSize() const;

  CKXExecutorOrderManager* Manager() const { return manager_.get(); }
  // An order manager exists and its configuration server is up.
  bool IsConnected() const;
  int ClientsState() const { return clientsState_; }
  const QString& CurrentCustomer() const { return currentCustomer_; }
  const QString& CurrentSymbol() const { return currentSymbol_; }
  const QString& LoginId() const { return loginId_; }
  const QStringList& AboutLines() const { return aboutLines_; }
  const QStringList& EquityDestinations() const { return equityDestinations_; }
  const QStringList& OptionDestinations() const { return optionDestinations_; }
  const backoffice::UserViewSettings& ViewSettings() const { return viewSettings_; }
  int QuoteLightState() const { return quoteLightState_; }
  bool DemoOrLocalExecutor() const { return demoOrLocalExecutor_; }
  bool TimerRunning(int id) const;
  int TimerPeriod(int id) const;
  CColoredListBox* LogPanel() const { return logPanel_; }
  CListCtrlEx* PositionsList() const { return positionsList_; }
  CListCtrlEx* PendingOrdersList() const { return pendingList_; }
  QComboBox* CustomerCombo() const { return customerCombo_; }
  QLineEdit* SymbolEdit() const { return symbolEdit_; }
  CExecutionBlotterDlg* ExecutionBlotter() const { return blotter_; }
  // Executions are forwarded (the main database is open), and how many
  // lines reached a customer's executor.
  bool ForwardsExecutions() const { return forwardTrades_ != 0; }
  std::uint64_t ForwardedExecutions() const;
  const backoffice::TradeLogFile* TradeLog() const { return tradeLog_.get(); }
  // Puts in the short position size limits (symbol -> shares) as the back
  // office's load at a customer's selection does.
  void SetShortPositionSizeLimits(std::map<std::string, std::int32_t> limits) {
    shortPositionLimits_ = std::move(limits);
  }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Escape and the close paths never end the dialog on their own.
  void reject() override;

 private:
  // ---- construction and layout (main_window.cpp, main_window_layout.cpp)
  void CreateControls();
  void CreateOrderEntryControls();
  // ---- window placement (window_placement.cpp)
  void RestoreWindowPlacement();
  void SaveWindowPlacement() const;
  void ConnectControls();
  void SetUpListColumns();
  void ReadStartSettings();
  void LoadIcons();
  void DisableSessionControls();
  void OnAutoRefreshTimer();
  bool FilterSymbolEditKey(QKeyEvent* event);
  bool FilterCustomerComboKey(QKeyEvent* event);
  bool ForwardCustomerDropDownKey(QObject* receiver, QKeyEvent* event);
  bool IsCustomerComboEdit(QObject* receiver) const;
  void KillSessionTimers();
  void DeleteOrderManager();
  void AppendDemoExecutorCaption();

  // ---- login and session (login_session.cpp)
  void OnLoginFailedContinuation();
  // Whether the configuration server answered the failed login (its
  // answer waits among the held messages), rather than being out of reach.
  bool LoginAnsweredByServer() const;
  // After a failed login the login dialog comes back, once.
  void OfferLoginAgain();
  // The caption's not-logged-in form and a line that says how to log in.
  void ShowLoggedOut();
  void OnLoginSucceededContinuation();
  void ReadPerUserSettings();
  void ShowLoginUnderWay(bool underWay);
  int RunChangePasswordDialog(const std::optional<QString>& text, bool preFillOldPassword);
  int SendPasswordChange(const QString& oldPassword, const QString& newPassword);
  void WriteOrderEntryDefaultsToSessionLog();
  std::optional<backoffice::SettingsKey> UserKey() const;
  QString UserKeyPath() const;
  void JoinLoginWait();

  // ---- engine waits (login_session.cpp)
  // While an engine wait runs, every window message is held and handled in
  // posting order once the wait and its continuation are over; nothing
  // deletes the order manager meanwhile, and a close is put off until then.
  void BeginEngineWait();
  void EndEngineWait();
  void ReleaseHeldMessages();

  // ---- order entry (order_entry.cpp) ----
  // What an order attempt started from: a nested event loop (a message
  // box, the confirmation card, the closeout dialog) may log the session
  // out or change the customer meanwhile.
  struct SendContext {
    std::uint64_t session = 0;
    const CKXExecutorOrderManager* manager = nullptr;
    QString customer;
  };
  SendContext CurrentSendContext() const;
  bool StillCurrent(const SendContext& context) const;
  // Every step of "Send Order"; true when the order went out.
  bool SendOrderFromForm();

  // ---- execution blotter and trade log (execution_blotter.cpp)
  bool RecordBrokerAssistFee(const QString& execSeq, const QString& fee) override;
  void WriteFeeLine(const QString& execSeq, const QString& fee) override;
  void ReportFeeFailure() override;
  // DB_ApplyBrokerAssistFee on the main database.
  bool ApplyBrokerAssistFeeInDatabase(const QString& execSeq, const QString& fee);

  // ---- databases (databases.cpp)
  // Opens the record with the database login; false (with the reason in
  // the session log) when it did not connect.
  bool OpenDatabase(desk::DatabaseRecord& record);
  // Runs a call on the record on a thread of its own while the window goes
  // on painting and running its timers; engine events wait meanwhile and
  // are handled after the caller is done, so results come in their order.
  // A call asked for while another is under way on the same record (from
  // a timer or a handler that ran meanwhile) waits for it first.
  int RunDatabaseCall(desk::DatabaseRecord& record, const std::function<int(backoffice::CDBConnection&)>& call);

  // ---- engine events (engine_events.cpp)
  void RebuildDestinations(const std::string& text, QStringList& list);
  void LogCfgSvrRights();
  void OnPositionsResponse();
  void SetLogOwnerForSession(desk::EngineEventPayload& payload) const;

  // ---------------------------------------------------------------------
  // State. Every member is used on the UI thread only unless it says so.

  const QString clientVersion_;
  std::shared_ptr<ILinkFactory> linkFactory_;

  // Settings read at start.
  std::uint32_t forwardTrades_ = 1;
  std::uint32_t greyPref_ = 1;
  std::uint32_t greyAccountType_ = 1;
  QString defaultMocMarket_;
  QString defaultMocPref_;
  QString defaultIncaPref_;
  std::uint32_t overrideSale_ = 0;
  desk::DatabaseRecord mainDatabase_;
  desk::DatabaseRecord replicateDatabase_;
  QString cfgSvrAddress_;
  QString loginId_;

  // Per-user view settings (show overnights, show pennies, auto refresh
  // mode, maximum log lines), read after login.
  backoffice::UserViewSettings viewSettings_;
  // Order entry defaults.
  OrderEntryDefaults orderEntryDefaults_ = DefaultOrderEntryDefaults();

  // Session.
  std::unique_ptr<CKXExecutorOrderManager> manager_;
  // The order manager the callback may name; null outside a session.
  std::atomic<CKXExecutorOrderManager*> callbackManager_{nullptr};
  std::atomic<std::uint64_t> session_{0};  // read by the callback
  QString password_;
  QString currentCustomer_;
  QString currentSymbol_;
  QString customerExecutorAddress_;
  std::uint64_t customerSelections_ = 0;  // counts SelectCustomer calls
  QString lastMarketText_;
  int clientsState_ = desk::kClientsNotLoaded;
  bool selectLastCustomer_ = false;
  bool aboutAsDialog_ = true;
  bool closeoutRunning_ = false;
  bool closeoutPending_ = false;
  QString closeoutCustomer_;        // the customer the pending closeout is for
  std::uint64_t closeoutSession_ = 0;
  bool customerDropDownOpen_ = false;
  bool customerComboHadFocus_ = false;
  bool demoOrLocalExecutor_ = false;
  int quoteLightState_ = desk::kLightBlank;
  int quoteLightDrawnState_ = -1;
  std::atomic<bool> shuttingDown_{false};  // read by the callback
  std::atomic<bool> quoteArrivalPosted_{false};  // set by the callback
  bool quitPosted_ = false;
  bool initDone_ = false;
  bool destroyed_ = false;

  // Lists.
  QStringList aboutLines_;
  QStringList equityDestinations_;
  QStringList optionDestinations_;
  std::set<QString> sideNames_;  // ascending ordinal order
  std::set<std::string> advisedPendingSymbols_;
  std::map<std::string, std::int32_t> shortPositionLimits_;
  // The executor address of each customer looked up in this session (empty:
  // offline); forwarding sends each execution to its order's customer.
  std::map<QString, QString> customerExecutors_;
  std::uint16_t customerExecutorPort_ = 11150;
  std::uint32_t customerExecutorTimeoutMs_ = 3000;


  // Views.
  CExecutionBlotterDlg* blotter_ = nullptr;  // created hidden at start, deleted at destruction
  std::unique_ptr<backoffice::TradeLogFile> tradeLog_;
  QIcon appIcon_;
  QPixmap greenLight_;   // 332
  QPixmap redLight_;     // 333
  QPixmap blankLight_;   // 334

  // Timers.
  platform::ui::WindowTimers* timers_ = nullptr;
  int executionsSinceRefresh_ = 0;

  // The forwarding thread and its queue of (executor address, line).
  std::unique_ptr<backoffice::CustomerExecutorForwarder> forwarder_;
  // Guards the log lines the forwarding thread queues, and the order
  // manager it writes its session log lines into (callbackManager_).
  std::mutex queueMutex_;
  std::vector<std::pair<QString, ColorRef>> queuedLogLines_;

  // Engine waits.
  int engineWaits_ = 0;
  bool releasingHeld_ = false;
  bool closePending_ = false;
  bool loginOfferPosted_ = false;
  std::deque<desk::HeldWindowMessage> heldMessages_;
  std::thread loginWait_;

  // Controls (owned by the window through Qt's parent chain).
  QComboBox* customerCombo_ = nullptr;      // 1018
  QLabel* buyingPowerLabel_ = nullptr;      // 1033
  QLabel* exposureLabel_ = nullptr;         // 1036
  QLabel* remainingLabel_ = nullptr;        // 1037
  QPushButton* refreshButton_ = nullptr;    // 1069
  QGroupBox* positionsGroup_ = nullptr;     // 1012
  CListCtrlEx* positionsList_ = nullptr;    // 1030
  QPushButton* closeoutButton_ = nullptr;   // 1021
  QPushButton* cancelButton_ = nullptr;     // 1019
  QPushButton* cancelAllButton_ = nullptr;  // 1020
  QGroupBox* pendingGroup_ = nullptr;
  CListCtrlEx* pendingList_ = nullptr;      // 1032
  QGroupBox* quoteGroup_ = nullptr;         // 1035
  QLineEdit* symbolEdit_ = nullptr;         // 1002
  QLabel* bidLabel_ = nullptr;              // 1026
  QLabel* askLabel_ = nullptr;              // 1027
  QLabel* lastTradeLabel_ = nullptr;        // 1028
  QLabel* quoteLight_ = nullptr;
  QGroupBox* orderEntryGroup_ = nullptr;    // 1034
  QCheckBox* deskReportCheck_ = nullptr;    // 1068
  QLineEdit* receivedDateEdit_ = nullptr;   // 1065
  QLineEdit* receivedTimeEdit_ = nullptr;   // 1066
  QComboBox* sideCombo_ = nullptr;          // 1022
  QComboBox* orderTypeCombo_ = nullptr;     // 1008
  QLineEdit* priceEdit_ = nullptr;          // 1003
  QLabel* priceLabel_ = nullptr;            // 1043
  QLineEdit* stopPriceEdit_ = nullptr;      // 1004
  QLabel* stopPriceLabel_ = nullptr;        // 1017
  QComboBox* quantityCombo_ = nullptr;      // 1006
  QComboBox* timeInForceCombo_ = nullptr;   // 1031
  QLabel* timeInForceLabel_ = nullptr;      // 1044
  QComboBox* marketCombo_ = nullptr;        // 1005
  QComboBox* visibleCombo_ = nullptr;       // 1070
  QComboBox* accountCombo_ = nullptr;       // 1010
  QComboBox* solicitedCombo_ = nullptr;     // 1011
  QPushButton* sendOrderButton_ = nullptr;  // 1009
  CColoredListBox* logPanel_ = nullptr;     // 1029
  QWidget* customerPopup_ = nullptr;        // the customer box's drop-down

  // ---- positions view (positions_view.cpp) ----
  // The positions row of a record, its quantity, the place a new row goes.
  PositionSummary* PositionRecord(int row) const;
  std::int32_t PositionRowQuantity(int row) const;
  int PositionInsertIndex(std::int32_t quantity) const;
  void InsertPositionRow(const PositionSummary& summary);
  void FreePositionRecord(int row);
  // The records the positions rows point at (their item data), owned here.
  std::map<const PositionSummary*, std::unique_ptr<PositionSummary>> positionRecords_;

  // ---- listing codes (customer_quote_panel.cpp) ----
  // The listing code as the quote link gives it now (0: not yet known).
  char ListingCodeNow(const QString& symbol) const;
  // The listing code, asked again while it is 0: `tries` more times, every
  // `intervalMs`, driven by a timer. Meanwhile the window paints and its
  // timers run, user input waits, and engine events are held; they are
  // handled once the handler that asked has returned.
  char ListingCode(const QString& symbol, int tries, int intervalMs);
  // 50 tries every 100 ms (the market list) or 5 every 50 ms (elsewhere).
  char MarketListListingCode(const QString& symbol) { return ListingCode(symbol, 50, 100); }
  char OrderFormListingCode(const QString& symbol) { return ListingCode(symbol, 5, 50); }
  // A form change asked for while a listing code wait runs (a timer, a
  // scripted key) waits for the wait to end; true when it was put off.
  bool PutOffDuringListingWait(std::function<void()> call);
  void RunPutOffFormChanges();
  int listingWaits_ = 0;
  std::vector<std::function<void()>> putOffFormChanges_;

  // ---- order form helpers (order_entry_support.cpp) ----
  void RefillSideList(const QString& symbol);
  void RebuildMarketList(const QStringList& markets);
  QStringList DefaultFirstMarkets(const QString& first) const;
  // Selects the account of the customer's account type; false (nothing
  // selected) for a type outside 0..4.
  bool SelectCustomerAccountType();
  void ShowGoodTillCancelledTimeInForce(bool goodTillCancelled);
  void FillOrderTypeList(const QString& symbol);
  void SelectOrInsertQuantityText();
  void RefillQuantityListKeepingText(const QString& symbol);
  void RemoveLeftoverFirstQuantity();
  void ApplyOrderDefaultsTo(const QString& symbol, const std::optional<PositionSummary>& position);
  void FillMarketListFor(const QString& symbol, const std::optional<PositionSummary>& position);
  void LogFirmIdWarning();

  // ---- order form state (positions and quote panel engineer's block:
  //      order_entry_support.cpp, customer_quote_panel.cpp) ----
  bool orderEntryEnabled_ = false;
  bool orderEntryEnabledKnown_ = false;  // EnableOrderEntry acts on a change only
  bool goodTillCancelledShown_ = false;
  int rememberedTimeInForceIndex_ = -1;
  // The form's values as its data exchange holds them.
  QString priceText_;
  QString stopPriceText_;
  QString quantityText_;
  QString visibleText_;
  QString sideText_;
  QString orderTypeText_;
  QString timeInForceText_;
  QString marketText_;
  QString accountText_;
  QString solicitedText_;
  QString customerText_;
};
