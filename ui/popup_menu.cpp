/*
 * Stores a command number as each action's data and reads it back from the action chosen in the
 * menu, unless a responder answers first.
 */
#include "ui/popup_menu.h"

#include <QAction>
#include <QMenu>


namespace platform::ui {

QAction* AddMenuCommand(QMenu& menu, const QString& text, int command) {
  QAction* action = menu.addAction(text);
  action->setData(command);
  return action;
}

int MenuCommandOf(const QAction* action) {
  // Covers both a dismissed menu, where exec() returns null, and an action without data.
  if (action == nullptr || !action->data().isValid()) return 0;
  return action->data().toInt();
}

int TrackPopupMenu(QMenu& menu, const QPoint& globalPos) {
  if (const auto& responder = ScopedMenuResponder::Current()) return responder(menu, globalPos);
  return MenuCommandOf(menu.exec(globalPos));
}

}  // namespace platform::ui
