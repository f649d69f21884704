/*
 * Checks how a broker's order entry defaults are loaded from and saved to named values under his
 * settings key. Static helpers read and write those values directly, past the load and save
 * functions, so a test can plant a value or see exactly what was left in the store. The rule
 * behind many cases is that loading replaces a missing or too long value with its default, keeps
 * the others, and writes the repaired record back. Loading thus changes the store, and what a save
 * wrote has to be checked before the next load.
 */
#include <gtest/gtest.h>

#include <optional>

#include "backoffice/settings_store.h"
#include "backoffice/settings_test_support.h"
#include "dialogs/order_entry_defaults.h"
#include "test_printers.h"

namespace {

// The pointer leads into the string's own buffer, so it is good only while that string lives
// unchanged; the helpers use it within a single call. The cast changes the type of the 16-bit
// units, not their content.
const char16_t* Utf16(const QString& text) { return reinterpret_cast<const char16_t*>(text.utf16()); }

const QString kUserKey = "Software\\Halvane Trading\\QORD\\KLM";
// The values sit in this subkey, but the load and save functions are given kUserKey. It is built
// from kUserKey and so must be defined after it.
const QString kOrderEntryKey = kUserKey + "\\OrderEntry";

// Every test gets its own settings file.
class OrderEntryDefaultsStore : public backoffice_test::SettingsFileTest {
 protected:
  static std::optional<QString> StoredText(const QString& name) {
    // 256 units are more than the largest tested capacity of 100, so a text one character too long
    // for the loader can still be read here in full.
    char16_t buffer[256] = {};
    if (GetRegString(HKEY_CURRENT_USER, Utf16(kOrderEntryKey), Utf16(name), buffer, 256) == 0) {
      // An absent value is kept apart from a stored empty text, which is a valid setting.
      return std::nullopt;
    }
    return QString::fromUtf16(buffer);
  }
  static std::optional<std::uint32_t> StoredDword(const QString& name) {
    std::uint32_t value = 0;
    if (GetRegDword(HKEY_CURRENT_USER, Utf16(kOrderEntryKey), Utf16(name), &value) == 0) {
      return std::nullopt;
    }
    return value;
  }
  static void Store(const QString& name, const QString& text) {
    SetRegString(HKEY_CURRENT_USER, Utf16(kOrderEntryKey), Utf16(name), Utf16(text));
  }
  static void StoreDword(const QString& name, std::uint32_t value) {
    SetRegDword(HKEY_CURRENT_USER, Utf16(kOrderEntryKey), Utf16(name), value);
  }

  // Every field differs from its default, such as 0 against 1 and "INET" against "ARCA", so a
  // field that wrongly fell back to the default shows up in a comparison.
  static OrderEntryDefaults Custom() {
    return {.nyseForListed = 0,
            .market = "INET",
            .visible = "Hidden",
            .priceRule = "Join Bid/Ask",
            .quantityRule = "250",
            .stopRule = "$.10 Beyond Bid/Ask",
            .timeInForce = "1 Hour",
            .accountType = "Cash",
            .solicited = "Yes"};
  }

