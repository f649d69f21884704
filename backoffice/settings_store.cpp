#include "backoffice/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "backoffice/registry_ini.h"

namespace {

using backoffice::registry_ini::RegistryValue;

QStringView Utf16View(const char16_t* text) { return QStringView(text); }

// One open key of the settings file: the file and the INI group of the key.
// Every call opens its own, so calls share nothing but the file.
class OpenKey {
 public:
  static std::unique_ptr<OpenKey> Open(QordRegistryRoot root, const char16_t* keyPath) {
    if (root != HKEY_CURRENT_USER || keyPath == nullptr) return nullptr;
    std::optional<QString> group = backoffice::registry_ini::GroupForKeyPath(Utf16View(keyPath));
    const QString path = backoffice::registry_ini::SettingsFilePath();
    if (!group || path.isEmpty()) return nullptr;
    auto key = std::unique_ptr<OpenKey>(new OpenKey(path, *group));
    if (key->settings_.status() != QSettings::NoError) return nullptr;
    return key;
  }

  std::optional<RegistryValue> Read(const char16_t* valueName) const {
    if (valueName == nullptr) return std::nullopt;
    const QVariant stored = settings_.value(KeyOf(valueName));
    if (!stored.isValid()) return std::nullopt;
    return backoffice::registry_ini::DecodeValue(stored);
  }

  bool Write(const char16_t* valueName, const RegistryValue& value) {
    if (valueName == nullptr || !PrepareFolder()) return false;
    settings_.setValue(KeyOf(valueName), backoffice::registry_ini::EncodeValue(value));
    settings_.sync();
    return settings_.status() == QSettings::NoError;
  }

 private:
  OpenKey(const QString& path, const QString& group) : path_(path), group_(group), settings_(path, QSettings::IniFormat) {}

  QString KeyOf(const char16_t* valueName) const {
    const QString key = backoffice::registry_ini::KeyForValueName(Utf16View(valueName));
    return group_.isEmpty() ? key : group_ + QLatin1Char('/') + key;
  }

  // The file's folder exists before the first write; the default folder is
  // made private to the user.
  bool PrepareFolder() const {
    const QString folder = QFileInfo(path_).absolutePath();
    if (QFileInfo(folder).isDir()) return true;
    if (!QDir().mkpath(folder)) return false;
    if (backoffice::registry_ini::IsDefaultLocation()) {
      QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return true;
  }

  QString path_;
  QString group_;
  QSettings settings_;
};

int ReadDword(QordRegistryRoot root, const char16_t* keyPath, const char16_t* valueName, uint32_t* value) {
  if (value == nullptr) return 0;
  const std::unique_ptr<OpenKey> key = OpenKey::Open(root, keyPath);
  if (!key) return 0;
  const std::optional<RegistryValue> stored = key->Read(valueName);
  if (!stored) return 0;
  const std::string bytes = stored->StoredBytes();
  if (bytes.size() > sizeof(*value)) return 0;
  // Like any value of at most 4 bytes: only its bytes are replaced.
  std::memcpy(value, bytes.data(), bytes.size());
  return 1;
}

int ReadString(QordRegistryRoot root, const char16_t* keyPath, const char16_t* valueName, char16_t* buffer,
               uint32_t capacity) {
  if (buffer == nullptr || capacity == 0) return 0;
  const std::unique_ptr<OpenKey> key = OpenKey::Open(root, keyPath);
  if (!key) return 0;
  const std::optional<RegistryValue> stored = key->Read(valueName);
  if (!stored) return 0;
  const std::string bytes = stored->StoredBytes();
  const std::size_t units = bytes.size() / 2;
  if (capacity < units) return 0;
  // A stored text carries its terminator; data that does not (a number)
  // needs one more character of room for it.
  const bool terminated = units > 0 && bytes[bytes.size() - 1] == 0 && bytes[bytes.size() - 2] == 0;
  if (!terminated && capacity < units + 1) return 0;
  std::memcpy(buffer, bytes.data(), units * 2);
  if (!terminated) buffer[units] = u'\0';
  return static_cast<int>(bytes.size());
}

int WriteDword(QordRegistryRoot root, const char16_t* keyPath, const char16_t* valueName, uint32_t value) {
  const std::unique_ptr<OpenKey> key = OpenKey::Open(root, keyPath);
  return key && key->Write(valueName, RegistryValue::Dword(value)) ? 1 : 0;
}

int WriteString(QordRegistryRoot root, const char16_t* keyPath, const char16_t* valueName, const char16_t* text) {
  if (text == nullptr) return 0;
  const std::unique_ptr<OpenKey> key = OpenKey::Open(root, keyPath);
  const QString value = Utf16View(text).toString();
  if (!key || !key->Write(valueName, RegistryValue::String(value))) return 0;
  return static_cast<int>(value.size());
}

// One call at a time in a process: QSettings is reentrant, but it reaches
// the C library's time zone state while checking the file, and a plain lock
// keeps every such step ordered where the sanitizers can see it.
std::mutex& CallMutex() {
  static std::mutex mutex;
  return mutex;
}

// No exception leaves the library: a failure is a result of 0.
template <class Call>
int Guarded(Call call) {
  try {
    const std::lock_guard<std::mutex> lock(CallMutex());
    return call();
  } catch (...) {
    return 0;
  }
}

}  // namespace

extern "C" {

int GetRegDword(QordRegistryRoot root, const char16_t* keyPath, const char16_t* valueName, uint32_t* value) {
  return Guarded([&] { return ReadDword(root, keyPath, valueName, value); });
}

int GetRegString(QordRegistryRoot root, const char16_t* keyPath, const char16_t* valueName, char16_t* buffer,
                 uint32_t capacity) {
  return Guarded([&] { return ReadString(root, keyPath, valueName, buffer, capacity); });
}

int SetRegDword(QordRegistryRoot root, const char16_t* keyPath, const char16_t* valueName, uint32_t value) {
  return Guarded([&] { return WriteDword(root, keyPath, valueName, value); });
}

int SetRegString(QordRegistryRoot root, const char16_t* keyPath, const char16_t* valueName, const char16_t* text) {
  return Guarded([&] { return WriteString(root, keyPath, valueName, text); });
}

}  // extern "C"
