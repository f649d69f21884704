/*
 * Turns a snapshot of the window's state into a list of menu items without touching a widget.
 * BuildContextMenu starts from one of two base menus, drops what the session does not allow, then
 * adds the session commands, a title block on top and the commands of the clicked list at the end.
 * The order matters, because the session step looks at what the removal left over. The helpers
 * edit one vector in place and keep no state between calls.
 */
#include "desk/context_menu_items.h"

#include <algorithm>
#include <initializer_list>

#include "desk/desk_ids.h"

namespace desk {
namespace {

MenuItem Command(const char* text, int command) {
  MenuItem item;
  item.text = QString::fromLatin1(text);
  item.command = command;
  return item;
}

// A greyed entry with command 0, so it can be neither picked nor dispatched.
MenuItem Title(const char* text) {
  MenuItem item = Command(text, 0);
  item.enabled = false;
  return item;
}

MenuItem Checked(const char* text, int command, bool checked) {
  MenuItem item = Command(text, command);
  item.checkable = true;
  item.checked = checked;
  return item;
}

// Menu 4: the main menu.
std::vector<MenuItem> MainMenu() {
  return {Command("Display Executions...", cmd::kDisplayExecutions), Command("Go To Customer...", cmd::kGoToCustomer),
          Command("Change Admin Password...", cmd::kChangeAdminPassword)};
}

// Menu 339: the positions menu, with the view settings checked and every
// auto refresh mode enabled.
std::vector<MenuItem> PositionsMenu(const ContextMenuState& state) {
  // Keeps command 0; its filled subItems are what make it a sub-menu.
  MenuItem autoRefresh;
  autoRefresh.text = QStringLiteral("Auto Refresh Positions");
  const std::pair<const char*, int> modes[] = {
      {"Disabled", cmd::kAutoRefreshDisabled}, {"Slow (10 mins)", cmd::kAutoRefreshSlow},
      {"Normal ( 5 mins )", cmd::kAutoRefreshNormal}, {"Fast (1 min)", cmd::kAutoRefreshFast},
      {"Ultra Fast (30 secs)", cmd::kAutoRefreshUltraFast}};
  // The stored mode is itself a command id, so comparing the two finds the mode to check. A stored
  // value that matches none of the five, such as the default 0 if no id is 0, leaves them all
  // unchecked.
  for (const auto& [text, command] : modes) {
    autoRefresh.subItems.push_back(
        Checked(text, command, state.autoRefreshMode == static_cast<std::uint32_t>(command)));
  }
  return {Command("Display Executions...", cmd::kDisplayExecutions),
          Checked("Show Overnights", cmd::kShowOvernights, state.showOvernights),
          Checked("PNL Decimals", cmd::kPnlDecimals, state.showPennies),
          Command("Refresh Positions Now", cmd::kRefreshPositionsNow), autoRefresh};
}

// Looks at the top level only, not into sub-menus. Ids that are not in the list are ignored, which
// lets one call serve both base menus.
void RemoveCommands(std::vector<MenuItem>& items, std::initializer_list<int> commands) {
  std::erase_if(items, [&](const MenuItem& item) {
    return std::find(commands.begin(), commands.end(), item.command) != commands.end();
  });
}

void AppendSessionCommands(std::vector<MenuItem>& items, const ContextMenuState& state) {
  // Without a connection and a manager all three main menu commands are gone; the test then keeps
  // the menu from having a separator with nothing above it.
  if (!items.empty()) items.push_back(MenuItem::Separator());
  if (state.aboutAsDialog) {
    // The choice follows the manager, not the connection: a manager that has lost its connection
    // still offers Logout.
    items.push_back(state.hasManager ? Command("Logout", cmd::kLogout) : Command("Login...", cmd::kLogin));
    items.push_back(Command("About...", cmd::kAbout));
  } else {
    items.push_back(Command("About", cmd::kAbout));
  }
}

void InsertTitle(std::vector<MenuItem>& items, const ContextMenuState& state) {
  std::vector<MenuItem> top;
  // Comes before the positions test, so this title wins if both flags are set. The base menu's
  // commands stay below it.
  if (state.overOrderEntry && state.connected) {
    top = {Title("Order Entry Menu"), MenuItem::Separator(),
           Command("Configure Order Entry...", cmd::kConfigureOrderEntry), MenuItem::Separator()};
  } else {
    top = {Title(state.overPositions ? "Position Menu" : "Main Menu"), MenuItem::Separator()};
  }
  items.insert(items.begin(), top.begin(), top.end());
}

void AppendListCommands(std::vector<MenuItem>& items, const ContextMenuState& state) {
  if (state.clicked == ContextMenuState::Clicked::LogPanel) {
    items.push_back(MenuItem::Separator());
    MenuItem clear = Command("Clear log...", cmd::kClearLog);
    clear.enabled = state.logLines > 0;
    items.push_back(clear);
    // The copy command for one line is left out, not greyed, when no line is selected.
    if (state.logLines > 0 && state.logLineSelected) {
      items.push_back(Command("Copy selected log line...", cmd::kCopySelectedLogLine));
    }
    MenuItem copy = Command("Copy log...", cmd::kCopyLog);
    copy.enabled = state.logLines > 0;
    items.push_back(copy);
  } else if (state.clicked == ContextMenuState::Clicked::PendingOrders) {
    items.push_back(MenuItem::Separator());
    MenuItem copy = Command("Copy pending orders", cmd::kCopyPendingOrders);
    copy.enabled = state.pendingRows > 0;
    items.push_back(copy);
  }
}

}  // namespace

std::vector<MenuItem> BuildContextMenu(const ContextMenuState& state) {
  std::vector<MenuItem> items = state.overPositions ? PositionsMenu(state) : MainMenu();
  // Must run before the session commands are appended, since their separator depends on what
  // remains. Changing the admin password needs only a manager, so it stays while one exists.
  if (!state.connected) {
    RemoveCommands(items, {cmd::kConfigureOrderEntry, cmd::kDisplayExecutions, cmd::kGoToCustomer});
    if (!state.hasManager) RemoveCommands(items, {cmd::kChangeAdminPassword});
  }
  AppendSessionCommands(items, state);
  InsertTitle(items, state);
  // Comes last so that these commands stand below Login, Logout and About.
  AppendListCommands(items, state);
  return items;
}

}  // namespace desk
