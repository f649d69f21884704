#pragma once
// The content of the main window's context menu, as plain data: which
// resource menu is loaded, which items are removed, checked or greyed, the
// title and the commands added at run time, for one state of the window.
// The window renders the items into a menu and dispatches the command the
// broker picks (context_menu.cpp).
#include <QString>

#include <cstdint>
#include <vector>

namespace desk {

struct MenuItem {
  QString text;
  int command = 0;  // 0: a title, a separator or a sub-menu
  bool separator = false;
  bool enabled = true;
  bool checkable = false;
  bool checked = false;
  std::vector<MenuItem> subItems;  // a sub-menu when not empty

  static MenuItem Separator() {
    MenuItem item;
    item.separator = true;
    return item;
  }
};

// Where the broker clicked and what the window holds at that moment.
struct ContextMenuState {
  enum class Clicked { Other, LogPanel, PendingOrders };

  bool overPositions = false;   // the point is inside the enabled positions list
  bool overOrderEntry = false;  // the point is inside the "Order Entry" group
  Clicked clicked = Clicked::Other;
  bool hasManager = false;
  bool connected = false;
  bool aboutAsDialog = true;
  // Positions menu: the view settings.
  std::uint32_t autoRefreshMode = 0;
  bool showOvernights = false;
  bool showPennies = false;
  // Log panel and pending orders list.
  int logLines = 0;
  bool logLineSelected = false;
  int pendingRows = 0;
};

std::vector<MenuItem> BuildContextMenu(const ContextMenuState& state);

}  // namespace desk
