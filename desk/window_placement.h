#pragma once
// The main window's place and the lists' column widths, kept per user in
// the settings file (key "Software\Halvane Trading\QORD\Window") and
// restored at the next start.
#include <QList>
#include <QRect>
#include <QString>

#include <optional>

namespace desk {

struct WindowPlacement {
  QRect geometry;  // the window's client area, in screen coordinates
  bool maximized = false;
};

std::optional<WindowPlacement> ReadWindowPlacement();
void SaveWindowPlacement(const WindowPlacement& placement);
// "Positions Columns", "Pending Columns": nothing when absent or not a
// list of positive widths.
std::optional<QList<int>> ReadColumnWidths(const char16_t* name);
void SaveColumnWidths(const char16_t* name, const QList<int>& widths);

inline constexpr const char16_t* kPositionsColumns = u"Positions Columns";
inline constexpr const char16_t* kPendingColumns = u"Pending Columns";

// Whether enough of a place lies on one of the screens to grab the window
// by its title and move it.
bool IsOnSomeScreen(const QRect& geometry);

}  // namespace desk
