// The context menu: its content in each state of the window (a table over
// the pure menu builder), and the window's menu commands driven through
// the menu responder: Go To Customer, About, the log panel's commands and
// copying the pending orders, each clipboard text byte for byte.
#include <QMenu>

#include "controls/colored_list_box.h"
#include "desk/clipboard_texts.h"
#include "desk/context_menu_items.h"
#include "dialogs/about_dlg.h"
#include "dialogs/find_customer_dlg.h"
#include "panel_test_support.h"
#include "ui/clipboard.h"
#include "ui/popup_menu.h"

namespace desktest {
namespace {

namespace cmd = desk::cmd;
using desk::ContextMenuState;
using Clicked = desk::ContextMenuState::Clicked;

// A menu written one item a line: "-" a separator, "(off)" greyed, "[x]"
// and "[ ]" checked or not, sub-menu items indented under their title.
void Describe(const std::vector<desk::MenuItem>& items, QStringList& lines, const QString& indent = {}) {
  // The walk is depth first, so the items of a sub-menu follow their title directly, two spaces
  // deeper per level. Lines are appended to the caller's list and nothing is cleared, which lets
  // the recursive call share that list.
  for (const desk::MenuItem& item : items) {
    // A separator is written as a bare dash and left at once, so its text and flags never reach
    // the description.
    if (item.separator) {
      lines.append(indent + u'-');
      continue;
    }
    QString line = indent + item.text;
    // The check mark comes before "(off)", so a greyed and checked item would read "Name [x]
    // (off)". The QMenu overload below keeps the same order, which lets both kinds of menu be
    // compared with expected texts of one form.
    if (item.checkable) line += item.checked ? QStringLiteral(" [x]") : QStringLiteral(" [ ]");
    if (!item.enabled) line += QStringLiteral(" (off)");
    lines.append(line);
    Describe(item.subItems, lines, indent + QStringLiteral("  "));
  }
}

// Returns the lines by value so that a table row can compare a whole menu in one expression.
QStringList Describe(const std::vector<desk::MenuItem>& items) {
  QStringList lines;
  Describe(items, lines);
  return lines;
}

// The same description of a menu the window built.
void Describe(const QMenu& menu, QStringList& lines, const QString& indent = {}) {
  for (const QAction* action : menu.actions()) {
    if (action->isSeparator()) {
      lines.append(indent + u'-');
      continue;
    }
    QString line = indent + action->text();
    if (action->isCheckable()) line += action->isChecked() ? QStringLiteral(" [x]") : QStringLiteral(" [ ]");
    if (!action->isEnabled()) line += QStringLiteral(" (off)");
    lines.append(line);
    // QAction::menu() is null for an action without a sub-menu, so it is tested before it is
    // dereferenced.
    if (action->menu() != nullptr) Describe(*action->menu(), lines, indent + QStringLiteral("  "));
  }
}

// The default state opens About as a dialog: the table expects "About..." for it, and a plain
// "About" once aboutAsDialog is cleared.
ContextMenuState NoManager() { return {}; }
ContextMenuState ManagerOnly() {
  ContextMenuState state;
  state.hasManager = true;
  return state;
}
// Fast refresh and overnights are set so that the positions menu has a checked sub-item and a
// checked item to show. The main menu rows built from this state do not list either of them.
ContextMenuState Connected() {
  ContextMenuState state = ManagerOnly();
  state.connected = true;
  state.autoRefreshMode = cmd::kAutoRefreshFast;
  state.showOvernights = true;
  return state;
}
// The state is taken by value, so the change touches a copy and each table row starts from its own
// fresh state.
ContextMenuState With(ContextMenuState state, const std::function<void(ContextMenuState&)>& change) {
  change(state);
  return state;
}

// One row of the table: the state handed to the menu builder and the description it must give. The
// name is printed when the row fails, since all rows run inside one test.
struct MenuCase {
  const char* name;
  ContextMenuState state;
  QStringList expected;
};

// The sub-menu as it reads for the mode set in Connected(). The logged-out positions row spells
// the same items out with no mode checked.
const QStringList kAutoRefreshFastChecked = {
    "Auto Refresh Positions", "  Disabled [ ]",    "  Slow (10 mins) [ ]", "  Normal ( 5 mins ) [ ]",
    "  Fast (1 min) [x]",     "  Ultra Fast (30 secs) [ ]"};

// Concatenates the groups in the order given, so a positions menu can be written as head, refresh
// block and tail.
QStringList Join(std::initializer_list<QStringList> parts) {
  QStringList joined;
  for (const QStringList& part : parts) joined += part;
  return joined;
}

TEST(ContextMenuItems, EachStateGivesItsMenu) {
  // Each row starts from one of the three base states and changes a few fields, so a failure
  // points at the rule for those fields. The pair of order entry rows shows this: the group's own
  // menu needs a connection, and without one the same click gives the main menu.
  const MenuCase cases[] = {
      {"not logged in", NoManager(), {"Main Menu (off)", "-", "Login...", "About..."}},
      {"not logged in, About to the log panel",
       With(NoManager(), [](ContextMenuState& s) { s.aboutAsDialog = false; }),
       {"Main Menu (off)", "-", "About"}},
      {"order manager, not connected", ManagerOnly(),
       {"Main Menu (off)", "-", "Change Admin Password...", "-", "Logout", "About..."}},
      {"connected", Connected(),
       {"Main Menu (off)", "-", "Display Executions...", "Go To Customer...", "Change Admin Password...", "-",
        "Logout", "About..."}},
      {"positions list, logged out", With(NoManager(), [](ContextMenuState& s) { s.overPositions = true; }),
       Join({{"Position Menu (off)", "-", "Show Overnights [ ]", "PNL Decimals [ ]", "Refresh Positions Now"},
             {"Auto Refresh Positions", "  Disabled [ ]", "  Slow (10 mins) [ ]", "  Normal ( 5 mins ) [ ]",
              "  Fast (1 min) [ ]", "  Ultra Fast (30 secs) [ ]"},
             {"-", "Login...", "About..."}})},
      {"positions list, connected", With(Connected(), [](ContextMenuState& s) { s.overPositions = true; }),
       Join({{"Position Menu (off)", "-", "Display Executions...", "Show Overnights [x]", "PNL Decimals [ ]",
              "Refresh Positions Now"},
             kAutoRefreshFastChecked,
             {"-", "Logout", "About..."}})},
      {"order entry group, connected", With(Connected(), [](ContextMenuState& s) { s.overOrderEntry = true; }),
       {"Order Entry Menu (off)", "-", "Configure Order Entry...", "-", "Display Executions...",
        "Go To Customer...", "Change Admin Password...", "-", "Logout", "About..."}},
      {"order entry group, not connected", With(ManagerOnly(), [](ContextMenuState& s) { s.overOrderEntry = true; }),
       {"Main Menu (off)", "-", "Change Admin Password...", "-", "Logout", "About..."}},
      {"empty log panel", With(NoManager(), [](ContextMenuState& s) { s.clicked = Clicked::LogPanel; }),
       {"Main Menu (off)", "-", "Login...", "About...", "-", "Clear log... (off)", "Copy log... (off)"}},
      {"log panel, no line selected", With(Connected(), [](ContextMenuState& s) {
         // With lines in the panel but none selected, Clear and Copy are enabled and the item for
         // a selected line is left out altogether, not greyed.
         s.clicked = Clicked::LogPanel;
         s.logLines = 3;
       }),
       {"Main Menu (off)", "-", "Display Executions...", "Go To Customer...", "Change Admin Password...", "-",
        "Logout", "About...", "-", "Clear log...", "Copy log..."}},
      {"log panel, a line selected", With(Connected(), [](ContextMenuState& s) {
         s.clicked = Clicked::LogPanel;
         s.logLines = 3;
         // The selection adds one item between Clear and Copy; the rest of the menu is the same as
         // in the row above.
         s.logLineSelected = true;
       }),
       {"Main Menu (off)", "-", "Display Executions...", "Go To Customer...", "Change Admin Password...", "-",
        "Logout", "About...", "-", "Clear log...", "Copy selected log line...", "Copy log..."}},
      {"empty pending orders", With(Connected(), [](ContextMenuState& s) { s.clicked = Clicked::PendingOrders; }),
       {"Main Menu (off)", "-", "Display Executions...", "Go To Customer...", "Change Admin Password...", "-",
        "Logout", "About...", "-", "Copy pending orders (off)"}},
      {"pending orders with rows", With(Connected(), [](ContextMenuState& s) {
         s.clicked = Clicked::PendingOrders;
         // Any rows at all enable the copy item; with the default count the row above expects it
         // greyed but still present.
         s.pendingRows = 2;
       }),
       {"Main Menu (off)", "-", "Display Executions...", "Go To Customer...", "Change Admin Password...", "-",
        "Logout", "About...", "-", "Copy pending orders"}},
  };
  for (const MenuCase& c : cases) {
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
    EXPECT_EQ(Describe(desk::BuildContextMenu(c.state)), c.expected) << c.name;
  }
}

// Gathers text and command id from several menus into one map and compares it with the full list
// of ids. The numbers are written out, so changing a command constant makes this test fail.
TEST(ContextMenuItems, ItemsCarryTheirCommandIds) {
  std::map<QString, int> ids;
  // The lambda has to be held in a std::function because it calls itself by name for the
  // sub-menus, which a lambda declared with auto could not do.
  const std::function<void(const std::vector<desk::MenuItem>&)> collect = [&](const auto& items) {
    for (const desk::MenuItem& item : items) {
      // Entries with id 0 run nothing and are skipped. That is why the menu titles and "Auto
      // Refresh Positions" are absent from the expected map.
      if (item.command != 0) ids[item.text] = item.command;
      collect(item.subItems);
    }
  };
  // No single state shows all the items, so four menus are merged: this one brings the position
  // commands and the refresh modes, the next "Configure Order Entry..." and the log commands, then
  // the pending orders copy, and the logged-out menu "Login...".
  collect(desk::BuildContextMenu(With(Connected(), [](ContextMenuState& s) { s.overPositions = true; })));
  collect(desk::BuildContextMenu(With(Connected(), [](ContextMenuState& s) {
    s.overOrderEntry = true;
    s.clicked = Clicked::LogPanel;
    s.logLines = 1;
    s.logLineSelected = true;
  })));
  collect(desk::BuildContextMenu(With(Connected(), [](ContextMenuState& s) { s.clicked = Clicked::PendingOrders; })));
  collect(desk::BuildContextMenu(NoManager()));
  const std::map<QString, int> expected = {
      {"Display Executions...", 32789}, {"Go To Customer...", 32790}, {"Change Admin Password...", 32797},
      {"Show Overnights", 32770},       {"PNL Decimals", 32775},      {"Refresh Positions Now", 32784},
      {"Disabled", 32802},              {"Slow (10 mins)", 32803},    {"Normal ( 5 mins )", 32804},
      {"Fast (1 min)", 32805},          {"Ultra Fast (30 secs)", 32806}, {"Configure Order Entry...", 32777},
      {"Logout", 32793},                {"Login...", 32794},          {"About...", 16},
      {"Clear log...", 32801},          {"Copy selected log line...", 32811}, {"Copy log...", 32812},
      {"Copy pending orders", 32813}};
  // Map equality fails on a missing item, on an extra one and on a changed id.
  EXPECT_EQ(ids, expected);
}

// ---------------------------------------------------------------------------
// The clipboard texts, byte for byte.

TEST(ClipboardTexts, PendingOrdersAreTitlesThenRowsWithoutTrailingCommas) {
  CListCtrlEx list;
  const char* titles[] = {"Client", "Side", "Sym", "Qty", "Left", "Mkt", "Price", "Exe ID"};
  for (int column = 0; column < 8; ++column) list.InsertColumn(column, titles[column], 40);
  // Without rows the text is still the title line with its line end.
  EXPECT_EQ(desk::ListCommaText(list), "Client,Side,Sym,Qty,Left,Mkt,Price,Exe ID\r\n");
  // The second row ends in three empty cells, so its text stops after "180" with no commas behind
  // it. The third row is wholly empty and gives no line at all, not even a bare line end.
  const QStringList rows[] = {{"C1001", "Buy", "AAPL", "100", "100", "ARCA", "149.00", "9000101"},
                              {"C1001", "SSell", "IBM", "300", "180", "", "", ""},
                              {"", "", "", "", "", "", "", ""}};
  for (int row = 0; row < 3; ++row) {
    // InsertRow already sets the text of column 0, so the inner loop starts at column 1.
    list.InsertRow(row, rows[row][0], 0, 0, 0, 1);
    for (int column = 1; column < 8; ++column) list.SetCellText(row, column, rows[row][column]);
  }
  EXPECT_EQ(desk::ListCommaText(list),
            "Client,Side,Sym,Qty,Left,Mkt,Price,Exe ID\r\n"
            "C1001,Buy,AAPL,100,100,ARCA,149.00,9000101\r\n"
            "C1001,SSell,IBM,300,180\r\n");
  // A list without columns gives an empty string rather than a lone line end.
  CListCtrlEx noHeader;
  EXPECT_EQ(desk::ListCommaText(noHeader), "");
}

TEST(ClipboardTexts, LogIsEveryNonEmptyLineWithItsLineEnd) {
  CColoredListBox log;
  EXPECT_EQ(desk::LogPanelText(log), "");
  log.AddLine("Control Loaded");
  // The empty entry must leave no trace in the text, while the tabs inside the next line must come
  // through unchanged.
  log.AddLine("");
  log.AddLine("QORD Ver\t\t 2.1.28");
  EXPECT_EQ(desk::LogPanelText(log), "Control Loaded\r\nQORD Ver\t\t 2.1.28\r\n");
}

// ---------------------------------------------------------------------------
// The window's menu, driven through the responder.

class ContextMenuTest : public PanelFixture {
 protected:
  // Opens the context menu over a control; the responder describes the
  // menu and picks the item with the text (none: dismissed).
  QStringList OpenMenu(QWidget* clicked, const QString& pick = {}, QPoint* shownAt = nullptr) {
    QStringList lines;
    // The responder answers the menu in place of a user for as long as it is in scope. It
    // describes the menu before the pick is returned, so the lines show the state before the
    // command changes anything.
    platform::ui::ScopedMenuResponder responder([&](const QMenu& menu, const QPoint& at) {
      Describe(menu, lines);
      if (shownAt != nullptr) *shownAt = at;
      return FindCommand(menu, pick);
    });
    // A null control stands for the keyboard: the point (-1, -1) is what Windows sends with a
    // context menu request that did not come from the mouse.
    const QPoint point = clicked != nullptr ? clicked->mapToGlobal(clicked->rect().center()) : QPoint(-1, -1);
    Window().OnContextMenuAt(clicked, point);
    return lines;
  }
  // Searches depth first and returns the command of the first item whose text matches exactly. An
  // empty text or no match gives 0, which dismisses the menu. The enabled flag is not looked at,
  // so a greyed item can be picked too.
  static int FindCommand(const QMenu& menu, const QString& text) {
    for (const QAction* action : menu.actions()) {
      if (!text.isEmpty() && action->text() == text) return platform::ui::MenuCommandOf(action);
      if (action->menu() != nullptr) {
        // A zero from the sub-menu means not found there, and the search goes on with the next
        // item.
        if (const int command = FindCommand(*action->menu(), text)) return command;
      }
    }
    return 0;
  }
  void LogInToC1001() {
    LogIn();
    ChooseCustomer(QStringLiteral("C1001"));
  }
};

TEST_F(ContextMenuTest, LoggedOutWindowShowsTheMainMenuWithLogin) {
  Window().show();
  EXPECT_EQ(OpenMenu(Window().CustomerCombo()), (QStringList{"Main Menu (off)", "-", "Login...", "About..."}));
  // One line is enough to turn on Clear and Copy in the menu checked next.
  Window().AddLogLine(QStringLiteral("Control Loaded"), desk::colour::kBlack);
  EXPECT_EQ(OpenMenu(Window().LogPanel()),
            (QStringList{"Main Menu (off)", "-", "Login...", "About...", "-", "Clear log...", "Copy log..."}));
}

TEST_F(ContextMenuTest, ConnectedWindowMenusOverEachPart) {
  LogInToC1001();
  const QStringList positions = OpenMenu(Window().PositionsList());
  // Stops the test here if no menu was opened, before the slices below are taken from the list.
  ASSERT_FALSE(positions.isEmpty());
  // Just the first three and last three lines are compared; the items between them are covered by
  // the table above.
  EXPECT_EQ(positions.mid(0, 3), (QStringList{"Position Menu (off)", "-", "Display Executions..."}));
  EXPECT_EQ(positions.mid(positions.size() - 3), (QStringList{"-", "Logout", "About..."}));
  EXPECT_EQ(OpenMenu(Control<QGroupBox>(desk::idc::kOrderEntryGroup)).mid(0, 4),
            (QStringList{"Order Entry Menu (off)", "-", "Configure Order Entry...", "-"}));
  // The main menu takes the first eight lines, from its title to "About...", so the slice starts
  // at the separator before the copy item.
  EXPECT_EQ(OpenMenu(Window().PendingOrdersList()).mid(8), (QStringList{"-", "Copy pending orders"}));
}

TEST_F(ContextMenuTest, KeyboardMenuOpensFivePixelsFromTheWindowsCorner) {
  Window().show();
  QPoint shownAt;
  // The null control makes OpenMenu send (-1, -1), and the window has to choose the place itself.
  OpenMenu(nullptr, {}, &shownAt);
  EXPECT_EQ(shownAt, Window().mapToGlobal(QPoint(5, 5)));
}

TEST_F(ContextMenuTest, PickingAnItemRunsItsCommand) {
  LogInToC1001();
  const std::uint32_t before = Window().ViewSettings().autoRefreshMode;
  // The mode must differ beforehand, or the check after the pick would pass without the command
  // having run.
  ASSERT_NE(before, static_cast<std::uint32_t>(cmd::kAutoRefreshUltraFast));
  // The item sits in the sub-menu, so this also relies on FindCommand going down a level.
  OpenMenu(Window().PositionsList(), QStringLiteral("Ultra Fast (30 secs)"));
  EXPECT_EQ(Window().ViewSettings().autoRefreshMode, static_cast<std::uint32_t>(cmd::kAutoRefreshUltraFast));
  EXPECT_TRUE(OpenMenu(Window().PositionsList()).contains("  Ultra Fast (30 secs) [x]"));
}

TEST_F(ContextMenuTest, CopyPendingOrdersPutsTheListOnTheClipboard) {
  LogInToC1001();
  // A known text is put in first, so a copy that did nothing would show as "before".
  platform::ui::SetClipboardText(QStringLiteral("before"));
  OpenMenu(Window().PendingOrdersList(), QStringLiteral("Copy pending orders"));
  EXPECT_EQ(platform::ui::ClipboardText(),
            "Client,Side,Sym,Qty,Left,Mkt,Price,Exe ID\r\n"
            "C1001,Sell,GE,200,200,ISLD,MKT,9000103\r\n"
            "C1001,SSell,IBM,300,180,NYSE,0.5500,9000102\r\n"
            "C1001,Buy,AAPL,100,100,ARCA,149.00,9000101\r\n");
}

TEST_F(ContextMenuTest, LogCommandsCopyAndClear) {
  Window().show();
  CColoredListBox& log = *Window().LogPanel();
  // Drops whatever the window logged on its own, so the copied text holds just the two lines added
  // here.
  log.ResetContent();
  log.AddLine("first");
  log.AddLine("second");
  platform::ui::SetClipboardText(QStringLiteral("before"));
  OpenMenu(&log, QStringLiteral("Copy log..."));
  EXPECT_EQ(platform::ui::ClipboardText(), "first\r\nsecond\r\n");
  log.setCurrentRow(1);
  EXPECT_TRUE(OpenMenu(&log).contains("Copy selected log line..."));
  OpenMenu(&log, QStringLiteral("Copy selected log line..."));
  // A single copied line carries no line end, unlike the whole log above.
  EXPECT_EQ(platform::ui::ClipboardText(), "second");
  OpenMenu(&log, QStringLiteral("Clear log..."));
  EXPECT_EQ(log.GetCount(), 0);
  // An empty panel copies nothing.
  OpenMenu(&log, QStringLiteral("Copy log..."));
  // The pick reaches the command although the item is greyed, because FindCommand ignores the
  // enabled flag. The clipboard therefore still holds the line copied before the clear.
  EXPECT_EQ(platform::ui::ClipboardText(), "second");
}

// Go To Customer: the id typed in lower case finds the customer; an id not
// in the list logs it in red and keeps the customer; Cancel changes nothing.
TEST_F(ContextMenuTest, GoToCustomerFindsTheTypedId) {
  LogInToC1001();
  auto typing = [](const QString& id) {
    // The id is captured by value because the returned lambda outlives the call to typing().
    return [id](QDialog& dialog) {
      auto* find = qobject_cast<CFindCustomerDlg*>(&dialog);
      // Any other dialog is cancelled, so an unexpected one leaves the customer unchanged and the
      // checks fail instead of hanging.
      if (find == nullptr) return platform::ui::kIdCancel;
      QTest::keyClicks(find->findChild<QLineEdit*>(QStringLiteral("customerIdEdit")), id);
      find->accept();
      return platform::ui::kIdOk;
    };
  };
  {
    // Each step has its own block, so its responder is gone before the next one is installed.
    platform::ui::ScopedModalResponder responder(typing(QStringLiteral("c9999")));
    OpenMenu(Window().CustomerCombo(), QStringLiteral("Go To Customer..."));
  }
  EXPECT_EQ(Window().CurrentCustomer(), "C1001");
  // "c9999" was typed and "C9999" is logged, so the id is put in upper case before the message is
  // made.
  EXPECT_EQ(LineColour(Window(), "Customer C9999 not in your list."), desk::colour::kRed);
  {
    platform::ui::ScopedModalResponder responder([](QDialog&) { return platform::ui::kIdCancel; });
    OpenMenu(Window().CustomerCombo(), QStringLiteral("Go To Customer..."));
  }
  EXPECT_EQ(Window().CurrentCustomer(), "C1001");
  {
    platform::ui::ScopedModalResponder responder(typing(QStringLiteral("c1002")));
    OpenMenu(Window().CustomerCombo(), QStringLiteral("Go To Customer..."));
  }
  EXPECT_EQ(Window().CurrentCustomer(), "C1002");
  // The combo box is checked as well as the current customer, since both have to follow the jump.
  EXPECT_EQ(Window().CustomerCombo()->currentText(), "C1002");
}

TEST_F(ContextMenuTest, AboutShowsTheVersionTheSessionsServersAndTheAboutLines) {
  QStringList shown;
  auto reading = [&shown](QDialog& dialog) {
    // Lines are taken while the dialog is still open; another kind of dialog would leave the list
    // as it was.
    if (auto* about = qobject_cast<CAboutDlg*>(&dialog)) shown = about->Lines();
    return platform::ui::kIdOk;
  };
  Window().show();
  {
    platform::ui::ScopedModalResponder responder(reading);
    OpenMenu(Window().CustomerCombo(), QStringLiteral("About..."));
  }
  // Before the log-in there is no session to describe, and the version line stands alone.
  EXPECT_EQ(shown, QStringList{"QORD Ver\t\t 2.1.28"});

  LogIn();
  {
    platform::ui::ScopedModalResponder responder(reading);
    OpenMenu(Window().CustomerCombo(), QStringLiteral("About..."));
  }
  const CKXExecutorOrderManagerImpl& impl = Impl();
  // Guards the slices below: four fixed lines and at least one line from AboutLines().
  ASSERT_GE(shown.size(), 5);
  EXPECT_EQ(shown.mid(0, 4),
            (QStringList{"QORD Ver\t\t 2.1.28", "LoginID\t\tDEMO",
                         QStringLiteral("QuoteServer\t%1 %2").arg(impl.quoteServerAddress_).arg(impl.quoteServerPort_),
                         QStringLiteral("Executor\t\t%1 %2").arg(impl.executorAddress_).arg(impl.executorPort_)}));
  // Whatever follows the four fixed lines must be the window's own About lines, in the same order.
  EXPECT_EQ(shown.mid(4), Window().AboutLines());
  EXPECT_TRUE(shown.contains(QStringLiteral("Config Server\t") + Servers().ConfigAddress()));
  EXPECT_TRUE(shown.contains("MaxOrderSize\t5000"));
}

}  // namespace
}  // namespace desktest
