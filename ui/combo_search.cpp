/*
 * Scans a combo box's item texts from index 0 and stops at the first match. The two searches
 * differ only in the predicate they hand to FindFirst.
 */
#include "ui/combo_search.h"

#include <QComboBox>

namespace platform::ui {

namespace {

template <class Matches>
int FindFirst(const QComboBox& combo, Matches matches) {
  for (int i = 0; i < combo.count(); ++i) {
    if (matches(combo.itemText(i))) return i;
  }
  return -1;
}

}  // namespace

int FindPrefixNoCase(const QComboBox& combo, QStringView prefix) {
  return FindFirst(combo, [prefix](const QString& item) { return item.startsWith(prefix, Qt::CaseInsensitive); });
}

int FindExactNoCase(const QComboBox& combo, QStringView text) {
  return FindFirst(combo, [text](const QString& item) { return item.compare(text, Qt::CaseInsensitive) == 0; });
}

int SelectPrefixNoCase(QComboBox& combo, QStringView prefix) {
  const int index = FindPrefixNoCase(combo, prefix);
  // Skipped on a miss, because setCurrentIndex(-1) would clear the selection.
  if (index >= 0) combo.setCurrentIndex(index);
  return index;
}

}  // namespace platform::ui
