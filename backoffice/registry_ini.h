#pragma once
// How the settings store keeps registry-style keys and typed values in an
// INI file: one section per key path, one entry per value. Internal to the
// qord_settings library.
#include <QString>
#include <QStringView>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <string>

namespace backoffice::registry_ini {

// The settings file: $QORD_SETTINGS_FILE when set and not empty, else
// "Halvane Trading/QORD.ini" in the user's XDG config folder. Empty when
// neither is known.
QString SettingsFilePath();
// True when the file path is the default one (its folder is private).
bool IsDefaultLocation();

// The INI group of a key path: its '\'-separated names, each escaped,
// joined by '.' ("Software\Halvane Trading\QORD" gives
// "Software.Halvane Trading.QORD"). An empty path is the root itself (an
// empty group). Nothing for a path with an empty name ("\A", "A\\B", "A\").
std::optional<QString> GroupForKeyPath(QStringView keyPath);

// The INI key of a value name ("" is the key's default value, kept as "@").
QString KeyForValueName(QStringView valueName);

struct RegistryValue {
  enum class Type { String, Dword };
  Type type = Type::String;
  QString text;
  std::uint32_t number = 0;

  static RegistryValue String(QString text) { return {Type::String, std::move(text), 0}; }
  static RegistryValue Dword(std::uint32_t number) { return {Type::Dword, {}, number}; }

  // The stored data as the four functions see it: UTF-16LE text with its
  // terminator, or the number's 4 bytes, little-endian.
  std::string StoredBytes() const;
};

// The INI text of a value and back. A variant that holds no text gives
// nothing (the value is unreadable).
QString EncodeValue(const RegistryValue& value);
std::optional<RegistryValue> DecodeValue(const QVariant& stored);

}  // namespace backoffice::registry_ini
