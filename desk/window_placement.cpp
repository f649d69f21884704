// The window's size and place and the lists' column widths: saved when
// the window goes, restored when it starts; a saved place off every screen
// gives way to the window's own size, centred on the primary screen.
#include "desk/window_placement.h"

#include <QGuiApplication>

#include <QLayout>
#include <QScreen>

#include <algorithm>

#include "backoffice/settings_table.h"
#include "controls/list_ctrl_ex.h"
#include "desk/qord_dlg.h"
#include "dialogs/qord_dialog.h"

namespace desk {
namespace {

constexpr QSize kTemplateSize(411, 307);  // dialog units
// How much of the window must show on a screen to count as on it.
constexpr QSize kVisibleEnough(64, 32);

const backoffice::StringSetting kPlacement{u"Placement", 64, u""};
constexpr backoffice::DwordSetting kMaximized{u"Maximized", 0};
constexpr std::uint32_t kColumnsCapacity = 128;

backoffice::SettingsKey WindowKey() {
  return backoffice::SettingsKey(backoffice::SettingsKey::Root().Path() + QStringLiteral("\\Window"));
}

// Splits on spaces and skips empty parts, so doubled spaces do no harm. A negative count accepts a
// list of any length. One part that is not an integer rejects the whole text: "80 x 60" gives
// nothing, not two numbers.
std::optional<QList<int>> ParseNumbers(const QString& text, qsizetype count) {
  const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
  if (count >= 0 && parts.size() != count) return std::nullopt;
  QList<int> numbers;
  for (const QString& part : parts) {
    bool ok = false;
    const int value = part.toInt(&ok);
    if (!ok) return std::nullopt;
    numbers.append(value);
  }
  return numbers;
}

// The inverse of ParseNumbers: 80 and 60 become "80 60".
QString JoinNumbers(const QList<int>& numbers) {
  QStringList parts;
  for (const int number : numbers) parts.append(QString::number(number));
  return parts.join(u' ');
}

}  // namespace

std::optional<WindowPlacement> ReadWindowPlacement() {
  const backoffice::SettingsKey key = WindowKey();
  const std::optional<QString> text = key.Read(kPlacement);
  if (!text) return std::nullopt;
  const std::optional<QList<int>> numbers = ParseNumbers(*text, 4);
  // The numbers are x, y, width and height. Only the size must be positive, since x and y are
  // negative on a screen left of or above the primary one: "-1200 40 900 600" is accepted.
  if (!numbers || (*numbers)[2] <= 0 || (*numbers)[3] <= 0) return std::nullopt;
  WindowPlacement placement;
  placement.geometry = QRect((*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]);
  std::uint32_t maximized = 0;
  // A missing Maximized value reads as not maximized and does not discard the geometry.
  placement.maximized = key.ReadDword(kMaximized.name, maximized) && maximized != 0;
  return placement;
}

void SaveWindowPlacement(const WindowPlacement& placement) {
  const backoffice::SettingsKey key = WindowKey();
  const QRect& g = placement.geometry;
  key.Write(kPlacement, JoinNumbers({g.x(), g.y(), g.width(), g.height()}));
  key.Write(kMaximized, placement.maximized ? 1 : 0);
}

std::optional<QList<int>> ReadColumnWidths(const char16_t* name) {
  const std::optional<QString> text = WindowKey().ReadString(name, kColumnsCapacity);
  if (!text) return std::nullopt;
  std::optional<QList<int>> widths = ParseNumbers(*text, -1);
  // An empty list, or a single width of zero or less, rejects all the widths, so a list is never
  // restored in part from a bad value.
  if (!widths || widths->isEmpty() || std::any_of(widths->begin(), widths->end(), [](int w) { return w <= 0; })) {
    return std::nullopt;
  }
  return widths;
}

void SaveColumnWidths(const char16_t* name, const QList<int>& widths) {
  WindowKey().WriteString(name, JoinNumbers(widths));
}

bool IsOnSomeScreen(const QRect& geometry) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  // The visible part must reach 64 by 32 on one single screen; parts on two screens are not added
  // up. On a 1920 pixel wide screen, a window starting at x = 1880 shows 40 columns and fails,
  // while one at x = 1800 shows 120 and passes if enough of its height is visible.
  return std::any_of(screens.begin(), screens.end(), [&](const QScreen* screen) {
    const QRect shown = screen->availableGeometry().intersected(geometry);
    return shown.width() >= kVisibleEnough.width() && shown.height() >= kVisibleEnough.height();
  });
}

}  // namespace desk

namespace {

QList<int> ColumnWidths(const CListCtrlEx& list) {
  QList<int> widths;
  for (int column = 0; column < list.GetHeaderItemCount(); ++column) widths.append(list.GetColumnWidth(column));
  return widths;
}

void RestoreColumnWidths(CListCtrlEx& list, const char16_t* name) {
  const std::optional<QList<int>> widths = desk::ReadColumnWidths(name);
  // Widths are matched to columns by position, so a saved list of another length is ignored and
  // the current widths stay.
  if (!widths || widths->size() != list.GetHeaderItemCount()) return;
  for (int column = 0; column < list.GetHeaderItemCount(); ++column) list.setColumnWidth(column, (*widths)[column]);
}

}  // namespace

QSize CQORDDlg::DefaultWindowSize() const {
  // Activating the layout first brings minimumSizeHint up to date with the controls, so the
  // template size grows where they need more room.
  layout()->activate();
  return DialogUnitsToPixels(desk::kTemplateSize, font()).expandedTo(minimumSizeHint());
}

void CQORDDlg::RestoreWindowPlacement() {
  RestoreColumnWidths(*positionsList_, desk::kPositionsColumns);
  RestoreColumnWidths(*pendingList_, desk::kPendingColumns);
  const QSize defaultSize = DefaultWindowSize();
  const std::optional<desk::WindowPlacement> saved = desk::ReadWindowPlacement();
  if (saved && desk::IsOnSomeScreen(saved->geometry)) {
    // The saved corner is kept, but a size smaller than the controls now need is raised to the
    // minimum.
    setGeometry(QRect(saved->geometry.topLeft(), saved->geometry.size().expandedTo(minimumSizeHint())));
    // Set after the geometry, so that leaving the maximized state returns to the saved place.
    if (saved->maximized) setWindowState(windowState() | Qt::WindowMaximized);
    return;
  }
  resize(defaultSize);
  // Without a primary screen the window only gets its size and the system chooses the place.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect place(QPoint(), defaultSize);
    place.moveCenter(screen->availableGeometry().center());
    move(place.topLeft());
  }
}

void CQORDDlg::SaveWindowPlacement() const {
  desk::WindowPlacement placement;
  placement.maximized = isMaximized();
  // For a maximized or minimized window, geometry() is not the place to come back to;
  // normalGeometry() is.
  placement.geometry = isMaximized() || isMinimized() ? normalGeometry() : geometry();
  // An invalid rectangle leaves the stored placement and its maximized flag as they were; the
  // column widths are saved either way. The desk:: prefix is needed because this method hides the
  // free function of the same name.
  if (placement.geometry.isValid()) desk::SaveWindowPlacement(placement);
  desk::SaveColumnWidths(desk::kPositionsColumns, ColumnWidths(*positionsList_));
  desk::SaveColumnWidths(desk::kPendingColumns, ColumnWidths(*pendingList_));
}
