/*
 * Packs three 8-bit channels into one integer, takes them apart again and converts to and from
 * QColor through the same helpers.
 */
#pragma once
#include <QColor>

#include <cstdint>

namespace platform::ui {

// A colour as the desk's texts name it: 0x00BBGGRR, red in the low byte.
using ColorRef = std::uint32_t;

// Rgb(1, 2, 3) is 0x00030201; each channel is widened before its shift.
constexpr ColorRef Rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<ColorRef>(red) | (static_cast<ColorRef>(green) << 8) |
         (static_cast<ColorRef>(blue) << 16);
}

constexpr std::uint8_t RedOf(ColorRef color) { return static_cast<std::uint8_t>(color & 0xFF); }
constexpr std::uint8_t GreenOf(ColorRef color) { return static_cast<std::uint8_t>((color >> 8) & 0xFF); }
constexpr std::uint8_t BlueOf(ColorRef color) { return static_cast<std::uint8_t>((color >> 16) & 0xFF); }

inline QColor ToQColor(ColorRef color) { return QColor(RedOf(color), GreenOf(color), BlueOf(color)); }

// Alpha has no place in a ColorRef, so a translucent colour comes back opaque from ToQColor.
inline ColorRef FromQColor(const QColor& color) {
  return Rgb(static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
             static_cast<std::uint8_t>(color.blue()));
}

}  // namespace platform::ui
