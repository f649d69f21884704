#pragma once
// Searches in a combo box the way the desk's texts describe them: from the
// top, ignoring case, -1 when nothing matches.
#include <QStringView>

class QComboBox;

namespace platform::ui {

// The first item that begins with prefix.
int FindPrefixNoCase(const QComboBox& combo, QStringView prefix);
// The first item equal to text.
int FindExactNoCase(const QComboBox& combo, QStringView text);
// Selects the first item that begins with prefix and returns its index;
// -1 and the selection unchanged when none does.
int SelectPrefixNoCase(QComboBox& combo, QStringView prefix);

}  // namespace platform::ui
