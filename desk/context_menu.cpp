// The window's context menu: the menu for the place clicked and the state
// of the session (context_menu_items.cpp), shown at the point, and the
// dispatch of the command picked.
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QMenu>

#include "controls/colored_list_box.h"
#include "controls/list_ctrl_ex.h"
#include "desk/context_menu_items.h"
#include "desk/qord_dlg.h"
#include "ui/popup_menu.h"

namespace {

namespace cmd = desk::cmd;

// A point of (-1, -1) is the keyboard's: the menu opens 5 pixels right of
// and below the window's client origin.
constexpr QPoint kKeyboardPoint(-1, -1);
// Applied by OnContextMenuAt, which maps it from window to screen coordinates.
constexpr QPoint kKeyboardOffset(5, 5);

// The clicked widget may be an inner part of a control, such as a list's viewport, so descendants
// count as the control itself. A null widget is inside nothing.
bool IsOrInside(const QWidget* clicked, const QWidget& control) {
  return clicked != nullptr && (clicked == &control || control.isAncestorOf(clicked));
}

// Goes by geometry alone, so it also holds when another widget lies on top at that point.
bool ContainsGlobal(const QWidget& widget, const QPoint& globalPos) {
  return widget.rect().contains(widget.mapFromGlobal(globalPos));
}

void AddItems(QMenu& menu, const std::vector<desk::MenuItem>& items) {
  for (const desk::MenuItem& item : items) {
    if (item.separator) {
      menu.addSeparator();
      continue;
    }
    // Sub-items decide before the command does: an entry that has them becomes a sub-menu, filled
    // by the same function, and its own command and check state are not used.
    if (!item.subItems.empty()) {
      AddItems(*menu.addMenu(item.text), item.subItems);
      continue;
    }
    // Titles have command 0 and get a plain action, so they carry no command to dispatch.
    QAction* action = item.command != 0 ? platform::ui::AddMenuCommand(menu, item.text, item.command)
                                        : menu.addAction(item.text);
    action->setEnabled(item.enabled);
    // In Qt only a checkable action can be checked, so this comes before setChecked.
    action->setCheckable(item.checkable);
    action->setChecked(item.checked);
  }
}

}  // namespace

void CQORDDlg::contextMenuEvent(QContextMenuEvent* event) {
  // From the keyboard there is no clicked widget, so the focused one stands in: with the focus in
  // the log panel, its copy commands appear.
  if (event->reason() == QContextMenuEvent::Keyboard) {
    OnContextMenuAt(focusWidget(), kKeyboardPoint);
    return;
  }
  // childAt expects window coordinates and gives null where there is no child, which IsOrInside
  // accepts.
  OnContextMenuAt(childAt(mapFromGlobal(event->globalPos())), event->globalPos());
}

desk::ContextMenuState CQORDDlg::ContextMenuStateAt(QWidget* clicked, const QPoint& globalPos) const {
  desk::ContextMenuState state;
  // A disabled positions list does not count, so a click on it brings up the main menu.
  state.overPositions = ContainsGlobal(*positionsList_, globalPos) && positionsList_->isEnabled();
  state.overOrderEntry = ContainsGlobal(*orderEntryGroup_, globalPos);
  if (IsOrInside(clicked, *logPanel_)) state.clicked = desk::ContextMenuState::Clicked::LogPanel;
  else if (IsOrInside(clicked, *pendingList_)) state.clicked = desk::ContextMenuState::Clicked::PendingOrders;
  state.hasManager = manager_ != nullptr;
  state.connected = IsConnected();
  state.aboutAsDialog = aboutAsDialog_;
  state.autoRefreshMode = viewSettings_.autoRefreshMode;
  state.showOvernights = viewSettings_.showOvernights != 0;
  state.showPennies = viewSettings_.showPenniesOnPnl != 0;
  state.logLines = logPanel_->GetCount();
  state.logLineSelected = logPanel_->GetCurSel() >= 0;
  state.pendingRows = pendingList_->GetItemCount();
  return state;
}

void CQORDDlg::OnContextMenuAt(QWidget* clicked, const QPoint& globalPos) {
  // The marker has to become a real screen point first, because both the state and the place of
  // the menu are taken from it.
  const QPoint point = globalPos == kKeyboardPoint ? mapToGlobal(kKeyboardOffset) : globalPos;
  QMenu menu(this);
  AddItems(menu, desk::BuildContextMenu(ContextMenuStateAt(clicked, point)));
  const int command = platform::ui::TrackPopupMenu(menu, point);
  // 0 stands for no command. The state was read before the menu opened, so handlers test again
  // what they depend on, as OnCopySelectedLogLine does with the selection.
  if (command != 0) OnMenuCommand(command);
}

void CQORDDlg::OnMenuCommand(int command) {
  switch (command) {
    case cmd::kAbout: OnAbout(); break;
    case cmd::kShowOvernights: OnShowOvernights(); break;
    case cmd::kPnlDecimals: OnPnlDecimals(); break;
    case cmd::kConfigureOrderEntry: OnConfigureOrderEntry(); break;
    case cmd::kRefreshPositionsNow: OnRefreshPositionsNow(); break;
    case cmd::kDisplayExecutions: ShowExecutionBlotter(); break;
    case cmd::kGoToCustomer: OnGoToCustomer(); break;
    case cmd::kLogout: OnLogoutCommand(); break;
    case cmd::kLogin: OnLoginCommand(); break;
    case cmd::kChangeAdminPassword: OnChangeAdminPassword(); break;
    case cmd::kClearLog: OnClearLog(); break;
    case cmd::kCopySelectedLogLine: OnCopySelectedLogLine(); break;
    case cmd::kCopyLog: OnCopyLog(); break;
    case cmd::kCopyPendingOrders: OnCopyPendingOrders(); break;
    default:
      // The refresh modes share one handler and are recognised by range. Disabled must stay the
      // lowest of their ids and ultra fast the highest, with no other command in between. Other
      // unknown ids are ignored.
      if (command >= cmd::kAutoRefreshDisabled && command <= cmd::kAutoRefreshUltraFast) OnAutoRefreshMode(command);
      break;
  }
}
