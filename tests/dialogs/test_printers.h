#pragma once
// How GoogleTest prints the desk's Qt values in failure messages. Every test
// file of the program includes it, so all print them the same way.
#include <QString>

#include <ostream>

#include "dialogs/order_entry_defaults.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

inline void PrintTo(const OrderEntryDefaults& d, std::ostream* out) {
  *out << "{NYSE " << d.nyseForListed;
  const std::pair<const char*, const QString*> texts[] = {
      {"Market", &d.market},       {"Visible", &d.visible},         {"Price", &d.priceRule},
      {"Qty", &d.quantityRule},    {"Stop", &d.stopRule},           {"TIF", &d.timeInForce},
      {"Account Type", &d.accountType}, {"Solicited", &d.solicited}};
  for (const auto& [name, text] : texts) *out << ", " << name << " \"" << text->toStdString() << '"';
  *out << '}';
}
