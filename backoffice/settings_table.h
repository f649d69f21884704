#pragma once
// The desk's settings: every value with its key, capacity and default, and
// the typed reads and writes the window makes. Everything goes through the
// four exported functions of settings_store.h, on HKEY_CURRENT_USER.
//
// Reading a setting with a default: the default goes into the member
// first; when the read fails (absent, too long for its capacity,
// unreadable) the default is written back so the value exists from then
// on. The exceptions are named where they apply.
//
// No password of any kind is kept here; the database login is a value of
// the database records.
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace backoffice {

struct StringSetting {
  const char16_t* name;
  std::uint32_t capacity;  // UTF-16 characters, terminator included
  const char16_t* defaultText;
};

struct DwordSetting {
  const char16_t* name;
  std::uint32_t defaultValue;
};

namespace setting {

inline constexpr const char16_t* kRootKey = u"Software\\Halvane Trading\\QORD";

// Root key, read at start.
inline constexpr StringSetting kLoginId{u"Login ID", 7, u""};
inline constexpr DwordSetting kForwardTrades{u"Foward Trades", 1};  // spelled so in the store
inline constexpr DwordSetting kGreyPref{u"Grey Pref", 1};
inline constexpr DwordSetting kGreyAccountType{u"Grey AccountType", 1};
inline constexpr StringSetting kDefaultMocMarket{u"Default MOC Market", 5, u"SDOT"};
inline constexpr StringSetting kDefaultMocPref{u"Default MOC Pref", 5, u"JEFF"};
inline constexpr StringSetting kDefaultIncaPref{u"Default INCA Pref", 5, u"INCA"};
inline constexpr DwordSetting kOverrideSale{u"Override Sale", 0};
inline constexpr StringSetting kSqlServerIp{u"SQL Server IP", 32, u"127.0.0.1"};
inline constexpr StringSetting kSqlServerIpReplicate{u"SQL Server IP (REPLICATE)", 32, u"127.0.0.1"};
inline constexpr StringSetting kSqlServerDbName{u"SQL Server DB Name", 199, u"quandrel"};
// The databases' ODBC driver (its odbcinst.ini name), port (0: the
// driver's default) and the time-out of their logins and queries; the
// customer executors' port and connect time-out. Root key, read at start.
inline constexpr StringSetting kDatabaseDriver{u"Database Driver", 260, u"FreeTDS"};
inline constexpr DwordSetting kDatabasePort{u"Database Port", 1433};
inline constexpr DwordSetting kDatabaseTimeoutSeconds{u"Database Timeout Seconds", 5};
inline constexpr DwordSetting kCustomerExecutorPort{u"Customer Executor Port", 11150};
inline constexpr DwordSetting kCustomerExecutorTimeoutMs{u"Customer Executor Connect Timeout Ms", 3000};
// Root key, read at each login continuation: address, a blank and the port.
inline constexpr StringSetting kCfgSvrIp{u"CfgSvr IP", 260, u"127.0.0.1 17777"};
// Root key, read at each login continuation: the executor and quote server
// addresses the configuration server may name (',' or blank between them);
// empty allows any.
inline constexpr StringSetting kAllowedServerAddresses{u"Allowed Server Addresses", 260, u""};
// Root key, read at each login continuation: 1 connects that link over TLS
// (for servers behind a TLS-terminating proxy), 0 the plain protocol. The
// server's certificate is always verified, against the CA file when one is
// named (a PEM path), else against the system's certificate store.
inline constexpr DwordSetting kCfgSvrTls{u"CfgSvr TLS", 0};
inline constexpr DwordSetting kExecutorTls{u"Executor TLS", 0};
inline constexpr DwordSetting kQuoteServerTls{u"Quote Server TLS", 0};
inline constexpr StringSetting kTlsCaFile{u"TLS CA File", 260, u""};

// Per-user key (root key, '\', login id), read after each successful login.
inline constexpr DwordSetting kShowOvernights{u"Show Overnights", 1};
inline constexpr DwordSetting kShowPenniesOnPnl{u"Show Pennies On PNL", 1};
inline constexpr DwordSetting kAutoRefreshPositions{u"AutoRefresh Positions", 32802};
inline constexpr DwordSetting kMaxLogLines{u"Max Log Lines", 50};
// Seconds an order may wait for the executor's acknowledgement before the
// pending orders list marks it; 0 marks none.
inline constexpr DwordSetting kAckTimeoutSeconds{u"Ack Timeout Seconds", 5};
// Read when the customer list arrives after a login; no default.
inline constexpr StringSetting kLastCustomer{u"Last Customer", 20, u""};

// Order entry key (per-user key, "\OrderEntry"): the order form defaults.
inline constexpr StringSetting kMarket{u"Market", 32, u"ARCA"};
inline constexpr StringSetting kVisible{u"Visible", 32, u"100"};
inline constexpr StringSetting kPrice{u"Price", 100, u"Hit Bid/Ask"};
inline constexpr StringSetting kQty{u"Qty", 32, u"Position"};
inline constexpr StringSetting kStop{u"Stop", 100, u"Limit Price"};
inline constexpr StringSetting kTif{u"TIF", 100, u"Day"};
inline constexpr StringSetting kAccountType{u"Account Type", 32, u"Margin"};
inline constexpr StringSetting kSolicited{u"Solicited", 32, u"No"};
inline constexpr DwordSetting kDefaultNyseForListed{u"Default NYSE for Listed", 1};

}  // namespace setting

// Auto refresh modes, as the menu command ids that select them.
inline constexpr std::uint32_t kAutoRefreshDisabled = 32802;
inline constexpr std::uint32_t kAutoRefreshSlow = 32803;
inline constexpr std::uint32_t kAutoRefreshNormal = 32804;
inline constexpr std::uint32_t kAutoRefreshFast = 32805;
inline constexpr std::uint32_t kAutoRefreshUltraFast = 32806;

// One key under HKEY_CURRENT_USER.
class SettingsKey {
 public:
  explicit SettingsKey(QString path) : path_(std::move(path)) {}

  static SettingsKey Root();
  // The broker's key and its order entry key; nothing for a login id that
  // does not name exactly one key below the root (empty, or holding '\').
  static std::optional<SettingsKey> User(QStringView loginId);
  static std::optional<SettingsKey> OrderEntry(QStringView loginId);

  const QString& Path() const { return path_; }

  // The stored text, or nothing when absent or too long for capacity.
  std::optional<QString> ReadString(const char16_t* name, std::uint32_t capacity) const;
  // Reads into value; false (value unchanged) when absent or unreadable.
  bool ReadDword(const char16_t* name, std::uint32_t& value) const;
  bool WriteString(const char16_t* name, QStringView text) const;
  bool WriteDword(const char16_t* name, std::uint32_t value) const;

  // The default rule of the header comment.
  QString ReadOrWriteDefault(const StringSetting& setting) const;
  std::uint32_t ReadOrWriteDefault(const DwordSetting& setting) const;
  // The stored text, or nothing (and nothing written) when absent.
  std::optional<QString> Read(const StringSetting& setting) const { return ReadString(setting.name, setting.capacity); }
  bool Write(const StringSetting& setting, QStringView text) const { return WriteString(setting.name, text); }
  bool Write(const DwordSetting& setting, std::uint32_t value) const { return WriteDword(setting.name, value); }

 private:
  QString path_;
};

// The root key's settings, read at start.
struct StartSettings {
  QString loginId;
  std::uint32_t forwardTrades = 1;
  std::uint32_t greyPref = 1;
  std::uint32_t greyAccountType = 1;
  QString defaultMocMarket;
  QString defaultMocPref;
  QString defaultIncaPref;
  std::uint32_t overrideSale = 0;
  QString sqlServerIp;
  QString sqlServerIpReplicate;
  QString sqlServerDbName;
  QString databaseDriver;
  std::uint32_t databasePort = 1433;
  std::uint32_t databaseTimeoutSeconds = 5;
  std::uint32_t customerExecutorPort = 11150;
  std::uint32_t customerExecutorTimeoutMs = 3000;
};

// Reads them in the window's order, each with its default rule; a login id
// that is absent or too long is written back empty.
StartSettings ReadStartSettings();
// After a successful configuration server login.
void SaveLoginId(QStringView loginId);
// The configuration server address and port, the default written back when
// absent. Read at each login continuation.
QString ReadCfgSvrAddress();
QString ReadAllowedServerAddresses();

// How the three server links connect.
struct LinkTlsSettings {
  bool cfgSvr = false;
  bool executor = false;
  bool quoteServer = false;
  QString caFile;
};
// Each value with its default rule. Read at each login continuation.
LinkTlsSettings ReadLinkTlsSettings();

// The broker's view settings.
struct UserViewSettings {
  std::uint32_t showOvernights = 1;
  std::uint32_t showPenniesOnPnl = 1;
  std::uint32_t autoRefreshMode = kAutoRefreshDisabled;
  std::uint32_t maxLogLines = 50;
  std::uint32_t ackTimeoutSeconds = 5;
};

// After each successful login, into the window's current values: each
// absent value is written as its default; the show pennies flag keeps its
// current value when absent; an auto refresh mode outside 32802..32806 is
// used as 32802 and left as stored.
void ReadUserViewSettings(QStringView loginId, UserViewSettings& settings);

// The customer box text saved at logout and at window destruction. It is
// cut to what its read admits (capacity 20: 19 characters), so the saved
// customer is found again.
void SaveLastCustomer(QStringView loginId, QStringView customer);
std::optional<QString> ReadLastCustomer(QStringView loginId);
void SaveAutoRefreshMode(QStringView loginId, std::uint32_t mode);
// When the window is destroyed during a session: the last customer, show
// overnights, show pennies and the auto refresh mode, in that order.
void SaveUserSettingsOnDestroy(QStringView loginId, QStringView lastCustomer, const UserViewSettings& settings);

}  // namespace backoffice
