// The window's context menu until the full menus arrive: the session
// commands (login, logout, password), "Configure Order Entry..." and, over
// the positions list, the position commands.
#include <QContextMenuEvent>
#include <QMenu>

#include "controls/list_ctrl_ex.h"
#include "desk/qord_dlg.h"

namespace {

namespace cmd = desk::cmd;

struct AutoRefreshItem {
  int command;
  const char* text;
};

constexpr AutoRefreshItem kAutoRefreshItems[] = {
    {cmd::kAutoRefreshDisabled, "Disabled"},           {cmd::kAutoRefreshSlow, "Slow (10 mins)"},
    {cmd::kAutoRefreshNormal, "Normal ( 5 mins )"},    {cmd::kAutoRefreshFast, "Fast (1 min)"},
    {cmd::kAutoRefreshUltraFast, "Ultra Fast (30 secs)"},
};

QAction* AddCommand(QMenu& menu, const char* text, int command) {
  QAction* action = menu.addAction(QString::fromLatin1(text));
  action->setData(command);
  return action;
}

}  // namespace

void CQORDDlg::contextMenuEvent(QContextMenuEvent* event) {
  QPoint global = event->globalPos();
  if (event->reason() == QContextMenuEvent::Keyboard) global = mapToGlobal(QPoint(5, 5));
  OnContextMenuAt(childAt(mapFromGlobal(global)), global);
}

void CQORDDlg::OnContextMenuAt(QWidget* clicked, const QPoint& globalPos) {
  const bool overPositions =
      clicked != nullptr && (clicked == positionsList_ || positionsList_->isAncestorOf(clicked)) &&
      positionsList_->isEnabled();
  QMenu menu(this);
  QAction* title = menu.addAction(overPositions ? QStringLiteral("Position Menu") : QStringLiteral("Main Menu"));
  title->setEnabled(false);
  menu.addSeparator();
  if (IsConnected()) AddCommand(menu, "Configure Order Entry...", cmd::kConfigureOrderEntry);
  if (manager_) AddCommand(menu, "Change Admin Password...", cmd::kChangeAdminPassword);
  if (overPositions) {
    QAction* overnights = AddCommand(menu, "Show Overnights", cmd::kShowOvernights);
    overnights->setCheckable(true);
    overnights->setChecked(viewSettings_.showOvernights != 0);
    QAction* pennies = AddCommand(menu, "PNL Decimals", cmd::kPnlDecimals);
    pennies->setCheckable(true);
    pennies->setChecked(viewSettings_.showPenniesOnPnl != 0);
    AddCommand(menu, "Refresh Positions Now", cmd::kRefreshPositionsNow);
    QMenu* autoRefresh = menu.addMenu(QStringLiteral("Auto Refresh Positions"));
    for (const AutoRefreshItem& item : kAutoRefreshItems) {
      QAction* mode = AddCommand(*autoRefresh, item.text, item.command);
      mode->setCheckable(true);
      mode->setChecked(viewSettings_.autoRefreshMode == static_cast<std::uint32_t>(item.command));
    }
  }
  menu.addSeparator();
  if (manager_) AddCommand(menu, "Logout", cmd::kLogout);
  else AddCommand(menu, "Login...", cmd::kLogin);

  const QAction* chosen = menu.exec(globalPos);
  if (chosen == nullptr || !chosen->data().isValid()) return;
  const int command = chosen->data().toInt();
  switch (command) {
    case cmd::kConfigureOrderEntry: OnConfigureOrderEntry(); break;
    case cmd::kChangeAdminPassword: OnChangeAdminPassword(); break;
    case cmd::kShowOvernights: OnShowOvernights(); break;
    case cmd::kPnlDecimals: OnPnlDecimals(); break;
    case cmd::kRefreshPositionsNow: OnRefreshPositionsNow(); break;
    case cmd::kLogout: OnLogoutCommand(); break;
    case cmd::kLogin: OnLoginCommand(); break;
    default:
      if (command >= cmd::kAutoRefreshDisabled && command <= cmd::kAutoRefreshUltraFast) OnAutoRefreshMode(command);
      break;
  }
}
