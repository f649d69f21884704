/*
 * Translates registry-style names and typed values to and from the groups, keys and text that
 * QSettings keeps in an INI file. Key paths and value names share one escaping step, so a
 * separator inside a name cannot be taken for a joint. EncodeValue and DecodeValue are a pair: a
 * change to the prefixes or digit form of one needs the same change in the other.
 */
#include "backoffice/registry_ini.h"

#include <QStandardPaths>
#include <QStringList>

namespace backoffice::registry_ini {

namespace {

const QString kDwordPrefix = QStringLiteral("dword:");
const QString kStringPrefix = QStringLiteral("sz:");
constexpr int kDwordHexDigits = 8;

QString OverridePath() { return qEnvironmentVariable("QORD_SETTINGS_FILE"); }

// Characters that would split or merge names once QSettings has read the
// group and key: its own separators, our joining '.', our escape '%' and
// the '@' that stands for the default value.
QString EscapeName(QStringView name) {
  QString escaped;
  escaped.reserve(name.size());
  for (QChar c : name) {
    switch (c.unicode()) {
      // Escaping '%' itself keeps results distinct: "a.b" becomes "a%2Eb", while a name already
      // spelled "a%2Eb" becomes "a%252Eb".
      case '%': escaped += QLatin1String("%25"); break;
      case '.': escaped += QLatin1String("%2E"); break;
      case '/': escaped += QLatin1String("%2F"); break;
      case '\\': escaped += QLatin1String("%5C"); break;
      case '@': escaped += QLatin1String("%40"); break;
      default: escaped += c;
    }
  }
  return escaped;
}

bool IsHexDigits(QStringView text) {
  for (QChar c : text) {
    if (!c.isDigit() && !(c >= QLatin1Char('a') && c <= QLatin1Char('f'))) return false;
  }
  return true;
}

}  // namespace

QString SettingsFilePath() {
  const QString override = OverridePath();
  if (!override.isEmpty()) return override;
  const QString configFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (configFolder.isEmpty()) return {};
  return configFolder + QStringLiteral("/Halvane Trading/QORD.ini");
}

bool IsDefaultLocation() { return OverridePath().isEmpty(); }

std::optional<QString> GroupForKeyPath(QStringView keyPath) {
  if (keyPath.isEmpty()) return QString();
  QString group;
  for (QStringView name : keyPath.split(QLatin1Char('\\'))) {
    // split keeps empty parts, so a leading, doubled or trailing '\' shows up here as an empty
    // name.
    if (name.isEmpty()) return std::nullopt;
    if (!group.isEmpty()) group += QLatin1Char('.');
    group += EscapeName(name);
  }
  return group;
}

QString KeyForValueName(QStringView valueName) {
  return valueName.isEmpty() ? QStringLiteral("@") : EscapeName(valueName);
}

std::string RegistryValue::StoredBytes() const {
  std::string bytes;
  if (type == Type::Dword) {
    // Low byte first, whatever the host's byte order: 0x12345678 gives 78 56 34 12.
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((number >> shift) & 0xFF);
    return bytes;
  }
  // Two bytes per UTF-16 unit, the terminator included: "AB" takes (2 + 1) x 2 = 6.
  bytes.reserve(static_cast<std::size_t>(text.size() + 1) * 2);
  for (QChar c : text) {
    bytes += static_cast<char>(c.unicode() & 0xFF);
    bytes += static_cast<char>(c.unicode() >> 8);
  }
  bytes += '\0';
  bytes += '\0';
  return bytes;
}

QString EncodeValue(const RegistryValue& value) {
  if (value.type == RegistryValue::Type::Dword) {
    return kDwordPrefix + QStringLiteral("%1").arg(value.number, kDwordHexDigits, 16, QLatin1Char('0'));
  }
  // Text that looks prefixed gets one more "sz:", and DecodeValue strips exactly one, so "sz:x" is
  // stored as "sz:sz:x" and comes back whole.
  if (value.text.startsWith(kDwordPrefix) || value.text.startsWith(kStringPrefix)) return kStringPrefix + value.text;
  return value.text;
}

std::optional<RegistryValue> DecodeValue(const QVariant& stored) {
  QString text;
  if (stored.typeId() == QMetaType::QString) {
    text = stored.toString();
  } else if (stored.typeId() == QMetaType::QStringList) {
    // An edited file may hold an unquoted "a, b"; it reads back as a list.
    text = stored.toStringList().join(QStringLiteral(", "));
  } else {
    return std::nullopt;
  }
  if (text.startsWith(kStringPrefix)) return RegistryValue::String(text.mid(kStringPrefix.size()));
  const QStringView digits = QStringView(text).mid(kDwordPrefix.size());
  // Anything short of the full form stays text: "dword:12" has two digits instead of eight and
  // reads as a string, while "dword:0000000a" gives the number 10.
  if (text.startsWith(kDwordPrefix) && digits.size() == kDwordHexDigits && IsHexDigits(digits)) {
    return RegistryValue::Dword(digits.toUInt(nullptr, 16));
  }
  return RegistryValue::String(text);
}

}  // namespace backoffice::registry_ini
