#pragma once
#include <cstdint>

#include <QString>

// The broker's order form defaults "When a Position is Clicked or a Symbol is
// Entered". One record per main window, loaded at every successful login from
// the per-user settings key's "\OrderEntry" subkey.
struct OrderEntryDefaults {
  std::int32_t nyseForListed = 0;  // "Default NYSE for Listed", 0 or 1
  QString market;                  // "Market"
  QString visible;                 // "Visible"
  QString priceRule;               // "Price"
  QString quantityRule;            // "Qty"
  QString stopRule;                // "Stop"
  QString timeInForce;             // "TIF"
  QString accountType;             // "Account Type"
  QString solicited;               // "Solicited"

  friend bool operator==(const OrderEntryDefaults&, const OrderEntryDefaults&) = default;
};

// The record every field of which has its default value.
OrderEntryDefaults DefaultOrderEntryDefaults();

// The order entry key below a per-user key: userKey + "\OrderEntry".
QString OrderEntryKeyPath(const QString& userKeyPath);

// Loads the record from the current user's settings (HKEY_CURRENT_USER)
// under the per-user key path (root key path, '\', login id). A text that
// is absent or too long for its capacity takes its default; when any text
// did or the NYSE flag could not be read, the whole record is saved so that
// every value exists afterwards. Read failures are never reported. Returns 1.
int LoadOrderEntryDefaults(OrderEntryDefaults& defaults, const QString& userKeyPath);

// Writes every field under the per-user key's "\OrderEntry" subkey (created
// when missing); write failures are ignored. Returns 1.
int SaveOrderEntryDefaults(const OrderEntryDefaults& defaults, const QString& userKeyPath);
