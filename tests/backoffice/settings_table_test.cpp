/*
 * Checks what the back office reads from its settings store, which defaults it writes back and how
 * it treats stored values that do not fit. The tests call the backoffice functions and then look
 * into the store through SettingsKey, so the value returned and the value stored are checked
 * apart. Start, server and TLS settings lie in the root key; view settings and the last customer
 * lie in a key named by the login id. Many checks count on a store that is empty when the test
 * begins.
 */
#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

#include "backoffice/settings_store.h"
#include "backoffice/settings_table.h"
#include "settings_test_support.h"

namespace {

using backoffice::SettingsKey;
using backoffice::StartSettings;
using backoffice::UserViewSettings;
namespace setting = backoffice::setting;

class SettingsTableTest : public backoffice_test::SettingsFileTest {
 protected:
  // Reads with a limit of 1000 instead of the setting's own capacity, so a text too long for its
  // setting would still show up here and not pass for absent.
  static std::optional<QString> RootText(const backoffice::StringSetting& s) {
    return SettingsKey::Root().ReadString(s.name, 1000);
  }
  // Keeps an absent value (nullopt) apart from a stored 0, which the checks of written defaults
  // depend on.
  static std::optional<uint32_t> Number(const SettingsKey& key, const backoffice::DwordSetting& s) {
    uint32_t value = 0;
    if (!key.ReadDword(s.name, value)) return std::nullopt;
    return value;
  }
  // Dereferenced unchecked: KLM is a valid single key name, for which User gives a key.
  static SettingsKey User() { return *SettingsKey::User(u"KLM"); }
};

TEST_F(SettingsTableTest, StartOnAnEmptyStoreUsesAndWritesEveryDefault) {
  const StartSettings start = backoffice::ReadStartSettings();
  EXPECT_EQ(start.loginId, QString());
  EXPECT_EQ(start.forwardTrades, 1u);
  EXPECT_EQ(start.greyPref, 1u);
  EXPECT_EQ(start.greyAccountType, 1u);
  EXPECT_EQ(start.defaultMocMarket, QStringLiteral("SDOT"));
  EXPECT_EQ(start.defaultMocPref, QStringLiteral("JEFF"));
  EXPECT_EQ(start.defaultIncaPref, QStringLiteral("INCA"));
  EXPECT_EQ(start.overrideSale, 0u);
  EXPECT_EQ(start.sqlServerIp, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(start.sqlServerIpReplicate, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(start.sqlServerDbName, QStringLiteral("quandrel"));

  // From here on the store itself is checked: the read above must have left each default behind.
  const SettingsKey root = SettingsKey::Root();
  // An optional holding an empty text differs from nullopt, so this proves that the value exists.
  // The check of start.loginId cannot, as QString compares null and empty as equal.
  EXPECT_EQ(RootText(setting::kLoginId), QString()) << "an empty login id exists from now on";
  EXPECT_EQ(Number(root, setting::kForwardTrades), 1u);
  EXPECT_EQ(Number(root, setting::kGreyPref), 1u);
  EXPECT_EQ(Number(root, setting::kGreyAccountType), 1u);
  EXPECT_EQ(Number(root, setting::kOverrideSale), 0u);
  EXPECT_EQ(RootText(setting::kDefaultMocMarket), QStringLiteral("SDOT"));
  EXPECT_EQ(RootText(setting::kDefaultMocPref), QStringLiteral("JEFF"));
  EXPECT_EQ(RootText(setting::kDefaultIncaPref), QStringLiteral("INCA"));
  EXPECT_EQ(RootText(setting::kSqlServerIp), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(RootText(setting::kSqlServerIpReplicate), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(RootText(setting::kSqlServerDbName), QStringLiteral("quandrel"));
  EXPECT_EQ(RootText(setting::kCfgSvrIp), std::nullopt) << "read at login, not at start";
  EXPECT_EQ(RootText(setting::kDatabaseDriver), QStringLiteral("FreeTDS"));
  EXPECT_EQ(Number(root, setting::kDatabasePort), 1433u);
  EXPECT_EQ(Number(root, setting::kDatabaseTimeoutSeconds), 5u);
  EXPECT_EQ(Number(root, setting::kCustomerExecutorPort), 11150u);
  EXPECT_EQ(Number(root, setting::kCustomerExecutorTimeoutMs), 3000u);
  EXPECT_EQ(start.databaseDriver, QStringLiteral("FreeTDS"));
  EXPECT_EQ(start.customerExecutorPort, 11150u);
}

// The numbers and texts stored here differ from the defaults (0 against 1, 1 against 0, ABCD
// against JEFF), so a read that fell back to a default would fail. ABCDEF has 6 characters, the
// most that a capacity of 7 admits.
TEST_F(SettingsTableTest, StartKeepsStoredValuesThatFit) {
  const SettingsKey root = SettingsKey::Root();
  root.WriteString(setting::kLoginId.name, u"ABCDEF");
  root.WriteDword(setting::kForwardTrades.name, 0);
  root.WriteDword(setting::kOverrideSale.name, 1);
  root.WriteString(setting::kDefaultMocPref.name, u"ABCD");
  const StartSettings start = backoffice::ReadStartSettings();
  EXPECT_EQ(start.loginId, QStringLiteral("ABCDEF"));
  EXPECT_EQ(start.forwardTrades, 0u);
  EXPECT_EQ(start.overrideSale, 1u);
  EXPECT_EQ(start.defaultMocPref, QStringLiteral("ABCD"));
}

// A text fits when its length is below the capacity: 7 characters in a capacity of 7 are one too
// many. Such a text is not cut; the default takes its place both in the result and in the store,
// so the old text is lost.
TEST_F(SettingsTableTest, TooLongStartTextsCountAsAbsentAndAreOverwritten) {
  const SettingsKey root = SettingsKey::Root();
  root.WriteString(setting::kLoginId.name, u"ABCDEFG");            // 7 characters, capacity 7
  root.WriteString(setting::kDefaultMocMarket.name, u"ABCDE");     // 5 characters, capacity 5
  const StartSettings start = backoffice::ReadStartSettings();
  EXPECT_EQ(start.loginId, QString());
  EXPECT_EQ(RootText(setting::kLoginId), QString());
  EXPECT_EQ(start.defaultMocMarket, QStringLiteral("SDOT"));
  EXPECT_EQ(RootText(setting::kDefaultMocMarket), QStringLiteral("SDOT"));
}

TEST_F(SettingsTableTest, LoginIdIsSavedAfterALogin) {
  // The default login id is empty, so KLM can come only from this save.
  backoffice::SaveLoginId(u"KLM");
  EXPECT_EQ(backoffice::ReadStartSettings().loginId, QStringLiteral("KLM"));
}

TEST_F(SettingsTableTest, ConfigurationServerAddressDefaultsToLoopbackAndIsWrittenBack) {
  EXPECT_EQ(backoffice::ReadCfgSvrAddress(), QStringLiteral("127.0.0.1 17777"));
  EXPECT_EQ(RootText(setting::kCfgSvrIp), QStringLiteral("127.0.0.1 17777"));
  // Replaces the default that the first read has just stored. The next read must return the new
  // text, so the address may not be remembered between calls. Host and port are one text with a
  // blank between them.
  SettingsKey::Root().WriteString(setting::kCfgSvrIp.name, u"10.1.2.3 17000");
  EXPECT_EQ(backoffice::ReadCfgSvrAddress(), QStringLiteral("10.1.2.3 17000"));
}

TEST_F(SettingsTableTest, EveryServerLinkIsPlainByDefaultAndTheDefaultsAreWrittenBack) {
  const backoffice::LinkTlsSettings tls = backoffice::ReadLinkTlsSettings();
  EXPECT_FALSE(tls.cfgSvr);
  EXPECT_FALSE(tls.executor);
  EXPECT_FALSE(tls.quoteServer);
  EXPECT_EQ(tls.caFile, QString());
  const SettingsKey root = SettingsKey::Root();
  for (const backoffice::DwordSetting& flag : {setting::kCfgSvrTls, setting::kExecutorTls, setting::kQuoteServerTls}) {
    // The flags must be stored as 0, not merely be absent. The name in the message tells which
    // flag of the loop failed.
    EXPECT_EQ(Number(root, flag), 0u) << QString::fromUtf16(flag.name).toStdString();
  }
  EXPECT_EQ(RootText(setting::kTlsCaFile), QString());
}

// Turning on one flag must leave the other two off. The first read also stores 0 for those two, so
// the later writes replace stored values, and the following reads must see the change.
TEST_F(SettingsTableTest, EachServerLinkTurnsTlsOnByItsOwnSetting) {
  const SettingsKey root = SettingsKey::Root();
  root.Write(setting::kExecutorTls, 1);
  root.Write(setting::kTlsCaFile, u"/etc/qord/firm-ca.pem");
  const backoffice::LinkTlsSettings tls = backoffice::ReadLinkTlsSettings();
  EXPECT_FALSE(tls.cfgSvr);
  EXPECT_TRUE(tls.executor);
  EXPECT_FALSE(tls.quoteServer);
  EXPECT_EQ(tls.caFile, QStringLiteral("/etc/qord/firm-ca.pem"));
  root.Write(setting::kCfgSvrTls, 1);
  root.Write(setting::kQuoteServerTls, 1);
  EXPECT_TRUE(backoffice::ReadLinkTlsSettings().cfgSvr);
  EXPECT_TRUE(backoffice::ReadLinkTlsSettings().quoteServer);
}

TEST_F(SettingsTableTest, FirstLoginWritesEveryViewDefault) {
  UserViewSettings view;
  backoffice::ReadUserViewSettings(u"KLM", view);
  EXPECT_EQ(view.showOvernights, 1u);
  EXPECT_EQ(view.showPenniesOnPnl, 1u);
  EXPECT_EQ(view.autoRefreshMode, backoffice::kAutoRefreshDisabled);
  EXPECT_EQ(view.maxLogLines, 50u);
  EXPECT_EQ(Number(User(), setting::kShowOvernights), 1u);
  EXPECT_EQ(Number(User(), setting::kShowPenniesOnPnl), 1u);
  // The number is spelled out here, while the view is compared with the constant. Together the two
  // checks tie kAutoRefreshDisabled to 32802, the value that existing stores hold.
  EXPECT_EQ(Number(User(), setting::kAutoRefreshPositions), 32802u);
  EXPECT_EQ(Number(User(), setting::kMaxLogLines), 50u);
  EXPECT_EQ(Number(SettingsKey::Root(), setting::kShowOvernights), std::nullopt) << "per user, not in the root";
}

// The two flags differ when absent. Both start at 0 in the caller's view: show overnights becomes
// 1, but show pennies stays 0 while 1 goes into the store. The next read then finds that 1 and
// uses it, so the caller's flag survives only the first read.
TEST_F(SettingsTableTest, AbsentShowPenniesKeepsTheCurrentFlagButStoresOne) {
  UserViewSettings view;
  view.showPenniesOnPnl = 0;
  view.showOvernights = 0;
  backoffice::ReadUserViewSettings(u"KLM", view);
  EXPECT_EQ(view.showPenniesOnPnl, 0u);
  EXPECT_EQ(Number(User(), setting::kShowPenniesOnPnl), 1u);
  EXPECT_EQ(view.showOvernights, 1u) << "show overnights takes its default";
}

// Each stored value differs from its default, for example 200 log lines against 50, so defaults
// cannot make this test pass.
TEST_F(SettingsTableTest, StoredViewSettingsAreUsed) {
  User().WriteDword(setting::kShowOvernights.name, 0);
  User().WriteDword(setting::kShowPenniesOnPnl.name, 0);
  User().WriteDword(setting::kAutoRefreshPositions.name, backoffice::kAutoRefreshFast);
  User().WriteDword(setting::kMaxLogLines.name, 200);
  UserViewSettings view;
  backoffice::ReadUserViewSettings(u"KLM", view);
  EXPECT_EQ(view.showOvernights, 0u);
  EXPECT_EQ(view.showPenniesOnPnl, 0u);
  EXPECT_EQ(view.autoRefreshMode, backoffice::kAutoRefreshFast);
  EXPECT_EQ(view.maxLogLines, 200u);
}

// Unlike a text that is too long, a mode out of range is not overwritten: only the view falls back
// to disabled. 32801 lies just below the 32802 of disabled, so it tests the lower edge.
TEST_F(SettingsTableTest, AutoRefreshOutsideTheModesIsUsedAsDisabledAndLeftAsStored) {
  for (uint32_t stored : {40000u, 32801u, 32807u, 0u}) {
    User().WriteDword(setting::kAutoRefreshPositions.name, stored);
    UserViewSettings view;
    // Set to another mode first, so that disabled must come from the read and not from the initial
    // value.
    view.autoRefreshMode = backoffice::kAutoRefreshNormal;
    backoffice::ReadUserViewSettings(u"KLM", view);
    EXPECT_EQ(view.autoRefreshMode, backoffice::kAutoRefreshDisabled) << stored;
    EXPECT_EQ(Number(User(), setting::kAutoRefreshPositions), stored);
  }
  // A valid mode must still be taken as stored; otherwise a read that always gave disabled would
  // pass the loop above.
  User().WriteDword(setting::kAutoRefreshPositions.name, backoffice::kAutoRefreshUltraFast);
  UserViewSettings view;
  backoffice::ReadUserViewSettings(u"KLM", view);
  EXPECT_EQ(view.autoRefreshMode, backoffice::kAutoRefreshUltraFast);
}

TEST_F(SettingsTableTest, LastCustomerIsFoundAgainAfterItsSave) {
  // There is no default here: a customer never saved gives nullopt, and unlike the other reads
  // this one stores nothing.
  EXPECT_EQ(backoffice::ReadLastCustomer(u"KLM"), std::nullopt);
  EXPECT_EQ(FileText(), QString()) << "reading the last customer writes nothing";

  backoffice::SaveLastCustomer(u"KLM", u"CUST1");
  EXPECT_EQ(backoffice::ReadLastCustomer(u"KLM"), QStringLiteral("CUST1"));

  // A longer customer text is cut to what the read admits.
  backoffice::SaveLastCustomer(u"KLM", u"ABCDEFGHIJKLMNOPQRSTUVWXY");
  // Of the 25 letters saved, the first 19 (A to S) remain. The cut has to happen on saving, since
  // a stored text beyond the limit would count as absent and the customer would be lost.
  EXPECT_EQ(backoffice::ReadLastCustomer(u"KLM"), QStringLiteral("ABCDEFGHIJKLMNOPQRS"));
  backoffice::SaveLastCustomer(u"KLM", u"");
  // An empty customer is a saved value, so the result is an empty text and not the nullopt seen
  // before the first save.
  EXPECT_EQ(backoffice::ReadLastCustomer(u"KLM"), QString());
}

TEST_F(SettingsTableTest, DestroySavesLastCustomerAndTheViewSettings) {
  UserViewSettings view;
  view.showOvernights = 0;
  view.showPenniesOnPnl = 0;
  view.autoRefreshMode = backoffice::kAutoRefreshSlow;
  backoffice::SaveUserSettingsOnDestroy(u"KLM", u"CUST9", view);
  EXPECT_EQ(backoffice::ReadLastCustomer(u"KLM"), QStringLiteral("CUST9"));
  EXPECT_EQ(Number(User(), setting::kShowOvernights), 0u);
  EXPECT_EQ(Number(User(), setting::kShowPenniesOnPnl), 0u);
  EXPECT_EQ(Number(User(), setting::kAutoRefreshPositions), backoffice::kAutoRefreshSlow);
  // Holds only because this test never calls ReadUserViewSettings, which would store the default
  // of 50.
  EXPECT_EQ(Number(User(), setting::kMaxLogLines), std::nullopt) << "never saved by the window";

  // Saves the mode alone, replacing the slow mode stored above.
  backoffice::SaveAutoRefreshMode(u"KLM", backoffice::kAutoRefreshNormal);
  EXPECT_EQ(Number(User(), setting::kAutoRefreshPositions), backoffice::kAutoRefreshNormal);
}

TEST_F(SettingsTableTest, BrokersKeepTheirOwnSettings) {
  backoffice::SaveLastCustomer(u"KLM", u"ONE");
  backoffice::SaveLastCustomer(u"XYZ", u"TWO");
  // Read after both saves: if the brokers shared one place, this would give TWO.
  EXPECT_EQ(backoffice::ReadLastCustomer(u"KLM"), QStringLiteral("ONE"));
  EXPECT_EQ(backoffice::ReadLastCustomer(u"XYZ"), QStringLiteral("TWO"));
}

// The backslash separates key levels, so KLM\OrderEntry as a login id would reach into the order
// entry key of KLM. User and OrderEntry give nullopt for such names, and the save and the read
// must then do nothing, without an error.
TEST_F(SettingsTableTest, ALoginIdThatIsNotOneKeyNameReachesNoKey) {
  EXPECT_EQ(SettingsKey::User(u""), std::nullopt);
  EXPECT_EQ(SettingsKey::User(u"KLM\\OrderEntry"), std::nullopt);
  EXPECT_EQ(SettingsKey::OrderEntry(u"A\\B"), std::nullopt);
  backoffice::SaveLastCustomer(u"KLM\\OrderEntry", u"X");
  UserViewSettings view;
  backoffice::ReadUserViewSettings(u"", view);
  EXPECT_EQ(FileText(), QString()) << "nothing was written";
}

// The paths are written out in full because settings already stored are found only under exactly
// these names. The user key lies directly below the root and the order entry key below the user
// key.
TEST_F(SettingsTableTest, KeyPathsFollowTheRootAndLoginId) {
  EXPECT_EQ(SettingsKey::Root().Path(), QStringLiteral("Software\\Halvane Trading\\QORD"));
  EXPECT_EQ(SettingsKey::User(u"KLM")->Path(), QStringLiteral("Software\\Halvane Trading\\QORD\\KLM"));
  EXPECT_EQ(SettingsKey::OrderEntry(u"KLM")->Path(), QStringLiteral("Software\\Halvane Trading\\QORD\\KLM\\OrderEntry"));
}

// A default that does not fit its own capacity would be rewritten at every
// read and never be read back.
TEST(SettingsTable, EveryDefaultFitsItsCapacity) {
  // This list is kept by hand: a text setting is checked only once it is entered here.
  const std::vector<backoffice::StringSetting> strings = {
      setting::kLoginId,     setting::kDefaultMocMarket, setting::kDefaultMocPref, setting::kDefaultIncaPref,
      setting::kSqlServerIp, setting::kSqlServerIpReplicate, setting::kSqlServerDbName, setting::kCfgSvrIp,
      setting::kLastCustomer, setting::kMarket,         setting::kVisible,        setting::kPrice,
      setting::kQty,         setting::kStop,             setting::kTif,            setting::kAccountType,
      setting::kSolicited};
  for (const backoffice::StringSetting& s : strings) {
    // Strictly less, as a text as long as its capacity counts as too long: SDOT with 4 characters
    // fits a capacity of 5, a fifth character would not.
    EXPECT_LT(static_cast<uint32_t>(QString::fromUtf16(s.defaultText).size()), s.capacity)
        << QString::fromUtf16(s.name).toStdString();
  }
}

// The same rules hold below the root: an absent text or number is filled with its default, and a
// text that does not fit is replaced.
TEST_F(SettingsTableTest, ReadOrWriteDefaultWorksOnAnyKey) {
  const SettingsKey orders = *SettingsKey::OrderEntry(u"KLM");
  EXPECT_EQ(orders.ReadOrWriteDefault(setting::kMarket), QStringLiteral("ARCA"));
  EXPECT_EQ(orders.ReadOrWriteDefault(setting::kDefaultNyseForListed), 1u);
  orders.WriteString(setting::kMarket.name, QString(40, QLatin1Char('M')));
  EXPECT_EQ(orders.ReadOrWriteDefault(setting::kMarket), QStringLiteral("ARCA")) << "40 characters do not fit 32";
  // A second look at the store: ARCA must have replaced the 40 characters there too, not just in
  // the result.
  EXPECT_EQ(orders.Read(setting::kMarket), QStringLiteral("ARCA"));
}

}  // namespace
