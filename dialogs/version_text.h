#pragma once

// The desk's version text, shown in the main window's caption and the login
// dialog's caption.
inline constexpr char kQordVersionText[] = "2.1.29.0";