  // Every stored value as the record it makes; a missing one stays empty.
  static OrderEntryDefaults StoredRecord() {
    // A missing value turns into 99 or "<absent>", which none of the expected records contain. A
    // value that was never written therefore can't pass for an empty text or a zero flag.
    OrderEntryDefaults d;
    d.nyseForListed = static_cast<std::int32_t>(StoredDword("Default NYSE for Listed").value_or(99));
    d.market = StoredText("Market").value_or("<absent>");
    d.visible = StoredText("Visible").value_or("<absent>");
    d.priceRule = StoredText("Price").value_or("<absent>");
    d.quantityRule = StoredText("Qty").value_or("<absent>");
    d.stopRule = StoredText("Stop").value_or("<absent>");
    d.timeInForce = StoredText("TIF").value_or("<absent>");
    d.accountType = StoredText("Account Type").value_or("<absent>");
    d.solicited = StoredText("Solicited").value_or("<absent>");
    return d;
  }
};

TEST_F(OrderEntryDefaultsStore, ConstructedRecordIsEmptyWithTheFlagClear) {
  const OrderEntryDefaults d;
  // The flag starts at 0 although its default is 1, so a constructed record is not the same as the
  // default record.
  EXPECT_EQ(d.nyseForListed, 0);
  EXPECT_TRUE(d.market.isEmpty() && d.visible.isEmpty() && d.priceRule.isEmpty() &&
              d.quantityRule.isEmpty() && d.stopRule.isEmpty() && d.timeInForce.isEmpty() &&
              d.accountType.isEmpty() && d.solicited.isEmpty());
}

TEST_F(OrderEntryDefaultsStore, FirstLoginGetsEveryDefaultAndWritesAllNineValues) {
  OrderEntryDefaults d;
  EXPECT_EQ(LoadOrderEntryDefaults(d, kUserKey), 1);
  // The defaults are spelled out here so that a change in DefaultOrderEntryDefaults is noticed,
  // even when loading follows it.
  const OrderEntryDefaults expected{.nyseForListed = 1,
                                    .market = "ARCA",
                                    .visible = "100",
                                    .priceRule = "Hit Bid/Ask",
                                    .quantityRule = "Position",
                                    .stopRule = "Limit Price",
                                    .timeInForce = "Day",
                                    .accountType = "Margin",
                                    .solicited = "No"};
  EXPECT_EQ(d, expected);
  EXPECT_EQ(d, DefaultOrderEntryDefaults());
  EXPECT_EQ(StoredRecord(), expected);
}

TEST_F(OrderEntryDefaultsStore, SaveThenLoadGivesTheSameRecord) {
  EXPECT_EQ(SaveOrderEntryDefaults(Custom(), kUserKey), 1);
  // The store is checked before loading, because a load fills gaps and would hide a value the save
  // had left out.
  EXPECT_EQ(StoredRecord(), Custom());
  OrderEntryDefaults loaded;
  EXPECT_EQ(LoadOrderEntryDefaults(loaded, kUserKey), 1);
  EXPECT_EQ(loaded, Custom());
}

TEST_F(OrderEntryDefaultsStore, EmptyTextsAreStoredAndReadBackEmpty) {
  OrderEntryDefaults d = Custom();
  d.priceRule.clear();
  d.market.clear();
  SaveOrderEntryDefaults(d, kUserKey);
  OrderEntryDefaults loaded;
  LoadOrderEntryDefaults(loaded, kUserKey);
  // An empty text counts as present. If it were taken as missing, the market would come back as
  // "ARCA" and the price rule as "Hit Bid/Ask".
  EXPECT_EQ(loaded, d);
}

TEST_F(OrderEntryDefaultsStore, TooLongMarketCountsAsAbsentAndEverythingIsWrittenBack) {
  SaveOrderEntryDefaults(Custom(), kUserKey);
  // 40 characters don't fit the market's capacity of 32. Only this field may fall back; the other
  // eight keep their custom values.
  Store("Market", QString(40, u'M'));
  OrderEntryDefaults loaded;
  LoadOrderEntryDefaults(loaded, kUserKey);
  OrderEntryDefaults expected = Custom();
  expected.market = "ARCA";
  EXPECT_EQ(loaded, expected);
  EXPECT_EQ(StoredRecord(), expected);
}

TEST_F(OrderEntryDefaultsStore, EachTextIsReadUpToItsCapacity) {
  using Record = OrderEntryDefaults;
  // The capacity includes the closing zero, so 32 allows 31 characters and 100 allows 99. The
  // member pointer lets one loop check whichever field belongs to the named value.
  struct Limit {
    const char* name;
    int capacity;
    QString Record::*field;
    const char* fallback;
  };
  const Limit limits[] = {{"Market", 32, &Record::market, "ARCA"},
                          {"Visible", 32, &Record::visible, "100"},
                          {"Price", 100, &Record::priceRule, "Hit Bid/Ask"},
                          {"Qty", 32, &Record::quantityRule, "Position"},
                          {"Stop", 100, &Record::stopRule, "Limit Price"},
                          {"TIF", 100, &Record::timeInForce, "Day"},
                          {"Account Type", 32, &Record::accountType, "Margin"},
                          {"Solicited", 32, &Record::solicited, "No"}};
  for (const Limit& limit : limits) {
    const QString fits(limit.capacity - 1, u'x');
    // Saving the full record again removes the long text that the previous round planted.
    SaveOrderEntryDefaults(Custom(), kUserKey);
    Store(limit.name, fits);
    OrderEntryDefaults loaded;
    LoadOrderEntryDefaults(loaded, kUserKey);
    EXPECT_EQ(loaded.*limit.field, fits) << limit.name;

    // One more character, 32 for a capacity of 32, leaves no room for the closing zero. The record
    // still holds the text that fitted, so the default found afterwards must have been put there
    // by this load.
    Store(limit.name, fits + "x");
    LoadOrderEntryDefaults(loaded, kUserKey);
    EXPECT_EQ(loaded.*limit.field, limit.fallback) << limit.name;
    EXPECT_EQ(StoredText(limit.name), limit.fallback) << limit.name;
  }
}

TEST_F(OrderEntryDefaultsStore, OnlyTheNyseFlagMissingKeepsTheTextsAndRewritesTheFlagAsOne) {
  // Eight texts and no flag, as another program may leave the key.
  const OrderEntryDefaults custom = Custom();
  Store("Market", custom.market);
  Store("Visible", custom.visible);
  Store("Price", custom.priceRule);
  Store("Qty", custom.quantityRule);
  Store("Stop", custom.stopRule);
  Store("TIF", custom.timeInForce);
  Store("Account Type", custom.accountType);
  Store("Solicited", custom.solicited);
  ASSERT_FALSE(StoredDword("Default NYSE for Listed"));
  OrderEntryDefaults loaded;
  LoadOrderEntryDefaults(loaded, kUserKey);
  OrderEntryDefaults expected = custom;
  // The custom record has 0 here, but the store never received it; the load must supply 1.
  expected.nyseForListed = 1;
  EXPECT_EQ(loaded, expected);
  EXPECT_EQ(StoredRecord(), expected);
}

TEST_F(OrderEntryDefaultsStore, StoredFlagOfZeroIsKept) {
  SaveOrderEntryDefaults(Custom(), kUserKey);
  StoreDword("Default NYSE for Listed", 0);
  OrderEntryDefaults loaded;
  // Starting from 1 makes sure that the 0 checked below was read from the store. Zero is a real
  // setting and must not be treated as a missing flag.
  loaded.nyseForListed = 1;
  LoadOrderEntryDefaults(loaded, kUserKey);
  EXPECT_EQ(loaded.nyseForListed, 0);
  EXPECT_EQ(StoredDword("Default NYSE for Listed"), 0u);
}

TEST_F(OrderEntryDefaultsStore, EachBrokerHasHisOwnDefaults) {
  const QString otherUser = "Software\\Halvane Trading\\QORD\\ABC";
  SaveOrderEntryDefaults(Custom(), kUserKey);
  OrderEntryDefaults other;
  // This load also writes defaults, under the other broker's key. Loading the first broker
  // afterwards shows that neither one reached the other's values.
  LoadOrderEntryDefaults(other, otherUser);
  EXPECT_EQ(other, DefaultOrderEntryDefaults());
  OrderEntryDefaults mine;
  LoadOrderEntryDefaults(mine, kUserKey);
  EXPECT_EQ(mine, Custom());
}

}  // namespace
