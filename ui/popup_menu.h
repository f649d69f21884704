#pragma once
// Context menus run modally at a screen point, with the command id of the
// chosen item as the result (0: nothing chosen), the way the desk's
// handlers dispatch them. Tests and scripted runs answer menus through a
// responder instead of showing them, as message boxes are answered.
#include <QPoint>
#include <QString>

#include "ui/scoped_responder.h"

class QAction;
class QMenu;

namespace platform::ui {

// Adds an item carrying its command id.
QAction* AddMenuCommand(QMenu& menu, const QString& text, int command);
// The command id an item carries, 0 for a title, separator or sub-menu.
int MenuCommandOf(const QAction* action);

// Shows the menu at the screen point and returns the chosen item's
// command id, or 0 when the menu was dismissed.
int TrackPopupMenu(QMenu& menu, const QPoint& globalPos);

// While alive, every menu is handed to the responder instead of being
// shown; its answer is the command chosen (0: dismissed).
using ScopedMenuResponder = ScopedResponder<int(const QMenu& menu, const QPoint& globalPos), struct PopupMenuKind>;

}  // namespace platform::ui
