#pragma once
// The desk's icons, drawn by the program itself: the application icon and
// the three quote lights (16 x 16: green, red, blank).
#include <QIcon>
#include <QPixmap>

namespace desk {

inline constexpr int kQuoteLightSize = 16;

// Resource 128: a dark blue tile with a white "Q" and a rising line.
QIcon ApplicationIcon();
// Resource 349: the About box's picture (the application icon, 48 x 48
// device-independent pixels).
QPixmap AboutPicture();
// Resources 332 green, 333 red, 334 blank.
QPixmap GreenLightIcon();
QPixmap RedLightIcon();
QPixmap BlankLightIcon();

}  // namespace desk
