/*
 * Reads and writes the desk's settings by pairing a key path with an entry of the settings table
 * and passing both to the four store functions. The free functions build a key from the root or a
 * login id, then go through its typed reads and writes. A read with a default can also write,
 * since a value that can't be read is stored as its default on the spot. Nothing is cached here,
 * so each call reaches the store again. The results of writes are not passed on to the callers of
 * the free functions.
 */
#include "backoffice/settings_table.h"

#include <vector>

#include "backoffice/settings_store.h"

namespace backoffice {

namespace {

// The pointer belongs to the QString and is NUL-terminated, so it holds only while that string
// lives unchanged.
const char16_t* Utf16(const QString& text) { return reinterpret_cast<const char16_t*>(text.utf16()); }

// Characters of a text that fit a read of the given capacity.
QStringView FitCapacity(QStringView text, std::uint32_t capacity) {
  // One place is kept for the terminator: capacity 7 leaves 6 characters. Capacity 0 is handled
  // apart because the unsigned subtraction would wrap.
  const qsizetype fits = capacity > 0 ? static_cast<qsizetype>(capacity - 1) : 0;
  return text.left(fits);
}

std::optional<SettingsKey> UnderRoot(QStringView loginId, QStringView subKey) {
  // A backslash would make the login id name a deeper key, and an empty id would leave an empty
  // name in the path, which the store refuses.
  if (loginId.isEmpty() || loginId.contains(QLatin1Char('\\'))) return std::nullopt;
  QString path = QString::fromUtf16(setting::kRootKey);
  path += QLatin1Char('\\');
  path += loginId;
  // Login id KLM gives Software\Halvane Trading\QORD\KLM, and with the sub key OrderEntry one more
  // level below it.
  if (!subKey.isEmpty()) {
    path += QLatin1Char('\\');
    path += subKey;
  }
  return SettingsKey(std::move(path));
}

}  // namespace

SettingsKey SettingsKey::Root() { return SettingsKey(QString::fromUtf16(setting::kRootKey)); }

std::optional<SettingsKey> SettingsKey::User(QStringView loginId) { return UnderRoot(loginId, {}); }

std::optional<SettingsKey> SettingsKey::OrderEntry(QStringView loginId) {
  return UnderRoot(loginId, u"OrderEntry");
}

std::optional<QString> SettingsKey::ReadString(const char16_t* name, std::uint32_t capacity) const {
  if (capacity == 0) return std::nullopt;
  std::vector<char16_t> buffer(capacity, u'\0');
  // The result counts bytes with the terminator, so a stored empty text gives 2 and is told apart
  // from an absent value, which gives 0.
  if (GetRegString(HKEY_CURRENT_USER, Utf16(path_), name, buffer.data(), capacity) == 0) return std::nullopt;
  return QString::fromUtf16(buffer.data());  // up to the first terminator
}

bool SettingsKey::ReadDword(const char16_t* name, std::uint32_t& value) const {
  return GetRegDword(HKEY_CURRENT_USER, Utf16(path_), name, &value) != 0;
}

bool SettingsKey::WriteString(const char16_t* name, QStringView text) const {
  // A view need not end in a NUL, which the store relies on to find the end, so the text is copied
  // first.
  const QString terminated = text.toString();
  // An empty text is written and gives 0, like a failure; the store's
  // callers treat every write as done.
  return SetRegString(HKEY_CURRENT_USER, Utf16(path_), name, Utf16(terminated)) == terminated.size();
}

bool SettingsKey::WriteDword(const char16_t* name, std::uint32_t value) const {
  return SetRegDword(HKEY_CURRENT_USER, Utf16(path_), name, value) != 0;
}

QString SettingsKey::ReadOrWriteDefault(const StringSetting& setting) const {
  // A stored empty text counts as present and is returned as it is; the default does not replace
  // it.
  if (std::optional<QString> stored = Read(setting)) return *stored;
  const QString fallback = QString::fromUtf16(setting.defaultText);
  Write(setting, fallback);
  return fallback;
}

std::uint32_t SettingsKey::ReadOrWriteDefault(const DwordSetting& setting) const {
  // Filled beforehand because the store replaces only as many bytes as the stored value has.
  std::uint32_t value = setting.defaultValue;
  if (ReadDword(setting.name, value)) return value;
  Write(setting, setting.defaultValue);
  return setting.defaultValue;
}

StartSettings ReadStartSettings() {
  const SettingsKey root = SettingsKey::Root();
  StartSettings start;
  start.loginId = root.ReadOrWriteDefault(setting::kLoginId);
  start.forwardTrades = root.ReadOrWriteDefault(setting::kForwardTrades);
  start.greyPref = root.ReadOrWriteDefault(setting::kGreyPref);
  start.greyAccountType = root.ReadOrWriteDefault(setting::kGreyAccountType);
  start.defaultMocMarket = root.ReadOrWriteDefault(setting::kDefaultMocMarket);
  start.defaultMocPref = root.ReadOrWriteDefault(setting::kDefaultMocPref);
  start.defaultIncaPref = root.ReadOrWriteDefault(setting::kDefaultIncaPref);
  start.overrideSale = root.ReadOrWriteDefault(setting::kOverrideSale);
  start.sqlServerIp = root.ReadOrWriteDefault(setting::kSqlServerIp);
  start.sqlServerIpReplicate = root.ReadOrWriteDefault(setting::kSqlServerIpReplicate);
  start.sqlServerDbName = root.ReadOrWriteDefault(setting::kSqlServerDbName);
  start.databaseDriver = root.ReadOrWriteDefault(setting::kDatabaseDriver);
  start.databasePort = root.ReadOrWriteDefault(setting::kDatabasePort);
  start.databaseTimeoutSeconds = root.ReadOrWriteDefault(setting::kDatabaseTimeoutSeconds);
  start.customerExecutorPort = root.ReadOrWriteDefault(setting::kCustomerExecutorPort);
  start.customerExecutorTimeoutMs = root.ReadOrWriteDefault(setting::kCustomerExecutorTimeoutMs);
  return start;
}

// Cut to 6 characters: a longer id would fail its next read in ReadStartSettings, which would then
// overwrite it with the empty default.
void SaveLoginId(QStringView loginId) {
  SettingsKey::Root().Write(setting::kLoginId, FitCapacity(loginId, setting::kLoginId.capacity));
}

QString ReadCfgSvrAddress() { return SettingsKey::Root().ReadOrWriteDefault(setting::kCfgSvrIp); }
QString ReadAllowedServerAddresses() {
  return SettingsKey::Root().ReadOrWriteDefault(setting::kAllowedServerAddresses);
}

LinkTlsSettings ReadLinkTlsSettings() {
  const SettingsKey root = SettingsKey::Root();
  LinkTlsSettings tls;
  // Any value other than 0 turns TLS on for the link.
  tls.cfgSvr = root.ReadOrWriteDefault(setting::kCfgSvrTls) != 0;
  tls.executor = root.ReadOrWriteDefault(setting::kExecutorTls) != 0;
  tls.quoteServer = root.ReadOrWriteDefault(setting::kQuoteServerTls) != 0;
  tls.caFile = root.ReadOrWriteDefault(setting::kTlsCaFile);
  return tls;
}

void ReadUserViewSettings(QStringView loginId, UserViewSettings& settings) {
  const std::optional<SettingsKey> user = SettingsKey::User(loginId);
  if (!user) return;
  settings.showOvernights = user->ReadOrWriteDefault(setting::kShowOvernights);
  // Read straight into the member, since ReadOrWriteDefault would return the default in place of
  // the current value. With a current 0 and nothing stored, 0 stays in use while 1 is written.
  if (!user->ReadDword(setting::kShowPenniesOnPnl.name, settings.showPenniesOnPnl)) {
    user->Write(setting::kShowPenniesOnPnl, setting::kShowPenniesOnPnl.defaultValue);
  }
  settings.autoRefreshMode = user->ReadOrWriteDefault(setting::kAutoRefreshPositions);
  // The range test relies on the mode ids being consecutive. A stored 40000 is used as 32802 and
  // stays in the store until a later save of the mode replaces it.
  if (settings.autoRefreshMode < kAutoRefreshDisabled || settings.autoRefreshMode > kAutoRefreshUltraFast) {
    settings.autoRefreshMode = kAutoRefreshDisabled;
  }
  settings.maxLogLines = user->ReadOrWriteDefault(setting::kMaxLogLines);
  settings.ackTimeoutSeconds = user->ReadOrWriteDefault(setting::kAckTimeoutSeconds);
}

void SaveLastCustomer(QStringView loginId, QStringView customer) {
  if (const std::optional<SettingsKey> user = SettingsKey::User(loginId)) {
    user->Write(setting::kLastCustomer, FitCapacity(customer, setting::kLastCustomer.capacity));
  }
}

// Nothing comes back both for an unusable login id and for an absent value, and neither case
// writes a default.
std::optional<QString> ReadLastCustomer(QStringView loginId) {
  const std::optional<SettingsKey> user = SettingsKey::User(loginId);
  if (!user) return std::nullopt;
  return user->Read(setting::kLastCustomer);
}

// The mode is stored unchecked; ReadUserViewSettings applies the range when it is read back.
void SaveAutoRefreshMode(QStringView loginId, std::uint32_t mode) {
  if (const std::optional<SettingsKey> user = SettingsKey::User(loginId)) {
    user->Write(setting::kAutoRefreshPositions, mode);
  }
}

// The log line limit and the acknowledgement time-out are not written, so a change to them in
// memory is not kept.
void SaveUserSettingsOnDestroy(QStringView loginId, QStringView lastCustomer, const UserViewSettings& settings) {
  const std::optional<SettingsKey> user = SettingsKey::User(loginId);
  if (!user) return;
  user->Write(setting::kLastCustomer, FitCapacity(lastCustomer, setting::kLastCustomer.capacity));
  user->Write(setting::kShowOvernights, settings.showOvernights);
  user->Write(setting::kShowPenniesOnPnl, settings.showPenniesOnPnl);
  user->Write(setting::kAutoRefreshPositions, settings.autoRefreshMode);
}

}  // namespace backoffice
