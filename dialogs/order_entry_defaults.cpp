/*
 * Moves the order form defaults between an OrderEntryDefaults record and the settings. Tables pair
 * each text field with its setting, and loading, saving and building the default record loop over
 * them; the NYSE flag is a number and is handled apart. A load that finds a gap fills it and then
 * calls the save. A new text field needs an entry in the read table and in one write table.
 */
#include "dialogs/order_entry_defaults.h"

#include "backoffice/settings_table.h"

namespace {

namespace setting = backoffice::setting;
using Record = OrderEntryDefaults;

// One text field of the record and the setting that stores it.
struct TextField {
  // A pointer to member, so one table serves any record: defaults.*text.field picks the field.
  QString Record::*field;
  const backoffice::StringSetting& setting;
};

// In the order the load reads them.
const TextField kReadOrder[] = {
    {&Record::market, setting::kMarket},           {&Record::solicited, setting::kSolicited},
    {&Record::accountType, setting::kAccountType}, {&Record::visible, setting::kVisible},
    {&Record::priceRule, setting::kPrice},         {&Record::quantityRule, setting::kQty},
    {&Record::stopRule, setting::kStop},           {&Record::timeInForce, setting::kTif},
};

// The texts written before the NYSE flag, and those written after it.
const TextField kWriteOrderBeforeNyse[] = {
    {&Record::market, setting::kMarket},       {&Record::visible, setting::kVisible},
    {&Record::priceRule, setting::kPrice},     {&Record::quantityRule, setting::kQty},
    {&Record::stopRule, setting::kStop},       {&Record::timeInForce, setting::kTif},
};
// Together with the six entries above, these two must cover the same eight fields as kReadOrder; a
// field left out would be loaded but never saved.
const TextField kWriteOrderAfterNyse[] = {
    {&Record::solicited, setting::kSolicited},
    {&Record::accountType, setting::kAccountType},
};

backoffice::SettingsKey OrderEntryKey(const QString& userKeyPath) {
  return backoffice::SettingsKey(OrderEntryKeyPath(userKeyPath));
}

// The table is taken by reference to an array, which keeps its length, so tables of six and of two
// entries both work.
void WriteTexts(const backoffice::SettingsKey& key, const Record& defaults,
                const auto& fields) {
  for (const TextField& text : fields) key.Write(text.setting, defaults.*text.field);
}

}  // namespace

OrderEntryDefaults DefaultOrderEntryDefaults() {
  OrderEntryDefaults defaults;
  defaults.nyseForListed = static_cast<std::int32_t>(setting::kDefaultNyseForListed.defaultValue);
  for (const TextField& text : kReadOrder) {
    defaults.*text.field = QString::fromUtf16(text.setting.defaultText);
  }
  return defaults;
}

QString OrderEntryKeyPath(const QString& userKeyPath) {
  return userKeyPath + QStringLiteral("\\OrderEntry");
}

int LoadOrderEntryDefaults(OrderEntryDefaults& defaults, const QString& userKeyPath) {
  const backoffice::SettingsKey key = OrderEntryKey(userKeyPath);
  bool complete = true;
  for (const TextField& text : kReadOrder) {
    const std::optional<QString> stored = key.Read(text.setting);
    // Once false it stays false, yet the loop goes on so that the remaining fields are still
    // filled.
    complete = complete && stored.has_value();
    defaults.*text.field = stored.value_or(QString::fromUtf16(text.setting.defaultText));
  }
  // Starts at the default, so the flag has a value even if the read stores nothing.
  std::uint32_t nyse = setting::kDefaultNyseForListed.defaultValue;
  const bool nyseRead = key.ReadDword(setting::kDefaultNyseForListed.name, nyse);
  defaults.nyseForListed = static_cast<std::int32_t>(nyse);
  // One gap among the nine values is enough to write them all; those found are written back as
  // loaded.
  if (!nyseRead || !complete) SaveOrderEntryDefaults(defaults, userKeyPath);
  return 1;
}

int SaveOrderEntryDefaults(const OrderEntryDefaults& defaults, const QString& userKeyPath) {
  const backoffice::SettingsKey key = OrderEntryKey(userKeyPath);
  WriteTexts(key, defaults, kWriteOrderBeforeNyse);
  key.Write(setting::kDefaultNyseForListed, static_cast<std::uint32_t>(defaults.nyseForListed));
  WriteTexts(key, defaults, kWriteOrderAfterNyse);
  return 1;
}
